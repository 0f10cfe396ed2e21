/*
 * Gives a test its own library database and raw SQL access to it. SetUp installs the clock and
 * points the data directory provider at the fixture's folder before it connects, and TearDown
 * closes the database before it gives the clock back. The helpers run their database task to its
 * end before they return, so a test works with plain values.
 */
#include "fakes/library_database_fixture.h"

#include "core/exit_flag.h"
#include "db/data_directory.h"
#include "db/database_messages.h"
#include "db/migrations/library_schema.h"
#include "support/run_task.h"

#include <QHash>

namespace qv::test {

void LibraryDatabaseTest::SetUp() {
  scopedClock_.emplace(clock);
  const QString dataDir = dir_.file(QStringLiteral("data"));
  dataDirectoryProviders().environmentProvider = [dataDir] {
    return QHash<QString, QString>{{QStringLiteral("QUORVELLA_DATA_DIR"), dataDir}};
  };
  database_ = AppDatabase::connect(quorvellaSchema());
}

void LibraryDatabaseTest::TearDown() {
  // A view of the test may have started the first open just before: that
  // open then gives up with the closed refusal, and close reports it.
  try {
    runTask(database_->close());
  } catch (const DatabaseClosedError&) {
  }
  database_.reset();
  scopedClock_.reset();
}

void LibraryDatabaseTest::reopen() {
  runTask(database_->close());
  // The provider set in SetUp still names the same folder, so stored rows survive. References
  // taken from db() and a trace started earlier belong to the replaced object.
  database_ = AppDatabase::connect(quorvellaSchema());
}

void LibraryDatabaseTest::exec(const QString& sql, SqlArgs args, QStringList writes) {
  runTask(database_->customStatement(sql, std::move(args), std::move(writes)));
}

QList<ResultRow> LibraryDatabaseTest::query(const QString& sql, SqlArgs args) {
  return runTask(database_->select(sql, std::move(args)));
}

qint64 LibraryDatabaseTest::scalar(const QString& sql, SqlArgs args) {
  const QList<ResultRow> rows = query(sql, std::move(args));
  if (rows.isEmpty()) throw std::runtime_error("the query gave no row");
  return rows.front().values().front().toInt();
}

std::optional<QString> LibraryDatabaseTest::storedSetting(const QString& key) {
  const QList<ResultRow> rows = query(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key});
  if (rows.isEmpty()) return std::nullopt;
  return rows.front().values().front().toText();
}

void LibraryDatabaseTest::refuseInserts(const QString& table, const QString& when) {
  // The trigger is named after the table, so a table takes one such refusal per database. Both
  // texts are pasted into the SQL because a trigger body cannot hold bound values.
  exec(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE INSERT ON %1 WHEN %2 BEGIN SELECT RAISE(ABORT, 'refused by "
                      "test'); END")
           .arg(table, when));
}

void LibraryDatabaseTest::startTrace() {
  // Both lists start empty together and grow together, so traced[i] ran with tracedArgs[i].
  traced.clear();
  tracedArgs.clear();
  database_->setStatementTrace([this](const QString& sql, const SqlArgs& args) {
    traced << sql;
    tracedArgs << args;
  });
}

}  // namespace qv::test
