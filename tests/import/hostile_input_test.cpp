/*
 * Feeds extreme texts to the detector, the three format converters, the page stripper and the
 * chart structurer, and compares whole results. One table holds each text with what all six
 * functions must make of it; a single loop then calls them one by one on the same raw text,
 * whatever format was detected. A second test gives the Genius link search tens of thousands of
 * opening brackets. The big inputs also make a scan that restarts at each character show up as a
 * very slow run.
 */
#include "import/chart_structure.h"
#include "import/chord_over_lyrics.h"
#include "import/detect.h"
#include "import/genius.h"
#include "import/import_hosts.h"
#include "import/onsong.h"
#include "import/page_furniture.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// QStringView has no repeated(), so the piece is copied into a QString first; the result owns its
// characters.
QString repeated(QStringView piece, qsizetype times) { return piece.toString().repeated(times); }

// One text and its expected results. The rows fill the fields by position and the last five share
// a type, so two swapped values would still compile and only show up as failed comparisons.
struct Hostile {
  const char* name;
  QString text;
  DetectedFormat format;
  QString chordOverLyrics;
  QString onSong;
  QString genius;
  // Keeps the line ends of the input and gains no final line break, unlike the converters'
  // results: the row with CR line ends expects its text back with each CR in place.
  QString furniture;
  QString structure;
};

std::vector<Hostile> hostileTexts() {
  // A string of size 1 that holds U+0000, not an empty one, so it tests that nothing stops at a
  // NUL as C string code would.
  const QString nul(QChar(0));
  // The first half of a surrogate pair with no second half, which is not a valid character on its
  // own.
  const QString lone(QChar(0xD800));
  // Lies beyond U+FFFF, so it takes two UTF-16 units; code that looks at one unit at a time would
  // see two halves.
  const QString clef = QString::fromUcs4(U"\U0001D11E");
  // A line whose only non-word is a lone surrogate: 3 words of 4, no lyric
  // line, so the repeat is no chorus.
  const QString loneLine = lone + QStringLiteral(" sing along tonight");
  // Two clefs make a glyph token: 4 words of 5, a lyric line.
  const QString clefLine = clef + clef + QStringLiteral(" we sing along tonight");
  // The same line comes twice in the astral row, and 4 words of 5 make it a lyric line, so the
  // structurer marks both copies as a chorus. The three-of-four line above falls short and stays
  // unmarked.
  const QString chorus =
      QStringLiteral("{start_of_chorus: Chorus}\n") + clefLine + QStringLiteral("\n{end_of_chorus}\n");
  // 333334 times 3 gives 1000002 characters; the cut to 1000000 leaves "l" as the last one, so the
  // line does not end in a blank.
  const QString longLine = repeated(u"la ", 333334).left(1000000);
  // 99999 lines with a break and one without: 100000 lines. The expected results count from there:
  // OnSong takes two as title and artist and leaves 99998, and the stripper takes 40 and leaves
  // 99960.
  const QString bracketLines = repeated(u"[\n", 99999) + u'[';
  const QString bracketLine = repeated(u"[", 200000);
  return {
      {"empty", QString(), DetectedFormat::empty, QString(), QString(), QString(), QString(), QString()},
      {"blanks", QStringLiteral("\u00A0\u3000\uFEFF"), DetectedFormat::empty, QStringLiteral("\n"), QString(),
       QString(), QStringLiteral("\u00A0\u3000\uFEFF"), QString()},
      {"line breaks", QStringLiteral("\n\n\n"), DetectedFormat::empty, QStringLiteral("\n\n\n"), QString(), QString(),
       QStringLiteral("\n\n\n"), QString()},
      {"CR line ends", QStringLiteral("[Verse 1]\rG       C\rWalking down the road\r\r[Chorus]\rD"),
       DetectedFormat::genius,
       QStringLiteral("{start_of_verse: Verse 1}\n[G]Walking [C]down the road\n{end_of_verse}\n\n"
                      "{start_of_chorus: Chorus}\n[D]\n{end_of_chorus}\n"),
       QStringLiteral("{title: [Verse 1]}\n{artist: G       C}\nWalking down the road\n\n{start_of_chorus: Chorus}\n"
                      "[D]\n{end_of_chorus}\n"),
       QStringLiteral("{start_of_verse: Verse 1}\nG       C\nWalking down the road\n{end_of_verse}\n"
                      "{start_of_chorus: Chorus}\nD\n{end_of_chorus}\n"),
       QStringLiteral("[Verse 1]\rG       C\rWalking down the road\r\r[Chorus]\rD"),
       QStringLiteral("{start_of_verse: Verse 1}\n[G]Walking [C]down the road\n{end_of_verse}\n\n"
                      "{start_of_chorus: Chorus}\n[D]\n{end_of_chorus}\n")},
      // A lone NUL is a line of symbols: a header marker, so the header cut
      // would leave nothing and the text stays.
      {"NUL", QStringLiteral("Sing") + nul + QStringLiteral("along\n") + nul, DetectedFormat::plainText,
       QStringLiteral("Sing") + nul + QStringLiteral("along\n") + nul + u'\n',
       QStringLiteral("{title: Sing") + nul + QStringLiteral("along}\n{artist: ") + nul + QStringLiteral("}\n"),
       QStringLiteral("Sing") + nul + QStringLiteral("along\n") + nul + u'\n',
       QStringLiteral("Sing") + nul + QStringLiteral("along\n") + nul,
       QStringLiteral("Sing") + nul + QStringLiteral("along\n") + nul + u'\n'},
      {"unpaired surrogate", loneLine + QStringLiteral("\n\n") + loneLine, DetectedFormat::plainText,
       loneLine + QStringLiteral("\n\n") + loneLine + u'\n',
       QStringLiteral("{title: ") + loneLine + QStringLiteral("}\n") + loneLine + u'\n',
       loneLine + QStringLiteral("\n\n") + loneLine + u'\n', loneLine + QStringLiteral("\n\n") + loneLine,
       loneLine + QStringLiteral("\n\n") + loneLine + u'\n'},
      {"astral", clefLine + QStringLiteral("\n\n") + clefLine, DetectedFormat::plainText,
       clefLine + QStringLiteral("\n\n") + clefLine + u'\n',
       QStringLiteral("{title: ") + clefLine + QStringLiteral("}\n") + clefLine + u'\n',
       clefLine + QStringLiteral("\n\n") + clefLine + u'\n', clefLine + QStringLiteral("\n\n") + clefLine,
       chorus + u'\n' + chorus},
      {"one long line", longLine, DetectedFormat::plainText, longLine + u'\n',
       QStringLiteral("{title: ") + longLine + QStringLiteral("}\n"), longLine + u'\n', longLine, longLine + u'\n'},
      // A "[" line is a line of symbols: the fallback header takes the first
      // 40 of them.
      {"lines of [", bracketLines, DetectedFormat::plainText, repeated(u"[\n", 100000),
       QStringLiteral("{title: [}\n{artist: [}\n") + repeated(u"[\n", 99998), repeated(u"[\n", 100000),
       repeated(u"[\n", 99959) + u'[', repeated(u"[\n", 99960)},
      {"a line of [", bracketLine, DetectedFormat::plainText, bracketLine + u'\n',
       QStringLiteral("{title: ") + bracketLine + QStringLiteral("}\n"), bracketLine + u'\n', bracketLine,
       bracketLine + u'\n'},
  };
}

TEST(HostileInput, ComesBackAsTheRulesSay) {
  for (const Hostile& h : hostileTexts()) {
    EXPECT_EQ(detectFormat(h.text), h.format) << h.name;
    EXPECT_EQ(convertChordOverLyricsToChordPro(h.text), h.chordOverLyrics) << h.name;
    EXPECT_EQ(convertOnSongToChordPro(h.text), h.onSong) << h.name;
    EXPECT_EQ(convertGeniusToChordPro(h.text), h.genius) << h.name;
    EXPECT_EQ(stripPageFurniture(h.text), h.furniture) << h.name;
    EXPECT_EQ(structureChart(h.text), h.structure) << h.name;
  }
}

// Many "[" before one "]": the link starts at the first "[" and its words
// run to the "]", as the pattern finds them, without trying each "[" anew.
TEST(HostileInput, BracketScansFindWhatThePatternsFind) {
  // No "(" follows the "]", so there is no link, and the converter only adds the final line break.
  const QString many = QString(50000, u'[') + QStringLiteral("x]");
  EXPECT_FALSE(findAnnotationLink(many).found());
  EXPECT_EQ(convertGeniusToChordPro(many), many + u'\n');
  // There are 50001 opening brackets here. The first opens the link and goes away with its
  // address; the other 50000 belong to the link's words and stay in front of "y".
  const QString linked =
      QString(50000, u'[') + QStringLiteral("[y](https://") + kGeniusHost.toString() + QStringLiteral("/p)");
  EXPECT_EQ(convertGeniusToChordPro(linked), QString(50000, u'[') + QStringLiteral("y\n"));
}

}  // namespace
