// The chord diagrams' geometry at the chord help's sizes: grid, nut, marks,
// barres, the position label, the piano's keys and marks and the bass's
// role-sized dots, plus when each painter asks for a repaint.
#include "ui/chord_help/chord_diagrams.h"

#include "chordpro/chord.h"
#include "support/test_image.h"
#include "ui/chord_help/chord_diagram_instrument.h"
#include "ui/chord_help/diagram_test_support.h"

#include <gtest/gtest.h>
#include <QPainter>

namespace qv::test {
namespace {

// Three different colours, so a mark painted in the colour of another role fails the comparison.
const ChordDiagramColors kColors{QColor(0xFF808080), QColor(0xFFFF0000), QColor(0xFF00FF00)};

// Frets run from the leftmost string to the right: nullopt is a muted string, 0 an open one, and
// other numbers are absolute frets, not rows of the diagram.
FrettedDiagramPainter fretted(std::vector<std::optional<int>> frets, int baseFret = 1, int rows = 4,
                              std::vector<DiagramBarre> barres = {}) {
  return {std::move(frets), baseFret, rows, std::move(barres), kColors};
}

FrettedDiagramPainter cMajor() { return fretted({std::nullopt, 3, 2, 0, 1, 0}); }

// Picks out the kind of line by its width: 1.0 for the grid, 1.2 for the mute cross and 3.5 for
// the nut.
std::vector<DiagramLine> linesOfWidth(const DiagramGeometry& g, qreal width) {
  std::vector<DiagramLine> out;
  for (const DiagramLine& line : g.all<DiagramLine>()) {
    if (qFuzzyCompare(line.width, width)) out.push_back(line);
  }
  return out;
}

// The x of each vertical and the y of each horizontal grid line.
std::pair<std::vector<qreal>, std::vector<qreal>> gridOf(const DiagramGeometry& g) {
  std::vector<qreal> xs;
  std::vector<qreal> ys;
  for (const DiagramLine& line : linesOfWidth(g, 1.0)) {
    // Both ends of a vertical line share the same x, so an exact comparison is enough to tell the
    // two directions apart.
    if (line.from.x() == line.to.x())
      xs.push_back(line.from.x());
    else
      ys.push_back(line.from.y());
  }
  return {xs, ys};
}

// A stand-alone text measure of 0.6 times the font size per character. It makes the expected
// positions plain arithmetic, independent of the installed fonts: "3fr" at size 11 is 19.8 wide.
qreal sixTenths(const QString& text, qreal size) { return 0.6 * size * text.size(); }

TEST(FrettedDiagram, GridSpacingAndDotRadiusAtTheChordHelpSizes) {
  struct Case {
    const char* name;
    int strings;
    QSizeF size;
    int rows;
    std::vector<qreal> xs;
    qreal fretGap;
  };
  // The strings are 11 apart in all three cases: five gaps from 5 to 60 on the guitar, three from
  // 5 to 38 on the ukulele. The frets share the 66 between y 11 and 77, which gives 16.5 for four
  // rows and 13.2 for five.
  const std::vector<Case> cases = {
      {"guitar, 4 rows", 6, kFrettedDiagramSize, 4, {5, 16, 27, 38, 49, 60}, 16.5},
      {"guitar, 5 rows", 6, kFrettedDiagramSize, 5, {5, 16, 27, 38, 49, 60}, 13.2},
      {"ukulele", 4, kUkuleleDiagramSize, 4, {5, 16, 27, 38}, 16.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::optional<int>> frets(static_cast<size_t>(c.strings), 2);
    const DiagramGeometry g = fretted(frets, 1, c.rows).geometry(c.size, sixTenths);
    const auto [xs, ys] = gridOf(g);
    ASSERT_EQ(xs.size(), c.xs.size());
    for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], c.xs[i], 1e-9);
    ASSERT_EQ(ys.size(), static_cast<size_t>(c.rows + 1));
    EXPECT_NEAR(ys[1] - ys[0], c.fretGap, 1e-9);
    EXPECT_DOUBLE_EQ(ys.front(), 11);
    EXPECT_DOUBLE_EQ(ys.back(), 77);
    // 3.52 is 0.32 of the string gap of 11. The string gap is smaller than both fret gaps, so a
    // fifth row does not change the dots.
    for (const DiagramCircle& dot : g.all<DiagramCircle>()) EXPECT_NEAR(dot.radius, 3.52, 1e-9);
  }
}

TEST(FrettedDiagram, CMajorDrawsNutMuteCrossRingsAndDots) {
  const DiagramGeometry g = cMajor().geometry(kFrettedDiagramSize, sixTenths);
  const std::vector<DiagramLine> nut = linesOfWidth(g, 3.5);
  ASSERT_EQ(nut.size(), 1U);
  expectNear(nut[0].from, {5, 11});
  expectNear(nut[0].to, {60, 11});
  EXPECT_EQ(nut[0].color, kColors.grid);
  EXPECT_TRUE(g.all<DiagramText>().empty());

  const std::vector<DiagramLine> cross = linesOfWidth(g, 1.2);
  // The cross is centred on the muted string at (5, 4.4), above the grid, and its arms reach 2.4
  // in both directions.
  ASSERT_EQ(cross.size(), 2U);
  expectNear(cross[0].from, {2.6, 2.0});
  expectNear(cross[0].to, {7.4, 6.8});
  expectNear(cross[1].from, {7.4, 2.0});
  expectNear(cross[1].to, {2.6, 6.8});
  EXPECT_EQ(cross[0].color, kColors.marker);

  std::vector<DiagramCircle> rings;
  std::vector<DiagramCircle> dots;
  // Rings for open strings have no fill and dots do, which is how the circles are sorted here.
  for (const DiagramCircle& c : g.all<DiagramCircle>()) (c.fill ? dots : rings).push_back(c);
  ASSERT_EQ(rings.size(), 2U);
  expectNear(rings[0].center, {38, 4.4});
  expectNear(rings[1].center, {60, 4.4});
  EXPECT_DOUBLE_EQ(rings[0].radius, 2.6);
  EXPECT_DOUBLE_EQ(rings[0].strokeWidth, 1.2);
  EXPECT_EQ(*rings[0].stroke, kColors.marker);
  ASSERT_EQ(dots.size(), 3U);
  // A dot sits in the middle of its fret's row: fret 3 on the second string lies at x = 5 + 11 =
  // 16 and y = 11 + 2.5 * 16.5 = 52.25.
  expectNear(dots[0].center, {16, 52.25});
  expectNear(dots[1].center, {27, 35.75});
  expectNear(dots[2].center, {49, 19.25});
  EXPECT_EQ(*dots[0].fill, kColors.dot);
}

TEST(FrettedDiagram, BarreIsARoundedRectangleUnderTheDotsAndAHighPositionHasALabel) {
  // A barre is given as first string, fret and last string, with strings numbered from the right,
  // so 6 to 1 spans the whole grid.
  const FrettedDiagramPainter f = fretted({1, 3, 3, 2, 1, 1}, 1, 4, {{6, 1, 1}});
  const DiagramGeometry g = f.geometry(kFrettedDiagramSize, sixTenths);
  const std::vector<DiagramRect> barres = g.all<DiagramRect>();
  ASSERT_EQ(barres.size(), 1U);
  // The barre reaches one dot radius beyond its outer strings, from 5 - 3.52 to 60 + 3.52, and is
  // just as thick around the row's centre: 19.25 ± 3.52.
  expectNear(barres[0].rect, QRectF(QPointF(1.48, 15.73), QPointF(63.52, 22.77)));
  EXPECT_NEAR(barres[0].topRadius, 3.52, 1e-9);
  EXPECT_NEAR(barres[0].bottomRadius, 3.52, 1e-9);
  // Every dot comes after the barre in painting order.
  size_t barreAt = 0;
  // Zero doubles as "none found yet". Without any filled dot it would stay 0 and the comparison
  // below would fail, so the check cannot pass by accident.
  size_t firstDotAt = 0;
  for (size_t i = 0; i < g.items.size(); ++i) {
    if (std::holds_alternative<DiagramRect>(g.items[i])) barreAt = i;
    const auto* circle = std::get_if<DiagramCircle>(&g.items[i]);
    if (circle && circle->fill && firstDotAt == 0) firstDotAt = i;
  }
  EXPECT_LT(barreAt, firstDotAt);

  // Starting at fret 3, the grid has no nut and shows a label instead. No measure is passed, so
  // the real one is used, and the expected position is computed with measurePositionLabel as well.
  const DiagramGeometry cm = fretted({std::nullopt, 3, 5, 5, 4, 3}, 3, 4, {{5, 3, 1}}).geometry(kFrettedDiagramSize);
  EXPECT_TRUE(linesOfWidth(cm, 3.5).empty());
  const std::vector<DiagramText> labels = cm.all<DiagramText>();
  ASSERT_EQ(labels.size(), 1U);
  EXPECT_EQ(labels[0].text, "3fr");
  EXPECT_DOUBLE_EQ(labels[0].baseline.y(), 9);
  // The label is aligned to the right edge: its start plus its measured width ends at the
  // diagram's width of 84.
  EXPECT_NEAR(labels[0].baseline.x() + measurePositionLabel("3fr", 11), 84, 1e-6);
  EXPECT_EQ(labels[0].font.weight(), QFont::DemiBold);
  EXPECT_EQ(labels[0].color, kColors.marker);
}

TEST(PositionLabel, ShrinksOnlyTwoDigitLabelsThatWouldReachTheGrid) {
  const LabelMeasure threeTenths = [](const QString& text, qreal size) { return 0.3 * size * text.size(); };
  struct Case {
    const char* name;
    int baseFret;
    LabelMeasure measure;
    qreal gridRight;
    qreal width;
    qreal size;
    QRectF box;
  };
  // At size 11 "10fr" is 26.4 wide and would start at 57.6, left of the grid's edge at 60, so it
  // drops to size 10 and starts at exactly 60. "9fr" starts at 64.2 and keeps its size. The top of
  // the box is the baseline of 9 less 0.72 of the font size.
  const std::vector<Case> cases = {
      {"guitar 9", 9, sixTenths, 60, 84, 11, QRectF(QPointF(64.2, 1.08), QPointF(84, 9))},
      {"guitar 10", 10, sixTenths, 60, 84, 10, QRectF(QPointF(60, 1.8), QPointF(84, 9))},
      {"guitar 12", 12, sixTenths, 60, 84, 10, QRectF(QPointF(60, 1.8), QPointF(84, 9))},
      {"ukulele 12", 12, sixTenths, 38, 62, 10, QRectF(QPointF(38, 1.8), QPointF(62, 9))},
      {"ukulele 9 starts at 42.2 yet keeps 11", 9, sixTenths, 38, 62, 11, QRectF(QPointF(42.2, 1.08), QPointF(62, 9))},
      {"narrow measure keeps 11", 12, threeTenths, 60, 84, 11, QRectF(QPointF(70.8, 1.08), QPointF(84, 9))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PositionLabelLayout layout = layoutPositionLabel(c.baseFret, c.measure, c.gridRight, c.width);
    EXPECT_DOUBLE_EQ(layout.fontSize, c.size);
    expectNear(layout.box, c.box, 1e-9);
  }
}

TEST(PianoDiagram, KeysAndMarksOfOneOctave) {
  const PianoDiagramColors palette;
  const auto geometryOf = [&](const char* chord) {
    const std::optional<PianoLayout> layout = resolvePianoLayout(Chord::parse(chord));
    EXPECT_TRUE(layout.has_value()) << chord;
    // The expectation above does not stop the test, so an empty layout stands in for one that
    // could not be resolved instead of reading an empty optional.
    return PianoDiagramPainter{layout.value_or(PianoLayout{}), palette}.geometry(kFrettedDiagramSize);
  };
  const DiagramGeometry ce = geometryOf("C/E");
  const std::vector<DiagramRect> keys = ce.all<DiagramRect>();
  ASSERT_EQ(keys.size(), 12U);
  // The seven white keys come first, each 84 / 7 = 12 wide. The five black ones follow, because
  // they overlap the white keys and have to be painted over them.
  for (int i = 0; i < 7; ++i) {
    expectNear(keys[static_cast<size_t>(i)].rect, QRectF(i * 12, 0, 12, 78), 1e-9);
    EXPECT_DOUBLE_EQ(keys[static_cast<size_t>(i)].topRadius, 0);
    EXPECT_DOUBLE_EQ(keys[static_cast<size_t>(i)].bottomRadius, 2.0);
  }
  // Black keys are centred on the borders between white keys. There is none at 36, the border
  // between E and F. They are 0.62 of a white key wide and 0.6 of its height.
  const std::vector<qreal> blackCentres = {12, 24, 48, 60, 72};
  for (size_t k = 0; k < 5; ++k) {
    const QRectF& r = keys[7 + k].rect;
    EXPECT_NEAR(r.center().x(), blackCentres[k], 1e-9);
    EXPECT_NEAR(r.width(), 7.44, 1e-9);
    EXPECT_NEAR(r.height(), 46.8, 1e-9);
  }
  const std::vector<DiagramCircle> marks = ce.all<DiagramCircle>();
  ASSERT_EQ(marks.size(), 3U);  // C, E, G in white-key order
  // C, E and G are the white keys 0, 2 and 4, with centres at 6, 30 and 54. The radius is 0.34 of
  // the key width, and 4 remain free below the mark: 69.92 + 4.08 = 74.
  expectNear(marks[0].center, {6, 69.92});
  expectNear(marks[1].center, {30, 69.92});
  expectNear(marks[2].center, {54, 69.92});
  EXPECT_EQ(marks[0].fill->rgba(), 0xFF3A43C4U);
  // E is the bass of this chord and takes the bass colour, while the other two tones share the
  // normal one.
  EXPECT_EQ(marks[1].fill->rgba(), 0xFF00ACC1U);
  EXPECT_EQ(marks[2].fill->rgba(), 0xFF3A43C4U);
  EXPECT_NEAR(marks[0].radius, 4.08, 1e-9);
  EXPECT_DOUBLE_EQ(marks[0].strokeWidth, 1.4);
  EXPECT_EQ(marks[0].stroke->rgba(), 0xFF20232AU);

  const std::vector<DiagramCircle> dfs = geometryOf("D/F#").all<DiagramCircle>();
  // F sharp is the black key on the border at 48. Its mark is sized from the narrower key, 0.42 *
  // 7.44 = 3.1248, sits 3 above the key's lower end, and has lighter colours than the marks on
  // white keys.
  const auto fSharp = std::ranges::find_if(dfs, [](const DiagramCircle& c) { return c.center.x() == 48; });
  ASSERT_NE(fSharp, dfs.end());
  EXPECT_NEAR(fSharp->center.y(), 40.6752, 1e-9);
  EXPECT_NEAR(fSharp->radius, 3.1248, 1e-9);
  EXPECT_EQ(fSharp->fill->rgba(), 0xFF4DD8E6U);
  EXPECT_EQ(fSharp->stroke->rgba(), 0xFFF4F4F6U);

  // Without a slash bass no tone is set apart, not even the root.
  for (const DiagramCircle& mark : geometryOf("C").all<DiagramCircle>()) EXPECT_EQ(mark.fill->rgba(), 0xFF3A43C4U);
}

TEST(BassDiagram, DotsAreSizedByRoleAndTheSlashBassIsFullSize) {
  const auto geometryOf = [](const char* chord, ChordDiagramInstrument instrument) {
    // The tuning is dereferenced without a check, so the helper may only be called with
    // instruments that have a bass tuning.
    const std::vector<int> tuning = *bassTuningFor(instrument);
    const std::optional<BassLayout> layout = resolveBassLayout(Chord::parse(chord), tuning);
    EXPECT_TRUE(layout.has_value()) << chord;
    return BassDiagramPainter{layout.value_or(BassLayout{}), kColors}.geometry(kFrettedDiagramSize);
  };
  const auto circleAt = [](const DiagramGeometry& g, QPointF at) -> std::optional<DiagramCircle> {
    for (const DiagramCircle& c : g.all<DiagramCircle>()) {
      // The tolerance allows for expected values rounded to two decimals, such as 28.33 for 5 + 70
      // / 3.
      if (std::abs(c.center.x() - at.x()) < 0.01 && std::abs(c.center.y() - at.y()) < 0.01) return c;
    }
    return std::nullopt;
  };

  const DiagramGeometry e = geometryOf("E", ChordDiagramInstrument::bass4);
  EXPECT_EQ(linesOfWidth(e, 3.5).size(), 1U);
  const auto open = circleAt(e, {5, 4.4});
  ASSERT_TRUE(open);
  EXPECT_FALSE(open->fill);
  // Fret 2 on the second string is B, the fifth of E. Its dot is three quarters of the full
  // radius: 0.75 * 5.28 = 3.96.
  const auto fifth = circleAt(e, {28.33, 35.75});
  ASSERT_TRUE(fifth);
  EXPECT_NEAR(fifth->radius, 3.96, 1e-9);
  EXPECT_EQ(*fifth->fill, kColors.dot);
  // Fret 4 on the lowest string is G sharp, the third. Other chord tones get 0.55 of the full
  // radius and are drawn at 45 % opacity.
  const auto tone = circleAt(e, {5, 68.75});
  ASSERT_TRUE(tone);
  EXPECT_NEAR(tone->radius, 2.904, 1e-9);
  EXPECT_NEAR(tone->fill->alphaF(), 0.45, 0.01);
  qreal largest = 0;
  for (const DiagramCircle& c : e.all<DiagramCircle>()) largest = std::max(largest, c.radius);
  // The full size is 0.32 of the smaller gap. With four strings the string gap is 23.33, so the
  // fret gap of 16.5 decides: 5.28.
  EXPECT_NEAR(largest, 5.28, 1e-9);

  qreal largestOnSix = 0;
  for (const DiagramCircle& c : geometryOf("E", ChordDiagramInstrument::bass6).all<DiagramCircle>()) {
    largestOnSix = std::max(largestOnSix, c.radius);
  }
  // Six strings are only 70 / 5 = 14 apart, less than the fret gap, so now the string gap decides:
  // 0.32 * 14 = 4.48.
  EXPECT_NEAR(largestOnSix, 4.48, 1e-9);

  // C/G: every G is the slash bass, full size in the fixed colour whatever
  // its role; the open G string is a ring only.
  const DiagramGeometry cg = geometryOf("C/G", ChordDiagramInstrument::bass4);
  const auto openG = circleAt(cg, {5 + 3 * 70.0 / 3, 4.4});
  ASSERT_TRUE(openG);
  EXPECT_FALSE(openG->fill);
  // G is the fifth of C and would have a radius of 3.96 by its role. As the slash bass it gets the
  // full 5.28.
  const auto gOnE = circleAt(cg, {5, 11 + 2.5 * 16.5});  // E string fret 3
  ASSERT_TRUE(gOnE);
  EXPECT_NEAR(gOnE->radius, 5.28, 1e-9);
  EXPECT_EQ(gOnE->fill->rgba(), kBassSlashColor);
}

TEST(ChordDiagrams, FewerThanTwoStringsOrAnEmptyTuningDrawNothing) {
  // The grid needs at least two strings, because the spacing divides the width by the number of
  // gaps between them.
  EXPECT_TRUE(fretted({2}).geometry(kFrettedDiagramSize).items.empty());
  EXPECT_TRUE(fretted({}).geometry(kFrettedDiagramSize).items.empty());
  for (const std::vector<int>& tuning : {std::vector<int>{}, std::vector<int>{4}}) {
    // The layout does contain a note, so it is the tuning alone that leaves the diagram empty.
    const BassDiagramPainter bass{BassLayout{{{0, 1, BassNoteRole::root}}, std::nullopt, tuning}, kColors};
    EXPECT_TRUE(bass.geometry(kFrettedDiagramSize).items.empty());
  }
  QImage image = transparentImage({84, 78});
  QPainter painter(&image);
  fretted({}).paint(painter, QRectF(0, 0, 84, 78));
  painter.end();
  // The empty rectangle excludes nothing, so ink anywhere in the image would count.
  EXPECT_FALSE(inkOutside(image, QRect()));
}

TEST(ChordDiagrams, EachPainterRepaintsOnlyWhenAnInputChanged) {
  const FrettedDiagramPainter base = fretted({std::nullopt, 3, 2, 0, 1, 0}, 1, 4, {{5, 1, 1}});
  struct Case {
    const char* field;
    std::function<void(FrettedDiagramPainter&)> change;
  };
  // Each entry changes a single field of a copy, so a field left out of the comparison fails under
  // its own name.
  const std::vector<Case> cases = {
      {"frets", [](FrettedDiagramPainter& p) { p.frets[0] = 0; }},
      {"baseFret", [](FrettedDiagramPainter& p) { p.baseFret = 3; }},
      {"fretRows", [](FrettedDiagramPainter& p) { p.fretRows = 5; }},
      {"barres", [](FrettedDiagramPainter& p) { p.barres[0].lastString = 2; }},
      {"colors", [](FrettedDiagramPainter& p) { p.colors.marker = Qt::blue; }},
  };
  EXPECT_FALSE(base.shouldRepaint(base));
  for (const Case& c : cases) {
    FrettedDiagramPainter changed = base;
    c.change(changed);
    EXPECT_TRUE(changed.shouldRepaint(base)) << c.field;
  }

  const PianoDiagramPainter piano{{{0, 4, 7}, std::nullopt}, PianoDiagramColors{}};
  // The tones are compared as a set: 7, 0, 4 draws the same keys as 0, 4, 7 and needs no repaint.
  EXPECT_FALSE((PianoDiagramPainter{{{7, 0, 4}, std::nullopt}, {}}.shouldRepaint(piano)));  // same tones
  EXPECT_TRUE((PianoDiagramPainter{{{0, 4, 7}, 4}, {}}.shouldRepaint(piano)));
  PianoDiagramColors otherPalette;
  otherPalette.bass = Qt::red;
  EXPECT_TRUE((PianoDiagramPainter{{{0, 4, 7}, std::nullopt}, otherPalette}.shouldRepaint(piano)));

  const BassDiagramPainter bass{{{{0, 0, BassNoteRole::root}}, std::nullopt, {4, 9, 2, 7}}, kColors};
  EXPECT_FALSE(bass.shouldRepaint(bass));
  BassDiagramPainter otherTuning = bass;
  // Only the tuning changes while the notes stay the same, so it has to be part of the comparison
  // itself.
  otherTuning.layout.tuning = {11, 4, 9, 2, 7};
  EXPECT_TRUE(otherTuning.shouldRepaint(bass));
  BassDiagramPainter otherColors = bass;
  otherColors.colors.dot = Qt::blue;
  EXPECT_TRUE(otherColors.shouldRepaint(bass));
}

}  // namespace
}  // namespace qv::test
