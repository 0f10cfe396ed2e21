/*
 * Checks how tag colours are hashed, encoded as JSON, decoded and compared. Names are trimmed and
 * lowercased into keys, so " Jazz " and "jazz" count as one tag throughout. A stored colour is a
 * whole number from 1 to 99, and entries with another value or a blank key are dropped without an
 * error.
 */
#include "records/tag_colors.h"
#include "printers.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

TagColorMap numberedKeys(int count, int color) {
  TagColorMap m;
  for (int i = 1; i <= count; ++i) m.insert(u"k%1"_s.arg(i, 3, 10, QChar(u'0')), color);
  return m;
}

}  // namespace

TEST(TagColors, AutomaticColourHashesTheKey) {
  EXPECT_EQ(fnv1a32(u"a"_s), 0xE40C292Cu);
  EXPECT_EQ(fnv1a32(u"abc"_s), 0x1A47E90Bu);
  EXPECT_EQ(fnv1a32(u""_s), 0x811C9DC5u);
  // The three expected colours equal hash % 8 + 1: 0xE40C292C % 8 is 4, so "a" gets 5.
  EXPECT_EQ(autoTagColor(u"a"_s), 5);
  EXPECT_EQ(autoTagColor(u"abc"_s), 4);
  EXPECT_EQ(autoTagColor(u""_s), 6);
  // UTF-8 bytes, not UTF-16 units: "é" is C3 A9.
  EXPECT_EQ(fnv1a32(u"\u00E9"_s), ((0x811C9DC5u ^ 0xC3u) * 0x01000193u ^ 0xA9u) * 0x01000193u);
  EXPECT_EQ(tagColorKey(u"  ROCK\u00A0"_s), u"rock");
}

TEST(TagColors, EncodingKeepsValidEntriesUnderTheirKeysInOrder) {
  EXPECT_EQ(encodeTagColorsJson({{u" Jazz "_s, 4}, {u"blues"_s, 0}, {u"pop"_s, 120}}), uR"({"jazz":4})");
  EXPECT_EQ(encodeTagColorsJson({}), u"{}");
  // With nothing to store, this form gives no value where encodeTagColorsJson gives "{}".
  EXPECT_FALSE(encodeTagColors({}).has_value());
  EXPECT_FALSE(encodeTagColors({{u"  "_s, 3}, {u"x"_s, 100}}).has_value());
  EXPECT_EQ(encodeTagColors({{u"b"_s, 99}, {u"A"_s, 1}, {u"q\""_s, 2}}), uR"({"a":1,"b":99,"q\"":2})"_s);
}

TEST(TagColors, EncodingStopsAtTheFirstEntryPast1200Characters) {
  const QString cut = encodeTagColorsJson(numberedKeys(200, 1));
  // An entry such as "k001":1 takes 8 characters, so 133 entries, 132 commas and 2 braces make
  // 1064 + 132 + 2 = 1198. A further entry with its comma would reach 1207.
  EXPECT_EQ(cut.size(), 1198);
  EXPECT_EQ(decodeTagColors(cut).size(), 133);
  EXPECT_TRUE(cut.endsWith(uR"("k133":1})"));

  TagColorMap exact = numberedKeys(132, 1);
  // The 132 entries take 1189 characters and this one adds 11 with its comma, landing on 1200,
  // which still fits.
  exact.insert(u"k1330"_s, 10);
  const QString full = encodeTagColorsJson(exact);
  EXPECT_EQ(full.size(), 1200);
  EXPECT_EQ(decodeTagColors(full).size(), 133);

  exact.insert(u"k2"_s, 1);  // sorts last, and does not fit
  EXPECT_EQ(encodeTagColorsJson(exact), full);
}

TEST(TagColors, DecodingKeepsOnlyIntegerColoursUnderNonEmptyKeys) {
  const char16_t* empties[] = {
      u"",          u"{}",         uR"(["a"])",   u"not json",     uR"({"a":2.5})", uR"({"a":3.0})",
      uR"({"":3})", uR"({" ":3})", uR"({"a":0})", uR"({"a":100})", uR"({"a":"3"})", u"7",
  };
  for (const char16_t* text : empties) {
    EXPECT_TRUE(decodeTagColors(QStringView(text).toString()).isEmpty()) << QStringView(text).toString().toStdString();
  }
  EXPECT_TRUE(decodeTagColors(std::nullopt).isEmpty());
  // Both names fold to "a", and the later value, 9, is kept.
  EXPECT_EQ(decodeTagColors(uR"({"A":7,"a":9})"_s), (TagColorMap{{u"a"_s, 9}}));
  EXPECT_EQ(decodeTagColors(uR"({" Rock ":99,"x":1.5,"pop":1})"_s), (TagColorMap{{u"rock"_s, 99}, {u"pop"_s, 1}}));
}

TEST(TagColors, CompareAndSameIgnoreSpellingAndOrder) {
  EXPECT_EQ(compareTagNames(u" Rock"_s, u"rock "_s), 0);
  EXPECT_GT(compareTagNames(u"Blues"_s, u"apple"_s), 0);  // raw text would put "B" first
  EXPECT_LT(compareTagNames(u"Z"_s, u"\u00E4"_s), 0);
  EXPECT_TRUE(sameTagColors({{u"a"_s, 1}, {u"b"_s, 2}}, {{u"b"_s, 2}, {u"a"_s, 1}}));
  EXPECT_FALSE(sameTagColors({{u"a"_s, 1}}, {{u"a"_s, 2}}));
  EXPECT_FALSE(sameTagColors({{u"a"_s, 1}}, {{u"a"_s, 1}, {u"b"_s, 2}}));
  EXPECT_FALSE(sameTagColors({{u"a"_s, 1}}, {{u"b"_s, 1}}));
}
