/*
 * Checks the rules that judge an edit by comparing the text before and after it: how much was
 * inserted, whether that is a chart to import, and whether the title field should refuse a paste.
 * The comparison rests on the lengths of the shared beginning and end, and whatever lies between
 * them is the insertion. Where repeated text allows more than one reading, the cursor position
 * decides. The functions are called directly on strings, with no editor or clipboard involved.
 */
#include "screens/editor/chart_paste_rules.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// The count is what remains of the new text after the shared beginning and end: "abcd" to "aXYd"
// shares one character on each side, so 4 - 1 - 1 = 2. A pure deletion leaves 0.
TEST(ChartPasteRules, InsertedCharacterCount) {
  struct Case {
    QString before, after;
    qsizetype inserted;
  } cases[] = {
      {u"abc"_qs, u"abc"_qs, 0},   {u"abc"_qs, u"abXc"_qs, 1},           {u"aaa"_qs, u"aaaa"_qs, 1},
      {QString(), u"hello"_qs, 5}, {u"hello"_qs, QString(), 0},          {u"abcd"_qs, u"aXYd"_qs, 2},
      {u"abcd"_qs, u"ad"_qs, 0},   {u"ab"_qs, u"ab\nline\nmore"_qs, 10},
  };
  for (const Case& c : cases)
    EXPECT_EQ(insertedCharacterCount(c.before, c.after), c.inserted)
        << c.before.toStdString() << " -> " << c.after.toStdString();
}

TEST(ChartPasteRules, SpliceBounds_NeverOverlapAndDifferWhereTextRepeats) {
  EXPECT_EQ(spliceBounds(u"abc"_qs, u"abXc"_qs, true), (SpliceBounds{2, 1}));
  EXPECT_EQ(spliceBounds(u"abc"_qs, u"abXc"_qs, false), (SpliceBounds{2, 1}));
  // "aa" + "a": which a is new cannot be told from the texts alone.
  EXPECT_EQ(spliceBounds(u"aa"_qs, u"aaa"_qs, true), (SpliceBounds{2, 0}));
  // The flag chooses which side is matched first. That side takes both characters of "aa" and
  // leaves 0 for the other, so the two lengths never add up to more than the shorter text.
  EXPECT_EQ(spliceBounds(u"aa"_qs, u"aaa"_qs, false), (SpliceBounds{0, 2}));
}

// An auto-filled chart of exactly 1,000 characters, every line its own.
QString autofilledChart() {
  QString chart;
  // The number makes the lines differ, so an insertion has one possible place. A line has 28
  // characters; 36 lines make 1,008, which are then cut to 1,000.
  for (int i = 0; chart.size() < 1000; ++i) chart += u"Lyric line %1 of the verse\n"_qs.arg(i, 3, 10, QChar(u'0'));
  chart.truncate(1000);
  return chart;
}

const QString kPastedChordPro = u"\n{title: New}\n[G]Hello [C]world\n[D]and more!"_qs;

TEST(ChartPasteRules, FreshImportFromEdit) {
  const QString body = autofilledChart();
  ASSERT_EQ(body.size(), 1000);
  // Keeping 25 characters on each side replaces 950 of 1,000, enough for the whole field to count
  // as new. With 75 kept on each side, 850 are replaced and it is an ordinary edit.
  const QString replaced950 = body.left(25) + kPastedChordPro + body.right(25);
  const QString replaced850 = body.left(75) + kPastedChordPro + body.right(75);
  const QString inMiddle = body.left(505) + kPastedChordPro + body.mid(505);
  const QString oneLine = body.left(505) + u"{title: New}"_qs + body.mid(505);
  const QString lyricsOnly = body.left(505) + u"just\nwords"_qs + body.mid(505);
  struct Case {
    const char* name;
    QString text;
    qsizetype cursor;
    std::optional<QString> fresh;
  } cases[] = {
      {"950 of 1,000 replaced: the whole field", replaced950, 25 + kPastedChordPro.size(), replaced950},
      {"850 replaced: an edit", replaced850, 75 + kPastedChordPro.size(), std::nullopt},
      {"inserted in the middle: only the insertion", inMiddle, 505 + kPastedChordPro.size(), kPastedChordPro},
      {"a single line: none", oneLine, 517, std::nullopt},
      {"multi-line plain text: none", lyricsOnly, 515, std::nullopt},
      {"all replaced by a link: none", u"https://youtu.be/dQw4w9WgXcQ\n"_qs, 29, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(freshImportFromEdit(body, c.text, c.cursor), c.fresh) << c.name;
  // An edit that starts from an empty text is never a fresh import here, even when the pasted text
  // is a full chart.
  EXPECT_EQ(freshImportFromEdit(QString(), kPastedChordPro, kPastedChordPro.size()), std::nullopt);
}

TEST(ChartPasteRules, FreshImportFromEdit_TheCursorPlacesAnAmbiguousInsertion) {
  // Pasting "x\n{title: A}\nx\n" after the first line of "x\nx\n" reads the
  // same from either end; the cursor says it began after the first line.
  const QString body = u"x\nx\n"_qs;
  const QString pasted = u"{title: A}\n[G]la\nx\n"_qs;
  const QString text = u"x\n"_qs + pasted + u"x\n"_qs;
  // Matched from the end, the whole body fits after the insertion, which would then start with the
  // first "x\n". The cursor leaves two characters behind it, so the shared end is 2 and the
  // insertion is exactly `pasted`.
  EXPECT_EQ(freshImportFromEdit(body, text, 2 + pasted.size()), pasted);
  // A cursor beyond the end of the text gives no import.
  EXPECT_EQ(freshImportFromEdit(body, text, text.size() + 5), std::nullopt);
}

TEST(ChartPasteRules, TitleRefusesOnlyTheClipboardTheChartCameFrom) {
  // The clipboard has a line break where the title shows none, so the comparison must disregard
  // line breaks.
  const QString raw = u"Line one\r\nLine two"_qs;
  struct Case {
    const char* name;
    QString clipboard, oldText;
    // Selection in the old text: equal values are a bare cursor, 0 to 5 covers "Title", and -1
    // means none, in which case nothing is refused.
    qsizetype start, end;
    QString newText;
    bool refused;
  } cases[] = {
      {"pasted at the cursor", raw, u"Ti"_qs, 2, 2, u"TiLine oneLine two"_qs, true},
      {"pasted over the selection", raw, u"Title"_qs, 0, 5, u"Line oneLine two"_qs, true},
      {"other text", raw, u"Ti"_qs, 2, 2, u"Tiother"_qs, false},
      {"typing", raw, u"Ti"_qs, 2, 2, u"Tit"_qs, false},
      {"no clipboard", QString(), u"Ti"_qs, 2, 2, u"TiLine oneLine two"_qs, false},
      {"no selection", raw, u"Ti"_qs, -1, -1, u"TiLine oneLine two"_qs, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(refusesSameClipboardPaste(c.clipboard, c.oldText, c.start, c.end, c.newText), c.refused) << c.name;
}

}  // namespace
}  // namespace qv
