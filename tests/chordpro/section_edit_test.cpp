/*
 * Checks edits that relabel, retag, remove, resize or create sections directly in chart text. Each
 * edit relies on spans from parsing that same text, and returns a new text instead of changing its
 * input. Requests that do not fit the chart give the text back unchanged. The last test maps a
 * line number to the section that holds it.
 */
#include "chordpro/section_edit.h"

#include "chordpro/test_print.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// Edits one section of a chart as the chart view does: parse, then edit
// through the spans of that parse.
struct Chart {
  explicit Chart(QString source) : text(std::move(source)), parsed(parseChordProWithOffsets(text)) {}

  const ChordProSectionSpan& span(size_t section) const { return parsed.sectionSpans.at(section); }
  const Section& section(size_t index) const { return *parsed.song->sections().at(index); }

  // Takes section, section span and line spans from one parse, since they must all describe the
  // same text.
  QString resize(size_t index, int newLineCount) const {
    return resizeSection(text, section(index), span(index), parsed.lineSpans, newLineCount);
  }

  // Must stay declared before parsed: members are initialised in declaration order, and the parse
  // reads this text.
  QString text;
  ChordProParseResult parsed;
};

}  // namespace

// A section without an opener has nothing to relabel. The rewritten opener uses the long directive
// name and a plain \n, while the other lines keep their \r\n. A custom section needs its name,
// here solo, to build the directive; without it the text stays.
TEST(SectionLabel, ReplacesTheOpenerLineOnly) {
  const Chart loose(u"la\nli"_s);
  EXPECT_EQ(setSectionLabel(loose.text, loose.span(0), SectionKind::verse, u"V"_s, std::nullopt), loose.text);

  const Chart crlf(u"{soc}\r\nla\r\n{eoc}"_s);
  EXPECT_EQ(setSectionLabel(crlf.text, crlf.span(0), SectionKind::chorus, u"New"_s, std::nullopt),
            u"{start_of_chorus: New}\nla\r\n{eoc}"_s);

  const Chart solo(u"{start_of_solo}\nla\n{end_of_solo}"_s);
  EXPECT_EQ(setSectionLabel(solo.text, solo.span(0), SectionKind::custom, u"Lead"_s, u"solo"_s),
            u"{start_of_solo: Lead}\nla\n{end_of_solo}"_s);
  // Kinds without delimiter lines leave the text alone.
  EXPECT_EQ(setSectionLabel(solo.text, solo.span(0), SectionKind::custom, u"Lead"_s, std::nullopt), solo.text);
  EXPECT_EQ(setSectionLabel(solo.text, solo.span(0), SectionKind::none, u"Lead"_s, std::nullopt), solo.text);
}

// An open section gets a new opener but no closer.
TEST(RetagSection, RewritesExistingDelimitersOnly) {
  const Chart closed(u"{sov}\na\n{eov}\nb"_s);
  EXPECT_EQ(retagSection(closed.text, closed.span(0), SectionKind::chorus, u"X"_s, std::nullopt),
            u"{start_of_chorus: X}\na\n{end_of_chorus}\nb"_s);
  const Chart open(u"{sov}\na"_s);
  EXPECT_EQ(retagSection(open.text, open.span(0), SectionKind::bridge, std::nullopt, std::nullopt),
            u"{start_of_bridge}\na"_s);
}

// Each delimiter goes together with its line break, while the lines between keep their own
// endings. A section without delimiters changes nothing.
TEST(RemoveSection, DeletesDelimitersKeepsLines) {
  const Chart closed(u"{sov}\na\n{eov}\nb"_s);
  EXPECT_EQ(removeSection(closed.text, closed.span(0)), u"a\nb"_s);
  const Chart last(u"x\n{soc: C}\r\na\r\n{eoc}"_s);
  EXPECT_EQ(removeSection(last.text, last.span(1)), u"x\na\r\n"_s);
  const Chart loose(u"la"_s);
  EXPECT_EQ(removeSection(loose.text, loose.span(0)), loose.text);
}

// The count is the new number of lines in the section. Growing from 2 to 4 takes in c and d, and
// shrinking to 0 puts the closer right after the opener. The moved closer is written in its long
// form, whereas an unchanged count returns the text as it was, short closer included.
TEST(ResizeSection, MovesTheCloser) {
  const Chart verse(u"{sov}\na\nb\n{eov}\nc\nd\n"_s);
  EXPECT_EQ(verse.resize(0, 4), u"{sov}\na\nb\nc\nd\n{end_of_verse}\n"_s);
  EXPECT_EQ(verse.resize(0, 3), u"{sov}\na\nb\nc\n{end_of_verse}\nd\n"_s);
  EXPECT_EQ(verse.resize(0, 1), u"{sov}\na\n{end_of_verse}\nb\nc\nd\n"_s);
  EXPECT_EQ(verse.resize(0, 0), u"{sov}\n{end_of_verse}\na\nb\nc\nd\n"_s);
  EXPECT_EQ(verse.resize(0, 2), verse.text);

  // This section has no closer line of its own, so shrinking it adds one.
  const Chart cut(u"{sov}\na\nb\n{key: G}\nc"_s);
  EXPECT_EQ(cut.resize(0, 1), u"{sov}\na\n{end_of_verse}\nb\n{key: G}\nc"_s);

  // The last line has no break, so one is added before the closer.
  const Chart toTheEnd(u"{soc: R}\na\n{eoc}\nb"_s);
  EXPECT_EQ(toTheEnd.resize(0, 2), u"{soc: R}\na\nb\n{end_of_chorus}\n"_s);
}

// Asking for more lines than follow the opener, or for a negative count, is refused without
// clamping.
TEST(ResizeSection, OutOfRangeOrStaleGivesTheTextUnchanged) {
  const Chart verse(u"{sov}\na\nb\n{eov}\nc"_s);
  EXPECT_EQ(verse.resize(0, 9), verse.text);
  EXPECT_EQ(verse.resize(0, -1), verse.text);
  // Spans of another text.
  const QString other = u"{sov}\na"_s;
  EXPECT_EQ(resizeSection(other, verse.section(0), verse.span(0), verse.parsed.lineSpans, 1), other);
}

TEST(WrapLinesInSection, OpenerBeforeCloserAfter) {
  const Chart chart(u"x\nlast"_s);
  EXPECT_EQ(wrapLinesInSection(chart.text, chart.parsed.lineSpans, 1, 1, SectionKind::chorus, std::nullopt),
            u"x\n{start_of_chorus}\nlast\n{end_of_chorus}\n"_s);
  EXPECT_EQ(wrapLinesInSection(chart.text, chart.parsed.lineSpans, 0, 2, SectionKind::verse, u"V1"_s),
            u"{start_of_verse: V1}\nx\nlast\n{end_of_verse}\n"_s);
  for (const auto& [first, count] : {std::pair{1, 2}, {0, 0}, {-1, 1}, {2, 1}}) {
    EXPECT_EQ(wrapLinesInSection(chart.text, chart.parsed.lineSpans, first, count, SectionKind::verse, std::nullopt),
              chart.text)
        << first << "+" << count;
  }
  EXPECT_EQ(wrapLinesInSection(chart.text, chart.parsed.lineSpans, 0, 1, SectionKind::none, std::nullopt), chart.text);
}

TEST(SectionIndexForLine, ContainingSectionElseTheLast) {
  const Chart chart(u"a\n{soc}\nb\nc\n{eoc}\nd"_s);
  const auto& spans = chart.parsed.sectionSpans;
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(sectionIndexForLine(spans, 0), 0);
  EXPECT_EQ(sectionIndexForLine(spans, 2), 1);
  EXPECT_EQ(sectionIndexForLine(spans, 3), 2);
  EXPECT_EQ(sectionIndexForLine(spans, 40), 2);
  EXPECT_EQ(sectionIndexForLine({}, 3), 0);
}
