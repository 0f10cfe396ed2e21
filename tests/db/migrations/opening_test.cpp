/*
 * Checks what opening the library does to files in different states: new, current, newer, old,
 * half migrated, or failing in the middle of a step. The fixture gives each test a directory, a
 * clock that stands still and a statement trace, and its helpers read the file with raw
 * connections between openings. Tests that loop over cases use a directory and trace per case,
 * because a trace keeps adding to its list and would mix the cases.
 */
#include "db/app_database.h"
#include "db/database_messages.h"
#include "db/tables/library_tables.h"
#include "migration_test_support.h"
#include "schema_at_version.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Compared with the trace as whole text, so it must equal the strategy's statement exactly.
const QString kStampSql = u"INSERT OR IGNORE INTO settings (key, value) VALUES (?, ?)"_s;

class Opening : public ::testing::Test {
 protected:
  QString path() const { return dir.file(u"quorvella.sqlite"_s); }
  QStringList settings() { return RawFile(path()).rows(u"SELECT key, value FROM settings ORDER BY key"_s); }
  QString userVersion() { return RawFile(path()).rows(u"PRAGMA user_version"_s).front(); }
  // Every schema entry and every row of every table, as text.
  QStringList wholeFile() {
    // The sql text shows altered tables and the rowid order keeps two readings comparable. The
    // table name goes before its rows, so equal rows in different tables stay apart. user_version
    // is not included and needs its own check.
    RawFile file(path());
    QStringList out = file.rows(u"SELECT type, name, sql FROM sqlite_master ORDER BY name"_s);
    for (const QString& table : file.rows(u"SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"_s)) {
      out << table << file.rows(u"SELECT * FROM \"%1\" ORDER BY rowid"_s.arg(table));
    }
    return out;
  }

  TempDir dir;
  // The cutoff is stored in milliseconds since 1970, here 1714979289123. The odd 123 at the end
  // would reveal a value rounded to seconds.
  FakeClock clock{QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 123), Qt::UTC)};
  MigrationTrace trace;
};

}  // namespace

TEST(LibrarySchema, HoldsTheElevenEntriesAndVersion24) {
  auto db = AppDatabase::connect(quorvellaSchema());
  EXPECT_EQ(db->schemaVersion(), 24);
  // Stops the test on a wrong size, because front() and back() need a container that is not empty.
  ASSERT_EQ(db->allSchemaEntities().size(), 11u);
  EXPECT_EQ(db->allSchemaEntities().back().createSql, idxNotesSong().createSql);
  ASSERT_EQ(db->allTables().size(), 10u);
  // Ten tables and one index make the eleven entries, with the index last so that its table exists
  // first.
  EXPECT_EQ(db->allTables().front().name, u"bands");
  EXPECT_EQ(db->allTables().back().name, u"settings");
  EXPECT_TRUE(db->migration().onCreate && db->migration().onUpgrade && db->migration().beforeOpen);
  runTask(db->close());
}

TEST_F(Opening, ANewFileGetsTheSchemaAndBothStamps) {
  migrate(path(), trace.hooks(clock));
  RawFile file(path());
  QStringList expected;
  for (const auto& entity : allSchemaEntities()) expected << entity.name;
  expected.sort();
  // Leaves out the indexes SQLite makes by itself, which have no sql and are not among the
  // schema's entities.
  QStringList created = file.rows(u"SELECT name FROM sqlite_master WHERE sql IS NOT NULL"_s);
  created.sort();
  EXPECT_EQ(created, expected);
  // A new file gets the cutoff 0, not the clock's time, and only a new file gets the purge stamp;
  // upgraded files below show the cutoff alone.
  EXPECT_EQ(settings(),
            (QStringList{u"auth.fresh_container_session_purge_pending|1"_s, u"sync.cloud_trash_cutoff|0"_s}));
  EXPECT_EQ(userVersion(), u"24");
  EXPECT_TRUE(trace.ranOffTheUiThread());
}

TEST_F(Opening, CurrentFilesRunNoStepButBeforeOpen) {
  const qint64 now = clock.nowUtc().toMSecsSinceEpoch();
  struct Case {
    const char* name;
    int version;
    QStringList seed;
    QStringList settings;
  };
  const Case cases[] = {
      {"24 without a cutoff", 24, {}, {u"sync.cloud_trash_cutoff|%1"_s.arg(now)}},
      {"24 with a cutoff",
       24,
       {u"INSERT INTO settings VALUES ('sync.cloud_trash_cutoff', '5')"_s},
       {u"sync.cloud_trash_cutoff|5"_s}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir caseDir;
    const QString file = caseDir.file(u"q.sqlite"_s);
    schemaAtVersion(file, c.version, {.seed = c.seed});
    MigrationTrace caseTrace;
    migrate(file, caseTrace.hooks(clock));
    // The stamp is attempted even when the key exists: the stored 5 survives because the insert
    // ignores the conflict, not because the statement is skipped.
    EXPECT_EQ(caseTrace.statements(), QStringList{kStampSql});
    EXPECT_EQ(RawFile(file).rows(u"SELECT key, value FROM settings ORDER BY key"_s), c.settings);
    EXPECT_EQ(RawFile(file).rows(u"PRAGMA user_version"_s).front(), u"24");
  }
}

TEST_F(Opening, NewerFilesAreRefusedAndLeftAsTheyWere) {
  for (const int version : {25, 99}) {
    SCOPED_TRACE(version);
    TempDir caseDir;
    const QString file = caseDir.file(u"q.sqlite"_s);
    schemaAtVersion(file, version);
    // Taken before the opening, so the comparison at the end also catches a cutoff stamp written
    // to a refused file.
    const QByteArray before = RawFile(file).rows(u"SELECT * FROM settings"_s).join(u'\n').toUtf8();
    MigrationTrace caseTrace;
    try {
      migrate(file, caseTrace.hooks(clock));
      // Records the failure and goes on, so the other version is still checked.
      ADD_FAILURE() << "opened";
    } catch (const RefusedDatabaseError& error) {
      EXPECT_TRUE(error.message().contains(u"library version %1; this version reads up to 24"_s.arg(version)))
          << error.what();
    }
    // Not even the before-open stamp may run, since the refusal has to come first.
    EXPECT_TRUE(caseTrace.statements().isEmpty());
    EXPECT_EQ(RawFile(file).rows(u"PRAGMA user_version"_s).front(), QString::number(version));
    EXPECT_EQ(RawFile(file).rows(u"SELECT * FROM settings"_s).join(u'\n').toUtf8(), before);
  }
}

TEST_F(Opening, OldFilesGetTheCutoffOfTheirFirstOpenOnly) {
  schemaAtVersion(path(), 12);
  migrate(path(), trace.hooks(clock));
  const QString first = u"sync.cloud_trash_cutoff|%1"_s.arg(clock.nowUtc().toMSecsSinceEpoch());
  EXPECT_EQ(settings(), QStringList{first});
  // One minute later a second stamp would read 60000 more, so an overwritten cutoff could not go
  // unnoticed.
  clock.advanceMs(60000);
  migrate(path(), trace.hooks(clock));
  EXPECT_EQ(settings(), QStringList{first});
}

TEST_F(Opening, AFailedMigrationLeavesTheFileAsItWas) {
  schemaAtVersion(path(), 4,
                  {.seed = {u"INSERT INTO songs (id, band_id, title, artist, updated_at, updated_by) "
                            u"VALUES ('s1', 'b1', 'A', 'X', 1700000000, 'u1')"_s}});
  const QStringList before = wholeFile();
  // Chosen because it follows the column additions of the same step, so there is work to roll back
  // when it fails.
  trace.fault = [](const QString& sql) { return sql == u"UPDATE songs SET pending_sync = 1"; };
  EXPECT_THROW(migrate(path(), trace.hooks(clock)), InjectedFault);
  // The failure came after the additions of the step.
  EXPECT_TRUE(trace.statements().contains(u"ALTER TABLE \"songs\" ADD COLUMN \"sync_base_json\" TEXT NULL"_s));
  EXPECT_EQ(userVersion(), u"4");
  EXPECT_EQ(wholeFile(), before);

  // The same file must now go all the way. The pending flag of 1 read at the end is set by the
  // very statement that failed before.
  trace.fault = nullptr;
  migrate(path(), trace.hooks(clock));
  EXPECT_EQ(userVersion(), u"24");
  EXPECT_EQ(RawFile(path()).rows(u"SELECT pending_sync FROM songs"_s), QStringList{u"1"_s});
}

// The upgrade from 5 meets columns and an index it would otherwise create, and has to carry on
// past them.
TEST_F(Opening, AFileLeftHalfMigratedByAnEarlierVersionOpens) {
  // What an earlier failed attempt from version 5 left: the step-6 columns
  // and the step-8 index.
  schemaAtVersion(path(), 5,
                  {.heldColumns = {u"setlists.pending_sync"_s, u"setlists.synced_at"_s, u"notes.anchor_text"_s},
                   .withIndex = true});
  migrate(path(), trace.hooks(clock));
  EXPECT_EQ(userVersion(), u"24");
  TempDir fresh;
  // A file created new serves as the reference for the two tables that held columns early.
  migrate(fresh.file(u"new.sqlite"_s));
  for (const auto* table : {u"setlists", u"notes"}) {
    EXPECT_EQ(columnsOf(path(), QStringView(table).toString()),
              columnsOf(fresh.file(u"new.sqlite"_s), QStringView(table).toString()));
  }
}
