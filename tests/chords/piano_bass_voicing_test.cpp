#include "chords/bass_voicing.h"
#include "chords/piano_voicing.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

constexpr int kFourStrings[] = {4, 9, 2, 7};
constexpr int kFiveStrings[] = {11, 4, 9, 2, 7};
constexpr int kSixStrings[] = {11, 4, 9, 2, 7, 0};

std::optional<PianoLayout> piano(const QString& chord) { return resolvePianoLayout(Chord::parse(chord)); }

}  // namespace

TEST(PianoLayout, TonesInIntervalOrderAndTheBassApart) {
  EXPECT_EQ(piano(u"C"_s)->pitchClasses, (std::vector<int>{0, 4, 7}));
  EXPECT_EQ(piano(u"C"_s)->bassPitchClass, std::nullopt);
  EXPECT_EQ(piano(u"D/F#"_s)->pitchClasses, (std::vector<int>{2, 6, 9}));
  EXPECT_EQ(piano(u"D/F#"_s)->bassPitchClass, 6);
  EXPECT_EQ(piano(u"C/E"_s)->pitchClasses, (std::vector<int>{0, 4, 7}));
  EXPECT_EQ(piano(u"C/E"_s)->bassPitchClass, 4);
  EXPECT_EQ(piano(u"Bbm7"_s)->pitchClasses, (std::vector<int>{10, 1, 5, 8}));
  EXPECT_EQ(piano(u"N.C."_s), std::nullopt);
  EXPECT_EQ(piano(u"C7alt"_s), std::nullopt);
  const int octave[] = {0, 12, 16, 19};
  EXPECT_EQ(resolvePianoLayoutFor(-12, octave, 14).pitchClasses, (std::vector<int>{0, 4, 7}));
  EXPECT_EQ(resolvePianoLayoutFor(-12, octave, 14).bassPitchClass, 2);
}

TEST(PianoLayout, EqualityIgnoresToneOrder) {
  const PianoLayout a{{0, 4, 7}, 4};
  const PianoLayout b{{7, 0, 4}, 4};
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  EXPECT_NE(a, (PianoLayout{{7, 0, 4}, 7}));
  EXPECT_NE(a, (PianoLayout{{7, 0, 4}, std::nullopt}));
  EXPECT_NE(a, (PianoLayout{{0, 4, 8}, 4}));
  EXPECT_NE(a, (PianoLayout{{0, 4}, 4}));
}

TEST(BassLayout, PositionsStringByStringWithRoles) {
  const auto e = resolveBassLayout(Chord::parse(u"E"_s), kFourStrings);
  ASSERT_TRUE(e);
  const std::vector<BassFretPosition> expected = {
      {0, 0, BassNoteRole::root}, {0, 4, BassNoteRole::tone}, {1, 2, BassNoteRole::fifth},
      {2, 2, BassNoteRole::root}, {3, 1, BassNoteRole::tone}, {3, 4, BassNoteRole::fifth},
  };
  EXPECT_EQ(e->positions, expected);
  EXPECT_EQ(e->tuning, (std::vector<int>{4, 9, 2, 7}));
  EXPECT_EQ(e->bassPitchClass, std::nullopt);

  const auto cd = resolveBassLayout(Chord::parse(u"C/D"_s), kFourStrings);
  ASSERT_TRUE(cd);
  std::vector<BassFretPosition> slashNotes;
  for (const auto& p : cd->positions) {
    if ((kFourStrings[p.string] + p.fret) % 12 == 2) slashNotes.push_back(p);
  }
  EXPECT_EQ(slashNotes, (std::vector<BassFretPosition>{{2, 0, BassNoteRole::tone}}));
  EXPECT_EQ(cd->bassPitchClass, 2);

  EXPECT_EQ(resolveBassLayout(Chord::parse(u"N.C."_s), kFourStrings), std::nullopt);
  EXPECT_EQ(resolveBassLayout(Chord::parse(u"C7alt"_s), kFourStrings), std::nullopt);
}

TEST(BassLayout, TuningsAndOrderTakePartInEquality) {
  const auto four = resolveBassLayout(Chord::parse(u"G"_s), kFourStrings);
  const auto five = resolveBassLayout(Chord::parse(u"G"_s), kFiveStrings);
  EXPECT_NE(four, five);
  EXPECT_EQ(four, resolveBassLayout(Chord::parse(u"G"_s), kFourStrings));
  EXPECT_EQ(qHash(*four), qHash(*resolveBassLayout(Chord::parse(u"G"_s), kFourStrings)));
  BassLayout reordered = *four;
  std::swap(reordered.positions[0], reordered.positions[1]);
  EXPECT_NE(reordered, *four);
  // Tuning entries off the 0..11 range are read mod 12.
  const int shifted[] = {16, -3, 14, 19};
  EXPECT_EQ(resolveBassLayout(Chord::parse(u"G"_s), shifted)->positions, four->positions);
}

TEST(BassLayout, SpellTuning) {
  EXPECT_EQ(spellTuning(kFourStrings), u"EADG"_s);
  EXPECT_EQ(spellTuning(kFiveStrings), u"BEADG"_s);
  EXPECT_EQ(spellTuning(kSixStrings), u"BEADGC"_s);
  EXPECT_EQ(spellTuning({}), u""_s);
  const int offRange[] = {-1, 13};
  EXPECT_EQ(spellTuning(offRange), u"BC#"_s);
  EXPECT_EQ(toString(BassNoteRole::root), u"BassNoteRole.root"_s);
  EXPECT_EQ(toString(BassNoteRole::fifth), u"BassNoteRole.fifth"_s);
  EXPECT_EQ(toString(BassNoteRole::tone), u"BassNoteRole.tone"_s);
}
