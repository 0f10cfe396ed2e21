/*
 * Checks the translation between stored chord spelling, where B and Bb are the two notes, and
 * German spelling, where they are H and B. Charts are respelled for display and read back for
 * storage, with standard notation leaving them as they are. Importing goes further and also reads
 * chord lines without brackets and plain key lines. Single keys, chords and tokens follow the same
 * letter rules, and the last test feeds in malformed and very long text.
 */
#include "chordpro/notation.h"
#include "chordpro/test_print.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

constexpr auto german = ChordNotation::german;
constexpr auto standard = ChordNotation::standard;

struct TextCase {
  QString in;
  QString out;
};

}  // namespace

// Letters change just inside brackets that hold a whole chord and in the value of a key directive.
// [Bridge] and [Bm7alt] do not parse as chords and stay, as do {k: Bb}, comment directives, #
// lines and chord lines without brackets. Spacing and line endings are kept.
TEST(NotationDisplayChart, GermanRespellsBracketedChordsAndKeys) {
  const TextCase cases[] = {
      {u"[B]Baby [Bb]Bye"_s, u"[H]Baby [B]Bye"_s},
      {u"[Bm7]"_s, u"[Hm7]"_s},
      {u"[A/B]"_s, u"[A/H]"_s},
      {u"[C/Bb]"_s, u"[C/B]"_s},
      {u"[B\u266D]"_s, u"[B]"_s},
      {u"[ Bb ]x"_s, u"[ B ]x"_s},
      {u"{key: Bb}"_s, u"{key: B}"_s},
      {u"  {key:B}  "_s, u"  {key:H}  "_s},
      {u"{k: Bb}"_s, u"{k: Bb}"_s},
      {u"{title: B-Side}"_s, u"{title: B-Side}"_s},
      {u"{c: [B]}"_s, u"{c: [B]}"_s},
      {u"[Bridge]"_s, u"[Bridge]"_s},
      {u"[Verse B]"_s, u"[Verse B]"_s},
      {u"[Bm7alt]"_s, u"[Bm7alt]"_s},
      {u"B Bb F"_s, u"B Bb F"_s},
      {u"# [B] note"_s, u"# [B] note"_s},
      {u"Line one\r\n[B]two\r\n"_s, u"Line one\r\n[H]two\r\n"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.toStdString());
    EXPECT_EQ(displayChart(c.in, german), c.out);
    EXPECT_EQ(displayChart(c.in, standard), c.in);
  }
}

// H becomes B and B becomes Bb, while an explicit Bb is already unambiguous and stays. Hb is no
// accepted spelling and is left alone. Chord lines without brackets and the plain Key: line are
// not touched here; readImportSource handles those.
TEST(NotationReadChart, GermanInputToStandard) {
  const TextCase cases[] = {
      {u"[H]"_s, u"[B]"_s},       {u"[B]"_s, u"[Bb]"_s},      {u"[Hm]"_s, u"[Bm]"_s},
      {u"[Bm]"_s, u"[Bbm]"_s},    {u"[C/H]"_s, u"[C/B]"_s},   {u"{key: B}"_s, u"{key: Bb}"_s},
      {u"[Bb]"_s, u"[Bb]"_s},     {u"[Hb]"_s, u"[Hb]"_s},     {u"[H7]x [A/H]"_s, u"[B7]x [A/B]"_s},
      {u"B Bb F"_s, u"B Bb F"_s}, {u"Key: H"_s, u"Key: H"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.toStdString());
    EXPECT_EQ(readChart(c.in), c.out);
    EXPECT_EQ(storageChart(c.in, german), c.out);
    EXPECT_EQ(storageChart(c.in, standard), c.in);
  }
}

// For display [B] turns into [H] and [Bb] into [B]; reading reverses both. The flat sign is the
// exception: it comes back as the letter b, because the displayed [B] no longer shows how the flat
// was written.
TEST(NotationReadChart, ReadingTheDisplayGivesBackTheStoredChords) {
  const QString stored = u"{key: Bb}\n[B]a [Bb]b [Bm7]c [A/B]d [C/Bb]e [Bbmaj7/D]f [F#m]g"_s;
  EXPECT_EQ(readChart(displayChart(stored, german)), stored);
  EXPECT_EQ(readChart(displayChart(u"[B\u266D]x"_s, german)), u"[Bb]x"_s);
}

// Inside a tab or grid even a key directive keeps its spelling. Either closer ends either block:
// the grid here is closed by {eot} and the second tab by {eog}, after which [B] is translated
// again.
TEST(NotationCharts, TabAndGridBlocksAndCommentsNeverChange) {
  const QString chart =
      u"[B]in\n{start_of_tab}\n[B]tab\n{key: B}\n{end_of_tab}\n[B]out\n"
      u"{sog}\n| B . |\n{key: Bb}\n{eot}\n[B]after\n{sot: Riff}\n[B]\n{eog}\n[B]\n# [B] {key: B}"_s;
  EXPECT_EQ(displayChart(chart, german),
            u"[H]in\n{start_of_tab}\n[B]tab\n{key: B}\n{end_of_tab}\n[H]out\n"
            u"{sog}\n| B . |\n{key: Bb}\n{eot}\n[H]after\n{sot: Riff}\n[B]\n{eog}\n[H]\n# [B] {key: B}"_s);
  // The opener counts with an argument but no colon.
  EXPECT_EQ(readChart(u"{start_of_grid 4x4}\n{key: B}\n{end_of_grid}\n{key: B}"_s),
            u"{start_of_grid 4x4}\n{key: B}\n{end_of_grid}\n{key: Bb}"_s);
}

// Equal data pointers mean that the returned string shares the input's buffer, so an unchanged
// chart costs no copy. Comparing the texts would not show that.
TEST(NotationCharts, UnchangedChartsComeBackAsTheSameString) {
  for (const QString& chart : {u"[C]no letters here\n[G]at all"_s, u"[Bridge]\n{title: B-Side}\nBaby"_s, u""_s}) {
    SCOPED_TRACE(chart.toStdString());
    EXPECT_EQ(displayChart(chart, german).constData(), chart.constData());
    EXPECT_EQ(readChart(chart).constData(), chart.constData());
    EXPECT_EQ(readImportSource(chart).text.constData(), chart.constData());
  }
}

// Turning B into Bb adds a letter, which is taken from the spaces that follow so that later chords
// keep their columns: three spaces after B become two. At least one space must remain, so B E
// becomes Bb E and shifts by one. With ugSource set, a bare B keeps its standard meaning while H
// is still read as B. The two flags describe the input, not the conversion, so hasBareB is true
// even where B was left alone. Words such as Baby do not set it.
TEST(NotationImportSource, ReadsChordLinesAndKeepsTheirColumns) {
  struct Case {
    QString in;
    bool ugSource;
    QString out;
    bool hasBareB;
    bool hasH;
  } cases[] = {
      {u"B Bb F"_s, false, u"Bb Bb F"_s, true, false},
      {u"B Bb F"_s, true, u"B Bb F"_s, true, false},
      {u"H     E"_s, false, u"B     E"_s, false, true},
      {u"H     E"_s, true, u"B     E"_s, false, true},
      {u"B   E   A"_s, false, u"Bb  E   A"_s, true, false},
      {u"B E"_s, false, u"Bb E"_s, true, false},
      {u"B B  B"_s, false, u"Bb Bb Bb"_s, true, false},
      {u"  [B]  N.C.  Hm7\r"_s, false, u"  [Bb] N.C.  Bm7\r"_s, true, true},
      {u"Key: H"_s, false, u"Key: B"_s, false, true},
      {u"key : B"_s, false, u"key : Bb"_s, true, false},
      {u"{key: H}"_s, false, u"{key: B}"_s, false, true},
      {u"[H]Baby Blue"_s, false, u"[B]Baby Blue"_s, false, true},
      {u"Baby Blue"_s, false, u"Baby Blue"_s, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.toStdString() + (c.ugSource ? " (ug)" : ""));
    const auto reading = readImportSource(c.in, c.ugSource);
    EXPECT_EQ(reading.text, c.out);
    EXPECT_EQ(reading.hasBareB, c.hasBareB);
    EXPECT_EQ(reading.hasH, c.hasH);
  }
}

// Reading is not a plain inverse of display: both B and Bb read as Bb. Surrounding spaces are
// kept.
TEST(NotationKeys, DisplayAndReadKeyNames) {
  const TextCase displayed[] = {{u"Bb"_s, u"B"_s},  {u"Bbm"_s, u"Bm"_s},   {u"B"_s, u"H"_s},
                                {u"Bm"_s, u"Hm"_s}, {u" Bb "_s, u" B "_s}, {u"G"_s, u"G"_s}};
  for (const auto& c : displayed) {
    SCOPED_TRACE(c.in.toStdString());
    EXPECT_EQ(displayKey(c.in, german), c.out);
    EXPECT_EQ(displayKey(c.in, standard), c.in);
  }
  const TextCase read[] = {{u"H"_s, u"B"_s},    {u"Hm"_s, u"Bm"_s},   {u"B"_s, u"Bb"_s},
                           {u"Bm"_s, u"Bbm"_s}, {u" H "_s, u" B "_s}, {u"Bb"_s, u"Bb"_s}};
  for (const auto& c : read) {
    SCOPED_TRACE(c.in.toStdString());
    EXPECT_EQ(readKey(c.in, german), c.out);
    EXPECT_EQ(readKey(c.in, standard), c.in);
  }
}

// Root and bass are respelled separately, and each letter once: Bb/B gives B/H. Applying the two
// replacements in sequence would turn Bb into B and then into H.
TEST(NotationChords, DisplayChord) {
  const TextCase cases[] = {
      {u"Bb/D"_s, u"B/D"_s},  {u"G/B"_s, u"G/H"_s},   {u"B7alt"_s, u"B7alt"_s}, {u"C"_s, u"C"_s},
      {u"N.C."_s, u"N.C."_s}, {u" Bm7 "_s, u"Hm7"_s}, {u"B\u266Dm"_s, u"Bm"_s}, {u"Bb/B"_s, u"B/H"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.toStdString());
    const Chord chord = Chord::parse(c.in);
    EXPECT_EQ(displayChord(chord, german), c.out);
    // The comparison uses the chord's own text because parsing drops the outer spaces of " Bm7 ".
    EXPECT_EQ(displayChord(chord, standard), chord.text());
  }
}

// A token may use H or Bb, with spaces around it, but Hb and a lowercase h are rejected in the
// same way as ordinary words.
TEST(NotationChords, ChordTokensInEitherNotation) {
  for (const QString& token : {u"H7"_s, u"A/H"_s, u"Bb"_s, u"Hmaj7/F#"_s, u" Bm "_s, u"E7(#9)"_s, u"C6/9"_s}) {
    EXPECT_TRUE(isChordToken(token)) << token.toStdString();
  }
  for (const QString& token : {u"Hb7"_s, u"Hm7alt"_s, u"Bridge"_s, u"Bass"_s, u"h"_s, u""_s}) {
    EXPECT_FALSE(isChordToken(token)) << token.toStdString();
  }
  EXPECT_EQ(toString(german), u"ChordNotation.german"_s);
  EXPECT_EQ(toString(standard), u"ChordNotation.standard"_s);
}

// Unclosed brackets and braces leave the text alone. The literal with an embedded NUL keeps its
// full length, so the x behind it is compared too. Ten thousand B letters are no chord, whereas a
// B followed by five thousand m letters is still translated as one.
TEST(NotationCharts, HostileTextIsReturnedOrConverted) {
  const QString longB(10000, u'B');
  const QString manyM(5000, u'm');
  const QString high(QChar(0xD800));
  const QString low(QChar(0xDC00));
  struct Case {
    QString in;
    QString displayed;
    QString read;
  } cases[] = {
      {u"[B"_s, u"[B"_s, u"[B"_s},
      {u"{key: B"_s, u"{key: B"_s, u"{key: B"_s},
      {u"{key B}"_s, u"{key B}"_s, u"{key B}"_s},
      {QString(u"[B]\0x"_s), QString(u"[H]\0x"_s), QString(u"[Bb]\0x"_s)},
      {longB, longB, longB},
      {u"["_s + longB + u"]"_s, u"["_s + longB + u"]"_s, u"["_s + longB + u"]"_s},
      {u"{key:"_s + longB + u"}"_s, u"{key:"_s + longB + u"}"_s, u"{key:"_s + longB + u"}"_s},
      {u"[B"_s + manyM + u"]"_s, u"[H"_s + manyM + u"]"_s, u"[Bb"_s + manyM + u"]"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.left(20).toStdString());
    EXPECT_EQ(displayChart(c.in, german), c.displayed);
    EXPECT_EQ(readChart(c.in), c.read);
    EXPECT_EQ(readImportSource(c.in).text, c.read);
  }
  // Text that is no valid UTF-16 may be left as it is, but nothing breaks.
  for (const QString& in : {u"[B]"_s + high, low + u"[B]"_s}) {
    const QString displayed = displayChart(in, german);
    // Either the whole text is left or every B is converted; a half-converted result fails.
    EXPECT_TRUE(displayed == in || displayed == QString(in).replace(u'B', u'H'));
    const QString read = readChart(in);
    EXPECT_TRUE(read == in || read == QString(in).replace(u"B"_s, u"Bb"_s));
  }
}
