/*
 * Tables of input and expected output for the text helpers: trimming of Unicode white space,
 * strict integer reading, cutting to a length, and thousands separators. Each helper is called
 * directly on every row; the rows at the edges, such as the limits of 64-bit integers or a cut
 * through a surrogate pair, carry the rules.
 */
#include "core/text.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

TEST(Text, TrimRemovesUnicodeSpaceAndByteOrderMark) {
  struct Case {
    QString in, both, left, right;
  } cases[] = {
      {u"  a b  "_s, u"a b"_s, u"a b  "_s, u"  a b"_s},
      {QStringView(u"\u00A0\uFEFFx\u3000\u2028").toString(), u"x"_s, QStringView(u"x\u3000\u2028").toString(),
       QStringView(u"\u00A0\uFEFFx").toString()},
      {u"\t\n\v\f\r"_s, u""_s, u""_s, u""_s},
      {QStringView(u"\u200Bx").toString(), QStringView(u"\u200Bx").toString(), QStringView(u"\u200Bx").toString(),
       QStringView(u"\u200Bx").toString()},  // zero-width space is no white space
      {u""_s, u""_s, u""_s, u""_s},
  };
  for (const auto& c : cases) {
    // The left and right forms each leave the other end alone, so all three are checked for every
    // input.
    EXPECT_EQ(trimUnicode(c.in), c.both) << c.in.toStdString();
    EXPECT_EQ(trimUnicodeLeft(c.in), c.left);
    EXPECT_EQ(trimUnicodeRight(c.in), c.right);
  }
}

TEST(Text, StrictIntegerParse) {
  struct Case {
    const char16_t* in;
    std::optional<qint64> out;
  } cases[] = {
      {u"42", 42},
      {u" +7 ", 7},
      {u"-0", 0},
      {u"\u00A0-12\t", -12},
      {u"9223372036854775807", std::numeric_limits<qint64>::max()},
      {u"-9223372036854775808", std::numeric_limits<qint64>::min()},
      {u"9223372036854775808", std::nullopt},
      {u"-9223372036854775809", std::nullopt},
      {u"99999999999999999999", std::nullopt},
      {u"", std::nullopt},
      {u"  ", std::nullopt},
      {u"+", std::nullopt},
      {u"1.5", std::nullopt},
      {u"1 2", std::nullopt},
      {u"0x10", std::nullopt},
      {u"--1", std::nullopt},
      {u"\u0663", std::nullopt},  // Arabic-Indic digit
  };
  // White space around the number and one sign are accepted, then ASCII digits only. A number one
  // beyond either limit gives nullopt and is not clamped to the limit.
  for (const auto& c : cases) {
    EXPECT_EQ(parseStrictInt(QStringView(c.in).toString()), c.out) << QStringView(c.in).toString().toStdString();
  }
}

TEST(Text, CutNeverSplitsASurrogatePair) {
  const QString clef = QStringView(u"ab\U0001D11Ec").toString();  // a b <pair> c
  // The pair takes units 3 and 4. A cut at 3 would keep only its first half, so the result is one
  // unit shorter than asked.
  EXPECT_EQ(cutToCodeUnits(clef, 3), u"ab"_s);
  EXPECT_EQ(cutToCodeUnits(clef, 4), QStringView(u"ab\U0001D11E").toString());
  EXPECT_EQ(cutToCodeUnits(clef, 2), u"ab"_s);
  EXPECT_EQ(cutToCodeUnits(clef, 99), clef);
  EXPECT_EQ(cutToCodeUnits(clef, 0), u""_s);
  // A negative length counts as zero.
  EXPECT_EQ(cutToCodeUnits(clef, -1), u""_s);
  // A lone high surrogate at the cut is not a pair: it is kept.
  const QString lone = u"a"_s + QChar(0xD800) + u"b"_s;
  EXPECT_EQ(cutToCodeUnits(lone, 2).size(), 2);
}

TEST(Text, ThousandsSeparators) {
  struct Case {
    qint64 in;
    const char16_t* out;
  } cases[] = {{0, u"0"},
               {400, u"400"},
               {1000, u"1,000"},
               {10000, u"10,000"},
               {1234567, u"1,234,567"},
               {-4001, u"-4,001"},
               {std::numeric_limits<qint64>::min(), u"-9,223,372,036,854,775,808"}};
  // The smallest integer has no positive counterpart in 64 bits, so simply negating it would
  // overflow.
  for (const auto& c : cases) EXPECT_EQ(formatThousands(c.in), QStringView(c.out).toString());
}
