/*
 * Exercises inserts, updates, upserts and deletes against a real SQLite file, from the typed
 * change sets down to the stored rows. A bad write can be stopped at two levels: the layer's own
 * validation throws InvalidDataError before any SQL is sent, while what it lets through can still
 * fail in SQLite as a SqliteError. The fixture gives each test a new database, a log of the
 * statements sent and a fixed time zone. Failures are captured as exception pointers and then
 * turned into comparable values, and whole-table snapshots show what a write did or did not touch.
 */
#include "core/errors.h"
#include "db/sqlite_errors.h"
#include "db/tables/table_operations.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "tables_test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// The members' order matters: zone comes first, so the time zone is set before the database is
// opened and restored after the other members are gone. The log keeps growing through a test, so a
// test that looks at it clears it just before the step it measures.
class TableWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    db = openLibraryTables(dir.file(QStringLiteral("lib.sqlite")));
    db->setStatementTrace(trace.hook());
  }
  // Closes the connection while the fixture's members, among them the log that the trace hook
  // writes to, still exist.
  void TearDown() override { runTask(db->close()); }

  template <class Task>
  std::exception_ptr failureOf(Task task) {
    // Runs the task to its end and keeps whatever it throws, so that one helper serves both
    // validation and SQLite failures. A null result means that the task did not throw.
    try {
      runTask(std::move(task));
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  }

  FixedTimeZone zone;
  TempDir dir;
  std::unique_ptr<Database> db;
  StatementLog trace;
  const LibraryTables& t = libraryTables();
};

// Rethrowing is the way to get back from an exception_ptr to a typed exception. The extended code
// is used because a NOT NULL, a key and a CHECK violation all share the basic code
// SQLITE_CONSTRAINT.
int sqliteCodeOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const SqliteError& e) {
    return e.extendedCode();
  } catch (...) {
    // Matches none of the expected codes, so an exception of another type shows up as a failed
    // comparison.
    return -1;
  }
}

QList<ValidationProblem> problemsOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const InvalidDataError& e) {
    return e.problems();
  } catch (...) {
    // A made-up problem whose name belongs to no column, so that another kind of exception cannot
    // equal an expected list.
    return {{QStringLiteral("<not an invalid-data error>"), ValidationProblem::Reason::NotNullable}};
  }
}

}  // namespace

TEST_F(TableWrites, InsertConstructorsReadBackTheColumnDefaults) {
  runTask(insertRow(*db, t.songs, minimalSong(u"s1"_s)));
  // The values are read back from the file, so the defaults checked below are those of the stored
  // row and not of the change set.
  const SongData song = runTask(selectRows(*db, t.songs)).front();
  EXPECT_EQ(song.tagsJson, u"[]");
  EXPECT_EQ(song.tagColorsJson, u"{}");
  EXPECT_EQ(song.chordproBody, u"");
  EXPECT_FALSE(song.deleted);
  EXPECT_FALSE(song.pendingSync);
  EXPECT_FALSE(song.chartIsPdf);
  // toColumns() leaves out columns that are null, so a missing name means NULL was stored. Walking
  // the declared columns brings a nullable column added later under the check as well.
  for (const auto& column : t.songs.columns()) {
    if (column.isNullable()) {
      EXPECT_FALSE(song.toColumns().contains(column.sqlName())) << column.sqlName().toStdString();
    }
  }

  runTask(insertRow(*db, t.notes, minimalNote(u"n1"_s)));
  const NoteData note = runTask(selectRows(*db, t.notes)).front();
  EXPECT_EQ(note.anchorOccurrence, 0);
  EXPECT_FALSE(note.lineAnchor.has_value());

  runTask(insertRow(*db, t.bands, minimalBand(u"b1"_s)));
  const BandData band = runTask(selectRows(*db, t.bands)).front();
  EXPECT_FALSE(band.logoRev.has_value());
  EXPECT_EQ(band.localLogoRev, 0);
  EXPECT_FALSE(band.deleted);

  runTask(insertRow(*db, t.songArt, SongArtCompanion::insert(u"s1"_s, u"art.jpg"_s, 1234, localSeconds(1700000000))));
  const SongArtData art = runTask(selectRows(*db, t.songArt)).front();
  EXPECT_FALSE(art.syncedArtRev.has_value());
  EXPECT_FALSE(art.publishingArtRev.has_value());
  EXPECT_FALSE(art.pendingRemoval);

  // The url and the fetch time are enough: the other seven columns are either nullable or have a
  // default.
  runTask(insertRow(*db, t.spotifyOEmbedCache,
                    SpotifyOEmbedCacheCompanion::insert(u"https://open.spotify.com/x"_s, localSeconds(1700000000))));
  const SpotifyOEmbedCacheData cached = runTask(selectRows(*db, t.spotifyOEmbedCache)).front();
  EXPECT_FALSE(cached.title || cached.thumbnailUrl || cached.providerName);
  EXPECT_FALSE(cached.failedAt || cached.retryAt);
  EXPECT_EQ(cached.failureAttempts, 0);
  EXPECT_FALSE(cached.permanentFailure);

  // The other tables' insert constructors give every value an insert needs.
  runTask(insertRow(*db, t.memberships, minimalMembership(u"m1"_s)));
  runTask(insertRow(*db, t.setlists, minimalSetlist(u"l1"_s)));
  runTask(insertRow(*db, t.settings, SettingsCompanion::insert(u"k"_s, u"v"_s)));
  runTask(insertRow(*db, t.localAudioRefs,
                    LocalAudioRefsCompanion::insert(u"s1"_s, u"/music/a.mp3"_s, u"a.mp3"_s, localSeconds(1700000000))));
  runTask(insertRow(*db, t.pdfCharts, PdfChartsCompanion::insert(u"s1"_s, u"a.pdf"_s, 99, localSeconds(1700000000))));
  EXPECT_EQ(runTask(selectRows(*db, t.setlists)).front().entriesJson, u"[]");
}

TEST_F(TableWrites, ValidationRefusesBeforeAnySql) {
  SongsCompanion withoutTitle = minimalSong(u"s2"_s);
  // An empty slot means that the column is not given at all, which differs from giving it a null.
  withoutTitle.title = Slot<QString>();
  BandsCompanion onlyId;
  onlyId.id = u"b9"_s;
  SpotifyOEmbedCacheCompanion withoutFetchedAt;
  withoutFetchedAt.url = u"https://open.spotify.com/x"_s;

  // Inserts and upserts may return different task types, and this wraps them into one that fits
  // the std::function below. Awaiting the inner task passes its exception on to the caller.
  const auto discard = [](auto task) -> QCoro::Task<> { co_await std::move(task); };
  using R = ValidationProblem::Reason;
  struct Case {
    const char* name;
    std::function<QCoro::Task<>()> write;
    QList<ValidationProblem> problems;
  };
  // Each write is a lambda, so its task is not created until the loop has cleared the log. The
  // expected problems follow column order and carry the camel-case names. For bands, nine columns
  // less the given id, the nullable logo_rev and the two with defaults leave five problems. For
  // notes, eight columns are NOT NULL without a default, but visibility is an enumeration and goes
  // unchecked, which leaves seven.
  const Case cases[] = {
      {"songs insert without title",
       [&] { return discard(insertRow(*db, t.songs, withoutTitle)); },
       {{u"title"_s, R::RequiredMissing}}},
      {"songs upsert without title",
       [&] { return discard(upsertRow(*db, t.songs, withoutTitle)); },
       {{u"title"_s, R::RequiredMissing}}},
      {"bands insert with only id, in column order",
       [&] { return discard(insertRow(*db, t.bands, onlyId)); },
       {{u"name"_s, R::RequiredMissing},
        {u"bandCode"_s, R::RequiredMissing},
        {u"createdAt"_s, R::RequiredMissing},
        {u"updatedAt"_s, R::RequiredMissing},
        {u"updatedBy"_s, R::RequiredMissing}}},
      {"notes insert of nothing: visibility is never checked",
       [&] { return discard(insertRow(*db, t.notes, NotesCompanion())); },
       {{u"id"_s, R::RequiredMissing},
        {u"bandId"_s, R::RequiredMissing},
        {u"songId"_s, R::RequiredMissing},
        {u"memberId"_s, R::RequiredMissing},
        {u"body"_s, R::RequiredMissing},
        {u"updatedAt"_s, R::RequiredMissing},
        {u"updatedBy"_s, R::RequiredMissing}}},
      {"oEmbed insert without fetchedAt",
       [&] { return discard(insertRow(*db, t.spotifyOEmbedCache, withoutFetchedAt)); },
       {{u"fetchedAt"_s, R::RequiredMissing}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    trace.sql.clear();
    EXPECT_EQ(problemsOf(failureOf(c.write())), c.problems);
    // An empty log shows that the refusal came from the layer and that SQLite was not asked.
    EXPECT_TRUE(trace.sql.isEmpty()) << trace.sql.join(u'\n').toStdString();
  }
  EXPECT_TRUE(tableRows(*db, u"songs"_s).isEmpty());
}

TEST_F(TableWrites, TheRefusalNamesTheChangeSetAndEachProblem) {
  BandsCompanion onlyId;
  onlyId.id = u"b9"_s;
  try {
    runTask(insertRow(*db, t.bands, onlyId));
    // Reached if the insert is wrongly accepted; FAIL also leaves the test.
    FAIL() << "inserted";
  } catch (const InvalidDataError& e) {
    const QStringList lines = e.message().split(u'\n');
    EXPECT_TRUE(lines.front().contains(onlyId.toString())) << lines.front().toStdString();
    // One heading line that holds the change set, then one line for each of the five missing
    // values.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_TRUE(lines[1].startsWith(u"name: "));
    EXPECT_TRUE(lines[2].startsWith(u"bandCode: "));
  }
}

// The typed slot of a NOT NULL column cannot hold a null; a column map can.
TEST_F(TableWrites, ANullForANotNullColumnIsRefusedOnce) {
  using R = ValidationProblem::Reason;
  // The second argument of validateColumns says whether the values are for an insert. Here it is
  // false, so columns left out are fine; title is refused for its null, while song_key is nullable
  // and passes.
  const ColumnValues update{{u"title"_s, SqlValue()}, {u"song_key"_s, SqlValue()}};
  EXPECT_EQ(t.songs.validateColumns(update, false), (QList<ValidationProblem>{{u"title"_s, R::NotNullable}}));

  // Starts from a complete insert, so the two nulls are the only problems. Each is reported as
  // NotNullable and not a second time as RequiredMissing.
  ColumnValues insert = minimalSong(u"s1"_s).toColumns();
  insert.set(u"title"_s, SqlValue());
  insert.set(u"updated_by"_s, SqlValue());
  EXPECT_EQ(t.songs.validateColumns(insert, true),
            (QList<ValidationProblem>{{u"title"_s, R::NotNullable}, {u"updatedBy"_s, R::NotNullable}}));
  // An enumeration column is never checked.
  EXPECT_TRUE(t.notes.validateColumns({{u"visibility"_s, SqlValue()}}, false).isEmpty());
}

TEST_F(TableWrites, UpdatesNeedNoRequiredValues) {
  runTask(insertRow(*db, t.songs, minimalSong(u"s1"_s)));
  // The same change set without a title is refused as an insert; as an update it leaves the stored
  // title alone.
  SongsCompanion withoutTitle = minimalSong(u"s1"_s);
  withoutTitle.title = Slot<QString>();
  withoutTitle.artist = u"Other"_s;
  EXPECT_EQ(runTask(updateRows(*db, t.songs, withoutTitle, t.songs.id.equals(u"s1"_s))), 1);
  EXPECT_EQ(runTask(selectRows(*db, t.songs)).front().artist, u"Other");

  SongsCompanion key;
  key.songKey = u"G"_s;
  runTask(updateRows(*db, t.songs, key, t.songs.id.equals(u"s1"_s)));
  // Makes sure there is a value to clear, since otherwise the check for null below would pass
  // without proving anything.
  ASSERT_EQ(runTask(selectRows(*db, t.songs)).front().songKey, u"G"_s);
  SongsCompanion clearKey;
  // A slot holding an empty optional is a given value and writes NULL, whereas an untouched slot
  // leaves the column as it was.
  clearKey.songKey = std::optional<QString>();
  EXPECT_EQ(runTask(updateRows(*db, t.songs, clearKey, t.songs.id.equals(u"s1"_s))), 1);
  EXPECT_FALSE(runTask(selectRows(*db, t.songs)).front().songKey.has_value());

  trace.sql.clear();
  // With nothing to set, the count is 0 even though the row s1 matches, and no statement is sent.
  EXPECT_EQ(runTask(updateRows(*db, t.songs, SongsCompanion(), t.songs.id.equals(u"s1"_s))), 0);
  EXPECT_TRUE(trace.sql.isEmpty());
}

TEST_F(TableWrites, SqliteRefusalsWriteNothing) {
  runTask(insertRow(*db, t.songs, minimalSong(u"s1"_s)));
  runTask(insertRow(*db, t.pdfCharts, PdfChartsCompanion::insert(u"s1"_s, u"a.pdf"_s, 9, localSeconds(1700000000))));
  NotesCompanion noVisibility = minimalNote(u"n1"_s);
  // Validation skips enumeration columns, so the insert leaves visibility out. The column has no
  // default, and SQLite's NOT NULL constraint is what refuses the row.
  noVisibility.visibility = Slot<NoteVisibility>();
  MembershipsCompanion noRole = minimalMembership(u"m1"_s);
  noRole.role = Slot<MembershipRole>();

  const auto discard = [](auto task) -> QCoro::Task<> { co_await std::move(task); };
  struct Case {
    const char* name;
    const char16_t* table;
    std::function<QCoro::Task<>()> write;
    int code;
  };
  const Case cases[] = {
      {"note without visibility", u"notes", [&] { return discard(insertRow(*db, t.notes, noVisibility)); },
       SQLITE_CONSTRAINT_NOTNULL},
      {"membership without role", u"memberships", [&] { return discard(insertRow(*db, t.memberships, noRole)); },
       SQLITE_CONSTRAINT_NOTNULL},
      {"second plain insert of a song", u"songs",
       [&] { return discard(insertRow(*db, t.songs, minimalSong(u"s1"_s))); }, SQLITE_CONSTRAINT_PRIMARYKEY},
      {"second plain insert of a pdf chart", u"pdf_charts",
       [&] {
         // File name, size and time all differ from the stored chart, so an insert that replaced
         // the row would show in the snapshot.
         return discard(
             insertRow(*db, t.pdfCharts, PdfChartsCompanion::insert(u"s1"_s, u"b.pdf"_s, 1, localSeconds(1))));
       },
       SQLITE_CONSTRAINT_PRIMARYKEY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString table = QStringView(c.table).toString();
    // For notes and memberships this snapshot is empty, and for songs and pdf_charts it holds the
    // one row inserted above. Either way it must come back unchanged.
    const auto before = tableRows(*db, table);
    EXPECT_EQ(sqliteCodeOf(failureOf(c.write())), c.code);
    EXPECT_EQ(tableRows(*db, table), before);
  }
}

TEST_F(TableWrites, BooleanChecksRefuseTwo) {
  // Each table needs a row, because an UPDATE that matches no row does not evaluate a CHECK and
  // would succeed.
  runTask(insertRow(*db, t.songs, minimalSong(u"s1"_s)));
  runTask(insertRow(*db, t.songArt, SongArtCompanion::insert(u"s1"_s, u"a.jpg"_s, 1, localSeconds(1700000000))));
  runTask(insertRow(*db, t.spotifyOEmbedCache, SpotifyOEmbedCacheCompanion::insert(u"x"_s, localSeconds(1700000000))));
  const std::pair<const char16_t*, const char16_t*> columns[] = {
      {u"songs", u"deleted"},
      {u"songs", u"pending_sync"},
      {u"songs", u"chart_is_pdf"},
      {u"song_art", u"pending_removal"},
      {u"spotify_o_embed_cache", u"permanent_failure"},
  };
  for (const auto& [tableName, column] : columns) {
    const QString table = QStringView(tableName).toString();
    SCOPED_TRACE(QStringView(column).toString().toStdString());
    const auto before = tableRows(*db, table);
    // Raw SQL is needed, as the typed slots take a bool and cannot carry a 2.
    auto write =
        db->customStatement(QStringLiteral("UPDATE %1 SET %2 = 2").arg(table, QStringView(column)), {}, {table});
    EXPECT_EQ(sqliteCodeOf(failureOf(std::move(write))), SQLITE_CONSTRAINT_CHECK);
    EXPECT_EQ(tableRows(*db, table), before);
  }
}

TEST_F(TableWrites, PartialUpdatesChangeOnlyTheGivenColumns) {
  // Two rows in each table, so that a write reaching beyond its WHERE clause would show up as a
  // change in the other row.
  for (const auto* id : {u"s1", u"s2"}) runTask(insertRow(*db, t.songs, minimalSong(QStringView(id).toString())));
  for (const auto* id : {u"l1", u"l2"}) runTask(insertRow(*db, t.setlists, minimalSetlist(QStringView(id).toString())));
  for (const auto* id : {u"b1", u"b2"}) runTask(insertRow(*db, t.bands, minimalBand(QStringView(id).toString())));
  SongsCompanion pending;
  pending.pendingSync = true;
  // Marks both songs as pending first. The column defaults to 0, so without this step setting it
  // to false would change nothing and the comparison would have nothing to report.
  runTask(updateRows(*db, t.songs, pending, t.songs.id.isIn({u"s1"_s, u"s2"_s})));

  SongsCompanion notPending;
  notPending.pendingSync = false;
  SetlistsCompanion synced;
  synced.pendingSync = true;
  synced.syncedAt = std::optional<QDateTime>(localSeconds(1700000500));
  BandsCompanion logo;
  // Differs from the column's default of 0, so the write is visible.
  logo.localLogoRev = qint64(-1);
  SongsCompanion chartIsPdf;  // what switching a song's chart to a PDF gives
  chartIsPdf.chartIsPdf = true;
  chartIsPdf.updatedAt = localSeconds(1700000900);
  chartIsPdf.updatedBy = u"u2"_s;
  chartIsPdf.updatedDevice = std::optional<QString>(u"Laptop"_s);
  chartIsPdf.chartUpdatedAt = std::optional<QDateTime>(localSeconds(1700000900));
  chartIsPdf.pendingSync = false;

  struct Case {
    const char* name;
    const char16_t* table;
    std::function<QCoro::Task<qint64>()> update;
    QStringList changed;
  };
  // The number in each expected name is the row's place in rowid order: s2 is row 1 and s1 is row
  // 0. The names follow the tables' column order, which puts updated_device before updated_at. The
  // cases share one database; the first clears pending_sync on s2 alone, so s1 is still pending
  // when the last case clears it.
  const Case cases[] = {
      {"pendingSync false on one song",
       u"songs",
       [&] { return updateRows(*db, t.songs, notPending, t.songs.id.equals(u"s2"_s)); },
       {u"1.pending_sync"_s}},
      {"a setlist's pendingSync and syncedAt",
       u"setlists",
       [&] { return updateRows(*db, t.setlists, synced, t.setlists.id.equals(u"l1"_s)); },
       {u"0.pending_sync"_s, u"0.synced_at"_s}},
      {"a band's localLogoRev",
       u"bands",
       [&] { return updateRows(*db, t.bands, logo, t.bands.id.equals(u"b2"_s)); },
       {u"1.local_logo_rev"_s}},
      {"the chart-is-PDF switch",
       u"songs",
       [&] { return updateRows(*db, t.songs, chartIsPdf, t.songs.id.equals(u"s1"_s)); },
       {u"0.updated_device"_s, u"0.updated_at"_s, u"0.updated_by"_s, u"0.chart_updated_at"_s, u"0.pending_sync"_s,
        u"0.chart_is_pdf"_s}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString table = QStringView(c.table).toString();
    // Taken inside the loop, so changes made by earlier cases are part of the starting point.
    const auto before = tableRows(*db, table);
    EXPECT_EQ(runTask(c.update()), 1);
    EXPECT_EQ(changedValues(before, tableRows(*db, table)), c.changed);
  }
}

TEST_F(TableWrites, UpsertsOverwriteTheGivenColumnsOfTheKeyedRow) {
  runTask(upsertRow(*db, t.pdfCharts, PdfChartsCompanion::insert(u"s1"_s, u"a.pdf"_s, 10, localSeconds(1700000000))));
  // The same primary key again, so the stored row is overwritten and the table still has one
  // chart.
  runTask(upsertRow(*db, t.pdfCharts, PdfChartsCompanion::insert(u"s1"_s, u"b.pdf"_s, 20, localSeconds(1700000100))));
  const auto charts = runTask(selectRows(*db, t.pdfCharts));
  ASSERT_EQ(charts.size(), 1);
  EXPECT_EQ(charts.front().fileName, u"b.pdf");
  EXPECT_EQ(charts.front().byteSize, 20);
  EXPECT_EQ(charts.front().updatedAt, localSeconds(1700000100));

  runTask(upsertRow(*db, t.settings, SettingsCompanion::insert(u"a"_s, u"1"_s)));
  runTask(upsertRow(*db, t.settings, SettingsCompanion::insert(u"b"_s, u"2"_s)));
  runTask(upsertRow(*db, t.settings, SettingsCompanion::insert(u"a"_s, u"3"_s)));
  // Sorted by key, which puts "a" first with its second value "3" and leaves "b" with "2".
  const auto settings = runTask(selectRows(*db, t.settings, {.where = {}, .orderBy = {t.settings.key.ascending()}}));
  ASSERT_EQ(settings.size(), 2);
  EXPECT_EQ(settings[0].value, u"3");
  EXPECT_EQ(settings[1].value, u"2");

  // A song upsert keeps the columns it does not give.
  SongsCompanion song = minimalSong(u"s1"_s);
  song.songKey = std::optional<QString>(u"E"_s);
  runTask(upsertRow(*db, t.songs, song));
  // An upsert is validated like an insert, so the change set must be complete even though one flag
  // is what changes. It does not give songKey, and "E" must survive; deleting and reinserting the
  // row would have reset it to NULL.
  SongsCompanion pending = minimalSong(u"s1"_s);
  pending.pendingSync = true;
  runTask(upsertRow(*db, t.songs, pending));
  const SongData stored = runTask(selectRows(*db, t.songs)).front();
  EXPECT_EQ(stored.songKey, u"E"_s);
  EXPECT_TRUE(stored.pendingSync);
}

TEST_F(TableWrites, TwoMembershipsOfOneUserInOneBandAreBothStored) {
  // Both rows share band b1 and user u7. The key is the id alone, so nothing in the schema keeps
  // the pair unique.
  runTask(insertRow(*db, t.memberships, minimalMembership(u"m1"_s, u"u7"_s)));
  runTask(insertRow(*db, t.memberships, minimalMembership(u"m2"_s, u"u7"_s)));
  EXPECT_EQ(runTask(selectRows(*db, t.memberships, {.where = t.memberships.userId.equals(u"u7"_s)})).size(), 2);
}

TEST_F(TableWrites, DeletesReportTheirCount) {
  for (const auto* id : {u"s1", u"s2", u"s3"})
    runTask(insertRow(*db, t.songs, minimalSong(QStringView(id).toString())));
  // Matches s1 and s3, so the count is 2 and s2 stays.
  EXPECT_EQ(runTask(deleteRows(*db, t.songs, t.songs.id.notEquals(u"s2"_s))), 2);
  const auto left = runTask(selectRows(*db, t.songs));
  ASSERT_EQ(left.size(), 1);
  EXPECT_EQ(left.front().id, u"s2");
}
