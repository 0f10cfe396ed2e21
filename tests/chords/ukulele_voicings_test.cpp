#include "chords/ukulele_voicings.h"
#include "chords/chord_semantics.h"
#include "shape_text.h"

#include <gtest/gtest.h>
#include <QSet>
#include <span>

using namespace qv;
using namespace Qt::StringLiterals;
using qv::testing::shapeText;

namespace {

constexpr std::array<int, 4> kStandard = {7, 0, 4, 9};
constexpr std::array<int, 4> kBaritone = {2, 7, 11, 4};

struct Case {
  QString chord;
  std::string shape;
};

// Each chord gives its shape, and every shape found carries the tuning.
template <typename Resolve>
void expectShapes(std::span<const Case> cases, Resolve resolve, const std::array<int, 4>& tuning) {
  for (const auto& c : cases) {
    const auto shape = resolve(Chord::parse(c.chord));
    EXPECT_EQ(shapeText(shape), c.shape) << c.chord.toStdString();
    if (shape) {
      EXPECT_EQ(shape->tuning, tuning) << c.chord.toStdString();
    }
  }
}

}  // namespace

TEST(UkuleleResolve, StandardChordsFromEachSource) {
  const Case cases[] = {
      // Curated; a slash chord plays the plain chord, the later G9 row wins.
      {u"C"_s, "0-0-0-3"},
      {u"Eb"_s, "3-3-3-1 barre 3:4-2"},
      {u"G9"_s, "0-5-5-2"},
      {u"C/E"_s, "0-0-0-3"},
      // Open-position search up to fret 4, for every quality.
      {u"Csus4"_s, "0-0-1-3"},
      {u"Em7"_s, "0-2-0-2"},
      // Extended qualities search up to fret 5.
      {u"D69"_s, "4-4-2-5"},
      // A movable shape above fret 5 loses to the search up to fret 5.
      {u"D#maj7"_s, "3-3-3-5"},
      // No open shape at all: the movable form stays.
      {u"G#5"_s, "8-8-11-11 b8"},
      {u"N.C."_s, "nothing"},
      {u"C7alt"_s, "nothing"},
  };
  expectShapes(cases, resolveUkuleleShape, kStandard);
}

TEST(UkuleleResolve, BaritoneChords) {
  const Case cases[] = {
      // No baritone row: the standard shape of the chord a fourth higher.
      {u"G"_s, "0-0-0-3"},
      {u"C/E"_s, "2-0-1-0"},
      // Curated.
      {u"Eb"_s, "1-3-4-3"},
      {u"D#/G"_s, "1-3-4-3"},
      {u"N.C."_s, "nothing"},
      {u"C7alt"_s, "nothing"},
  };
  expectShapes(cases, resolveUkuleleBaritoneShape, kBaritone);
}

TEST(UkuleleResolve, PitchClassesAreReducedAndOnlyCanonicalKeysResolve) {
  EXPECT_EQ(resolveUkuleleShapeFor(12, u"maj"_s), resolveUkuleleShapeFor(0, u"maj"_s));
  EXPECT_EQ(resolveUkuleleBaritoneShapeFor(-5, u"maj"_s, 16), resolveUkuleleBaritoneShapeFor(7, u"maj"_s, 4));
  EXPECT_EQ(resolveUkuleleShapeFor(0, u"m"_s), std::nullopt);
  EXPECT_EQ(resolveUkuleleBaritoneShapeFor(0, u"7alt"_s), std::nullopt);
}

TEST(UkuleleForms, PlacedWithinTheNeckAndSpan) {
  const auto& forms = movableUkuleleForms();
  const auto fifth = std::find_if(forms.begin(), forms.end(), [](const auto& f) { return f.quality == u"5"_s; });
  ASSERT_NE(fifth, forms.end());
  // Root G# on the A string: fret 11, offsets -3 -3 0 0.
  EXPECT_EQ(shapeText(applyMovableUkuleleForm(*fifth, 8)), "8-8-11-11 b8");
  // Root A at the open A string would need fret -3; fret 12 fits.
  EXPECT_EQ(shapeText(applyMovableUkuleleForm(*fifth, 9)), "9-9-12-12 b9");
  // Open strings do not widen the span: 0-0-0-3 from the root on the G string.
  const MovableUkuleleForm open{u"maj"_s, 4, {0, 0, 0, 5}};
  EXPECT_EQ(shapeText(applyMovableUkuleleForm(open, 7)), "0-0-0-5");
  // Past the twelfth fret nothing fits.
  const MovableUkuleleForm high{u"maj"_s, 1, {0, 0, 2, 0}};
  EXPECT_EQ(applyMovableUkuleleForm(high, 8), std::nullopt);
  EXPECT_EQ(applyMovableUkuleleForm(MovableUkuleleForm{u"maj"_s, 0, {0, 0, 0, 0}}, 0), std::nullopt);
}

TEST(UkuleleShapes, TuningTakesPartInEquality) {
  UkuleleShape standard{{0, 0, 0, 3}, 1, {}, kStandard};
  UkuleleShape baritone = standard;
  baritone.tuning = kBaritone;
  EXPECT_NE(standard, baritone);
  EXPECT_EQ(standard, (UkuleleShape{{0, 0, 0, 3}, 1, {}, kStandard}));
  EXPECT_EQ(qHash(standard), qHash(UkuleleShape(standard)));
  EXPECT_EQ(standard.fretRows(), 4);
}

TEST(UkuleleTables, RowCountsKeysAndCoverage) {
  const auto keysOf = [](const std::vector<CuratedUkuleleShape>& rows) {
    QSet<QString> keys;
    for (const auto& row : rows) keys.insert(QString::number(row.root) + u'|' + row.quality);
    return keys;
  };
  EXPECT_EQ(curatedUkuleleShapes().size(), 197u);
  EXPECT_EQ(keysOf(curatedUkuleleShapes()).size(), 196);
  EXPECT_EQ(curatedBaritoneUkuleleShapes().size(), 157u);
  EXPECT_EQ(keysOf(curatedBaritoneUkuleleShapes()).size(), 157);
  EXPECT_EQ(movableUkuleleForms().size(), 47u);
  for (const auto& row : curatedBaritoneUkuleleShapes()) EXPECT_EQ(row.shape.tuning, kBaritone);

  const QSet<QString> all(canonicalQualities().begin(), canonicalQualities().end());
  QSet<QString> covered;
  for (const auto& row : curatedUkuleleShapes()) covered.insert(row.quality);
  for (const auto& form : movableUkuleleForms()) covered.insert(form.quality);
  for (const auto& row : curatedBaritoneUkuleleShapes()) EXPECT_TRUE(all.contains(row.quality));
  EXPECT_EQ(covered, all);
}

TEST(UkuleleResolve, EveryRootAndQualityHasAShape) {
  for (int root = 0; root < 12; ++root) {
    for (const QString& quality : canonicalQualities()) {
      const auto standard = resolveUkuleleShapeFor(root, quality);
      const auto baritone = resolveUkuleleBaritoneShapeFor(root, quality);
      EXPECT_TRUE(standard) << root << " " << quality.toStdString();
      EXPECT_TRUE(baritone) << root << " " << quality.toStdString();
      EXPECT_EQ(resolveUkuleleShapeFor(root, quality), standard);
    }
  }
}
