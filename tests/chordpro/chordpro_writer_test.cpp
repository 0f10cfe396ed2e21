/*
 * Checks the text a parsed song writes back. Ordinary directives, sections and lyrics come out in
 * one canonical spelling, while grids keep their source text. The stability tests then feed that
 * output through parser and writer again and expect no further change, also after transposing.
 * Nearly everything goes through rewrite(), one trip from text to song and back.
 */
#include "chordpro/chordpro_writer.h"

#include "chart_corpus.h"
#include "chordpro/chordpro_parser.h"
#include "chordpro/test_print.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

QString rewrite(const QString& text) { return parseChordPro(text)->toChordPro(); }

struct Rewrite {
  QString in;
  QString out;
};

void expectRewrites(std::initializer_list<Rewrite> cases) {
  for (const auto& c : cases) EXPECT_EQ(rewrite(c.in), c.out) << c.in.toStdString();
}

}  // namespace

TEST(Writer, CanonicalOutput) {
  EXPECT_EQ(std::make_shared<const ChordProSong>(std::vector<SongItemPtr>{})->toChordPro(), u""_s);
  // Canonical text uses long directive names, one blank after the colon, "\n" as the break and a
  // break after the last line. Sharp signs turn into "#" and blanks around a likely chord go. A
  // "#" line disappears entirely, while a line of blanks remains as an empty line.
  expectRewrites({
      {u""_s, u""_s},
      {u"{title:X}\n[G]Hi"_s, u"{title: X}\n[G]Hi\n"_s},
      {u"{T:Home}"_s, u"{title: Home}\n"_s},
      {u"{new_page}\n{np}"_s, u"{new_page}\n{new_page}\n"_s},
      {u"{soc}\nla\n{eoc}"_s, u"{start_of_chorus}\nla\n{end_of_chorus}\n"_s},
      {u"{sov: Verse 1}\nla"_s, u"{start_of_verse: Verse 1}\nla\n{end_of_verse}\n"_s},
      {u"{start_of_solo: Lead}\nla\n{end_of_solo}"_s, u"{start_of_solo: Lead}\nla\n{end_of_solo}\n"_s},
      {u"{c:}"_s, u"{comment: }\n"_s},
      {u"{ci: a}\n{cb: a}"_s, u"{comment_italic: a}\n{comment_box: a}\n"_s},
      {u"[Intro]"_s, u"{comment: Intro}\n"_s},
      {u"a\r\nb"_s, u"a\nb\n"_s},
      {u"[C\u266Fm]  la "_s, u"[C#m]  la \n"_s},
      {u"[ G ]x [N.C.]y [am]z"_s, u"[G]x [N.C.]y [am]z\n"_s},
      {u"# gone\n  \t\nla"_s, u"\nla\n"_s},
      {u"[]x\n[[G]x"_s, u"[]x\n[[G]x\n"_s},
  });
}

TEST(Writer, SectionsGetTheirOwnClosers) {
  // The closer is written from the section's own kind, not copied from the source. A wrong closer
  // is replaced, a missing one is added, and a closer that closed nothing isn't written.
  expectRewrites({
      {u"{start_of_verse}\nx\n{end_of_chorus}"_s, u"{start_of_verse}\nx\n{end_of_verse}\n"_s},
      {u"{sot}\ne|--"_s, u"{start_of_tab}\ne|--\n{end_of_tab}\n"_s},
      {u"{sov}\na\n{capo: 2}\nb"_s, u"{start_of_verse}\na\n{end_of_verse}\n{capo: 2}\nb\n"_s},
      {u"a\n{eoc}\nb"_s, u"a\nb\n"_s},
      {u"{sov}\na\n{soc}\nb"_s, u"{start_of_verse}\na\n{end_of_verse}\n{start_of_chorus}\nb\n{end_of_chorus}\n"_s},
  });
  // A section built in code without a word writes only its lines.
  const auto bare = std::make_shared<const Section>(SectionKind::custom, u"x"_s,
                                                    std::vector<LinePtr>{std::make_shared<const TabLine>(u"t"_s)});
  QString out;
  bare->writeChordPro(out);
  EXPECT_EQ(out, u"t\n"_s);
  EXPECT_EQ(sectionWord(SectionKind::bridge, std::nullopt), u"bridge"_s);
  EXPECT_EQ(sectionWord(SectionKind::none, u"x"_s), std::nullopt);
}

TEST(Writer, GridsComeBackByteForByte) {
  // Mixed breaks, indentation, "#" lines and an absent closer or final break all survive, so a
  // grid can't be written from its parsed rows alone.
  for (const QString& chart : {
           u"{sog 4x4 Intro}\r\n| G . | C . |\r\n| D % |\r{end_of_grid}\r\n"_s,
           u"  {start_of_grid label='Solo'}  \n|: Am . :|\n{eog}"_s,
           u"{sog}\n| G . |\nplay softly\r\n\n{c: x}\n# kept here\n{eog}\n"_s,
           u"{sog}\n| G |\r"_s,
           u"{sog}"_s,
       }) {
    EXPECT_EQ(rewrite(chart), chart) << chart.toStdString();
  }
  EXPECT_EQ(rewrite(u"{sog}\n| G |\n{title: x}"_s), u"{sog}\n| G |\n{title: x}\n"_s);
}

TEST(Writer, WritingIsStable) {
  std::vector<QString> charts = chartCorpus();
  // Where the parser trims: a chord that reads as no likely chord once its
  // blanks are gone, and a "\r" of the line's own before the break.
  for (const QString& chart : {u"[ A x]"_s, u"  [ A x]  \n[ Bb z]"_s, u"a\r\r"_s, u"a\r\r\n"_s, u"{sot}\ne|-\r\r"_s}) {
    charts.push_back(chart);
  }
  for (const QString& chart : charts) {
    // The first trip may change the text, but the second must not: the output has to be a fixed
    // point.
    const QString once = rewrite(chart);
    EXPECT_EQ(rewrite(once), once) << chart.toStdString();
    const QString moved = parseChordPro(chart)->transposeInKey(2, 0, std::nullopt)->toChordPro();
    EXPECT_EQ(rewrite(moved), moved) << chart.toStdString();
  }
  // The blank after "[" has to stay. Trimmed to "[A x]", the bracket would start with a letter
  // without being a likely chord, and the next parse would read it as a comment label.
  EXPECT_EQ(rewrite(u"[ A x]"_s), u"[ A x]\n"_s);
  EXPECT_EQ(parseChordPro(u"[ A x]"_s)->transpose(2)->toChordPro(), u"[ B x]\n"_s);
  // One final "\r" belongs to the line break; the line's own "\r" stays.
  EXPECT_EQ(rewrite(u"a\r\r"_s), u"a\r\r\n"_s);
  EXPECT_EQ(rewrite(u"a\r\r\n"_s), u"a\r\r\n"_s);
  EXPECT_EQ(rewrite(u"a\r\n"_s), u"a\n"_s);
}

// Broken brackets, lone surrogates, NULs and very long lines must parse, transpose and write
// without throwing, and the result must again be stable.
TEST(Writer, HostileTextsNeverFail) {
  const QChar loneSurrogate(char16_t(0xD800));
  const std::vector<QString> texts = {
      u"{"_s,
      u"}"_s,
      u"{:}"_s,
      u"["_s,
      u"]"_s,
      u"[]x"_s,
      u"[[G]x"_s,
      u"{sog"_s,
      u"|"_s,
      QString(loneSurrogate),
      u"[G"_s + loneSurrogate + u"]x"_s,
      QString(QChar(u'\0')),
      u"[G]"_s + QChar(u'\0') + u"{c: \0}"_s,
      QString(10000, u'x'),
      u"["_s + QString(9998, u'G') + u"]"_s,
      u"{sog}\n|"_s + QString(9990, u'|') + u"\n{eog}"_s,
      QString(5000, u'\n'),
      u"\r"_s,
      u"\r\r\n"_s,
      u"{sot}\n{sog}\n{sov}"_s,
  };
  for (const QString& text : texts) {
    const auto song = parseChordPro(text);
    const QString written = song->toChordPro();
    const QString moved = song->transposeInKey(5, 3, std::nullopt)->toChordPro();
    EXPECT_EQ(rewrite(written), written) << text.left(40).toStdString();
    EXPECT_EQ(rewrite(moved), moved) << text.left(40).toStdString();
  }
  EXPECT_EQ(rewrite(u"[]x"_s), u"[]x\n"_s);
  EXPECT_EQ(rewrite(u"[[G]x"_s), u"[[G]x\n"_s);
  // 5000 breaks make 5000 empty lines, each written with one break, so the count neither grows nor
  // shrinks.
  EXPECT_EQ(rewrite(QString(5000, u'\n')), QString(5000, u'\n'));
}
