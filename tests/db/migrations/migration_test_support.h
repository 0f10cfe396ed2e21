#pragma once

// Shared by the migration tests: the library database over a file, opened
// through the migration strategy with a statement trace and a fixed clock.

#include "db/database.h"
#include "db/migrations/library_schema.h"
#include "db/tables/tables_test_support.h"
#include "support/fake_clock.h"

#include <QMutex>
#include <QStringList>
#include <functional>
#include <memory>

namespace qv::test {

// The statements the strategy ran, recorded on the database worker. A
// `fault` that returns true for a statement makes it fail with
// InjectedFault instead.
class MigrationTrace {
 public:
  std::function<bool(const QString& sql)> fault;

  MigrationHooks hooks(const Clock& clock);
  QStringList statements() const;
  qsizetype count(const QString& sql) const;
  // True when every statement ran on a thread other than the UI thread.
  bool ranOffTheUiThread() const;

 private:
  mutable QMutex mutex_;
  QStringList statements_;
  bool onUiThread_ = false;
};

class InjectedFault : public std::runtime_error {
 public:
  InjectedFault() : std::runtime_error("injected fault") {}
};

// The library database over `path` with the strategy built from `hooks`.
std::unique_ptr<Database> openLibrary(const QString& path, MigrationHooks hooks = {});

// Opens `path` through the strategy (the first statement runs the
// migration) and closes it again; rethrows the opening's failure.
void migrate(const QString& path, MigrationHooks hooks = {});

// "name|type|notnull|dflt_value|pk" of each column of `table`, sorted.
QStringList columnsOf(const QString& path, const QString& table);

}  // namespace qv::test
