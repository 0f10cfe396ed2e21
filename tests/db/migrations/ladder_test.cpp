/*
 * Upgrades library files from each older version and compares the result with a file created new
 * at version 24. A test builds the old file with schemaAtVersion, where needed with columns
 * already present, an extra table or seeded rows, and then runs migrate on it. The outcome is read
 * back with raw connections, and a statement trace shows which steps ran. The new file is made
 * once for the suite and shared, so tests must only read it.
 */
#include "db/tables/library_tables.h"
#include "migration_test_support.h"
#include "schema_at_version.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Tests append their VALUES tuples to these prefixes, so a tuple must follow the column order
// given here.
const QString kSong = u"INSERT INTO songs (id, band_id, title, artist, updated_at, updated_by) VALUES "_s;
const QString kSetlist = u"INSERT INTO setlists (id, band_id, name, updated_at, updated_by) VALUES "_s;
const QString kNote =
    u"INSERT INTO notes (id, band_id, song_id, member_id, visibility, body, updated_at, updated_by) VALUES "_s;

class Ladder : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Created before the first test and deleted after the last, as every schema comparison reads
    // the file in this directory.
    fresh = new TempDir;
    migrate(fresh->file(u"new.sqlite"_s));
  }
  static void TearDownTestSuite() { delete fresh; }
  static QString newFile() { return fresh->file(u"new.sqlite"_s); }

  // The tables and indexes of `path` other than SQLite's own, sorted.
  static QStringList entriesOf(const QString& path) {
    // Indexes that SQLite makes for its own constraints have a NULL sql and drop out here. Sorting
    // removes the order of creation, which differs between an upgraded and a new file.
    QStringList names = RawFile(path).rows(u"SELECT type || ' ' || name FROM sqlite_master WHERE sql IS NOT NULL"_s);
    names.sort();
    return names;
  }

  // Compares names first, then the columns of each table. Column order does not count, because
  // ALTER TABLE appends a column at the end while a new table may have it elsewhere; type, NOT
  // NULL, default and key do count.
  void expectSchemaOfANewFile(const QString& path) {
    EXPECT_EQ(entriesOf(path), entriesOf(newFile()));
    for (const auto& table : allTables()) {
      EXPECT_EQ(columnsOf(path, table.name), columnsOf(newFile(), table.name)) << table.name.toStdString();
    }
    // The current version is written out here, and the loop over old versions ends one below it.
    // Both have to move when a version is added.
    EXPECT_EQ(RawFile(path).rows(u"PRAGMA user_version"_s).front(), u"24");
  }

  static TempDir* fresh;
  // The hooks keep the address of this clock, so it has to outlive the migration.
  FakeClock clock;
};

TempDir* Ladder::fresh = nullptr;

}  // namespace

TEST_F(Ladder, EveryOldVersionOpensToTheSchemaOfANewFile) {
  for (int version = 1; version <= 23; ++version) {
    SCOPED_TRACE(version);
    TempDir dir;
    const QString path = dir.file(u"old.sqlite"_s);
    schemaAtVersion(path, version);
    migrate(path);
    expectSchemaOfANewFile(path);
  }
}

TEST_F(Ladder, ColumnsAddedIfMissingMayAlreadyBeThere) {
  // Each file already holds columns that the upgrade from its version would add. SQLite rejects
  // ADD COLUMN for an existing name, so these steps have to look before they add.
  const std::pair<int, QStringList> cases[] = {
      {6, {u"songs.audio_url"_s}},
      {13, {u"songs.chart_is_pdf"_s}},
      {15, {u"songs.chart_updated_at"_s, u"songs.chart_parent_hash"_s}},
      {17, {u"bands.logo_rev"_s, u"bands.local_logo_rev"_s}},
      {19, {u"songs.art_rev"_s, u"song_art.synced_art_rev"_s}},
      {20, {u"song_art.pending_removal"_s, u"song_art.publishing_art_rev"_s}},
      {21, {u"songs.created_at"_s, u"songs.conflict_of"_s}},
      {22, {u"songs.tag_colors_json"_s}},
      {23, {u"songs.capo"_s}},
  };
  for (const auto& [version, held] : cases) {
    SCOPED_TRACE(version);
    TempDir dir;
    const QString path = dir.file(u"old.sqlite"_s);
    schemaAtVersion(path, version, {.heldColumns = held});
    migrate(path);
    expectSchemaOfANewFile(path);
  }
}

TEST_F(Ladder, TheRetiredTableGoesBelowVersion10Only) {
  struct Case {
    int version;
    bool withLearnStatuses;
    bool kept;
  };
  // Files at 9 and 1 run the drop once and end without the table. The file at 10 is given the
  // table and must keep it, since the drop belongs to upgrades that start below 10.
  for (const Case& c : {Case{9, false, false}, Case{10, true, true}, Case{1, false, false}}) {
    SCOPED_TRACE(c.version);
    TempDir dir;
    const QString path = dir.file(u"old.sqlite"_s);
    schemaAtVersion(path, c.version, {.withLearnStatuses = c.withLearnStatuses});
    MigrationTrace trace;
    migrate(path, trace.hooks(clock));
    EXPECT_EQ(RawFile(path).rows(u"SELECT name FROM sqlite_master WHERE name = 'learn_statuses'"_s).size(),
              c.kept ? 1 : 0);
    // The count compares whole statements, so this text must match the one the strategy runs,
    // semicolon included.
    EXPECT_EQ(trace.count(u"DROP TABLE IF EXISTS learn_statuses;"_s), c.version < 10 ? 1 : 0);
  }
}

TEST_F(Ladder, TheOEmbedFailureColumnsAreAddedFrom2To8) {
  const QString addition = u"ALTER TABLE \"spotify_o_embed_cache\" ADD COLUMN"_s;
  // Four columns are added when starting from 2 or 8. From 1 and 9 no ALTER may run, yet the final
  // schema check must pass there too.
  for (const auto& [version, added] : {std::pair{1, 0}, std::pair{2, 4}, std::pair{8, 4}, std::pair{9, 0}}) {
    SCOPED_TRACE(version);
    TempDir dir;
    const QString path = dir.file(u"old.sqlite"_s);
    schemaAtVersion(path, version);
    MigrationTrace trace;
    migrate(path, trace.hooks(clock));
    // The filter matches part of a statement, so additions count whatever the column is called.
    EXPECT_EQ(trace.statements().filter(addition).size(), added);
    const bool checked = trace.statements().contains(u"PRAGMA table_info(\"spotify_o_embed_cache\")"_s);
    // The lookup of existing columns belongs to the same step, so it must be absent whenever
    // nothing is added.
    EXPECT_EQ(checked, added > 0);
    expectSchemaOfANewFile(path);
  }
}

TEST_F(Ladder, StepsMarkWhatTheyChanged) {
  struct Case {
    const char* name;
    int version;
    // Runs against the old file before the migration; expected holds one text per result row, its
    // columns joined by "|".
    QStringList seed;
    QString query;
    QStringList expected;
  };
  // Cases also hold rows that must stay unmarked. From 5 the setlists become pending but the song
  // stays at 0. From 13 only s1, which has a row in pdf_charts, gets both flags. From 20 the last
  // value -3 becomes a pending removal, while 5 and NULL do not.
  const Case cases[] = {
      {"4: every song pending",
       4,
       {kSong + u"('s1', 'b1', 'A', 'X', 1, 'u1'), ('s2', 'b1', 'B', 'X', 1, 'u1')"_s},
       u"SELECT id, pending_sync FROM songs ORDER BY id"_s,
       {u"s1|1"_s, u"s2|1"_s}},
      {"5: every setlist pending",
       5,
       {kSong + u"('s1', 'b1', 'A', 'X', 1, 'u1')"_s,
        kSetlist + u"('l1', 'b1', 'F', 1, 'u1'), ('l2', 'b1', 'G', 1, 'u1')"_s},
       u"SELECT id, pending_sync FROM setlists UNION ALL SELECT id, pending_sync FROM songs"_s,
       {u"l1|1"_s, u"l2|1"_s, u"s1|0"_s}},
      {"7: every note pending",
       7,
       {kNote + u"('n1', 'b1', 's1', 'u1', 'band', 'x', 1, 'u1')"_s},
       u"SELECT id, pending_sync FROM notes"_s,
       {u"n1|1"_s}},
      {"13: songs with a PDF chart",
       13,
       {kSong + u"('s1', 'b1', 'A', 'X', 1, 'u1'), ('s2', 'b1', 'B', 'X', 1, 'u1')"_s,
        u"INSERT INTO pdf_charts VALUES ('s1', 'a.pdf', 10, 1)"_s},
       u"SELECT id, chart_is_pdf, pending_sync FROM songs ORDER BY id"_s,
       {u"s1|1|1"_s, u"s2|0|0"_s}},
      {"20: removal records",
       20,
       {u"INSERT INTO song_art VALUES ('s1', 's1.jpg', 0, 1, -3), ('s2', 'a.jpg', 9, 1, 5), ('s3', 'b.jpg', 9, 1, NULL)"_s},
       u"SELECT song_id, pending_removal FROM song_art ORDER BY song_id"_s,
       {u"s1|1"_s, u"s2|0"_s, u"s3|0"_s}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const QString path = dir.file(u"old.sqlite"_s);
    schemaAtVersion(path, c.version, {.seed = c.seed});
    migrate(path);
    EXPECT_EQ(RawFile(path).rows(c.query), c.expected);
  }
}
