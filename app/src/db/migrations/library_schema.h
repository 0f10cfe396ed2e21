#pragma once

#include "db/migration.h"
#include "db/migrations/migration_steps.h"

#include <memory>

namespace qv {

class AppDatabase;

// The schema version of this application, kept in user_version.
inline constexpr int kSchemaVersion = 24;

// The library database's schema as the query layer opens it: the eleven
// entries of allSchemaEntities(), version 24 and the migration strategy
// (on-create, the upgrade ladder, before-open's settings stamps). The layer
// runs the strategy on the database worker in one transaction with the
// user_version write, so a failing opening changes nothing in the file. The
// strategy holds no state of its own; `hooks` is copied into it.
DatabaseSchema quorvellaSchema(MigrationHooks hooks = {});

// AppDatabase::connect over quorvellaSchema(): the library database of the
// data directory, not yet opened. UI thread; throws the exit guard's error
// once the exit teardown has begun.
std::unique_ptr<AppDatabase> connectQuorvellaDatabase();

}  // namespace qv
