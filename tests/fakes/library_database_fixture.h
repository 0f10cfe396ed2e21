#pragma once

// Shared by the repository and artwork tests: the library database with its real schema
// in a fresh data directory, a fake clock installed as the app clock, the
// statement trace and raw reads and writes that bypass the repositories.

#include "db/app_database.h"
#include "support/fake_clock.h"
#include "support/qt_printers.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace qv::test {

class LibraryDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  AppDatabase& db() { return *database_; }
  // A restart: closes the database and opens the same folder again.
  void reopen();

  // Runs one statement on the database itself, declaring `writes` as written.
  void exec(const QString& sql, SqlArgs args = {}, QStringList writes = {});
  // The rows of a query on the database itself.
  QList<ResultRow> query(const QString& sql, SqlArgs args = {});
  // The single integer the query gives.
  qint64 scalar(const QString& sql, SqlArgs args = {});
  // The stored text of a setting, read past the repository.
  std::optional<QString> storedSetting(const QString& key);
  // Makes every insert into `table` matching `when` (an SQL condition on
  // NEW) fail with RAISE(ABORT, 'refused by test').
  void refuseInserts(const QString& table, const QString& when);

  // The statements handed to the worker from now on, and their values.
  void startTrace();
  QStringList traced;
  QList<SqlArgs> tracedArgs;

  // Whole seconds, so that stamps read back equal to it.
  FakeClock clock{QDateTime(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC)};
  QDateTime now() const { return clock.nowUtc(); }

 private:
  std::optional<ScopedAppClock> scopedClock_;
  TempDir dir_;
  std::unique_ptr<AppDatabase> database_;
};

}  // namespace qv::test
