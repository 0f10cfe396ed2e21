// The painted provider marks on their keyline frame: the drawing box of
// each, the G's four colours, and the colours the apple and the envelope
// take when they are given none.

#include "ui/band_hub_marks.h"
#include "support/test_image.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/icon_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/keyline_mark.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace qv::test {
namespace {

// Null if the mark has no frame; the tests dereference the result at once.
KeylineMark* frameOf(QWidget* mark) { return mark->findChild<KeylineMark*>(); }

QImage rendered(QWidget* mark) {
  QImage image(mark->size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  // DrawChildren without DrawWindowBackground keeps the mark's own background out, so alpha 0 in
  // the image means that nothing was painted there.
  mark->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// The pixel at a point of the design square mapped into the drawing box.
QColor at(const QImage& image, const QRectF& box, QPointF design, QSizeF designSize) {
  // For the G at size 90 the box is 75 by 75 and starts at 7.5. Design point (13, 9.1) of 18 by 18
  // becomes x = 7.5 + 13 * 75 / 18 = 61.7 and y = 7.5 + 9.1 * 75 / 18 = 45.4, which toPoint()
  // rounds to pixel (62, 45).
  const QPointF p(box.left() + design.x() * box.width() / designSize.width(),
                  box.top() + design.y() * box.height() / designSize.height());
  return image.pixelColor(p.toPoint());
}

class Marks : public ::testing::Test {
 protected:
  // The scope is a child of the host, and so are the marks made on it, so all of them go when the
  // host does.
  std::unique_ptr<QWidget> hostIn(AppThemeChoice choice) {
    auto host = std::make_unique<QWidget>();
    new ThemeScope(host.get(), buildAppTheme(choice));
    return host;
  }
};

// The keyline factor gives the height and the aspect turns it into the width. The envelope at 40
// is 0.75 * 40 = 30 high and 1.25 * 30 = 37.5 wide; the G at 120 is 100 both ways.
TEST_F(Marks, EachDrawingBoxIsKeylineTimesSizeHighAndAspectTimesThatWide) {
  auto host = hostIn(AppThemeChoice::warmUp);
  struct Case {
    const char* name;
    std::function<QWidget*(qreal)> make;
    qreal keyline;
    qreal aspect;
  };
  const Case cases[] = {
      {"G", [&](qreal s) { return new GoogleGLogo(s, host.get()); }, 5.0 / 6.0, 1.0},
      {"Apple", [&](qreal s) { return new AppleLogo(s, std::nullopt, host.get()); }, 5.0 / 6.0, 376.4 / 447.9},
      {"Email", [&](qreal s) { return new EmailMark(s, std::nullopt, host.get()); }, 0.75, 1.25},
      {"Chevron", [&](qreal s) { return new ChevronMark(s, false, host.get()); }, 0.5, 5.0 / 3.0},
  };
  for (const Case& c : cases) {
    for (const qreal size : {44.0, 40.0, 120.0}) {
      QWidget* mark = c.make(size);
      const QRectF box = frameOf(mark)->drawingBox();
      // The box keeps its fractions and is not rounded to pixels, so the tolerance covers
      // floating-point error only.
      EXPECT_NEAR(box.height(), c.keyline * size, 1e-9) << c.name << " at " << size;
      EXPECT_NEAR(box.width(), c.aspect * c.keyline * size, 1e-9) << c.name << " at " << size;
      EXPECT_NEAR(box.center().x(), size / 2, 1e-9) << c.name;
      EXPECT_NEAR(box.center().y(), size / 2, 1e-9) << c.name;
      // The widget itself is square and in whole pixels, whatever the aspect of the drawing inside
      // it.
      EXPECT_EQ(mark->size(), QSize(qCeil(size), qCeil(size))) << c.name;
    }
  }
}

TEST_F(Marks, TheGsFourRegionsShowTheFourBrandColours) {
  auto host = hostIn(AppThemeChoice::warmUp);
  auto* g = new GoogleGLogo(90, host.get());
  const QImage image = rendered(g);
  writeTestImage(image, u"sign_in", u"google_g_90");
  const QRectF box = frameOf(g)->drawingBox();
  const QSizeF design(18, 18);
  // Colours are compared exactly, so each point must lie well inside its region; a pixel on a
  // smoothed edge would be a blend of two colours.
  EXPECT_EQ(at(image, box, {13, 9.1}, design), QColor::fromRgb(kGoogleBlue)) << "the crossbar";
  EXPECT_EQ(at(image, box, {16.3, 12}, design), QColor::fromRgb(kGoogleBlue)) << "the right-hand arc";
  EXPECT_EQ(at(image, box, {9, 16.4}, design), QColor::fromRgb(kGoogleGreen)) << "the lower arc";
  EXPECT_EQ(at(image, box, {1.6, 9}, design), QColor::fromRgb(kGoogleYellow)) << "the left arc";
  EXPECT_EQ(at(image, box, {9, 1.6}, design), QColor::fromRgb(kGoogleRed)) << "the upper arc";
  // Only alpha is compared here, since a fully transparent pixel has no meaningful colour.
  EXPECT_EQ(qAlpha(at(image, box, {7, 9}, design).rgba()), 0) << "the G is open in the middle";
  EXPECT_EQ(qAlpha(at(image, box, {16, 5.5}, design).rgba()), 0) << "and at its mouth";
}

TEST_F(Marks, AnAppleWithoutAColourIsWhiteOnDarkAndBlackOnLightAndTakesAGivenOne) {
  const QSizeF design(376.4, 447.9);
  const QPointF body(120, 300);
  struct Case {
    AppThemeChoice theme;
    std::optional<QColor> given;
    QColor expected;
    const char16_t* image;
  };
  // The last two cases share a theme, so the given colour is seen to win over the black that theme
  // would supply.
  const Case cases[] = {
      {AppThemeChoice::backstage, std::nullopt, Qt::white, u"apple_dark"},
      {AppThemeChoice::acoustic, std::nullopt, Qt::black, u"apple_light"},
      {AppThemeChoice::acoustic, QColor(0x12, 0x34, 0x56), QColor(0x12, 0x34, 0x56), u"apple_given"},
  };
  for (const Case& c : cases) {
    auto host = hostIn(c.theme);
    auto* apple = new AppleLogo(90, c.given, host.get());
    const QImage image = rendered(apple);
    writeTestImage(image, u"sign_in", c.image);
    const QRectF box = frameOf(apple)->drawingBox();
    EXPECT_EQ(at(image, box, body, design), c.expected) << QString::fromUtf16(c.image).toStdString();
    // The point lies inside the drawing box, 16.4 units from its right edge, so only the outline
    // of the shape can leave it empty.
    EXPECT_EQ(qAlpha(at(image, box, {360, 240}, design).rgba()), 0) << "the bite";
    EXPECT_EQ(at(image, box, {250, 40}, design), c.expected) << "the leaf";
  }
}

TEST_F(Marks, AnEnvelopeWithoutAColourTakesTheAmbientIconColourAndInksOnlyItsOutlineAndFlap) {
  auto host = hostIn(AppThemeChoice::warmUp);
  auto* scoped = new QWidget(host.get());
  // The scope sits on an inner widget, so it reaches the envelope made there but not `plain`,
  // which is made on the host itself.
  new IconThemeScope(scoped, IconTheme{std::nullopt, QColor(0xFF, 0x00, 0xFF)});
  auto* envelope = new EmailMark(80, std::nullopt, scoped);
  const QImage image = rendered(envelope);
  writeTestImage(image, u"sign_in", u"envelope_ambient");
  // At size 80 the box is 75 by 60 and starts at (2.5, 10), so one design unit is 3.75 pixels and
  // (1, 8) falls on pixel (6, 40).
  const QRectF box = frameOf(envelope)->drawingBox();
  const QSizeF design(20, 16);
  EXPECT_EQ(at(image, box, {1, 8}, design), QColor(0xFF, 0x00, 0xFF)) << "the left edge";
  EXPECT_EQ(at(image, box, {10, 8}, design), QColor(0xFF, 0x00, 0xFF)) << "the flap's point";
  EXPECT_EQ(qAlpha(at(image, box, {10, 12}, design).rgba()), 0) << "the body is open";
  EXPECT_EQ(qAlpha(at(image, box, {10, 3}, design).rgba()), 0) << "the flap is open";

  // Made at the same size as the envelope above, so the same drawing box serves for its sample.
  auto* plain = new EmailMark(80, std::nullopt, host.get());
  // A colour set after construction must also replace the ambient one.
  plain->setColor(QColor(Qt::red));
  EXPECT_EQ(at(rendered(plain), box, {1, 8}, design), QColor(Qt::red));
}

}  // namespace
}  // namespace qv::test
