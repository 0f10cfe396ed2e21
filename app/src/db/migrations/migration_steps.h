#pragma once

#include "core/clock.h"
#include "db/migration.h"
#include "db/tables/table_definition.h"

#include <QString>
#include <functional>

namespace qv {

// What the library's migration strategy is built with. Copied into the
// strategy; read on the database worker while a database opens.
struct MigrationHooks {
  // The clock of before-open's stamp; null means appClock().
  const Clock* clock = nullptr;
  // Called on the worker before each statement the strategy runs, with its
  // values; throwing from it fails that statement (tests trace the steps and
  // inject faults this way). Must be safe to call from the worker thread.
  std::function<void(const QString& sql, const SqlArgs& args)> onStatement;
};

// The statements of one opening's migration, on the database worker: the
// layer's migrator with the hooks applied, and the schema operations the
// ladder is made of. Lives for one call of the strategy; not shared.
class MigrationSteps {
 public:
  MigrationSteps(Migrator& migrator, const MigrationHooks& hooks) : migrator_(migrator), hooks_(hooks) {}

  QList<ResultRow> select(const QString& sql, const SqlArgs& args = {});
  StatementResult execute(const QString& sql, const SqlArgs& args = {});

  const Clock& clock() const { return hooks_.clock ? *hooks_.clock : appClock(); }

  // CREATE TABLE IF NOT EXISTS with the table's complete current declaration.
  void createTable(const TableDefinition& table);
  // Runs the entity's creating statement.
  void create(const SchemaEntity& entity);
  // Adds the column from its current definition unless "PRAGMA table_info"
  // already lists it. Every addition of the ladder goes through here, so that
  // a file an earlier application version left half-migrated opens as well.
  void addColumnIfMissing(const TableDefinition& table, QStringView sqlName);

 private:
  Migrator& migrator_;
  const MigrationHooks& hooks_;
};

}  // namespace qv
