/*
 * Checks the two migration steps that recompute a song column from other data in its row: the capo
 * from the chart text, and the tag colours from the sync base. Each test seeds one file at version
 * 22 or 23 with a row per case, migrates it once and reads the column back. Two tests also compare
 * the stamps from before and after, since recomputing must not make a song look edited.
 */
#include "core/errors.h"
#include "migration_test_support.h"
#include "schema_at_version.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// A song with every stamp set, pending, carrying `extra` column values.
QString song(const QString& id, const QString& columns, const QString& values) {
  // The values are put into the SQL as they are, so callers pass complete literals with their
  // quotes, in the order of the extra columns. The arg call fills all three places in one pass, so
  // a percent sign inside a value is not replaced again.
  return u"INSERT INTO songs (id, band_id, title, artist, updated_at, updated_by, pending_sync, synced_at, "
         u"chart_updated_at, created_at, %2) VALUES ('%1', 'b1', 'T', 'A', 1700000000, 'u1', 1, 1700000100, "
         u"1700000200, 1600000000, %3)"_s.arg(id, columns, values);
}

// The seeded times differ between update, sync, chart and creation, so a stamp copied from another
// one would show.
const QString kStamps =
    u"SELECT pending_sync, updated_at, updated_by, synced_at, chart_updated_at, created_at FROM songs ORDER BY id"_s;

QStringList stampsOf(const QString& path) { return RawFile(path).rows(kStamps); }

}  // namespace

TEST(CapoRebuild, TakesTheCapoTheChartDeclares) {
  TempDir dir;
  const QString path = dir.file(u"q.sqlite"_s);
  const QString columns = u"chordpro_body, capo"_s;
  // The stored capo gives way to what the chart says: c2 goes from 2 to 11 because 14 is held to
  // 11, and c6 loses its 5 for want of a directive. Zero and a word count as no capo, and in c5
  // the word Capo in the lyrics is not a directive.
  schemaAtVersion(
      path, 23,
      {.heldColumns = {u"songs.capo"_s},
       .seed = {song(u"c1"_s, columns, u"'{title: A}\n{capo: 3}\n[G]la', NULL"_s),
                song(u"c2"_s, columns, u"'{capo: 14}', 2"_s), song(u"c3"_s, columns, u"'{capo: 0}', NULL"_s),
                song(u"c4"_s, columns, u"'{capo: two}', NULL"_s),
                song(u"c5"_s, columns, u"'[G]Capo is what I [C]use', 4"_s),
                song(u"c6"_s, columns, u"'[G]no directive', 5"_s)}});
  // Must be read before migrate, which changes the same rows.
  const QStringList stamps = stampsOf(path);
  migrate(path);
  EXPECT_EQ(RawFile(path).rows(u"SELECT id, capo FROM songs ORDER BY id"_s),
            (QStringList{u"c1|3"_s, u"c2|11"_s, u"c3|NULL"_s, u"c4|NULL"_s, u"c5|NULL"_s, u"c6|NULL"_s}));
  EXPECT_EQ(stampsOf(path), stamps);
}

TEST(TagColourRebuild, TakesTheColoursOfTheSyncBase) {
  TempDir dir;
  const QString path = dir.file(u"q.sqlite"_s);
  const QString columns = u"tag_colors_json, sync_base_json"_s;
  // The colours are JSON text inside a JSON string, as in t1. An object in its place (t3), a
  // missing key (t4), broken JSON (t6) or an array (t7) all give {}, replacing the stored colours.
  // Only t5, which has no sync base, keeps its own.
  schemaAtVersion(path, 22,
                  {.heldColumns = {u"songs.tag_colors_json"_s},
                   .seed = {song(u"t1"_s, columns, uR"('{}', '{"tagColors":"{\"jazz\":4}"}')"_s),
                            song(u"t2"_s, columns, uR"('{"rock":2}', '{"tagColors":"{}"}')"_s),
                            song(u"t3"_s, columns, uR"('{"rock":2}', '{"tagColors":{"jazz":4}}')"_s),
                            song(u"t4"_s, columns, uR"('{"rock":2}', '{"title":"x"}')"_s),
                            song(u"t5"_s, columns, uR"('{"pop":3}', NULL)"_s),
                            song(u"t6"_s, columns, uR"('{"rock":2}', 'not json but "tagColors"')"_s),
                            song(u"t7"_s, columns, uR"('{"rock":2}', '["tagColors"]')"_s)}});
  const QStringList stamps = stampsOf(path);
  migrate(path);
  EXPECT_EQ(RawFile(path).rows(u"SELECT id, tag_colors_json FROM songs ORDER BY id"_s),
            (QStringList{uR"(t1|{"jazz":4})"_s, u"t2|{}"_s, u"t3|{}"_s, u"t4|{}"_s, uR"(t5|{"pop":3})"_s, u"t6|{}"_s,
                         u"t7|{}"_s}));
  EXPECT_EQ(stampsOf(path), stamps);
}

TEST(TagColourRebuild, ASyncBaseNestedTooDeepIsSkippedLikeTextThatIsNoJson) {
  TempDir dir;
  const QString path = dir.file(u"q.sqlite"_s);
  const QString columns = u"tag_colors_json, sync_base_json"_s;
  // Read whole, it used to overflow the worker's stack at every start.
  const QString deep =
      uR"('{"tagColors":"{\"jazz\":4}","x":)"_s + QString(18000, u'[') + QString(18000, u']') + u"}'"_s;
  // The first row has valid colours ahead of 18000 nested arrays and still ends as {}, so the text
  // is given up as a whole. The second row shows that the rebuild goes on after it.
  schemaAtVersion(path, 22,
                  {.heldColumns = {u"songs.tag_colors_json"_s},
                   .seed = {song(u"t1"_s, columns, uR"('{"rock":2}', )"_s + deep),
                            song(u"t2"_s, columns, uR"('{}', '{"tagColors":"{\"jazz\":4}"}')"_s)}});
  migrate(path);
  EXPECT_EQ(RawFile(path).rows(u"SELECT id, tag_colors_json FROM songs ORDER BY id"_s),
            (QStringList{u"t1|{}"_s, uR"(t2|{"jazz":4})"_s}));
  EXPECT_EQ(RawFile(path).rows(u"PRAGMA user_version"_s).front(), u"24");
}

TEST(TagColourRebuild, ASyncBaseThatIsNoTextFailsTheOpening) {
  TempDir dir;
  const QString path = dir.file(u"q.sqlite"_s);
  // The cast keeps the bytes but stores a BLOB, which a TEXT column does not convert. Unlike
  // malformed text, which is skipped, this has to stop the migration.
  schemaAtVersion(path, 22,
                  {.heldColumns = {u"songs.tag_colors_json"_s},
                   .seed = {song(u"t1"_s, u"sync_base_json"_s, uR"(CAST('{"tagColors":"{}"}' AS BLOB))"_s)}});
  EXPECT_THROW(migrate(path), QvError);
  // The version stays at 22, so the next opening starts the same upgrade again.
  EXPECT_EQ(RawFile(path).rows(u"PRAGMA user_version"_s).front(), u"22");
}
