/*
 * Pins the declared schema down from three sides: the ordered list of entities, the metadata each
 * table object reports, and the SQL text a new database file ends up holding. The first three
 * tests work on the declarations in memory, and the last one opens a file and reads SQLite's own
 * catalogue back. One order runs through it: ten tables, then the index. A column that is added,
 * renamed or moved therefore has to be carried into the hand-written statements here, and an added
 * one into the counts as well.
 */
#include "db/tables/library_tables.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "tables_test_support.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

// The index has to come after the table it covers, because SQLite refuses to create an index on a
// table that does not exist yet.
TEST(SchemaDeclaration, ListsTheTenTablesThenTheIndex) {
  const auto entities = allSchemaEntities();
  // A fatal check, since back() and the indexing up to entry 9 below rely on the list being this
  // long.
  ASSERT_EQ(entities.size(), 11u);
  EXPECT_EQ(entities.back().name, u"idx_notes_song");
  EXPECT_EQ(entities.back().kind, SchemaEntity::Kind::Index);

  const QStringList expected = {u"bands"_s,      u"memberships"_s, u"songs"_s,
                                u"setlists"_s,   u"notes"_s,       u"local_audio_refs"_s,
                                u"pdf_charts"_s, u"song_art"_s,    u"spotify_o_embed_cache"_s,
                                u"settings"_s};
  QStringList tables;
  // The same ten names are checked by two routes: allTables() must yield tables without the index,
  // and the full entity list must start with them in the same order.
  for (const auto& entity : allTables()) {
    EXPECT_EQ(entity.kind, SchemaEntity::Kind::Table);
    tables << entity.name;
  }
  // Comparing whole lists makes a missing, extra or swapped table fail, not just a wrong name.
  EXPECT_EQ(tables, expected);
  // Stops at 10 because entry 10 is the index. The cast is there because Qt lists are indexed with
  // a signed type.
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(entities[i].name, expected[static_cast<qsizetype>(i)]);
}

TEST(SchemaDeclaration, ColumnCountsPerTable) {
  // Each count equals the number of column definitions in that table's statement in the last test;
  // settings, for example, has "key" and "value", which makes 2.
  const LibraryTables& t = libraryTables();
  EXPECT_EQ(t.bands.columns().size(), 9u);
  EXPECT_EQ(t.memberships.columns().size(), 8u);
  EXPECT_EQ(t.songs.columns().size(), 30u);
  EXPECT_EQ(t.setlists.columns().size(), 10u);
  EXPECT_EQ(t.notes.columns().size(), 15u);
  EXPECT_EQ(t.localAudioRefs.columns().size(), 4u);
  EXPECT_EQ(t.pdfCharts.columns().size(), 4u);
  EXPECT_EQ(t.songArt.columns().size(), 7u);
  EXPECT_EQ(t.spotifyOEmbedCache.columns().size(), 9u);
  EXPECT_EQ(t.settings.columns().size(), 2u);
}

TEST(SchemaDeclaration, KeysAliasesAndAccessors) {
  const LibraryTables& t = libraryTables();
  // primaryKey() gives a list, and its first entry is enough here because the tables are declared
  // with single-column keys.
  EXPECT_EQ(t.songs.primaryKey().front().sqlName(), u"id");
  EXPECT_EQ(t.settings.primaryKey().front().sqlName(), u"key");
  EXPECT_EQ(t.songArt.primaryKey().front().sqlName(), u"song_id");
  EXPECT_EQ(t.spotifyOEmbedCache.primaryKey().front().sqlName(), u"url");

  // Without an alias, the aliased name falls back to the table's own name, and that name qualifies
  // its columns.
  EXPECT_EQ(t.songs.aliasedName(), u"songs");
  EXPECT_EQ(t.songs.bandId.column().qualifiedSql(), uR"("songs"."band_id")");
  // In an ON CONFLICT DO UPDATE clause SQLite calls the row that could not be inserted "excluded".
  // An alias of that name lets the typed columns refer to the new values.
  const SongsTable excluded = t.songs.createAlias(QStringLiteral("excluded"));
  // An alias changes the qualifier and not the table: sqlName() stays "songs" while pendingSync
  // becomes "excluded"."pending_sync".
  EXPECT_EQ(excluded.sqlName(), u"songs");
  EXPECT_EQ(excluded.aliasedName(), u"excluded");
  EXPECT_EQ(excluded.pendingSync.column().qualifiedSql(), uR"("excluded"."pending_sync")");
  EXPECT_EQ(excluded.columns().size(), t.songs.columns().size());
}

// Written by hand from the column tables; SQLite stores each statement
// without "IF NOT EXISTS" and without its final ";".
TEST(SchemaDeclaration, ANewFileStoresTheCreatedStatements) {
  // Entries stand in creation order, because the loop below pairs them with the stored rows by
  // position. Adjacent raw literals are joined into one string, so the space before each closing
  // )" is part of the expected text, and a difference in spacing or quoting alone fails the
  // comparison.
  const std::pair<const char16_t*, const char16_t*> golden[] = {
      {u"bands",
       uR"(CREATE TABLE "bands" ("id" TEXT NOT NULL, "name" TEXT NOT NULL, "logo_rev" INTEGER NULL, )"
       uR"("local_logo_rev" INTEGER NOT NULL DEFAULT 0, "band_code" TEXT NOT NULL, "created_at" INTEGER NOT NULL, )"
       uR"("updated_at" INTEGER NOT NULL, "updated_by" TEXT NOT NULL, )"
       uR"("deleted" INTEGER NOT NULL DEFAULT 0 CHECK ("deleted" IN (0, 1)), PRIMARY KEY ("id")))"},
      {u"memberships",
       uR"(CREATE TABLE "memberships" ("id" TEXT NOT NULL, "band_id" TEXT NOT NULL, "user_id" TEXT NOT NULL, )"
       uR"("display_name" TEXT NOT NULL, "role" TEXT NOT NULL, "updated_at" INTEGER NOT NULL, )"
       uR"("updated_by" TEXT NOT NULL, "deleted" INTEGER NOT NULL DEFAULT 0 CHECK ("deleted" IN (0, 1)), )"
       uR"(PRIMARY KEY ("id")))"},
      {u"songs",
       uR"(CREATE TABLE "songs" ("id" TEXT NOT NULL, "band_id" TEXT NOT NULL, "title" TEXT NOT NULL, )"
       uR"("artist" TEXT NOT NULL, "song_key" TEXT NULL, "tempo" INTEGER NULL, "capo" INTEGER NULL, )"
       uR"("tags_json" TEXT NOT NULL DEFAULT '[]', "tag_colors_json" TEXT NOT NULL DEFAULT '{}', )"
       uR"("duration_seconds" INTEGER NULL, "autoscroll_seconds" INTEGER NULL, )"
       uR"("chordpro_body" TEXT NOT NULL DEFAULT '', "spotify_url" TEXT NULL, "audio_url" TEXT NULL, )"
       uR"("youtube_url" TEXT NULL, "art_rev" INTEGER NULL, "created_at" INTEGER NULL, "created_by" TEXT NULL, )"
       uR"("created_device" TEXT NULL, "updated_device" TEXT NULL, "conflict_of" TEXT NULL, )"
       uR"("updated_at" INTEGER NOT NULL, "updated_by" TEXT NOT NULL, "chart_updated_at" INTEGER NULL, )"
       uR"("chart_parent_hash" TEXT NULL, "deleted" INTEGER NOT NULL DEFAULT 0 CHECK ("deleted" IN (0, 1)), )"
       uR"("pending_sync" INTEGER NOT NULL DEFAULT 0 CHECK ("pending_sync" IN (0, 1)), "synced_at" INTEGER NULL, )"
       uR"("sync_base_json" TEXT NULL, "chart_is_pdf" INTEGER NOT NULL DEFAULT 0 CHECK ("chart_is_pdf" IN (0, 1)), )"
       uR"(PRIMARY KEY ("id")))"},
      {u"setlists",
       uR"(CREATE TABLE "setlists" ("id" TEXT NOT NULL, "band_id" TEXT NOT NULL, "name" TEXT NOT NULL, )"
       uR"("entries_json" TEXT NOT NULL DEFAULT '[]', "updated_at" INTEGER NOT NULL, "updated_by" TEXT NOT NULL, )"
       uR"("deleted" INTEGER NOT NULL DEFAULT 0 CHECK ("deleted" IN (0, 1)), )"
       uR"("pending_sync" INTEGER NOT NULL DEFAULT 0 CHECK ("pending_sync" IN (0, 1)), "synced_at" INTEGER NULL, )"
       uR"("sync_base_json" TEXT NULL, PRIMARY KEY ("id")))"},
      {u"notes",
       uR"(CREATE TABLE "notes" ("id" TEXT NOT NULL, "band_id" TEXT NOT NULL, "song_id" TEXT NOT NULL, )"
       uR"("member_id" TEXT NOT NULL, "visibility" TEXT NOT NULL, "line_anchor" INTEGER NULL, )"
       uR"("anchor_text" TEXT NULL, "anchor_occurrence" INTEGER NOT NULL DEFAULT 0, "body" TEXT NOT NULL, )"
       uR"("updated_at" INTEGER NOT NULL, "updated_by" TEXT NOT NULL, )"
       uR"("deleted" INTEGER NOT NULL DEFAULT 0 CHECK ("deleted" IN (0, 1)), )"
       uR"("pending_sync" INTEGER NOT NULL DEFAULT 0 CHECK ("pending_sync" IN (0, 1)), "synced_at" INTEGER NULL, )"
       uR"("sync_base_json" TEXT NULL, PRIMARY KEY ("id")))"},
      {u"local_audio_refs",
       uR"(CREATE TABLE "local_audio_refs" ("song_id" TEXT NOT NULL, "file_path" TEXT NOT NULL, )"
       uR"("file_name" TEXT NOT NULL, "updated_at" INTEGER NOT NULL, PRIMARY KEY ("song_id")))"},
      {u"pdf_charts",
       uR"(CREATE TABLE "pdf_charts" ("song_id" TEXT NOT NULL, "file_name" TEXT NOT NULL, )"
       uR"("byte_size" INTEGER NOT NULL, "updated_at" INTEGER NOT NULL, PRIMARY KEY ("song_id")))"},
      {u"song_art",
       uR"(CREATE TABLE "song_art" ("song_id" TEXT NOT NULL, "file_name" TEXT NOT NULL, )"
       uR"("byte_size" INTEGER NOT NULL, "updated_at" INTEGER NOT NULL, "synced_art_rev" INTEGER NULL, )"
       uR"("pending_removal" INTEGER NOT NULL DEFAULT 0 CHECK ("pending_removal" IN (0, 1)), )"
       uR"("publishing_art_rev" INTEGER NULL, PRIMARY KEY ("song_id")))"},
      {u"spotify_o_embed_cache",
       uR"(CREATE TABLE "spotify_o_embed_cache" ("url" TEXT NOT NULL, "title" TEXT NULL, )"
       uR"("thumbnail_url" TEXT NULL, "provider_name" TEXT NULL, "fetched_at" INTEGER NOT NULL, )"
       uR"("failed_at" INTEGER NULL, "failure_attempts" INTEGER NOT NULL DEFAULT 0, "retry_at" INTEGER NULL, )"
       uR"("permanent_failure" INTEGER NOT NULL DEFAULT 0 CHECK ("permanent_failure" IN (0, 1)), )"
       uR"(PRIMARY KEY ("url")))"},
      {u"settings", uR"(CREATE TABLE "settings" ("key" TEXT NOT NULL, "value" TEXT NOT NULL, PRIMARY KEY ("key")))"},
      {u"idx_notes_song", u"CREATE INDEX idx_notes_song ON notes (song_id)"},
  };
  // Declared before the database, so it is destroyed after it.
  TempDir dir;
  auto db = openLibraryTables(dir.file(QStringLiteral("new.sqlite")));
  // SQLite adds an automatic index for each TEXT primary key and stores it with a NULL sql.
  // Without the filter the ten tables would bring ten such rows, 21 in all instead of 11. In a new
  // file, rowid order is the order of creation.
  const auto stored =
      runTask(db->select(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid")));
  // Must stop the test on a mismatch, as a longer result would read past the end of golden.
  ASSERT_EQ(stored.size(), 11);
  for (qsizetype i = 0; i < stored.size(); ++i) {
    // Names the entity in a failure message, since the loop index alone would not say which
    // statement differs.
    SCOPED_TRACE(QStringView(golden[i].first).toString().toStdString());
    EXPECT_EQ(stored[i].at(QStringLiteral("name")).toText(), QStringView(golden[i].first));
    EXPECT_EQ(stored[i].at(QStringLiteral("sql")).toText(), QStringView(golden[i].second));
  }
  // Runs the close to its end before the locals go out of scope.
  runTask(db->close());
}
