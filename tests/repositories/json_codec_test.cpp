/*
 * Tests the JSON text stored for tags and setlist entries, and the splitting of long id lists into
 * chunks for SQL. Encoding is compared with exact strings, because member order and spacing are
 * part of the result. Decoding must reject damaged text with FormatError, while remapping song ids
 * edits the text and keeps members it does not know.
 */
#include "repositories/json_codec.h"
#include "core/errors.h"
#include "records/printers.h"
#include "repositories/sql_batch.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

TEST(SqlIdChunks, SplitsIntoChunksOfAtMost900InOrder) {
  QStringList ids;
  // 1801 is two full chunks and one id left over, giving 900, 900 and 1.
  for (int i = 0; i < 1801; ++i) ids << QString::number(i);
  QList<qsizetype> sizes;
  QStringList seen;
  for (const QStringList& chunk : sqlIdChunks(ids)) {
    sizes << chunk.size();
    seen << chunk;
  }
  EXPECT_EQ(sizes, (QList<qsizetype>{900, 900, 1}));
  EXPECT_EQ(seen, ids);

  int chunks = 0;
  for ([[maybe_unused]] const QStringList& chunk : sqlIdChunks({})) ++chunks;
  EXPECT_EQ(chunks, 0);

  // An exact multiple must not produce an empty last chunk. The equal ids also show that
  // duplicates are kept.
  QStringList exact(900, u"x"_s);
  sizes.clear();
  for (const QStringList& chunk : sqlIdChunks(exact)) sizes << chunk.size();
  EXPECT_EQ(sizes, QList<qsizetype>{900});
}

TEST(JsonCodec, TagsRoundTripInOrder) {
  EXPECT_EQ(JsonCodec::encodeTags({u"a"_s, u"b"_s}), uR"(["a","b"])");
  EXPECT_EQ(JsonCodec::encodeTags({}), u"[]");
  const QStringList tags{u"z \"q\""_s, u"caf\u00E9"_s, u""_s};
  EXPECT_EQ(JsonCodec::decodeTags(JsonCodec::encodeTags(tags)), tags);
  // One case for each way to fail: invalid JSON, an object, an element that is not a string, and a
  // bare string.
  for (const char16_t* bad : {u"not json", u"{\"a\":1}", u"[\"a\",1]", u"\"a\""}) {
    EXPECT_THROW(JsonCodec::decodeTags(QStringView(bad).toString()), FormatError);
  }
}

TEST(JsonCodec, EntriesRoundTripAndRefuseDamage) {
  const QList<SetlistEntry> entries{
      SetlistEntry{.songId = u"a"_s, .order = 0, .tempoOverride = 100},
      SetlistEntry::breakEntry(u"Solo"_s, 1),
  };
  const QString text = JsonCodec::encodeEntries(entries);
  // A break is stored as a songId with the prefix "break:", and an unset override is left out
  // instead of written as null.
  EXPECT_EQ(text, uR"([{"songId":"a","order":0,"tempoOverride":100},{"songId":"break:Solo","order":1}])");
  const QList<SetlistEntry> back = JsonCodec::decodeEntries(text);
  ASSERT_EQ(back.size(), 2);
  EXPECT_EQ(back[0].tempoOverride, 100);
  EXPECT_TRUE(back[1].isBreak());
  for (const char16_t* bad : {u"x", u"{}", uR"([{"songId":"a"}])", uR"(["a"])"}) {
    EXPECT_THROW(JsonCodec::decodeEntries(QStringView(bad).toString()), FormatError);
  }
}

TEST(JsonCodec, RemapEntrySongIdsChangesOnlyMatchingSongIds) {
  const QHash<QString, QString> aToB{{u"a"_s, u"b"_s}};
  // With an empty map the text comes back unparsed, so even invalid JSON passes. The same text
  // with a real mapping throws at the end of this test.
  EXPECT_EQ(JsonCodec::remapEntrySongIds(u"not json"_s, {}), u"not json");
  EXPECT_EQ(JsonCodec::remapEntrySongIds(uR"({"songId": "a"})"_s, aToB), uR"({"songId": "a"})");
  EXPECT_EQ(JsonCodec::remapEntrySongIds(uR"([{"songId": "a", "order": 0, "keyOverride": "G"}, "x"])"_s, aToB),
            uR"([{"songId":"b","order":0,"keyOverride":"G"},"x"])");
  // Member order and unknown members survive; songId keeps its place.
  EXPECT_EQ(JsonCodec::remapEntrySongIds(uR"([{"order":1,"songId":"a","extra":[1.0]}])"_s, aToB),
            uR"([{"order":1,"songId":"b","extra":[1.0]}])");
  // When no id matches, the input returns with its original spacing. A numeric songId is no match
  // and no error.
  const QString unmatched = uR"([ {"songId": "c", "order": 0}, {"songId": 7} ])"_s;
  EXPECT_EQ(JsonCodec::remapEntrySongIds(unmatched, aToB), unmatched);
  EXPECT_THROW(JsonCodec::remapEntrySongIds(u"not json"_s, aToB), FormatError);
}
