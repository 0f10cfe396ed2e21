/*
 * Checks the chart model that the parser produces: metadata lookup, chord detection, equality
 * between nodes, node kinds, replacing a section's lines, bar drawing marks and diagnostic text.
 * Most tests parse a short chart and inspect the resulting nodes, while the equality and kind
 * tests also construct nodes directly. Two ideas recur: lines that carry segments compare by those
 * segments whatever their class, and a section keeps its raw grid text only while its lines still
 * equal the parsed ones.
 */
#include "chordpro/chart_model.h"

#include "chordpro/chordpro_parser.h"
#include "chordpro/test_print.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// Copies the entries into a vector so that their order is compared too, and so that they outlive
// the song. begin() and end() come from two separate calls, which works only while metadata()
// returns a reference to the same container.
std::vector<std::pair<QString, QString>> metadataOf(const QString& chart) {
  const auto song = parseChordPro(chart);
  return {song->metadata().begin(), song->metadata().end()};
}

// Takes the first line of the first section and throws if it is of another class, so a wrong chart
// fails with a message instead of a null dereference.
std::shared_ptr<const LyricLine> onlyLyricLine(const QString& chart) {
  auto line = std::dynamic_pointer_cast<const LyricLine>(parseChordPro(chart)->sections().at(0)->lines().at(0));
  if (!line) throw std::logic_error("no lyric line");
  return line;
}

LinePtr lyric(std::vector<ChordSegment> segments) { return std::make_shared<const LyricLine>(std::move(segments)); }

}  // namespace

// Names are normalised before the first one wins: t counts as title, and {meta: Capo 3} as capo. A
// meta entry splits at its first blank, giving artist and "The Band". Without a value {meta: capo}
// adds nothing, whereas {title:} adds an entry with empty text.
TEST(ChartMetadata, FirstOccurrenceWinsAndMetaEntriesCount) {
  using Entries = std::vector<std::pair<QString, QString>>;
  EXPECT_EQ(metadataOf(u"{capo: 2}\n[G]la\n{capo: 4}"_s), (Entries{{u"capo"_s, u"2"_s}}));
  EXPECT_EQ(metadataOf(u"{meta: Capo 3}"_s), (Entries{{u"capo"_s, u"3"_s}}));
  EXPECT_EQ(metadataOf(u"{capo: 1}\n{meta: Capo 3}"_s), (Entries{{u"capo"_s, u"1"_s}}));
  EXPECT_EQ(metadataOf(u"{meta: capo}\n{new_page}"_s), Entries{});
  EXPECT_EQ(metadataOf(u"{title:}"_s), (Entries{{u"title"_s, u""_s}}));
  EXPECT_EQ(metadataOf(u"{key: G}\n{t: X}\n{meta: Artist The Band}\n{key: A}\n{tempo: 90}"_s),
            (Entries{{u"key"_s, u"G"_s}, {u"title"_s, u"X"_s}, {u"artist"_s, u"The Band"_s}, {u"tempo"_s, u"90"_s}}));
}

// Brackets inside a tab or a comment are plain text. [N.C.] does count, although it has no root.
TEST(ChartHasChords, GridChordsCountTabBracketsDoNot) {
  EXPECT_TRUE(parseChordPro(u"{sog}\n| G . |\n{eog}"_s)->hasChords());
  EXPECT_FALSE(parseChordPro(u"{sot}\n[G]e|--\n[C]\n{eot}\n{c: [G]}"_s)->hasChords());
  EXPECT_FALSE(parseChordPro(u"{key: G}\nno chords here"_s)->hasChords());
  EXPECT_TRUE(parseChordPro(u"[N.C.]"_s)->hasChords());
}

// At least one chord is required, and the text around the chords may hold only blanks, bars and
// complete repeat counts. So "x2", "(x2)" and "X 3" pass, while "x" without a number and "(x2"
// without its closing bracket do not.
TEST(ChartLyricLine, ChordsOnlyAllowsBlanksBarsAndRepeatCounts) {
  struct Case {
    QString chart;
    bool chordsOnly;
  } cases[] = {
      {u"[G] | [C] x2"_s, true}, {u"[G] (x2)"_s, true},  {u"[G] X 3"_s, true},
      {u"[G]\t[C]"_s, true},     {u"[G]Hello"_s, false}, {u"no chords"_s, false},
      {u"[G] x"_s, false},       {u"[G] (x2"_s, false},  {u"|  |"_s, false},
  };
  for (const auto& c : cases) EXPECT_EQ(onlyLyricLine(c.chart)->isChordsOnly(), c.chordsOnly) << c.chart.toStdString();

  // Grid rows are read through the LyricLine interface here. Fillers do not spoil a row that has a
  // chord, but a row made only of fillers is not chords-only.
  const auto grid = parseChordPro(u"{sog}\n| G . |\n| . % |\n{eog}"_s)->sections().at(0);
  EXPECT_TRUE(dynamic_cast<const LyricLine&>(*grid->lines().at(0)).isChordsOnly());
  EXPECT_FALSE(dynamic_cast<const LyricLine&>(*grid->lines().at(1)).isChordsOnly());
}

TEST(ChartEquality, LyricKindsCompareBySegmentsOthersByExactKind) {
  const auto g = Chord::parse(u"G"_s);
  const auto grid = parseChordPro(u"{sog}\n| G |\n{eog}"_s)->sections().at(0)->lines().at(0);
  // The row | G | has three segments: an empty one for each bar and one for G. Equality is checked
  // from both sides because the two operands have different classes.
  const auto sameAsGrid = lyric({{std::nullopt, u""_s}, {g, u""_s}, {std::nullopt, u""_s}});
  EXPECT_EQ(*grid, *sameAsGrid);
  EXPECT_EQ(*sameAsGrid, *grid);
  EXPECT_NE(*grid, *lyric({{g, u""_s}}));

  const GridTextLine text(u"la"_s, u"\n"_s);
  // The line ending given to the grid text takes no part in the comparison.
  EXPECT_EQ(text, *lyric({{std::nullopt, u"la"_s}}));
  EXPECT_NE(CommentLine(u"la"_s, CommentStyle::plain), *lyric({{std::nullopt, u"la"_s}}));
  EXPECT_NE(*lyric({{std::nullopt, u"la"_s}}), CommentLine(u"la"_s, CommentStyle::plain));
  EXPECT_EQ(CommentLine(u"a"_s, CommentStyle::box), CommentLine(u"a"_s, CommentStyle::box));
  EXPECT_NE(CommentLine(u"a"_s, CommentStyle::box), CommentLine(u"a"_s, CommentStyle::italic));
  EXPECT_EQ(TabLine(u"e|--"_s), TabLine(u"e|--"_s));
  EXPECT_NE(TabLine(u"a"_s), CommentLine(u"a"_s, CommentStyle::plain));
  EXPECT_EQ(*EmptyLine::instance(), *parseChordPro(u"\n"_s)->sections().at(0)->lines().at(0));
  // This compares pointers, not contents: the parser must reuse the one shared empty line.
  EXPECT_EQ(EmptyLine::instance(), parseChordPro(u"a\n\nb"_s)->sections().at(0)->lines().at(1));

  const MetaDirective title(u"title"_s, u"Home"_s);
  EXPECT_EQ(title, MetaDirective(u"title"_s, u"Home"_s));
  EXPECT_NE(title, MetaDirective(u"title"_s, std::nullopt));
  const Section section(SectionKind::none, std::nullopt, {});
  EXPECT_NE(title, section);
  // Sections compare by identity, so a section equals itself but not another one built from the
  // same arguments.
  EXPECT_EQ(section, section);
  EXPECT_NE(section, Section(SectionKind::none, std::nullopt, {}));
}

// Callers static_cast by kind(), so a class reporting another's kind is a bad cast.
TEST(ChartKinds, EveryNodeReportsTheKindOfItsOwnClass) {
  const LyricLine lyricLine({});
  const GridLine grid({}, {}, 0, u"| |"_s, u"\n"_s);
  const GridTextLine gridText(u"la"_s, u"\n"_s);
  const CommentLine comment(u"a"_s, CommentStyle::plain);
  const TabLine tab(u"e|--"_s);
  // The pairs hold references, so each node keeps its own class when kind() is called, and the
  // nodes must outlive the array.
  const std::pair<const Line&, LineKind> lines[] = {
      {lyricLine, LineKind::lyric}, {grid, LineKind::grid}, {gridText, LineKind::gridText},
      {comment, LineKind::comment}, {tab, LineKind::tab},   {*EmptyLine::instance(), LineKind::empty},
  };
  for (const auto& [line, kind] : lines) EXPECT_EQ(line.kind(), kind) << line.toString().toStdString();
  EXPECT_EQ(MetaDirective(u"title"_s, std::nullopt).itemKind(), SongItemKind::metaDirective);
  EXPECT_EQ(Section(SectionKind::none, std::nullopt, {}).itemKind(), SongItemKind::section);
}

TEST(ChartSection, WithLinesKeepsTheRawBodyOnlyForEqualLines) {
  const auto parsed = parseChordPro(u"{sog: Solo}\n| G . |\nplay softly\n{eog}\n"_s)->sections().at(0);
  ASSERT_TRUE(parsed->rawGridBody());

  // Rebuilds the grid row and the text line as plain lyric lines with the same segments. They are
  // new objects of another class, yet still equal, so withLines() may keep the raw body.
  std::vector<LinePtr> equalCopy;
  for (const auto& line : parsed->lines()) {
    equalCopy.push_back(lyric(dynamic_cast<const LyricLine&>(*line).segments()));
  }
  const auto kept = parsed->withLines(equalCopy);
  EXPECT_EQ(kept->rawGridBody(), parsed->rawGridBody());

  std::vector<LinePtr> changed = equalCopy;
  changed.back() = lyric({{std::nullopt, u"play loud"_s}});
  // Once a line differs or the lines are gone, the raw body no longer describes the section and
  // must be dropped. Kind, label, opener and closer do not depend on the lines and stay.
  for (const auto& section : {parsed->withLines(changed), parsed->withLines({})}) {
    EXPECT_FALSE(section->rawGridBody());
    EXPECT_EQ(section->kind(), SectionKind::grid);
    EXPECT_EQ(section->label(), u"Solo"_s);
    EXPECT_EQ(section->rawOpener(), parsed->rawOpener());
    EXPECT_EQ(section->rawCloser(), u"{eog}\n"_s);
  }
  const auto custom = parseChordPro(u"{start_of_solo: Lead}\nla\n{end_of_solo}"_s)->sections().at(0);
  EXPECT_EQ(custom->withLines({})->customName(), u"solo"_s);
  // An underscore in a custom section name is shown as a space.
  EXPECT_EQ(customSectionHeading(u"guitar_solo"_s), u"guitar solo"_s);
}

// The lists are compared in order: strokes first, then a pair of dots for each colon. A colon
// before the bar puts its dots at 0.05, one after it at 0.75, and :|: has both pairs, left before
// right.
TEST(ChartGridBarMarks, StrokesThenDotsInDrawingOrder) {
  const GridBarMark stroke{false, 0.7, 0.08, 0.45, 0.0};
  const GridBarMark thin{false, 0.7, 0.08, 0.18, 0.0};
  const auto dots = [](double x) {
    return std::vector<GridBarMark>{{true, 0.085, 0.13, x, 0.25}, {true, 0.085, 0.13, x, 0.45}};
  };
  const auto concat = [](std::vector<GridBarMark> a, const std::vector<GridBarMark>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  EXPECT_EQ(gridBarMarks(u"|"_s), std::vector<GridBarMark>{stroke});
  EXPECT_EQ(gridBarMarks(u"||"_s), (std::vector<GridBarMark>{stroke, thin}));
  // Same two strokes as the double bar, except that the first has 0.17 where the other has 0.08.
  EXPECT_EQ(gridBarMarks(u"|."_s), (std::vector<GridBarMark>{{false, 0.7, 0.17, 0.45, 0.0}, thin}));
  EXPECT_EQ(gridBarMarks(u"|:"_s), concat({stroke}, dots(0.75)));
  EXPECT_EQ(gridBarMarks(u":|"_s), concat({stroke}, dots(0.05)));
  EXPECT_EQ(gridBarMarks(u":|:"_s), concat(concat({stroke}, dots(0.05)), dots(0.75)));
}

// A missing chord prints as null, and segment text is quoted, so the trailing blank in "Hi " stays
// visible in a failure message.
TEST(ChartTextForms, DiagnosticsNameTypeAndFields) {
  EXPECT_EQ(MetaDirective(u"title"_s, u"Home"_s).toString(), u"MetaDirective(title, Home)"_s);
  EXPECT_EQ(CommentLine(u"Intro"_s, CommentStyle::plain).toString(), u"CommentLine(Intro)"_s);
  EXPECT_EQ(TabLine(u"e|---"_s).toString(), u"TabLine(e|---)"_s);
  EXPECT_EQ(EmptyLine::instance()->toString(), u"EmptyLine()"_s);
  EXPECT_EQ(toString(SectionKind::verse), u"SectionKind.verse"_s);
  EXPECT_EQ(toString(CommentStyle::box), u"CommentStyle.box"_s);
  EXPECT_EQ(onlyLyricLine(u"Hi [G]there"_s)->toString(),
            u"LyricLine([ChordSegment(null, \"Hi \"), ChordSegment(Chord(G), \"there\")])"_s);
}
