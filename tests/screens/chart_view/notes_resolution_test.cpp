// resolveNotesForSong over small charts: song notes, line notes, repeated
// lines, out-of-range occurrences, orphans and transposition.

#include "screens/chart_view/notes_resolution.h"
#include "chordpro/chordpro_parser.h"
#include "chordpro/note_anchor.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace Qt::StringLiterals;

// A line note pinned as the chart view pins it: on line `line` of `pinnedOn`.
Note pinnedNote(const QString& id, const QString& pinnedOn, int line, const QString& owner = u"me"_s) {
  // The fingerprints come from the chart as it stood when the note was pinned, so a case can
  // resolve the note against a different text. The anchor pairs the line's text with its
  // occurrence among equal lines, counted from 0, and the plain index is stored beside it to
  // settle which equal line is nearest. The parse result is dereferenced unchecked, so pinnedOn
  // must parse.
  const QStringList fingerprints = songLineFingerprints(*parseChordPro(pinnedOn));
  const NoteAnchor anchor = anchorForLine(fingerprints, line);
  Note note;
  note.id = id;
  note.memberId = owner;
  note.lineAnchor = line;
  note.anchorText = anchor.text;
  note.anchorOccurrence = anchor.occurrence;
  return note;
}

struct ResolutionCase {
  const char* name;
  QString pinnedOn;
  int pinnedLine;
  QString chartNow;
  std::optional<int> expectedLine;  // none: orphaned
};

TEST(NotesResolution, LineNotesFollowTheirLineThroughEdits) {
  const QString twice = u"[G]Hello there\nsomething\n[C]Hello there\n"_s;
  const std::vector<ResolutionCase> cases{
      {"on its line", twice, 1, twice, 1},
      {"the second of two equal lines", twice, 2, twice, 2},
      {"stays second after lines inserted above", twice, 2, u"intro\nmore\n"_s + twice, 4},
      {"moves to the one equal line left", twice, 2, u"Hello there\nsomething\n"_s, 0},
      // The third "x" (occurrence 2) pinned at 3; two remain, at 0 and 2:
      // the one nearest the stored index.
      {"nearest the stored index", u"x\nx\nb\nx\n"_s, 3, u"x\nq\nx\nr\n"_s, 2},
      {"the earlier on a tie", u"x\nx\nx\n"_s, 2, u"b\nx\nc\nx\n"_s, 1},
      {"no matching line", twice, 1, u"other words\n"_s, std::nullopt},
  };
  for (const ResolutionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ResolvedNote> resolved =
        resolveNotesForSong({pinnedNote(u"n"_s, c.pinnedOn, c.pinnedLine)}, *parseChordPro(c.chartNow), u"me"_s);
    ASSERT_EQ(resolved.size(), 1u);
    EXPECT_EQ(resolved[0].lineIndex, c.expectedLine);
    // A line note is orphaned exactly when no line is found for it. A missing line alone does not
    // mean that: the song note in the next test has none either and is not orphaned.
    EXPECT_EQ(resolved[0].orphaned, !c.expectedLine.has_value());
    EXPECT_TRUE(resolved[0].isOwn);
  }
}

TEST(NotesResolution, SongNotesOwnersAndOrder) {
  const QString chart = u"one\ntwo\n"_s;
  Note song;
  song.id = u"s"_s;
  song.memberId = u"anna"_s;
  const std::vector<ResolvedNote> resolved =
      resolveNotesForSong({pinnedNote(u"a"_s, chart, 1), song}, *parseChordPro(chart), u"me"_s);
  ASSERT_EQ(resolved.size(), 2u);
  // The line note was passed first and comes back first.
  EXPECT_EQ(resolved[0].note.id, u"a"_s);
  EXPECT_EQ(resolved[1].note.id, u"s"_s);
  EXPECT_FALSE(resolved[1].lineIndex.has_value());
  EXPECT_FALSE(resolved[1].orphaned);
  EXPECT_FALSE(resolved[1].isOwn);
  EXPECT_TRUE(resolveNotesForSong({}, *parseChordPro(chart), u"me"_s).empty());
}

TEST(NotesResolution, TranspositionAndCapoMoveNoNote) {
  const QString chart = u"{key: G}\n[G]Amazing [C]grace\n[D]how sweet\n[G]Amazing [C]grace\n"_s;
  const ChordProSongPtr parsed = parseChordPro(chart);
  const QList<Note> notes{pinnedNote(u"a"_s, chart, 2), pinnedNote(u"b"_s, chart, 1)};
  const std::vector<ResolvedNote> plain = resolveNotesForSong(notes, *parsed, u"me"_s);
  // The anchors were taken from the untransposed text, so fingerprints that included chord names
  // would lose both lines here.
  const std::vector<ResolvedNote> moved =
      resolveNotesForSong(notes, *parsed->transposeInKey(3, 2, std::nullopt), u"me"_s);
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[0].lineIndex, plain[0].lineIndex);
  EXPECT_EQ(moved[1].lineIndex, plain[1].lineIndex);
  // Equality with `plain` would also hold if both lookups had failed, so one result is held to the
  // index it was pinned on.
  EXPECT_EQ(moved[0].lineIndex, std::optional<int>(2));
}

}  // namespace
}  // namespace qv
