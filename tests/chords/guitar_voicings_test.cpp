#include "chords/guitar_voicings.h"
#include "chords/chord_semantics.h"
#include "shape_text.h"

#include <gtest/gtest.h>
#include <QSet>
#include <thread>

using namespace qv;
using namespace Qt::StringLiterals;
using qv::testing::shapeText;

namespace {

std::string guitar(const QString& chord) { return shapeText(resolveGuitarShape(Chord::parse(chord))); }

// Every root with every canonical quality, in a fixed order.
std::vector<std::optional<GuitarShape>> sweep() {
  std::vector<std::optional<GuitarShape>> out;
  for (int root = 0; root < 12; ++root) {
    for (const QString& quality : canonicalQualities()) out.push_back(resolveGuitarShapeFor(root, quality));
  }
  return out;
}

}  // namespace

TEST(GuitarResolve, ChordsFromEachSource) {
  struct Case {
    QString chord;
    std::string shape;
  } cases[] = {
      // Curated, slash shapes first, a slash chord without one plays the plain chord.
      {u"C"_s, "x-3-2-0-1-0"},
      {u"F"_s, "1-3-3-2-1-1 barre 1:6-1"},
      {u"D/F#"_s, "2-0-0-2-3-2"},
      {u"D/E"_s, "x-x-0-2-3-2"},
      {u"Bm9"_s, "x-2-0-2-2-2 barre 2:3-1"},
      {u"A7#9"_s, "x-12-11-12-13-x b11"},
      {u"E\u266D/B\u266D"_s, "x-x-1-3-4-3"},
      // Movable forms: the lowest placement wins.
      {u"Cm"_s, "x-3-5-5-4-3 b3 barre 3:5-1"},
      {u"Bbm"_s, "x-1-3-3-2-1 barre 1:5-1"},
      {u"Am7b5"_s, "x-0-1-0-1-x"},
      {u"Cdim7"_s, "x-3-4-2-4-x b2"},
      // Open-position search: after a high movable form (up to fret 4) and
      // for extended qualities before any form (up to fret 5).
      {u"Adim7"_s, "x-0-1-2-1-2"},
      {u"E7b9"_s, "0-2-0-1-0-1"},
      {u"D#dim"_s, "x-x-1-2-4-2"},
      {u"A#maj11"_s, "x-1-1-2-3-1"},
      // Nothing.
      {u"N.C."_s, "nothing"},
      {u"C7alt"_s, "nothing"},
  };
  for (const auto& c : cases) EXPECT_EQ(guitar(c.chord), c.shape) << c.chord.toStdString();
}

TEST(GuitarResolve, PitchClassesAreReducedAndOnlyCanonicalKeysResolve) {
  EXPECT_EQ(resolveGuitarShapeFor(14, u"maj"_s, 18), resolveGuitarShapeFor(2, u"maj"_s, 6));
  EXPECT_EQ(resolveGuitarShapeFor(-3, u"min"_s), resolveGuitarShapeFor(9, u"min"_s));
  EXPECT_EQ(shapeText(resolveGuitarShapeFor(-10, u"maj"_s, -6)), "2-0-0-2-3-2");
  const qsizetype memo = detail::guitarOpenShapeMemoSize();
  for (const QString& quality : {u"m7"_s, u""_s, u"7alt"_s, u"Maj7"_s}) {
    EXPECT_EQ(resolveGuitarShapeFor(9, quality), std::nullopt) << quality.toStdString();
  }
  EXPECT_EQ(detail::guitarOpenShapeMemoSize(), memo);
}

TEST(GuitarForms, PlacedAtTheLowestFittingFret) {
  const auto& forms = movableGuitarForms();
  const auto dim7 = std::find_if(forms.begin(), forms.end(), [](const auto& f) { return f.quality == u"dim7"_s; });
  ASSERT_NE(dim7, forms.end());
  EXPECT_EQ(shapeText(applyMovableForm(*dim7, 9)), "x-12-13-11-13-x b11");
  EXPECT_EQ(shapeText(applyMovableForm(*dim7, 0)), "x-3-4-2-4-x b2");
  // The open strings of a form at fret 0 sound, and the barre at the nut is dropped.
  EXPECT_EQ(shapeText(applyMovableForm(forms[0], 4)), "0-2-2-1-0-0");
  EXPECT_EQ(shapeText(applyMovableForm(forms[0], 16)), "0-2-2-1-0-0");
  MovableGuitarForm offNeck = forms[0];
  offNeck.rootString = 7;
  EXPECT_EQ(applyMovableForm(offNeck, 0), std::nullopt);
}

TEST(GuitarShapes, FretRows) {
  struct Case {
    std::array<std::optional<int>, 6> frets;
    int baseFret;
    int rows;
  } cases[] = {
      {{std::nullopt, 3, 2, 0, 1, 0}, 1, 4},
      {{std::nullopt, 3, 5, 5, 4, 3}, 3, 4},
      {{1, 5, 3, 2, 1, 1}, 1, 5},
      {{1, 7, 3, 2, 1, 1}, 1, 5},
      {{std::nullopt, 12, 11, 12, 13, std::nullopt}, 11, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ((GuitarShape{c.frets, c.baseFret, {}}.fretRows()), c.rows) << c.baseFret;
  }
}

TEST(GuitarShapes, EqualityAndHash) {
  const GuitarShape f{{1, 3, 3, 2, 1, 1}, 1, {{1, 6, 1}}};
  GuitarShape noBarre = f;
  noBarre.barres.clear();
  GuitarShape higher = f;
  higher.baseFret = 2;
  GuitarShape muted = f;
  muted.frets[0].reset();
  EXPECT_EQ(f, (GuitarShape{{1, 3, 3, 2, 1, 1}, 1, {{1, 6, 1}}}));
  EXPECT_EQ(qHash(f), qHash(GuitarShape(f)));
  EXPECT_NE(f, noBarre);
  EXPECT_NE(f, higher);
  EXPECT_NE(f, muted);
  EXPECT_NE((GuitarBarre{1, 6, 1}), (GuitarBarre{1, 5, 1}));
  EXPECT_NE(qHash(f), qHash(muted));
}

TEST(GuitarTables, RowCountsAndKeys) {
  const auto& curated = curatedGuitarShapes();
  ASSERT_EQ(curated.size(), 260u);
  QSet<QString> keys;
  const QSet<QString> qualities(canonicalQualities().begin(), canonicalQualities().end());
  for (const auto& row : curated) {
    QString key = QString::number(row.root) + u'|' + row.quality;
    if (row.bass) key += u'|' + QString::number(*row.bass);
    EXPECT_FALSE(keys.contains(key)) << key.toStdString();
    keys.insert(key);
    EXPECT_TRUE(qualities.contains(row.quality)) << key.toStdString();
    EXPECT_GE(row.shape.baseFret, 1) << key.toStdString();
  }
  const auto& forms = movableGuitarForms();
  ASSERT_EQ(forms.size(), 42u);
  for (const auto& form : forms) {
    EXPECT_TRUE(qualities.contains(form.quality)) << form.quality.toStdString();
    EXPECT_TRUE(form.rootString == 6 || form.rootString == 5);
    EXPECT_TRUE(form.offsets[form.rootIndex()] == 0) << form.quality.toStdString();
  }
}

TEST(GuitarMemo, SearchesOnceAndStaysBounded) {
  // D#5: both forms sit at fret 6 or higher, and the open search up to fret
  // 4 finds nothing, so the movable shape stays; the absent result is kept.
  ASSERT_EQ(detail::searchOpenGuitarShape(3, u"5"_s, 4), std::nullopt);
  const qsizetype before = detail::guitarOpenShapeMemoSize();
  const auto first = resolveGuitarShapeFor(3, u"5"_s);
  EXPECT_EQ(shapeText(first), "x-6-8-8-x-x b6");
  const qsizetype after = detail::guitarOpenShapeMemoSize();
  EXPECT_GE(after, 1);
  EXPECT_LE(after - before, 1);
  EXPECT_EQ(resolveGuitarShapeFor(3, u"5"_s), first);
  EXPECT_EQ(detail::guitarOpenShapeMemoSize(), after);

  const auto cold = sweep();
  for (size_t i = 0; i < cold.size(); ++i) {
    EXPECT_TRUE(cold[i]) << "root " << i / 31 << " " << canonicalQualities()[int(i % 31)].toStdString();
  }
  EXPECT_EQ(sweep(), cold);
  EXPECT_LE(detail::guitarOpenShapeMemoSize(), 12 * 31 * 2);
}

TEST(GuitarMemo, ConcurrentLookupsAgree) {
  std::vector<std::vector<std::optional<GuitarShape>>> results(4);
  std::vector<std::thread> threads;
  for (auto& result : results) threads.emplace_back([&result] { result = sweep(); });
  for (auto& thread : threads) thread.join();
  const auto expected = sweep();
  for (const auto& result : results) EXPECT_EQ(result, expected);
}
