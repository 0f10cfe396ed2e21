/*
 * Opens the library database through its migration and lets a test record the statements or make
 * one fail. The hooks carry the trace into the strategy, which calls back from the database
 * worker, so the recorded state is shared under a mutex.
 */
#include "migration_test_support.h"

#include "schema_at_version.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QThread>

namespace qv::test {

// The hooks hold the addresses of the trace and the clock, so both must outlive the database
// opened with them.
MigrationHooks MigrationTrace::hooks(const Clock& clock) {
  MigrationHooks hooks;
  hooks.clock = &clock;
  hooks.onStatement = [this](const QString& sql, const SqlArgs&) {
    QMutexLocker lock(&mutex_);
    statements_ << sql;
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) onUiThread_ = true;
    // The statement is recorded before it can fail, so the trace includes the failing one. The
    // fault runs under the mutex and must not call statements() or count(), which would lock it
    // again.
    if (fault && fault(sql)) throw InjectedFault();
  };
  return hooks;
}

QStringList MigrationTrace::statements() const {
  QMutexLocker lock(&mutex_);
  return statements_;
}

bool MigrationTrace::ranOffTheUiThread() const {
  QMutexLocker lock(&mutex_);
  // An empty trace gives false, so a migration that ran nothing cannot pass the check.
  return !statements_.isEmpty() && !onUiThread_;
}

qsizetype MigrationTrace::count(const QString& sql) const { return statements().count(sql); }

std::unique_ptr<Database> openLibrary(const QString& path, MigrationHooks hooks) {
  return openDatabase(path, quorvellaSchema(std::move(hooks)));
}

void migrate(const QString& path, MigrationHooks hooks) {
  auto db = openLibrary(path, std::move(hooks));
  // Held back so that the database is closed before the caller sees the failure.
  std::exception_ptr failure;
  try {
    runTask(db->select(QStringLiteral("SELECT 1")));
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    runTask(db->close());
  } catch (...) {
    // A failed opening fails the close the same way.
  }
  if (failure) std::rethrow_exception(failure);
}

QStringList columnsOf(const QString& path, const QString& table) {
  RawFile file(path);
  // notnull is an SQLite keyword and has to be quoted to be read as a column.
  QStringList columns = file.rows(
      QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('%1')").arg(table));
  columns.sort();
  return columns;
}

}  // namespace qv::test
