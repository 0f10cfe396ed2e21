/*
 * Pins down the small line tests that format detection and the converters build on: lyric, chord,
 * tab, directive and section label lines. Most tests are tables that pair a line with the expected
 * answer, often with two rows on either side of a limit. Where several tests look at the same
 * line, they are all asked, so that an overlap between shapes is spelled out too. The last test
 * goes from single lines to a whole text and asks whether it is lyrics and nothing else.
 */
#include "import/chart_likeness.h"
#include "import/chord_line.h"
#include "import/detect.h"
#include "import/directive_line.h"
#include "import/onsong.h"
#include "import/section_label.h"
#include "import/tab_line.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// One character to the reader but two UTF-16 units, so it tells code that walks code points from
// code that walks units.
const QString kClef = QString::fromUcs4(U"\U0001D11E");

// The rows box in the limits. 120 characters pass and 121 fail; both lines are cut into three
// tokens by swapping single letters for blanks, which leaves the length alone. For the share of
// words, 4 of 5 is enough and 3 of 4 is not: " Amazing grace how" splits into an empty piece and
// three words and fails, while two more words make it 5 of 6.
TEST(LyricLine, NeedsLengthTokensAndMostlyWords) {
  const struct {
    QString line;
    bool lyric;
  } cases[] = {
      {QStringLiteral("Go home"), false},   // 7 characters
      {QStringLiteral("Good day"), false},  // two tokens
      {QStringLiteral("Amazing grace how sweet the sound"), true},
      {QStringLiteral("G7 C9 D11 Em7"), false},
      {QString(121, u'a').replace(10, 1, u' ').replace(20, 1, u' '), false},
      {QString(120, u'a').replace(10, 1, u' ').replace(20, 1, u' '), true},
      // The leading empty piece counts as a token but not as a word.
      {QStringLiteral(" Amazing grace how"), false},
      {QStringLiteral(" Amazing grace how sweet the"), true},
      {QStringLiteral("mañana sí señor"), true},
      // A token of glyphs is no word; "\p{L}" has no letter in a clef.
      {QStringLiteral("sing ") + kClef + kClef + QStringLiteral(" now"), false},
      {QStringLiteral("sing \u00E9\u00E9 now"), false},  // letters, but Latin-1 glyphs
      {QStringLiteral("sing along ") + kClef + kClef + QStringLiteral(" now again"), true},
      {QStringLiteral("Amazing\u00A0grace\u3000how"), true},
  };
  for (const auto& c : cases) EXPECT_EQ(isLyricLine(c.line), c.lyric) << c.line.toStdString();
}

TEST(GlyphToken, WalksCodePointsAndRefusesLoneSurrogates) {
  EXPECT_EQ(kClef.size(), 2);
  EXPECT_TRUE(isGlyphToken(kClef + kClef));
  // With no characters there is none to refuse, so the empty token counts as glyphs, in line with
  // the empty leading piece of a lyric line not being a word.
  EXPECT_TRUE(isGlyphToken(u""));
  EXPECT_TRUE(isGlyphToken(u"\u266F\uE001\u00E9"));
  // A single plain letter is enough to refuse the whole token.
  EXPECT_FALSE(isGlyphToken(u"\u266Fx"));
  EXPECT_FALSE(isGlyphToken(QString(QChar(0xD834))));  // the high half of a clef alone
  // The lone half is not a word, which leaves 3 words of 4, too few for a lyric line.
  EXPECT_FALSE(isLyricLine(QStringLiteral("ab ") + QChar(0xD834) + QStringLiteral(" cd ef")));
}

TEST(ChordAndTabLines, HaveTheirShapes) {
  const struct {
    QString line;
    // True when the whole line consists of bare chord names; one other word, as in "Go home", is
    // enough to refuse it.
    bool chord;
    // Each token has to be a single chord in its own brackets, so "[[G]]" does not count.
    bool bracketed;
    // Asks for one bracketed chord anywhere in the line, so a line of bracketed chords passes this
    // as well as the test above. "[Verse 1]" has brackets but no chord.
    bool inlineChord;
    bool tab;
  } cases[] = {
      {QStringLiteral("G  C  D"), true, false, false, false},
      {QStringLiteral("N.C. G"), true, false, false, false},
      {QStringLiteral("  Am7\u00A0F#m7b5\u3000n/c "), true, false, false, false},
      {QStringLiteral("Go home"), false, false, false, false},
      {QStringLiteral("[G] [C]"), false, true, true, false},
      {QStringLiteral("[G]Walking"), false, false, true, false},
      {QStringLiteral("[Verse 1]"), false, false, false, false},
      {QStringLiteral("[[G]]"), false, false, true, false},
      {QStringLiteral("[] [G"), false, false, false, false},
      {QStringLiteral("e|---0---|"), false, false, false, true},
      {QStringLiteral("  G|-2-h3-p2-(5)/7~|  "), false, false, false, true},
      {QStringLiteral("e|0|"), false, false, false, false},
      {QStringLiteral("e|---q---|"), false, false, false, false},
      {QString(), false, false, false, false},
  };
  for (const auto& c : cases) {
    // All four answers are checked for each line, so a line that starts to match a second shape is
    // noticed.
    EXPECT_EQ(isChordLine(c.line), c.chord) << c.line.toStdString();
    EXPECT_EQ(isBracketedChordLine(c.line), c.bracketed) << c.line.toStdString();
    EXPECT_EQ(hasInlineChordBracket(c.line), c.inlineChord) << c.line.toStdString();
    EXPECT_EQ(isTabLine(c.line), c.tab) << c.line.toStdString();
  }
  // The token is handed over with its brackets, and both must be there with a chord between them.
  EXPECT_TRUE(isBracketedChordToken(u"[N.C.]"));
  EXPECT_FALSE(isBracketedChordToken(u"[]"));
  EXPECT_FALSE(isBracketedChordToken(u"G]"));
}

TEST(ChordAndTabLines, FourConsecutiveTabLinesMakeABareBlock) {
  const QString tab = QStringLiteral("e|---0---|");
  EXPECT_TRUE(hasBareTabBlock({tab, tab, tab, tab}));
  EXPECT_FALSE(hasBareTabBlock({tab, tab, tab}));
  // Two and two lines around a blank are still no block: the count starts again after a line that
  // is not tab. Other text before or after a full run does no harm, as the last check shows.
  EXPECT_FALSE(hasBareTabBlock({tab, tab, QString(), tab, tab}));
  EXPECT_TRUE(hasBareTabBlock({QStringLiteral("Intro"), tab, tab, tab, tab, QStringLiteral("words")}));
}

TEST(DirectiveNames, AreCutAtTheColonTrimmedAndLowerCased) {
  const struct {
    QString line;
    // No value means the line is not a directive at all. That covers a missing or blank name, a
    // brace inside the name, a missing closing brace and a blank before the opening one. Braces
    // after the colon belong to the value and are allowed.
    std::optional<QString> name;
  } cases[] = {
      {QStringLiteral("{Title : x}"), QStringLiteral("title")},
      {QStringLiteral("{sot}"), QStringLiteral("sot")},
      {QStringLiteral("{c: a {b} c}"), QStringLiteral("c")},
      {QStringLiteral("{}"), std::nullopt},
      {QStringLiteral("{a{b}"), std::nullopt},
      {QStringLiteral("{ : x}"), std::nullopt},
      {QStringLiteral(" {title: x}"), std::nullopt},
      {QStringLiteral("{title: x"), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(directiveNameOf(c.line), c.name) << c.line.toStdString();
    // Ties the yes/no test to the name function: a line is a directive exactly when a name can be
    // read from it.
    EXPECT_EQ(isChordProDirectiveLine(c.line), c.name.has_value()) << c.line.toStdString();
  }
  // Tab and grid sections, in short and long spelling. A chorus opener or the end of a tab must
  // not count as such an opener.
  for (const char16_t* name : {u"sot", u"start_of_tab", u"sog", u"start_of_grid"}) {
    EXPECT_TRUE(isVerbatimSectionOpener(name));
  }
  EXPECT_FALSE(isVerbatimSectionOpener(u"soc"));
  EXPECT_FALSE(isVerbatimSectionOpener(u"eot"));
}

TEST(SectionLabels, PlainLabelsEnvironmentsAndOnSongHeaders) {
  const struct {
    QString line;
    // The label without outer blanks and without one closing colon, in its own upper and lower
    // case. A second colon, a longer word such as "Chorusline" or too many words after the name
    // give no label.
    std::optional<QString> label;
  } plain[] = {
      {QStringLiteral("Verse 1:"), QStringLiteral("Verse 1")},
      {QStringLiteral("Pre-Chorus 2:"), QStringLiteral("Pre-Chorus 2")},
      {QStringLiteral("  CHORUS (x2) "), QStringLiteral("CHORUS (x2)")},
      {QStringLiteral("prechorus"), QStringLiteral("prechorus")},
      {QStringLiteral("Chorusline"), std::nullopt},
      {QStringLiteral("Verse one two three four five six"), std::nullopt},
      {QStringLiteral("Verse 1::"), std::nullopt},
      {QStringLiteral("Walking"), std::nullopt},
  };
  for (const auto& c : plain) EXPECT_EQ(plainSectionLabel(c.line), c.label) << c.line.toStdString();

  // The label's kind decides the section: a pre-chorus becomes a chorus, a numbered bridge stays a
  // bridge, and an outro, which has no section of its own, becomes a verse.
  EXPECT_EQ(envNameForLabel(u"Pre-Chorus"), u"chorus");
  EXPECT_EQ(envNameForLabel(u"Bridge 2"), u"bridge");
  EXPECT_EQ(envNameForLabel(u"Outro"), u"verse");

  EXPECT_TRUE(isOnSongSectionLabel(QStringLiteral("Verse 1:")));
  // OnSong headers need no known section name, just 1 to 40 characters before the colon; 41 or
  // none are refused.
  EXPECT_TRUE(isOnSongSectionLabel(QString(40, u'x') + u':'));
  EXPECT_FALSE(isOnSongSectionLabel(QString(41, u'x') + u':'));
  EXPECT_FALSE(isOnSongSectionLabel(QStringLiteral(":")));
}

TEST(LyricOnlyText, NeedsTwoLyricLinesAndNoChartLine) {
  const QString lyrics = QStringLiteral("Amazing grace how sweet the sound\nThat saved a wretch like me");
  EXPECT_TRUE(isLyricOnlyText(lyrics));
  // Labels and the short "ok" neither help nor hurt, and CRLF may be mixed with LF, as long as two
  // lyric lines are there.
  EXPECT_TRUE(isLyricOnlyText(QStringLiteral("[Verse 1]\r\n") + lyrics + QStringLiteral("\r\nChorus:\r\nok")));
  EXPECT_FALSE(isLyricOnlyText(QStringLiteral("Amazing grace how sweet the sound")));
  // One line of any of these kinds is enough to refuse the text. Each is tried after and before
  // the lyrics, so a scan that stops at the second lyric line would be caught.
  for (const char* intruder : {"G C D", "e|---0---|", "[G] [C]", "{title: X}"}) {
    EXPECT_FALSE(isLyricOnlyText(lyrics + u'\n' + QString::fromUtf8(intruder))) << intruder;
    EXPECT_FALSE(isLyricOnlyText(QString::fromUtf8(intruder) + u'\n' + lyrics)) << intruder;
  }
}

}  // namespace
