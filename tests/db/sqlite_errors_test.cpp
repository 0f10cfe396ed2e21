/*
 * Checks how SQLite failures are classified, carried and unwrapped. The two helpers build
 * exception pointers, one with a chosen extended code and one wrapping another error as a
 * RemoteDatabaseError, and the tests nest them to see that the innermost cause decides.
 */
#include "db/sqlite_errors.h"
#include "core/errors.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// The message is the same for every code, so a result can depend on the code and not on the words.
std::exception_ptr sqliteError(int extendedCode) {
  return std::make_exception_ptr(
      SqliteError(extendedCode, QStringLiteral("database is locked"), QStringLiteral("BEGIN")));
}

std::exception_ptr wrapped(std::exception_ptr cause) { return std::make_exception_ptr(RemoteDatabaseError(cause)); }

}  // namespace

TEST(IsSqliteBusy, TellsBusyFromEveryOtherFailure) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    bool busy;
  };
  // Busy means that the low byte of the code is 5: 261 = 256 + 5, 517 = 2 * 256 + 5, 773 = 3 * 256
  // + 5. SQLITE_LOCKED is 6, and 3850 = 15 * 256 + 10 is an I/O error.
  const Case cases[] = {
      {"SQLITE_BUSY", sqliteError(5), true},
      {"SQLITE_BUSY_RECOVERY", sqliteError(261), true},
      {"SQLITE_BUSY_SNAPSHOT", sqliteError(517), true},
      {"SQLITE_BUSY_TIMEOUT", sqliteError(773), true},
      {"SQLITE_LOCKED", sqliteError(6), false},
      {"SQLITE_IOERR_LOCK", sqliteError(3850), false},
      {"busy wrapped twice", wrapped(wrapped(sqliteError(5))), true},
      {"locked wrapped", wrapped(sqliteError(6)), false},
      {"state error", std::make_exception_ptr(StateError(QStringLiteral("database is locked"))), false},
      {"other error", std::make_exception_ptr(std::runtime_error("busy")), false},
      {"no error", nullptr, false},
  };
  for (const auto& c : cases) EXPECT_EQ(isSqliteBusy(c.error), c.busy) << c.name;
}

TEST(SqliteError, CarriesCodesMessageAndSql) {
  const SqliteError e(2067, QStringLiteral("UNIQUE constraint failed: t.id"),
                      QStringLiteral("INSERT INTO t VALUES (?)"));
  // 2067 = 8 * 256 + 19, so the primary code is 19, a constraint failure.
  EXPECT_EQ(e.primaryCode(), 19);
  EXPECT_EQ(e.extendedCode(), 2067);
  EXPECT_EQ(e.sqliteMessage(), QStringLiteral("UNIQUE constraint failed: t.id"));
  EXPECT_EQ(e.sql(), QStringLiteral("INSERT INTO t VALUES (?)"));
  EXPECT_TRUE(e.message().startsWith(e.sqliteMessage()));
}

TEST(RemoteDatabaseError, UnwrapsToItsInnermostCause) {
  const auto cause = sqliteError(5);
  // Exception pointers are equal when they refer to the same exception object, so this asks for
  // the original cause and not for a similar one.
  EXPECT_EQ(unwrapRemoteDatabaseError(wrapped(wrapped(cause))), cause);
  EXPECT_EQ(describeException(wrapped(cause)), describeException(cause));
}
