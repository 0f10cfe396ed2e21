// The sheet-type glyphs: the edge and colour from the glyph, the icon scope
// or the theme; where each type draws; the tab staff and snare geometry; and
// that only a new colour repaints.
#include "ui/chord_help/sheet_type_glyph.h"

#include "ui/chord_help/chord_diagram_icon.h"
#include "ui/chord_help/diagram_test_support.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/icon_theme.h"
#include "ui/theme/theme_scope.h"

#include <gtest/gtest.h>
#include <QPainter>

namespace qv::test {
namespace {

constexpr std::array kTypes = {UgSheetType::chords, UgSheetType::tab, UgSheetType::bass, UgSheetType::ukulele,
                               UgSheetType::drums};

// Every sheet type is tried in four places, from the nearest source of values to none. The own
// size of 30 wins over the scope's 18 while the colour still comes from the scope, so size and
// colour are settled separately.
TEST(SheetTypeGlyph, EdgeAndColourComeFromTheGlyphTheScopeTheThemeOrTheDefaults) {
  const AppTheme theme = buildAppTheme(AppThemeChoice::backstage);
  QWidget themed;
  new ThemeScope(&themed, theme);
  auto* scoped = new QWidget(&themed);
  new IconThemeScope(scoped, {18, QColor(Qt::red)});
  QWidget bare;

  struct Case {
    const char* name;
    QWidget* parent;
    std::optional<qreal> size;
    qreal edge;
    QColor color;
  };
  const std::vector<Case> cases = {
      {"own size in a scope of 18", scoped, 30, 30, Qt::red},
      {"a scope of 18", scoped, std::nullopt, 18, Qt::red},
      {"the theme alone", &themed, std::nullopt, 20, theme.scheme.onSurfaceVariant},
      {"neither", &bare, std::nullopt, 24, buildAppTheme(AppThemeChoice::backstage).scheme.onSurface},
  };
  for (const Case& c : cases) {
    for (UgSheetType type : kTypes) {
      SCOPED_TRACE(std::string(c.name) + ", type " + std::to_string(static_cast<int>(type)));
      // The glyph lives for one round only; its destructor takes it out of the parent, so the
      // rounds do not pile up children.
      const SheetTypeGlyph glyph(type, c.size, c.parent);
      EXPECT_DOUBLE_EQ(glyph.edge(), c.edge);
      EXPECT_EQ(glyph.size(), QSize(int(c.edge), int(c.edge)));
      EXPECT_EQ(glyph.sizeHint(), glyph.size());
      EXPECT_EQ(glyph.color(), c.color);
    }
  }
}

// The chords type holds a ChordDiagramIcon as a child and has no area painter. The other four
// types get their painter from sheetTypeAreaPainter.
TEST(SheetTypeGlyph, ChordsAreTheChordIconAndTheOthersPaintAThreeQuarterArea) {
  const SheetTypeGlyph chords(UgSheetType::chords, 20.0);
  ASSERT_NE(chords.chordIcon(), nullptr);
  EXPECT_EQ(chords.chordIcon()->geometry(), QRect(0, 0, 20, 20));
  EXPECT_DOUBLE_EQ(chords.chordIcon()->look().size, 20);
  // The ink height is five sixths of the edge, about 16.67 at 20.
  EXPECT_DOUBLE_EQ(*chords.chordIcon()->inkHeight(), 20.0 * 5 / 6);
  EXPECT_FALSE(chords.areaPainter());

  // The area is as wide as the edge and three quarters as high, centred with its top rounded down:
  // at 20 it is 15 high, the remaining 5 halve to 2.5, and the top is 2. Whole tops keep the
  // painters' pixel positions aligned.
  expectNear(sheetTypePaintArea(20), QRectF(0, 2, 20, 15));
  expectNear(sheetTypePaintArea(24), QRectF(0, 3, 24, 18));
  expectNear(sheetTypePaintArea(18), QRectF(0, 2, 18, 13.5));  // floor(2.25)

  const QColor ink(Qt::darkCyan);
  EXPECT_TRUE(std::holds_alternative<TabStaffGlyphPainter>(*sheetTypeAreaPainter(UgSheetType::tab, ink)));
  EXPECT_TRUE(std::holds_alternative<SnareDrumGlyphPainter>(*sheetTypeAreaPainter(UgSheetType::drums, ink)));
  // std::get throws when the variant holds another painter, so a wrong type fails here and not in
  // the fields below.
  const auto bass = std::get<InstrumentGlyphPainter>(*sheetTypeAreaPainter(UgSheetType::bass, ink));
  EXPECT_EQ(bass.instrument, ChordDiagramInstrument::bass4);
  EXPECT_FALSE(bass.fitInkHeight);
  const auto ukulele = std::get<InstrumentGlyphPainter>(*sheetTypeAreaPainter(UgSheetType::ukulele, ink));
  EXPECT_EQ(ukulele.instrument, ChordDiagramInstrument::ukulele);
  EXPECT_TRUE(ukulele.fitInkHeight);
  EXPECT_EQ(ukulele.color, ink);

  // The top staff line lies on the centre of the area's first row, 2.
  QWidget window;
  // The scope sets a colour only; the size of 20 is the glyph's own.
  new IconThemeScope(&window, {std::nullopt, QColor(Qt::black)});
  auto* tab = new SheetTypeGlyph(UgSheetType::tab, 20.0, &window);
  window.show();
  QImage image = transparentImage(tab->size());
  tab->render(&image, {}, {}, QWidget::DrawChildren);
  EXPECT_FALSE(rowInked(image, 0));
  // The top line is centred at 2 + 0.5 and 1.1 thick, so it covers 1.95 to 3.05: a twentieth of
  // row 1 and the whole of row 2. The wide limits leave room for differences in antialiasing.
  EXPECT_LT(qAlpha(image.pixel(10, 1)), 64);
  EXPECT_GT(qAlpha(image.pixel(10, 2)), 192);
}

TEST(TabStaffGlyph, AtTwentyTheLinesSitOnPixelCentres) {
  // Six lines span the height less half a pixel at each end, 14 / 5 = 2.8 apart. Each distance is
  // rounded before the half is added, which gives gaps of 3, 3, 2, 3, 3 and keeps each line on a
  // pixel row.
  const std::array<qreal, 6> expected = {0.5, 3.5, 6.5, 8.5, 11.5, 14.5};  // round(2.8) 3, round(8.4) 8, ...
  EXPECT_EQ(TabStaffGlyphPainter::lineYs(15), expected);
  // At a height of 29 the spacing is 28 / 5 = 5.6, and the second line goes to 6 + 0.5.
  EXPECT_EQ(TabStaffGlyphPainter::lineYs(29)[1], 6.5) << "round(5.6) = 6 at k = 2";

  const DiagramGeometry g = TabStaffGlyphPainter{Qt::black}.geometry({20, 15});
  const std::vector<DiagramLine> lines = g.all<DiagramLine>();
  ASSERT_EQ(lines.size(), 7U);
  for (size_t i = 0; i < 6; ++i) {
    expectNear(lines[i].from, {1.5, expected[i]});
    expectNear(lines[i].to, {18.5, expected[i]});
    EXPECT_DOUBLE_EQ(lines[i].width, 1.1);
  }
  // The seventh line is the upright at the left, joining the ends of the first and last staff
  // lines.
  expectNear(lines[6].from, {1.5, 0.5});
  expectNear(lines[6].to, {1.5, 14.5});
  EXPECT_DOUBLE_EQ(lines[6].width, 1.6);
  for (const DiagramLine& line : lines) EXPECT_EQ(line.cap, Qt::RoundCap);

  const std::vector<DiagramRect> frets = g.all<DiagramRect>();
  ASSERT_EQ(frets.size(), 3U);
  // The squares sit on the fourth, third and second staff lines, so their y values are the rounded
  // ones from above. Each is 2.6 wide, 1.3 to either side of its centre.
  const std::vector<QPointF> centres = {{6.5, 8.5}, {10.5, 6.5}, {14.5, 3.5}};
  for (size_t i = 0; i < 3; ++i) {
    expectNear(frets[i].rect, QRectF(centres[i].x() - 1.3, centres[i].y() - 1.3, 2.6, 2.6));
    EXPECT_DOUBLE_EQ(frets[i].topRadius, 0.6);
    EXPECT_DOUBLE_EQ(frets[i].bottomRadius, 0.6);
    EXPECT_EQ(frets[i].fill, QColor(Qt::black));
  }
}

// The first two lines cross above the drum, starting from the top of the upper oval, and the last
// two are its sides. List order matters here as well.
TEST(SnareDrumGlyph, AtTwentyFourTheRimRunsThroughTheBottomOfItsOval) {
  const DiagramGeometry g = SnareDrumGlyphPainter{Qt::black}.geometry({24, 18});
  const std::vector<DiagramLine> lines = g.all<DiagramLine>();
  ASSERT_EQ(lines.size(), 4U);
  expectNear(lines[0].from, {6, 7.56});
  expectNear(lines[0].to, {15.12, 0.5});
  expectNear(lines[1].from, {18, 7.56});
  expectNear(lines[1].to, {10.08, 0.5});
  // The sides run between the middles of the two ovals: 7.56 + 2.25 = 9.81 above and 13 + 2.25 =
  // 15.25 below. There the ovals are widest, so the outline closes without a step.
  expectNear(lines[2].from, {2.88, 9.81});
  expectNear(lines[2].to, {2.88, 15.25});
  expectNear(lines[3].from, {21.12, 9.81});
  for (const DiagramLine& line : lines) EXPECT_DOUBLE_EQ(line.width, 1);

  const std::vector<DiagramOval> ovals = g.all<DiagramOval>();
  ASSERT_EQ(ovals.size(), 2U);
  expectNear(ovals[0].box, QRectF(QPointF(2.88, 7.56), QPointF(21.12, 12.06)));
  EXPECT_GE(ovals[0].sweepAngle, 2 * std::numbers::pi) << "the head is the whole oval";
  expectNear(ovals[1].box, QRectF(QPointF(2.88, 13), QPointF(21.12, 17.5)));
  // Qt measures arcs in degrees with positive spans running counter-clockwise. Starting at the
  // right, 0, a span of -180 runs clockwise through the bottom to the left, which is the near half
  // of the rim.
  const QtArcAngles rim = qtArcAngles(ovals[1].startAngle, ovals[1].sweepAngle);
  EXPECT_DOUBLE_EQ(rim.startDegrees, 0);
  EXPECT_DOUBLE_EQ(rim.spanDegrees, -180);

  QImage area = transparentImage({24, 18});
  QPainter painter(&area);
  SnareDrumGlyphPainter{Qt::black}.paint(painter, QRectF(0, 0, 24, 18));
  painter.end();
  // 13 is the top of the lower oval, where a full ellipse would leave ink. The head's outline ends
  // at about 12.56, so it cannot colour this row.
  EXPECT_EQ(qAlpha(area.pixel(12, 13)), 0) << "no rim across the top";
  EXPECT_GT(qAlpha(area.pixel(12, 17)), 0) << "the rim across the bottom";
}

TEST(SheetTypeGlyph, OnlyANewColourRepaints) {
  // The two reds are built in different ways but are equal as colours, so the comparison is by
  // value.
  EXPECT_FALSE(TabStaffGlyphPainter{Qt::red}.shouldRepaint(TabStaffGlyphPainter{QColor(255, 0, 0)}));
  EXPECT_TRUE(TabStaffGlyphPainter{Qt::red}.shouldRepaint(TabStaffGlyphPainter{Qt::blue}));
  EXPECT_FALSE(SnareDrumGlyphPainter{Qt::red}.shouldRepaint(SnareDrumGlyphPainter{QColor(255, 0, 0)}));
  EXPECT_TRUE(SnareDrumGlyphPainter{Qt::red}.shouldRepaint(SnareDrumGlyphPainter{Qt::blue}));

  // The glyphs follow their scope: a new colour reaches the painter and the
  // chord icon, a new size their edge.
  QWidget window;
  auto* scope = new IconThemeScope(&window, {18, QColor(Qt::red)});
  auto* drums = new SheetTypeGlyph(UgSheetType::drums, std::nullopt, &window);
  auto* chords = new SheetTypeGlyph(UgSheetType::chords, std::nullopt, &window);
  // Only the colour changes here, and the size only in the next call, so each path is seen by
  // itself.
  scope->setIconTheme({18, QColor(Qt::blue)});
  EXPECT_EQ(drums->color(), QColor(Qt::blue));
  EXPECT_EQ(chords->color(), QColor(Qt::blue));
  scope->setIconTheme({30, QColor(Qt::blue)});
  EXPECT_EQ(drums->size(), QSize(30, 30));
  EXPECT_EQ(chords->chordIcon()->size(), QSize(30, 30));
  // The chord icon's ink height is worked out again from the new edge: 30 * 5 / 6.
  EXPECT_DOUBLE_EQ(*chords->chordIcon()->inkHeight(), 25);

  // Made where no scope stood, then moved below one.
  SheetTypeGlyph loose(UgSheetType::tab);
  EXPECT_DOUBLE_EQ(loose.edge(), 24);
  loose.setParent(&window);
  EXPECT_DOUBLE_EQ(loose.edge(), 30);
  EXPECT_EQ(loose.color(), QColor(Qt::blue));
  // Released from the window again because the glyph is on the stack and a parent deletes its
  // children.
  loose.setParent(nullptr);
}

}  // namespace
}  // namespace qv::test
