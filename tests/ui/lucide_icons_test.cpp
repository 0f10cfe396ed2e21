// The path-data parser and the Lucide glyph icon.
#include "ui/lucide_icons.h"

#include "controls_test_support.h"
#include "core/errors.h"
#include "ui/theme/icon_theme.h"

#include <QPainter>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using qv::lucide_icons_detail::SvgPathToken;
using qv::lucide_icons_detail::tokenize;

namespace {

// Flattens a path into its element positions and drops the element types, so a move and a line
// look alike and a subpath shows only as a jump between points.
std::vector<QPointF> pointsOf(const QPainterPath& path) {
  std::vector<QPointF> points;
  for (int i = 0; i < path.elementCount(); ++i) points.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
  return points;
}

TEST(SvgPathData, LinesMovesAndClose) {
  // The h command is relative, so 4 + 16 gives 20. The extra parentheses keep the macro from
  // splitting its arguments at the commas inside the braces.
  EXPECT_EQ(pointsOf(parseSvgPathData({u"M4 4 h16"_s})), (std::vector<QPointF>{{4, 4}, {20, 4}}));
  // An opening m counts from (0, 0), and the number pairs after the first are relative lines: (4,
  // 4) + (2, 0) is (6, 4), then + (0, 2) is (6, 6).
  EXPECT_EQ(pointsOf(parseSvgPathData({u"m4 4 2 0 0 2"_s})), (std::vector<QPointF>{{4, 4}, {6, 4}, {6, 6}}));
  // The last line starts from (1, 1) and ends on (2, 2); counted from the corner (5, 5) it would
  // end on (6, 6).
  EXPECT_EQ(parseSvgPathData({u"M1 1 L5 1 V5 Z l1 1"_s}).currentPosition(), QPointF(2, 2))
      << "Z returns to the subpath start, where the next relative step begins";
  EXPECT_EQ(pointsOf(parseSvgPathData({u"M2 2 h1"_s, u"h3"_s})), (std::vector<QPointF>{{2, 2}, {3, 2}, {0, 0}, {3, 0}}))
      << "each text starts at (0, 0)";
}

TEST(SvgPathData, NumbersInEveryWrittenForm) {
  // Numbers may follow each other without a space. The minus in 1e-3 belongs to the exponent,
  // while the signs before .5 and 2 each begin a number, as does a bare point.
  const std::vector<SvgPathToken> tokens = tokenize(u"M1e-3,-.5+2\t3E2\n.5"_s);
  ASSERT_EQ(tokens.size(), 6u);
  // std::get throws when the token holds the other kind, so these lines check the kind as well as
  // the value.
  EXPECT_EQ(std::get<QChar>(tokens[0]), u'M');
  EXPECT_DOUBLE_EQ(std::get<double>(tokens[1]), 0.001);
  EXPECT_DOUBLE_EQ(std::get<double>(tokens[2]), -0.5);
  EXPECT_DOUBLE_EQ(std::get<double>(tokens[3]), 2);
  EXPECT_DOUBLE_EQ(std::get<double>(tokens[4]), 300);
  EXPECT_DOUBLE_EQ(std::get<double>(tokens[5]), 0.5);
}

TEST(SvgPathData, ArcsSweepClockwiseOnScreenAndScaleTooSmallRadii) {
  struct Case {
    QString data;
    QRectF bounds;
  };
  // Y grows downwards, so sweep 1 from (0, 0) to (4, 0) bulges up to -2 and sweep 0 down to 2.
  // Radius 1 cannot span a chord of 4 and grows to 2, which gives the first box again. The last
  // arc runs down the screen and so bulges to the right.
  for (const Case& c : std::vector<Case>{
           {u"M0 0 a2 2 0 0 1 4 0"_s, QRectF(QPointF(0, -2), QPointF(4, 0))},
           {u"M0 0 a2 2 0 0 0 4 0"_s, QRectF(QPointF(0, 0), QPointF(4, 2))},
           {u"M0 0 a1 1 0 0 1 4 0"_s, QRectF(QPointF(0, -2), QPointF(4, 0))},
           {u"M0 0 A2 2 0 1 1 0 4"_s, QRectF(QPointF(0, 0), QPointF(2, 4))},
       }) {
    SCOPED_TRACE(c.data.toStdString());
    const QRectF r = parseSvgPathData({c.data}).boundingRect();
    // QPainterPath stores curves as cubic Béziers, which only approximate an arc, hence the
    // tolerance.
    EXPECT_NEAR(r.left(), c.bounds.left(), 0.01);
    EXPECT_NEAR(r.top(), c.bounds.top(), 0.01);
    EXPECT_NEAR(r.right(), c.bounds.right(), 0.01);
    EXPECT_NEAR(r.bottom(), c.bounds.bottom(), 0.01);
  }
}

TEST(SvgPathData, FailuresNameTheirCause) {
  struct Case {
    QString data;
    QString message;
  };
  // The command name in the message is empty where numbers come with no command to belong to, both
  // at the very start and after Z, which takes none.
  for (const Case& c : std::vector<Case>{
           {u"M1.2.3 4"_s, u"Invalid double"_s},
           {u"M4 4 # 1"_s, u"unexpected character \"#\" in SVG path data M4 4 # 1"_s},
           {u"4 4"_s, u"unsupported SVG path command \"\" in 4 4"_s},
           // The tokenizer takes only its fourteen letters.
           {u"M4 4 S1 1"_s, u"unexpected character \"S\" in SVG path data M4 4 S1 1"_s},
           {u"M4 4 Z 1 1"_s, u"unsupported SVG path command \"\" in M4 4 Z 1 1"_s},
           {u"M4"_s, u"missing numbers for SVG path command \"M\" in M4"_s},
       }) {
    SCOPED_TRACE(c.data.toStdString());
    try {
      parseSvgPathData({c.data});
      // Reached only if nothing was thrown; without it a text that parses would pass unnoticed.
      ADD_FAILURE() << "parsed";
    } catch (const FormatError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

// The bounding box of the inked pixels of `icon` painted at `size`.
QRect inkOf(LucideGlyph glyph, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  LucidePainter{glyph, Qt::black, 2}.paint(painter, QSizeF(size, size));
  // The painter has to finish before the pixels are read back.
  painter.end();
  QRect ink;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // The threshold drops the faint antialiased rim. Uniting with the null starting rectangle
      // yields the pixel itself, and an image without ink returns a null rectangle.
      if (qAlpha(image.pixel(x, y)) > 128) ink |= QRect(x, y, 1, 1);
    }
  }
  return ink;
}

TEST(LucideGlyphs, ParsedOncePerProcess_ScaledWithTheirBox) {
  for (LucideGlyph glyph : {LucideGlyph::turtle, LucideGlyph::rabbit, LucideGlyph::download}) {
    // Equal addresses show that the second call returns the stored path and not a new one.
    EXPECT_EQ(&lucideGlyphPath(glyph), &lucideGlyphPath(glyph));
    EXPECT_FALSE(lucideGlyphPath(glyph).isEmpty());
    const QRect small = inkOf(glyph, 24);
    const QRect large = inkOf(glyph, 42);
    // 42 / 24 is 1.75, so ink 20 wide should become about 35; the 2.5 covers pixel rounding at
    // both sizes.
    EXPECT_NEAR(large.width(), small.width() * 1.75, 2.5);
    EXPECT_NEAR(large.height(), small.height() * 1.75, 2.5);
  }
}

TEST(LucideGlyphs, RepaintsOnlyForAnotherGlyphColourOrStroke) {
  const LucidePainter base{LucideGlyph::turtle, Qt::red, 2};
  // The same values in a separate object need no repaint, so the comparison goes by value.
  EXPECT_FALSE((LucidePainter{LucideGlyph::turtle, QColor(Qt::red), 2}).shouldRepaint(base));
  EXPECT_TRUE((LucidePainter{LucideGlyph::rabbit, Qt::red, 2}).shouldRepaint(base));
  EXPECT_TRUE((LucidePainter{LucideGlyph::turtle, Qt::blue, 2}).shouldRepaint(base));
  EXPECT_TRUE((LucidePainter{LucideGlyph::turtle, Qt::red, 1.5}).shouldRepaint(base));
}

using LucideIcons = ControlWindow;

TEST_F(LucideIcons, TakeTheIconColour_BlackWithout_RoundStrokesNoFill) {
  QWidget lone;
  LucideIcon bare(LucideGlyph::turtle, 42, 2, &lone);
  // No icon theme stands above this icon, so it falls back to black.
  EXPECT_EQ(bare.painter().color, QColor(Qt::black));

  auto* holder = new QWidget;
  new IconThemeScope(holder, {std::nullopt, theme().scheme.primary});
  auto* row = new QHBoxLayout(holder);
  auto* turtle = new LucideIcon(LucideGlyph::turtle, 42);
  auto* rabbit = new LucideIcon(LucideGlyph::rabbit, 42);
  // The icons are made without a parent; adding them to the row places them under the holder, and
  // so within reach of its icon theme.
  row->addWidget(turtle);
  row->addWidget(rabbit);
  row->addStretch(1);
  column->addWidget(holder);
  column->addStretch(1);
  show(200, 90);
  EXPECT_EQ(turtle->painter().color, theme().scheme.primary);
  EXPECT_EQ(turtle->size(), QSize(42, 42));
  const QImage image = grab();
  writeTestImage(image, u"ui", u"lucide_icons");
  // Grid (10, 6) is the shell's top, scaled by 1.75; between the legs, under
  // the belly line, nothing is filled.
  EXPECT_TRUE(near(pixelOf(image, turtle, {17, 10}), theme().scheme.primary, 40)) << "the shell's top edge";
  // A filled glyph would show its own colour here, so the tolerance is much tighter than on the
  // antialiased stroke above.
  EXPECT_TRUE(near(pixelOf(image, turtle, {17, 29}), theme().pageBackground, 3));
}

}  // namespace
