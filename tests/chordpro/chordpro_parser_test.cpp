/*
 * Pins down how ChordPro text becomes a song of directives and sections, and which stretch of the
 * source each line and section came from. Many tests parse a short chart and compare it in one of
 * two text forms: describe() prints whole items, lyricOf() prints the chord and lyric pairs of one
 * line fetched with lineAt(). The grid tests go further, into tokens, offsets and the raw body
 * kept when a row can't be read. Positions are UTF-16 code units, as QString counts them. The last
 * test parses a corpus on four threads and expects the results of a single-threaded run.
 */
#include "chordpro/chordpro_parser.h"

#include "chart_corpus.h"
#include "chordpro/test_print.h"

#include <gtest/gtest.h>
#include <QStringList>
#include <thread>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

using Span = ChordProLineSpan;

// Every item in one line each: directives and sections by their text forms.
QStringList describe(const QString& chart) {
  QStringList out;
  // The song stays in a variable for the whole loop. Before C++23, a range-for straight over
  // parseChordPro(chart)->items() could outlive the temporary pointer that owns the items.
  const auto song = parseChordPro(chart);
  for (const auto& item : song->items()) out << item->toString();
  return out;
}

// Fetches a line as the kind the test expects. A wrong index throws from at() and a wrong kind
// throws here, so a failed lookup ends the test instead of handing back null. The returned pointer
// shares ownership, so callers may pass a temporary song and still use the line afterwards.
template <class T>
std::shared_ptr<const T> lineAt(const ChordProSongPtr& song, int section, int line) {
  auto out = std::dynamic_pointer_cast<const T>(song->sections().at(section)->lines().at(line));
  if (!out) throw std::logic_error("line of another kind");
  return out;
}

// Writes each segment as chord, colon, lyric, with "-" where there is no chord, and joins them
// with one blank. "[G]Hello [C]world" gives "G:Hello  C:world": the first of the two blanks
// belongs to the lyric. An empty chord prints as nothing before the colon, which keeps it apart
// from "-".
QString lyricOf(const std::vector<ChordSegment>& segments) {
  QStringList parts;
  for (const auto& s : segments) parts << (s.chord ? s.chord->raw() : u"-"_s) + u':' + s.lyric;
  return parts.join(u' ');
}

}  // namespace

// A line span holds an offset, a length and whether a "\n" follows. The length leaves out the "\n"
// but counts a "\r" before it.
TEST(ParserSpans, LinesAndSectionsInUtf16Units) {
  EXPECT_TRUE(parseChordProWithOffsets(u""_s).song->items().empty());
  EXPECT_TRUE(parseChordProWithOffsets(u""_s).lineSpans.empty());

  // A lone break is one empty line, not two: nothing follows the "\n", so no second line begins.
  // Empty text has no line at all.
  const auto blank = parseChordProWithOffsets(u"\n"_s);
  EXPECT_EQ(describe(u"\n"_s), QStringList{u"Section(SectionKind.none, null, [EmptyLine()])"_s});
  EXPECT_EQ(blank.lineSpans, (std::vector<Span>{{0, 0, true}}));

  const auto two = parseChordProWithOffsets(u"a\r\nb"_s);
  // In "a\r\nb" the first line covers "a" and "\r", so its length is 2. With the "\n" it ends at 0
  // + 2 + 1 = 3, where "b" starts. The second line has no break, so both of its ends are 3 + 1 =
  // 4. The "\r" counts in the span but is absent from the lyric.
  EXPECT_EQ(two.lineSpans, (std::vector<Span>{{0, 2, true}, {3, 1, false}}));
  EXPECT_EQ(two.lineSpans[0].endIncludingNewline(), 3);
  EXPECT_EQ(two.lineSpans[1].endIncludingNewline(), 4);
  EXPECT_EQ(lyricOf(lineAt<LyricLine>(two.song, 0, 0)->segments()), u"-:a"_s);

  const auto chorus = parseChordProWithOffsets(u"{soc}\nla\n{eoc}"_s);
  EXPECT_EQ(chorus.lineSpans, (std::vector<Span>{{6, 2, true}}));
  ASSERT_EQ(chorus.sectionSpans.size(), 1u);
  // The fields are the opener's span, the closer's span, the index of the section's first entry in
  // lineSpans and its number of lines. "{soc}" takes 0 to 4 and its break 5, "la" starts at 6, and
  // "{eoc}" at 9 has no break after it.
  EXPECT_EQ(chorus.sectionSpans[0], (ChordProSectionSpan{Span{0, 5, true}, Span{9, 5, false}, 0, 1}));
  EXPECT_EQ(chorus.song->sections()[0]->kind(), SectionKind::chorus);

  // Delimiters, directives and "#" lines have no line span.
  const auto mixed = parseChordProWithOffsets(u"{title: X}\n# n\nla\n{sov}\n\u00E9\u00E9\n{eov}\nb"_s);
  EXPECT_EQ(mixed.lineSpans, (std::vector<Span>{{15, 2, true}, {24, 2, true}, {33, 1, false}}));
  EXPECT_EQ(mixed.sectionSpans, (std::vector<ChordProSectionSpan>{{std::nullopt, std::nullopt, 0, 1},
                                                                  {Span{18, 5, true}, Span{27, 5, true}, 1, 1},
                                                                  {std::nullopt, std::nullopt, 2, 1}}));
}

TEST(ParserSections, ClosersOpenersAndDirectivesEndSections) {
  // A closer of another kind still ends the open verse, and the section keeps the kind of its
  // opener.
  EXPECT_EQ(describe(u"{start_of_verse}\nx\n{end_of_chorus}"_s),
            QStringList{u"Section(SectionKind.verse, null, [LyricLine([ChordSegment(null, \"x\")])])"_s});

  // A directive in the middle of a verse ends it, since directives are items beside sections and
  // not lines within them. "b" then opens a section of kind none, and the late {end_of_verse}
  // doesn't reach back to the verse.
  const auto cut = parseChordProWithOffsets(u"{start_of_verse}\na\n{capo: 2}\nb\n{end_of_verse}"_s);
  EXPECT_EQ(describe(u"{start_of_verse}\na\n{capo: 2}\nb\n{end_of_verse}"_s),
            (QStringList{u"Section(SectionKind.verse, null, [LyricLine([ChordSegment(null, \"a\")])])"_s,
                         u"MetaDirective(capo, 2)"_s,
                         u"Section(SectionKind.none, null, [LyricLine([ChordSegment(null, \"b\")])])"_s}));
  EXPECT_EQ(cut.sectionSpans[0].closer, std::nullopt);
  EXPECT_EQ(cut.sectionSpans[1].opener, std::nullopt);
  EXPECT_EQ(cut.sectionSpans[1].closer, std::nullopt);  // a none section never has one

  const auto solo = parseChordPro(u"{start_of_solo: Lead}\nla\n{end_of_solo}\nafter"_s);
  ASSERT_EQ(solo->sections().size(), 2u);
  EXPECT_EQ(solo->sections()[0]->kind(), SectionKind::custom);
  EXPECT_EQ(solo->sections()[0]->customName(), u"solo"_s);
  EXPECT_EQ(solo->sections()[0]->label(), u"Lead"_s);
  EXPECT_EQ(solo->sections()[1]->kind(), SectionKind::none);

  // Only known section names open a section. "abc" and a name with a blank in it stay plain
  // directives, so "la" lands in a none section and {end_of_abc} is kept as a directive too. A
  // known closer with nothing open, as {eoc} below, leaves no item.
  EXPECT_EQ(describe(u"{start_of_my solo}\n{start_of_abc}\nla\n{end_of_abc}"_s),
            (QStringList{u"MetaDirective(start_of_my solo, null)"_s, u"MetaDirective(start_of_abc, null)"_s,
                         u"Section(SectionKind.none, null, [LyricLine([ChordSegment(null, \"la\")])])"_s,
                         u"MetaDirective(end_of_abc, null)"_s}));
  EXPECT_EQ(describe(u"{eoc}"_s), QStringList{});
  EXPECT_EQ(describe(u"{sov}\n{eov}"_s), QStringList{u"Section(SectionKind.verse, null, [])"_s});
}

// The name ends at the first colon and is lowercased and resolved from its alias; the value loses
// its outer blanks but keeps the inner ones. No colon means a null value, while a colon with
// nothing after it means an empty one. Once there is a colon the value may hold braces, so "{a:
// x}{b}" is one directive with the value "x}{b".
TEST(ParserDirectives, WholeLineShapes) {
  struct Case {
    QString line;
    QString item;
  } cases[] = {
      {u"{Title : X}"_s, u"MetaDirective(title, X)"_s}, {u"{title}"_s, u"MetaDirective(title, null)"_s},
      {u"{title:}"_s, u"MetaDirective(title, )"_s},     {u"{a: x}{b}"_s, u"MetaDirective(a, x}{b)"_s},
      {u"  {key: G}  "_s, u"MetaDirective(key, G)"_s},  {u"{t:  Two  words }"_s, u"MetaDirective(title, Two  words)"_s},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(c.line), QStringList{c.item}) << c.line.toStdString();
  // Lines that miss the directive shape aren't dropped or cut: the whole text becomes one lyric
  // segment without a chord. Without a colon, inner braces are enough to rule a line out, as in
  // "{a}{b}".
  for (const QString& line : {u"{}"_s, u"{ : x}"_s, u"{a}{b}"_s, u"{a{b}"_s, u"x {t: y}"_s}) {
    const auto song = parseChordPro(line);
    EXPECT_EQ(lyricOf(lineAt<LyricLine>(song, 0, 0)->segments()), u"-:"_s + line) << line.toStdString();
  }
}

TEST(ParserVocabulary, CanonicalNamesAndStructure) {
  struct Alias {
    const char* shortName;
    const char* longName;
  } aliases[] = {
      {"t", "title"},
      {"st", "subtitle"},
      {"c", "comment"},
      {"ci", "comment_italic"},
      {"cb", "comment_box"},
      {"soc", "start_of_chorus"},
      {"eoc", "end_of_chorus"},
      {"sov", "start_of_verse"},
      {"eov", "end_of_verse"},
      {"sob", "start_of_bridge"},
      {"eob", "end_of_bridge"},
      {"sot", "start_of_tab"},
      {"eot", "end_of_tab"},
      {"sog", "start_of_grid"},
      {"eog", "end_of_grid"},
      {"np", "new_page"},
      {"npp", "new_physical_page"},
  };
  for (const auto& a : aliases) {
    EXPECT_EQ(canonicalDirectiveName(QString::fromLatin1(a.shortName)), QString::fromLatin1(a.longName));
  }
  // Outer blanks and letter case don't matter to the lookup, and a name that is no alias comes
  // back lowercased.
  EXPECT_EQ(canonicalDirectiveName(u" SOC "_s), u"start_of_chorus"_s);
  EXPECT_EQ(canonicalDirectiveName(u"Key"_s), u"key"_s);

  for (const QString& name : {u"start_of_solo"_s, u"end_of_solo"_s, u"eov"_s, u"Start_Of_Grid"_s, u"end_of_tab"_s}) {
    EXPECT_TRUE(isStructuralDirective(name)) << name.toStdString();
  }
  // The start_of_ prefix alone doesn't make a directive structural: the word after it must be a
  // known section name, and it can't be empty.
  for (const QString& name : {u"start_of_abc"_s, u"start_of_my solo"_s, u"start_of_"_s, u"title"_s, u"c"_s}) {
    EXPECT_FALSE(isStructuralDirective(name)) << name.toStdString();
  }

  struct RawName {
    QString line;
    std::optional<QString> name;
  } rawNames[] = {
      {u"{sog 4x4 Intro}"_s, u"sog"_s},
      {u"{T: x}"_s, u"T"_s},
      {u"{Start_Of_Grid label='a'}"_s, u"Start_Of_Grid"_s},
      {u"{}"_s, std::nullopt},
      {u"{a}{b}"_s, std::nullopt},
      {u" {t: x}"_s, std::nullopt},
      {u"{"_s, std::nullopt},
  };
  // The raw name is returned as typed, neither lowercased nor resolved, and ends at a blank as
  // well as at a colon. The brace must be the very first character here, although the parser
  // itself accepts an indented directive line.
  for (const auto& r : rawNames) EXPECT_EQ(directiveRawName(r.line), r.name) << r.line.toStdString();
}

TEST(ParserContentLines, CommentsLabelsTabsAndHashLines) {
  EXPECT_EQ(describe(u"# note"_s), QStringList{});
  EXPECT_EQ(describe(u"  # note\nla"_s),
            QStringList{u"Section(SectionKind.none, null, [LyricLine([ChordSegment(null, \"la\")])])"_s});
  // Inside a tab, text is taken literally: "#" lines and directives that would act elsewhere are
  // kept as tab lines. Only the tab's own closer ends it, and that closer still counts when it
  // carries a value, as in {end_of_tab: x}.
  EXPECT_EQ(describe(u"{sot}\n# note\n{comment: x}\n{eot}"_s),
            QStringList{u"Section(SectionKind.tab, null, [TabLine(# note), TabLine({comment: x})])"_s});
  EXPECT_EQ(describe(u"{sot}\na\n{end_of_tab: x}\nb"_s),
            (QStringList{u"Section(SectionKind.tab, null, [TabLine(a)])"_s,
                         u"Section(SectionKind.none, null, [LyricLine([ChordSegment(null, \"b\")])])"_s}));
  EXPECT_EQ(describe(u"{sot}\n{soc}\n{title: x}"_s),
            QStringList{u"Section(SectionKind.tab, null, [TabLine({soc}), TabLine({title: x})])"_s});

  // A bracket alone on its line is a heading unless its text looks like a chord. "Bridge" and "A
  // Part" begin with a chord letter, so a test of the first letter wouldn't be enough.
  for (const QString& label : {u"Intro"_s, u"Bridge"_s, u"A Part"_s, u"C\u03947"_s}) {
    const auto comment = lineAt<CommentLine>(parseChordPro(u"  ["_s + label + u"]  "_s), 0, 0);
    EXPECT_EQ(comment->text(), label);
    EXPECT_EQ(comment->style(), CommentStyle::plain);
  }
  for (const QString& chord : {u"Am"_s, u"D/F#"_s, u"N.C."_s, u"nc"_s, u"Cmaj7(#11)"_s}) {
    const auto line = lineAt<LyricLine>(parseChordPro(u"["_s + chord + u"]"_s), 0, 0);
    EXPECT_EQ(lyricOf(line->segments()), chord + u':') << chord.toStdString();
  }
  EXPECT_EQ(lineAt<LyricLine>(parseChordPro(u"[C\u03947]la"_s), 0, 0)->segments().at(0).chord->root(), u"C"_s);
  EXPECT_EQ(standaloneNonChordBracketLabel(u"[ Intro ]"_s), std::nullopt);  // a letter must come first
  EXPECT_EQ(standaloneNonChordBracketLabel(u"[Intro ]"_s), u"Intro"_s);
  // 80 characters is the longest label; one more and the bracket no longer counts as one.
  EXPECT_EQ(standaloneNonChordBracketLabel(u"["_s + QString(80, u'a') + u"]"_s), QString(80, u'a'));
  EXPECT_EQ(standaloneNonChordBracketLabel(u"["_s + QString(81, u'a') + u"]"_s), std::nullopt);
  EXPECT_TRUE(isLikelyChord(u"F#m7b5"_s));
  EXPECT_FALSE(isLikelyChord(u"C\u03947"_s));
  EXPECT_FALSE(isLikelyChord(u"Bridge"_s));

  // Consecutive comments are lines of one section, so all three are found under section 0. A
  // comment without a value gets empty text, not null.
  const auto comments = parseChordPro(u"{c}\n{ci: a}\n{comment_box:b}"_s);
  EXPECT_EQ(lineAt<CommentLine>(comments, 0, 0)->text(), u""_s);
  EXPECT_EQ(lineAt<CommentLine>(comments, 0, 1)->style(), CommentStyle::italic);
  EXPECT_EQ(lineAt<CommentLine>(comments, 0, 2)->style(), CommentStyle::box);
}

// A chord runs from "[" to the next "]", so "[[G]x" has the chord "[G". Brackets that don't pair
// up stay in the lyric: in "a]b[ G ]c[x" the first "]" and the last "[" are plain text. The
// chord's raw text keeps its blanks, here " G ".
TEST(ParserContentLines, LyricSegments) {
  struct Case {
    QString line;
    QString segments;
  } cases[] = {
      {u"[G]Hello [C]world"_s, u"G:Hello  C:world"_s},
      {u"Hi [G]"_s, u"-:Hi  G:"_s},
      {u"[G][C]"_s, u"G: C:"_s},
      {u"Hi [G"_s, u"-:Hi [G"_s},
      {u"[]x"_s, u":x"_s},
      {u"[[G]x"_s, u"[G:x"_s},
      {u"a]b[ G ]c[x"_s, u"-:a]b  G :c[x"_s},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lyricOf(lineAt<LyricLine>(parseChordPro(c.line), 0, 0)->segments()), c.segments) << c.line.toStdString();
  }
}

// Shape words such as 4x4 or 1+4x2+4 are left out of the label, and what remains becomes the
// label. A label attribute is read with either kind of quote and with blanks around "=". An empty
// label is still a label, unlike a missing one.
TEST(ParserGrids, LabelsFromAttributes) {
  struct Case {
    QString opener;
    std::optional<QString> label;
  } cases[] = {
      {u"{sog 4x4 Intro}"_s, u"Intro"_s},
      {u"{start_of_grid shape='4x4'}"_s, std::nullopt},
      {u"{sog 1+4x2+4}"_s, std::nullopt},
      {u"{start_of_grid label='Solo' shape='4x4'}"_s, u"Solo"_s},
      {u"{start_of_grid label = \"\" }"_s, u""_s},
      {u"{start_of_grid: Solo}"_s, u"Solo"_s},
      {u"{sog}"_s, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto grid = parseChordPro(c.opener + u"\n| G |\n{eog}"_s)->sections().at(0);
    EXPECT_EQ(grid->kind(), SectionKind::grid);
    EXPECT_EQ(grid->label(), c.label) << c.opener.toStdString();
    // The raw opener includes its own line break, which the writer needs to give the grid back
    // unchanged.
    EXPECT_EQ(grid->rawOpener(), c.opener + u'\n');
  }
}

TEST(ParserGrids, RowsTokensAndCatalogue) {
  const auto song = parseChordPro(u"{sog}\n| G . | C . |\n| D % |\n{eog}"_s);
  const auto grid = song->sections().at(0);
  ASSERT_EQ(grid->lines().size(), 2u);
  EXPECT_FALSE(grid->rawGridBody());
  const auto first = lineAt<GridLine>(song, 0, 0);
  const auto second = lineAt<GridLine>(song, 0, 1);
  // Between its bars, row two holds only D and %, yet it reports 4 just as row one does. The count
  // therefore can't be worked out from one row's own tokens.
  EXPECT_EQ(first->cellCount(), 4);
  EXPECT_EQ(second->cellCount(), 4);
  EXPECT_EQ(first->raw(), u"| G . | C . |"_s);
  EXPECT_EQ(first->ending(), u"\n"_s);

  QStringList catalogue;
  for (const auto& token : first->catalogue()) catalogue << token->text();
  // The list has one entry per distinct text, in the order the texts first appear across both
  // rows. The entry itself is the token seen last, as the "|" below shows.
  EXPECT_EQ(catalogue, (QStringList{u"|"_s, u"G"_s, u"."_s, u"C"_s, u"D"_s, u"%"_s}));
  // Compares addresses, so equal copies held by each row would fail.
  EXPECT_EQ(&first->catalogue(), &second->catalogue());   // one list for the whole grid
  EXPECT_EQ(first->catalogue()[0], second->tokens()[3]);  // the last '|' seen: row 2, offset 6
  EXPECT_EQ(first->catalogue()[0]->offset(), 6);

  const auto& g = first->tokens()[1];
  EXPECT_EQ(g->text(), u"G"_s);
  EXPECT_EQ(g->offset(), 2);
  EXPECT_EQ(g->chord(), Chord::parse(u"G"_s));
  EXPECT_FALSE(g->isBar());
  EXPECT_TRUE(first->tokens()[0]->isBar());
  EXPECT_FALSE(first->tokens()[0]->chord());
  EXPECT_FALSE(first->tokens()[2]->chord());
  EXPECT_FALSE(first->tokens()[2]->isBar());
  // Each token gives one segment, bars and dots included, so segment and token indexes match. Only
  // chord tokens carry a chord.
  EXPECT_EQ(lyricOf(first->segments()), u"-: G: -: -: C: -: -:"_s);

  QStringList bars;
  // This grid has no closer, and its row is still read. Signs are matched at their longest: ":|:"
  // is one bar rather than ":|" followed by ":".
  const auto signs = lineAt<GridLine>(parseChordPro(u"{sog}\n|: G :|: / %% :| |. ||\n"_s), 0, 0);
  for (const auto& token : signs->tokens()) {
    bars << token->text() + (token->isBar() ? u"!"_s : u""_s);
  }
  EXPECT_EQ(bars, (QStringList{u"|:!"_s, u"G"_s, u":|:!"_s, u"/"_s, u"%%"_s, u":|!"_s, u"|.!"_s, u"||!"_s}));
}

// Bars split tokens even without blanks around them, and tabs, no-break spaces and ideographic
// spaces separate tokens like ordinary blanks. In the expected text "!" marks a bar. "|:|" reads
// from the left as "|:" and then "|".
TEST(ParserGrids, TokensSplitAtBarsColonsAndWhiteSpace) {
  struct Case {
    QString row;
    std::optional<QString> tokens;  // absent: no grid row
  } cases[] = {
      {u"|G|"_s, u"|! G |!"_s},
      {u"|\u00A0G\t.\u3000|"_s, u"|! G . |!"_s},
      {u"|:|"_s, u"|:! |!"_s},
      {u"| G:|"_s, u"|! G :|!"_s},
      {u"|| G |:|"_s, u"||! G |:! |!"_s},
      {u"||: G |"_s, std::nullopt},  // "||" then a lone ":"
      {u" |s G |"_s, std::nullopt},  // a segno row
      {u"| G7sus4 Cmaj9 F#m7b5 Bb/D |"_s, u"|! G7sus4 Cmaj9 F#m7b5 Bb/D |!"_s},
      {u"| Gadd2 C\u03947 |"_s, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto grid = parseChordPro(u"{sog}\n"_s + c.row + u"\n{eog}"_s)->sections().at(0);
    SCOPED_TRACE(c.row.toStdString());
    EXPECT_EQ(grid->rawGridBody().has_value(), !c.tokens.has_value());
    // Cast by hand because lineAt() would throw on a rejected row, and here null is a valid
    // outcome.
    const auto row = std::dynamic_pointer_cast<const GridLine>(grid->lines().at(0));
    if (!c.tokens) continue;
    ASSERT_TRUE(row);
    QStringList tokens;
    for (const auto& token : row->tokens()) {
      tokens << token->text() + (token->isBar() ? u"!"_s : u""_s);
      // Token offsets count from the start of the row's own text, not from the start of the chart.
      EXPECT_EQ(row->raw().mid(token->offset(), token->text().size()), token->text());
    }
    EXPECT_EQ(tokens.join(u' '), *c.tokens);
  }
}

TEST(ParserGrids, AnyUnreadableRowKeepsTheRawBody) {
  // Each row ends in a different break: "\n", "\r\n" and a lone "\r" at the end of the text. The
  // raw body must keep all three as they are.
  const QString rows = u"| G . | C . |\n| D % |\r\nplay softly\r"_s;
  const auto song = parseChordPro(u"{sog}\n"_s + rows);
  const auto grid = song->sections().at(0);
  EXPECT_EQ(grid->kind(), SectionKind::grid);
  // One unreadable row is enough to give up the whole grid: the two good rows become lyric lines
  // as well. A grid is therefore either all grid rows or a raw body, never a mixture.
  EXPECT_EQ(grid->rawGridBody(), rows);
  ASSERT_EQ(grid->lines().size(), 3u);
  for (const auto& line : grid->lines()) {
    const Line& read = *line;
    // A dynamic cast would also accept a type derived from LyricLine. typeid on the reference
    // compares the exact run-time type.
    EXPECT_EQ(typeid(read), typeid(LyricLine));
  }
  EXPECT_EQ(lyricOf(lineAt<LyricLine>(song, 0, 2)->segments()), u"-:play softly"_s);

  // Each of these rows forces the same fallback; the comment and the blank
  // line are read as content lines, and "#" lines vanish.
  struct Case {
    QString row;
    QString line;
  } cases[] = {
      {u"|S G . |"_s, u"LyricLine([ChordSegment(null, \"|S G . |\")])"_s},
      {u"| G . C"_s, u"LyricLine([ChordSegment(null, \"| G . C\")])"_s},
      {u"G . |"_s, u"LyricLine([ChordSegment(null, \"G . |\")])"_s},
      {u"| : |"_s, u"LyricLine([ChordSegment(null, \"| : |\")])"_s},
      {u"| G x |"_s, u"LyricLine([ChordSegment(null, \"| G x |\")])"_s},
      {u""_s, u"EmptyLine()"_s},
      {u"{c: x}"_s, u"CommentLine(x)"_s},
      {u"[Intro]"_s, u"CommentLine(Intro)"_s},
  };
  for (const auto& c : cases) {
    const QString body = u"| G |\n"_s + c.row + u"\n# hidden\n"_s;
    const auto parsed = parseChordProWithOffsets(u"{sog}\n"_s + body + u"{end_of_grid}\r\n"_s);
    const auto section = parsed.song->sections().at(0);
    EXPECT_EQ(section->rawGridBody(), body) << c.row.toStdString();
    ASSERT_EQ(section->lines().size(), 2u) << c.row.toStdString();
    EXPECT_EQ(section->lines()[1]->toString(), c.line);
    EXPECT_EQ(section->rawCloser(), u"{end_of_grid}\r\n"_s);
    // "{sog}" and its break take 6 units, "| G |" takes 5 and its break 1, so the second row
    // starts at 12. "# hidden" gets neither a line nor a span, though it is still part of the raw
    // body.
    EXPECT_EQ(parsed.lineSpans, (std::vector<Span>{{6, 5, true}, {12, c.row.size(), true}}));
    EXPECT_EQ(parsed.sectionSpans[0].lineCount, 2);
  }
}

TEST(ParserGrids, DirectivesOtherThanCommentsLeaveTheGrid) {
  const auto song = parseChordPro(u"{sog}\n| G |\n{title: x}\nla"_s);
  ASSERT_EQ(song->items().size(), 3u);
  // The title ends the grid without closing it, so there is no raw closer, and "la" after it
  // becomes the third item, a section of its own.
  EXPECT_FALSE(song->sections()[0]->rawCloser());
  EXPECT_EQ(song->items()[1]->toString(), u"MetaDirective(title, x)"_s);
  const auto empty = parseChordPro(u"{sog}\n{eog}"_s)->sections().at(0);
  EXPECT_TRUE(empty->lines().empty());
  // With no rows there is nothing unreadable, so the raw body is absent rather than empty.
  EXPECT_FALSE(empty->rawGridBody());
  EXPECT_EQ(empty->rawCloser(), u"{eog}"_s);
}

// The patterns count UTF-16 code units: a surrogate pair is two of them, and
// a lone surrogate is one like any other.
TEST(ParserText, PatternsCountUtf16CodeUnits) {
  const QString emoji = u"\U0001F600"_s;
  // 81 units between the brackets: no label but a lyric line with one chord.
  const QString tooLong = u"[A"_s + QString(78, u'b') + emoji + u"]\n"_s;
  // Counted in code points the bracket would hold 1 + 78 + 1 = 80 and pass as a label. The label
  // tested below has 1 + 77 + 2 = 80 units, exactly the limit.
  const auto song = parseChordPro(tooLong);
  const auto line = lineAt<LyricLine>(song, 0, 0);
  ASSERT_EQ(line->segments().size(), 1u);
  EXPECT_EQ(line->segments()[0].chord->raw(), tooLong.mid(1, 81));
  EXPECT_EQ(line->segments()[0].lyric, u""_s);
  EXPECT_EQ(song->toChordPro(), tooLong);
  const QString label = u"A"_s + QString(77, u'b') + emoji;
  EXPECT_EQ(lineAt<CommentLine>(parseChordPro(u"["_s + label + u"]"_s), 0, 0)->text(), label);

  const QChar lone(0xD800);
  EXPECT_EQ(lineAt<CommentLine>(parseChordPro(u"[Intro"_s + lone + u"]"_s), 0, 0)->text(), u"Intro"_s + lone);
  for (const QString& opener : {u"{sog 4x4 Solo"_s + lone + u"}"_s, u"{start_of_grid label='Solo"_s + lone + u"'}"_s}) {
    SCOPED_TRACE(opener.toStdString());
    const QString chart = opener + u"\n| G |\n{eog}"_s;
    const auto grid = parseChordPro(chart);
    const auto section = grid->sections().at(0);
    EXPECT_EQ(section->kind(), SectionKind::grid);
    EXPECT_EQ(section->label(), u"Solo"_s + lone);
    EXPECT_NE(std::dynamic_pointer_cast<const GridLine>(section->lines().at(0)), nullptr);
    EXPECT_EQ(grid->toChordPro(), chart);
  }
  const auto meta = parseChordPro(u"{meta: capo 3"_s + lone + u"}"_s);
  const QString* capo = meta->metadata().get(u"capo"_s);
  // get() returns a pointer, null when the name is absent, so this must stop the test before the
  // dereference.
  ASSERT_NE(capo, nullptr);
  EXPECT_EQ(*capo, u"3"_s + lone);
}

TEST(ParserThreads, ParsingOnFourThreadsAtOnceMatchesOneThread) {
  const std::vector<QString> corpus = chartCorpus();
  // Captures only the const corpus by reference and builds everything else locally, so the threads
  // share no mutable state of the test's own. The summary mixes written text, line offsets and a
  // transposed copy, so that parsing, writing and transposing all run concurrently.
  const auto parseAll = [&corpus] {
    std::vector<QString> out;
    for (const QString& chart : corpus) {
      const auto parsed = parseChordProWithOffsets(chart);
      QString summary = parsed.song->toChordPro();
      for (const auto& span : parsed.lineSpans) summary += QString::number(span.offset) + u',';
      summary += parsed.song->transposeInKey(3, 1, std::nullopt)->toChordPro();
      out.push_back(summary);
    }
    return out;
  };
  const std::vector<QString> expected = parseAll();
  // All four slots exist before a thread starts. The vector must not grow later, as that would
  // move the elements the threads refer to.
  std::vector<std::vector<QString>> results(4);
  {
    // The inner block is needed: leaving it destroys the jthreads, which joins them, so the
    // results below are read only after all writing is done.
    std::vector<std::jthread> threads;
    for (auto& result : results) {
      // Captures the element that the loop reference names, so each thread writes to its own slot
      // and no lock is needed.
      threads.emplace_back([&result, &parseAll] {
        for (int round = 0; round < 20; ++round) result = parseAll();
      });
    }
  }
  for (const auto& result : results) EXPECT_EQ(result, expected);
}
