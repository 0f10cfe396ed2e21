/*
 * Checks how a note stays attached to a line of a song while the chart changes. Each line is
 * reduced to a fingerprint of its words, an anchor stores that fingerprint with its occurrence
 * number, and resolving turns the anchor back into a line index.
 */
#include "chordpro/note_anchor.h"

#include "chordpro/chordpro_parser.h"
#include "chordpro/test_print.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

TEST(NoteAnchor, FingerprintsAreTheWordsOfEachLine) {
  const auto song = parseChordPro(
      u"Hey [G]hey\n\n{soc}\nHey  hey\n{c: [Intro] riff}\n{eoc}\n{sog}\n| G . |\n{eog}\n{sot}\ne|-[x]-\n{eot}"_s);
  EXPECT_EQ(songLineFingerprints(*song),
            (QStringList{u"hey hey"_s, u""_s, u"hey hey"_s, u"riff"_s, u""_s, u"e|- -"_s}));
  EXPECT_EQ(anchorForLine(songLineFingerprints(*song), 2), (NoteAnchor{1, u"hey hey"_s}));
  EXPECT_EQ(anchorForLine(songLineFingerprints(*song), 0), (NoteAnchor{0, u"hey hey"_s}));
  EXPECT_EQ(anchorForLine(songLineFingerprints(*song), 6), NoteAnchor{});
  EXPECT_EQ(anchorForLine(songLineFingerprints(*song), -1), NoteAnchor{});
}

// An unclosed bracket is ordinary text.
TEST(NoteAnchor, LineTextAndBracketStripping) {
  EXPECT_EQ(stripChordBrackets(u"[G]  a\t[C]b "_s), u"a b"_s);
  EXPECT_EQ(stripChordBrackets(u"a [unclosed"_s), u"a [unclosed"_s);
  const auto song = parseChordPro(u"[G]Hello [C]world\n{sog}\n| G |\n{eog}\n{sot}\ne|--\n{eot}\n[Intro]"_s);
  QStringList texts;
  for (const auto& section : song->sections()) {
    for (const auto& line : section->lines()) texts << lineText(*line);
  }
  EXPECT_EQ(texts, (QStringList{u"Hello world"_s, u""_s, u"e|--"_s, u"Intro"_s}));
  EXPECT_EQ(lineText(*EmptyLine::instance()), u""_s);
  EXPECT_EQ(lineText(GridTextLine(u"play softly"_s, u"\n"_s)), u"play softly"_s);
}

TEST(NoteAnchor, ResolveByOccurrenceThenNearestPinnedLine) {
  const QStringList lines = {u"a"_s, u"hey"_s, u"b"_s, u"c"_s, u"d"_s, u"hey"_s};
  struct Case {
    int occurrence;
    std::optional<qsizetype> pinned;
    std::optional<qsizetype> line;
  } cases[] = {
      {0, std::nullopt, 1}, {1, std::nullopt, 5}, {2, 4, 5}, {2, 3, 1}, {2, std::nullopt, 5}, {-1, 0, 1}, {7, 40, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolveNoteAnchor(c.occurrence, u"hey"_s, lines, c.pinned), c.line)
        << c.occurrence << " pinned " << c.pinned.value_or(-1);
  }
  EXPECT_EQ(resolveNoteAnchor(0, u"gone"_s, lines, 1), std::nullopt);
  EXPECT_EQ(resolveNoteAnchor(0, u"x"_s, {}, std::nullopt), std::nullopt);
}
