// The chord diagram icon and the instrument glyphs: the icon's size and
// colour from itself, its icon theme or the defaults; placement, the design
// table, the bass digit, the ukulele's arc and ink fitting, and that no
// glyph inks outside its painter.
#include "ui/chord_help/chord_diagram_icon.h"
#include "ui/chord_help/instrument_glyph_painter.h"

#include "ui/chord_help/diagram_test_support.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/icon_theme.h"
#include "ui/theme/theme_scope.h"

#include <gtest/gtest.h>
#include <QPainter>

namespace qv::test {
namespace {

using I = ChordDiagramInstrument;

// The glyph painted into `size` placed at `at` inside a larger image.
QImage paintedGlyph(const InstrumentGlyphPainter& glyph, QSize image, QRectF at) {
  // The caller keeps `at` clear of the image's borders, so that paint spilling over the glyph's
  // box still lands on pixels and can be found.
  QImage out = transparentImage(image);
  QPainter painter(&out);
  glyph.paint(painter, at);
  // Painting ends before the image is handed back, since a QImage must not be passed on under an
  // active painter.
  painter.end();
  return out;
}

// The first two arguments are the icon's own size and colour, the last two the ambient ones. Each
// value is settled by itself: own first, then ambient, then 24 and opaque black.
TEST(ChordDiagramIcon, DefaultsTo24BlackAndTakesItsOwnOrTheAmbientValues) {
  const ChordDiagramIconLook bare = resolveChordDiagramIconLook(std::nullopt, std::nullopt);
  EXPECT_DOUBLE_EQ(bare.size, 24);
  EXPECT_EQ(bare.color.rgba(), 0xFF000000U);
  const ChordDiagramIconLook ambient = resolveChordDiagramIconLook(std::nullopt, std::nullopt, 18.0, QColor(Qt::red));
  EXPECT_DOUBLE_EQ(ambient.size, 18);
  EXPECT_EQ(ambient.color, QColor(Qt::red));
  const ChordDiagramIconLook own = resolveChordDiagramIconLook(30.0, QColor(Qt::blue), 18.0, QColor(Qt::red));
  EXPECT_DOUBLE_EQ(own.size, 30);
  EXPECT_EQ(own.color, QColor(Qt::blue));

  // Without a parent there is no theme or icon scope to ask, so the widget falls back to the same
  // defaults.
  ChordDiagramIcon icon;
  EXPECT_EQ(icon.size(), QSize(24, 24));
  EXPECT_EQ(icon.look().color.rgba(), 0xFF000000U);
}

// Three icons differ only in where they sit and what they were given: one below the red 18 pixel
// scope, one there with its own values, and one directly in the window, where only the application
// theme applies.
TEST(ChordDiagramIcon, TakesWhatItIsNotGivenFromTheIconThemeWhereItSits) {
  QWidget window;
  const AppTheme theme = buildAppTheme(AppThemeChoice::warmUp);
  new ThemeScope(&window, theme);
  auto* row = new QWidget(&window);
  auto* scope = new IconThemeScope(row, {18, QColor(Qt::red)});
  auto* scoped = new ChordDiagramIcon(std::nullopt, std::nullopt, std::nullopt, row);
  auto* own = new ChordDiagramIcon(26.0, QColor(Qt::green), std::nullopt, row);
  auto* themed = new ChordDiagramIcon(std::nullopt, std::nullopt, std::nullopt, &window);
  EXPECT_EQ(scoped->size(), QSize(18, 18));
  EXPECT_EQ(scoped->look().color, QColor(Qt::red));
  EXPECT_EQ(themed->size(), QSize(20, 20)) << "the theme's icon look";
  EXPECT_EQ(themed->look().color, theme.scheme.onSurfaceVariant);

  // The scope's colour is what it paints with.
  QImage image = transparentImage(scoped->size());
  // DrawChildren alone leaves out the window background, which would otherwise fill the
  // transparent image and hide which pixels the icon itself painted.
  scoped->render(&image, {}, {}, QWidget::DrawChildren);
  int solid = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // Only fully covered pixels are compared, because the soft edges are stored premultiplied
      // and can lose colour accuracy to rounding.
      if (qAlpha(image.pixel(x, y)) < 255) continue;
      ++solid;
      EXPECT_EQ(QColor(image.pixel(x, y)), QColor(Qt::red)) << x << ", " << y;
    }
  }
  // Without this the colour loop would also pass on an icon that painted nothing.
  EXPECT_GT(solid, 0);

  // The icons already exist here, so this checks that a change of the scope reaches them and not
  // just that they read it once when made.
  scope->setIconTheme({30, QColor(Qt::blue)});
  EXPECT_EQ(scoped->size(), QSize(30, 30));
  EXPECT_EQ(scoped->look().color, QColor(Qt::blue));
  EXPECT_EQ(own->size(), QSize(26, 26)) << "its own values win";
  EXPECT_EQ(own->look().color, QColor(Qt::green));

  ChordDiagramIcon moved;
  EXPECT_EQ(moved.size(), QSize(24, 24));
  // A new parent alone makes the icon look up its values again, and it finds the scope's current
  // 30 and blue, not the earlier 18 and red.
  moved.setParent(row);
  EXPECT_EQ(moved.size(), QSize(30, 30));
  EXPECT_EQ(moved.look().color, QColor(Qt::blue));
  // Takes the icon, which lives on the stack, back out of the row, since a parent widget deletes
  // its children.
  moved.setParent(nullptr);
}

TEST(GuitarGlyph, InkHeightScalesCentresAndPutsTheNutTopOnAWholePixel) {
  const GlyphPlacement at = GuitarChordGlyphPainter::placement({24, 24}, 20.0);
  // The design's ink is 18.1 high: the top line at 4.75 is 2.5 thick and so begins at 3.5, and the
  // strings end at 21 plus 0.6 for the round cap, which is 21.6. An ink height of 20 therefore
  // scales by 20 / 18.1, about 1.105.
  const qreal k = 20 / 18.1;
  EXPECT_DOUBLE_EQ(at.scale, k);
  // The scaled design is about 26.5 wide in a box of 24, so the offset is negative, about -1.26,
  // and the overhang is shared by both sides.
  EXPECT_DOUBLE_EQ(at.dx, (24 - 24 * k) / 2);
  // Ink 20 high in a box of 24 leaves 2 above. The design's 3.5 scales to about 3.87, so dy has to
  // be about -1.87 to bring it there.
  EXPECT_NEAR(at.dy + 3.5 * at.scale, 2.0, 1e-12);
  const GlyphPlacement plain = GuitarChordGlyphPainter::placement({36, 36}, std::nullopt);
  // With no ink height the 24 unit design simply fills the box: 36 / 24.
  EXPECT_DOUBLE_EQ(plain.scale, 1.5);
  EXPECT_DOUBLE_EQ(plain.dx, 0);

  QImage image = transparentImage({24, 24});
  QPainter painter(&image);
  GuitarChordGlyphPainter::paintGlyph(painter, {24, 24}, Qt::black, 20.0);
  painter.end();
  // Row 2 inked and row 1 empty together show that the top edge falls exactly between two pixel
  // rows; a fraction higher and row 1 would carry a faint trace.
  EXPECT_TRUE(rowInked(image, 2));
  EXPECT_FALSE(rowInked(image, 1));
}

TEST(GuitarGlyph, DesignTable) {
  // The checks go by position in the list, so they depend on the drawing order: the thick top
  // line, six strings from left to right, then two fainter lines at 10.2 and 15.6. Drawing in
  // another order fails here even if the picture looks the same.
  const DiagramGeometry g = GuitarChordGlyphPainter::designGeometry(Qt::black);
  const std::vector<DiagramLine> lines = g.all<DiagramLine>();
  ASSERT_EQ(lines.size(), 9U);
  expectNear(lines[0].from, {4, 4.75});
  expectNear(lines[0].to, {20, 4.75});
  EXPECT_DOUBLE_EQ(lines[0].width, 2.5);
  // Six strings share the width from 4 to 20 evenly, (20 - 4) / 5 = 3.2 apart.
  const std::vector<qreal> strings = {4.0, 7.2, 10.4, 13.6, 16.8, 20.0};
  for (size_t i = 0; i < strings.size(); ++i) {
    expectNear(lines[1 + i].from, {strings[i], 4.75});
    expectNear(lines[1 + i].to, {strings[i], 21});
    EXPECT_DOUBLE_EQ(lines[1 + i].width, 1.2);
  }
  for (size_t i = 7; i < 9; ++i) {
    EXPECT_DOUBLE_EQ(lines[i].width, 1.1);
    EXPECT_NEAR(lines[i].color.alphaF(), 0.75, 0.01);
  }
  EXPECT_DOUBLE_EQ(lines[7].from.y(), 10.2);
  EXPECT_DOUBLE_EQ(lines[8].from.y(), 15.6);
  for (const DiagramLine& line : lines) EXPECT_EQ(line.cap, Qt::RoundCap);
  const std::vector<DiagramCircle> dots = g.all<DiagramCircle>();
  ASSERT_EQ(dots.size(), 3U);
  // Each dot is centred on a string's x. The second and third also lie midway between neighbouring
  // lines: 12.9 between 10.2 and 15.6, and 18.3 between 15.6 and the strings' end at 21.
  expectNear(dots[0].center, {16.8, 8.1});
  expectNear(dots[1].center, {10.4, 12.9});
  expectNear(dots[2].center, {7.2, 18.3});
  EXPECT_DOUBLE_EQ(dots[0].radius, 2.1);
}

TEST(InstrumentGlyph, BassShowsItsStringCountRightOfThreeStrings) {
  const InstrumentGlyphPainter bass5{I::bass5, Qt::black, false};
  const DiagramGeometry g = bass5.geometry({24, 18});
  const std::vector<DiagramLine> lines = g.all<DiagramLine>();
  ASSERT_EQ(lines.size(), 5U);
  // The strings come first in the list and are told from the other two lines by their width.
  for (size_t i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(lines[i].width, 1.7);
  for (size_t i = 3; i < 5; ++i) EXPECT_DOUBLE_EQ(lines[i].width, 1.0);
  const std::vector<DiagramText> digits = g.all<DiagramText>();
  ASSERT_EQ(digits.size(), 1U);
  EXPECT_EQ(digits[0].text, "5");
  // 0.55 * 24 is 13.2, so the whole digit box lies in the right part of the glyph.
  EXPECT_GT(digits[0].box.left(), 0.55 * 24);
  EXPECT_EQ(digits[0].font.weight(), QFont::Bold);

  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ((InstrumentGlyphPainter{I::bass4, Qt::black, false}.variantDigit()), "4");
  EXPECT_EQ((InstrumentGlyphPainter{I::bass6, Qt::black, false}.variantDigit()), "6");
  for (I other : {I::guitar, I::piano, I::ukulele, I::ukuleleBaritone}) {
    EXPECT_EQ((InstrumentGlyphPainter{other, Qt::black, false}.variantDigit()), std::nullopt);
  }
}

TEST(InstrumentGlyph, PianoGlyphInksNothingOutsideItsPainterAtEveryStrokeWidth) {
  for (I instrument : {I::piano}) {
    for (qreal h : {12.0, 36.0}) {
      SCOPED_TRACE(chordDiagramInstrumentName(instrument).toStdString() + " at " + std::to_string(h));
      // The glyph box is four wide to three high: 12 gives 16 and 36 gives 48.
      const qreal w = std::round(h * 4 / 3);
      const QRectF at(4, 4, w, h);
      // The box starts at 4, 4 and the image is 8 larger each way, which leaves a margin of 4
      // pixels on every side to catch overspill.
      const QImage image = paintedGlyph({instrument, Qt::black, true}, QSize(int(w) + 8, int(h) + 8), at);
      EXPECT_FALSE(inkOutside(image, at.toAlignedRect()));
      // Shrinking the box by a pixel on each side must turn up ink. That also rules out a blank
      // image passing the check before it.
      EXPECT_TRUE(inkOutside(image, at.toAlignedRect().adjusted(1, 1, -1, -1)));  // the outline reaches the edge
    }
  }
}

TEST(InstrumentGlyph, UkuleleArcInkTopAndFitting) {
  const GlyphArc& arc = InstrumentGlyphPainter::ukuleleSmallBoutArc();
  EXPECT_NEAR(arc.start, 3.1732, 1e-4);
  EXPECT_NEAR(arc.sweep, 5.2434, 1e-4);
  EXPECT_NEAR(InstrumentGlyphPainter::ukuleleInkTop(), 1.2717, 1e-4);

  const QSizeF box(30, 20);
  // With `true` the ink itself is fitted, not the design box: its top lands 0.3 above the box and
  // its bottom exactly on 20, so the ink is 20.3 high.
  const UkuleleGlyphPlacement fit = InstrumentGlyphPainter::ukulelePlacement(box, true);
  EXPECT_NEAR(fit.map(0, InstrumentGlyphPainter::ukuleleInkTop()).y(), -0.3, 1e-9);
  EXPECT_NEAR(fit.map(0, InstrumentGlyphPainter::ukuleleInkBottom()).y(), 20, 1e-9);
  // 12 is the middle of the 24 wide design and 15 the middle of the box.
  EXPECT_NEAR(fit.map(12, 0).x(), 15, 1e-9);  // centred across
  const UkuleleGlyphPlacement fitted = InstrumentGlyphPainter::ukulelePlacement(box, false);
  // With `false` the whole 24 by 17 design is fitted, by the smaller of 30 / 24 = 1.25 and 20 / 17
  // = 1.176, so that neither side overflows.
  EXPECT_DOUBLE_EQ(fitted.scale, 20.0 / 17);
  EXPECT_NEAR(fitted.map(0, 0).y(), 0, 1e-9);
  EXPECT_NEAR(fitted.map(24, 17).y(), 20, 1e-9);
  // The design is now about 28.24 wide, which leaves 0.88 on each side. Its edges at 0.88 and
  // 29.12 add up to the box width only when it is centred.
  EXPECT_NEAR(fitted.map(0, 0).x() + fitted.map(24, 0).x(), 30, 1e-9);

  const InstrumentGlyphPainter narrow{I::ukuleleBaritone, Qt::black, true};
  // In a box only 4 wide the letter's box still starts at 0 and does not hang out to the left.
  const std::vector<DiagramText> letters = narrow.geometry({4, 20}).all<DiagramText>();
  ASSERT_EQ(letters.size(), 1U);
  EXPECT_EQ(letters[0].text, "B");
  EXPECT_DOUBLE_EQ(letters[0].box.left(), 0);
}

// shouldRepaint is asked of the new painter with the old one as its argument. Each line changes a
// single field, so a field dropped from the comparison fails a line of its own.
TEST(InstrumentGlyph, RepaintsOnlyWhenAnInputChanged) {
  const InstrumentGlyphPainter base{I::ukulele, Qt::black, true};
  EXPECT_FALSE(base.shouldRepaint(base));
  EXPECT_TRUE((InstrumentGlyphPainter{I::guitar, Qt::black, true}.shouldRepaint(base)));
  EXPECT_TRUE((InstrumentGlyphPainter{I::ukulele, Qt::red, true}.shouldRepaint(base)));
  EXPECT_TRUE((InstrumentGlyphPainter{I::ukulele, Qt::black, false}.shouldRepaint(base)));
  const GuitarChordGlyphPainter guitar{Qt::black, std::nullopt};
  EXPECT_FALSE(guitar.shouldRepaint(guitar));
  EXPECT_TRUE((GuitarChordGlyphPainter{Qt::red, std::nullopt}.shouldRepaint(guitar)));
  EXPECT_TRUE((GuitarChordGlyphPainter{Qt::black, 20.0}.shouldRepaint(guitar)));
}

}  // namespace
}  // namespace qv::test
