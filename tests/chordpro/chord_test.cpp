/*
 * Checks the parsing of single chords, their transposition, the key helpers built on the same note
 * names, and chord equality. A parsed chord keeps its raw text beside root, quality, bass and a
 * flat preference; transposition rebuilds the text from these parts using that preference or one
 * given by the caller. Text that is no chord still yields a Chord without a root, which passes
 * through each operation unchanged. Most tests are tables of inputs with expected results, and the
 * extreme int values in them guard the modulo-12 arithmetic against overflow.
 */
#include "chordpro/chord.h"
#include "chordpro/test_print.h"

#include <gtest/gtest.h>
#include <QSet>
#include <climits>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

QString str(const char16_t* s) { return QStringView(s).toString(); }

}  // namespace

// Only what follows the last slash can be a bass, and only if it is a note name with a capital
// letter. Am7/G/B therefore has quality m7/G and bass B, while in C/9, C/e and G/ the slash stays
// part of the quality. text() is trimmed and uses # and b; raw() stays exactly as typed.
TEST(ChordParse, ReadsRootQualityBassAndSpelling) {
  struct Case {
    const char16_t* in;
    std::optional<QString> root;
    QString quality;
    std::optional<QString> bass;
    bool flats;
    QString text;
  } cases[] = {
      {u"  D/F#  ", u"D"_s, u""_s, u"F#"_s, false, u"D/F#"_s},
      {u"E\u266Dm7", u"Eb"_s, u"m7"_s, std::nullopt, true, u"Ebm7"_s},
      {u"F\u266Fm", u"F#"_s, u"m"_s, std::nullopt, false, u"F#m"_s},
      {u"C/9", u"C"_s, u"/9"_s, std::nullopt, false, u"C/9"_s},
      {u"C6/9", u"C"_s, u"6/9"_s, std::nullopt, false, u"C6/9"_s},
      {u"C/e", u"C"_s, u"/e"_s, std::nullopt, false, u"C/e"_s},
      {u"G/", u"G"_s, u"/"_s, std::nullopt, false, u"G/"_s},
      {u"Am7/G/B", u"A"_s, u"m7/G"_s, u"B"_s, false, u"Am7/G/B"_s},
      {u"Bb", u"Bb"_s, u""_s, std::nullopt, true, u"Bb"_s},
      {u"Eb/G", u"Eb"_s, u""_s, u"G"_s, true, u"Eb/G"_s},
      {u"C/Bb", u"C"_s, u""_s, u"Bb"_s, true, u"C/Bb"_s},
      {u"Db/F", u"Db"_s, u""_s, u"F"_s, true, u"Db/F"_s},
      {u"F#/Bb", u"F#"_s, u""_s, u"Bb"_s, false, u"F#/Bb"_s},
      {u"C", u"C"_s, u""_s, std::nullopt, false, u"C"_s},
      {u"Cmaj7(#11)", u"C"_s, u"maj7(#11)"_s, std::nullopt, false, u"Cmaj7(#11)"_s},
  };
  for (const auto& c : cases) {
    const Chord chord = Chord::parse(str(c.in));
    SCOPED_TRACE(str(c.in).toStdString());
    EXPECT_EQ(chord.raw(), str(c.in));
    EXPECT_EQ(chord.root(), c.root);
    EXPECT_EQ(chord.quality(), c.quality);
    EXPECT_EQ(chord.bass(), c.bass);
    // An accidental on the root decides the preference. The bass counts only when the root is
    // natural: C/Bb prefers flats, F#/Bb does not.
    EXPECT_EQ(chord.preferFlats(), c.flats);
    EXPECT_EQ(chord.text(), c.text);
  }
}

// H is not accepted as a root, nor is a lower-case letter. Here text() is not trimmed: " /F# "
// keeps its blanks.
TEST(ChordParse, TextThatIsNoChordStaysUnparsed) {
  for (const QString& in : {u"/G"_s, u"N.C."_s, u"am"_s, u"H"_s, u"x"_s, u""_s, u" /F# "_s}) {
    const Chord chord = Chord::parse(in);
    SCOPED_TRACE(in.toStdString());
    EXPECT_FALSE(chord.root());
    EXPECT_TRUE(chord.quality().isEmpty());
    EXPECT_FALSE(chord.bass());
    EXPECT_FALSE(chord.preferFlats());
    EXPECT_EQ(chord.raw(), in);
    EXPECT_EQ(chord.text(), in);
  }
  EXPECT_EQ(Chord::parse(u"D/F#"_s).toString(), u"Chord(D/F#)"_s);
}

// Without an explicit spelling the chord's own preference applies. The result carries the
// preference used even when no accidental shows, as for A# up 1 with flats, which is B. For Dm7/C,
// -14 is the same as -2, so D becomes C and C becomes A#.
TEST(ChordTranspose, RespellsByTheChosenSpelling) {
  struct Case {
    const char* in;
    int semitones;
    std::optional<bool> flats;
    const char* out;
    bool outFlats;
  } cases[] = {
      {"Cb", 0, std::nullopt, "B", true},
      {"E#", 0, std::nullopt, "F", false},
      {"B#", 0, std::nullopt, "C", false},
      {"C#", 0, true, "Db", true},
      {"Gb", 0, true, "Gb", true},
      {"Gb", 0, false, "F#", false},
      {"Bb/D", 1, std::nullopt, "B/Eb", true},
      {"A#m", 1, std::nullopt, "Bm", false},
      {"A#", 1, true, "B", true},
      {"Dm7/C", -14, false, "Cm7/A#", false},
      {"C", INT_MAX, std::nullopt, "G", false},
      {"C", INT_MIN, std::nullopt, "E", false},
      {"G", INT_MIN, true, "B", true},
  };
  for (const auto& c : cases) {
    const Chord out = Chord::parse(QString::fromLatin1(c.in)).transpose(c.semitones, c.flats);
    SCOPED_TRACE(std::string(c.in) + " by " + std::to_string(c.semitones));
    EXPECT_EQ(out.text(), QString::fromLatin1(c.out));
    EXPECT_EQ(out.raw(), QString::fromLatin1(c.out));
    EXPECT_EQ(out.preferFlats(), c.outFlats);
  }
  // Even a shift of 0 rebuilds the chord from its parts, so blanks around the raw text are lost.
  EXPECT_EQ(Chord::parse(u" C"_s).transpose(0).raw(), u"C"_s);
}

// The requested flat spelling must not be recorded either, since there is no note to spell.
TEST(ChordTranspose, UnparsedChordComesBackUnchanged) {
  for (const QString& in : {u"N.C."_s, u"am"_s, u" x "_s}) {
    const Chord chord = Chord::parse(in);
    const Chord out = chord.transpose(5, true);
    EXPECT_EQ(out, chord);
    EXPECT_EQ(out.raw(), in);
    EXPECT_FALSE(out.preferFlats());
  }
}

TEST(ChordTranspose, ForCapoKeepsTheChordsOwnSpelling) {
  EXPECT_EQ(Chord::parse(u"Eb"_s).forCapo(2).text(), u"Db"_s);
  EXPECT_EQ(Chord::parse(u"D#"_s).forCapo(2).text(), u"C#"_s);
  // INT_MIN is equivalent to 4 modulo 12, so lowering C by it lands on 8, G#. Negating the capo as
  // an int first would overflow.
  EXPECT_EQ(Chord::parse(u"C"_s).forCapo(INT_MIN).text(), u"G#"_s);
}

// Major and minor keys on the same pitch can be spelled differently: A up 4 gives Db, but Am up 4
// gives C#m. A bass note moves along, blanks are trimmed, and a text that is no key comes back
// unchanged.
TEST(ChordKeys, TransposeKeySpellsTheKeyItLandsOn) {
  struct Case {
    const char* key;
    int semitones;
    const char* out;
  } cases[] = {
      {"G", 5, "C"},    {"E", -1, "Eb"},      {"Am", -6, "Ebm"},   {"C", 6, "F#"},
      {"x", 3, "x"},    {"F/A", 5, "Bb/D"},   {"A", 4, "Db"},      {"Am", 4, "C#m"},
      {"AM", 4, "C#M"}, {"Amin", 4, "Dbmin"}, {"C", INT_MIN, "E"}, {" Gm ", 0, "Gm"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(transposeKey(QString::fromLatin1(c.key), c.semitones), QString::fromLatin1(c.out))
        << c.key << " by " << c.semitones;
  }
}

// No value means no preference, either because the key has no accidentals (C, Am) or because it
// cannot be read (x). F# and Gb sound the same, so the answer follows the name as written.
TEST(ChordKeys, FlatPreferenceOfAKey) {
  struct Case {
    const char* key;
    std::optional<bool> flats;
  } cases[] = {
      {"C", std::nullopt}, {"Am", std::nullopt}, {"x", std::nullopt},   {"Gb", true},
      {"Dm", true},        {"Db", true},         {"F#", false},         {"Em", false},
      {"D", false},        {"Bbm", true},        {"Cm7", std::nullopt},  // only "m" is minor: this reads as C major
  };
  for (const auto& c : cases) EXPECT_EQ(preferFlatsForKey(QString::fromLatin1(c.key)), c.flats) << c.key;
}

// C is 0, and names that cross the octave wrap: Cb is 11 and B# is 0. The whole trimmed text must
// be a note, so Am gives nothing.
TEST(ChordKeys, PitchClassOfABareNoteName) {
  struct Case {
    const char16_t* note;
    std::optional<int> pitch;
  } cases[] = {
      {u" F\u266F ", 6},     {u"Cb", 11},          {u"E#", 5},           {u"B#", 0},
      {u"Am", std::nullopt}, {u"H", std::nullopt}, {u"c", std::nullopt}, {u"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(pitchClassOf(str(c.note)), c.pitch) << str(c.note).toStdString();
}

// The result lies in -5..6, taking the shorter way round: C to G is 7 up, so -5. A tritone is 6 in
// both directions. Only the roots count, hence Am to C is 3, and a missing or unreadable key gives
// 0.
TEST(ChordKeys, SignedOffsetBetweenKeys) {
  struct Case {
    std::optional<QString> from, to;
    int offset;
  } cases[] = {
      {u"C"_s, u"F#"_s, 6},      {u"F#"_s, u"C"_s, 6}, {u"C"_s, u"G"_s, -5},      {u"Am"_s, u"C"_s, 3},
      {std::nullopt, u"C"_s, 0}, {u"x"_s, u"C"_s, 0},  {u"C"_s, std::nullopt, 0}, {u" Bbm "_s, u"C"_s, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(signedTransposeOffset(c.from, c.to), c.offset)
        << c.from.value_or(u"-"_s).toStdString() << " to " << c.to.value_or(u"-"_s).toStdString();
  }
  // Signs are replaced throughout the text, not just after the root.
  EXPECT_EQ(normalizeAccidentals(str(u"F\u266Fm\u266D5")), u"F#mb5"_s);
}

TEST(ChordEquality, FlatPreferenceTakesNoPartButRawTextDoes) {
  // Uses the constructor because parsing derives the preference from the text and could not give
  // two C# chords that differ only in it.
  const Chord sharp(u"C#"_s, u"C#"_s, u""_s, std::nullopt, false);
  const Chord flat(u"C#"_s, u"C#"_s, u""_s, std::nullopt, true);
  EXPECT_EQ(sharp, flat);
  // Equal chords must hash alike in both Qt and standard containers, so neither hash may include
  // the preference.
  EXPECT_EQ(qHash(sharp), qHash(flat));
  EXPECT_EQ(std::hash<Chord>()(sharp), std::hash<Chord>()(flat));
  EXPECT_EQ(QSet<Chord>({sharp, flat}).size(), 1);

  // Both read as C, but the raw texts differ by a blank, and that is enough to make them unequal.
  EXPECT_NE(Chord::parse(u"C"_s), Chord::parse(u"C "_s));
  EXPECT_NE(Chord::parse(u"x"_s), Chord::parse(u"y"_s));
  // Transposing by 0 rewrites the raw text with a plain b, after which the two ways of typing the
  // flat compare equal.
  EXPECT_EQ(Chord::parse(u"E\u266D"_s).transpose(0), Chord::parse(u"Eb"_s));
}
