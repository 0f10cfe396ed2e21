/*
 * Pins down the cover generated from a seed string, from the functions that pick its motif,
 * direction, hue offset and lightness lift to the painted widget. The first tests compare numbers
 * for fixed seeds and theme colours, so a change in the hash or the colour arithmetic shows up
 * there as a plain value. The view tests grab widgets under a ThemeScope, where the seed settles
 * the shapes and the theme the hues. The motif tests paint each shape alone on a larger canvas and
 * sample or count its pixels.
 */
#include "ui/artwork/generated_art.h"

#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/theme/theme_test_support.h"

#include <gtest/gtest.h>
#include <QHBoxLayout>
#include <QPainter>

using namespace qv;
using namespace qv::test;

namespace {

// What one seed must give. `direction` holds the gradient's start and end as fractions of the
// square, and `offset` is in degrees of hue.
struct SeedCase {
  const char* seed;
  GeneratedArtMotif motif;
  std::pair<QPointF, QPointF> direction;
  int offset;
  qreal lift;
};

const std::pair<QPointF, QPointF> kDiagonal{QPointF(0, 0), QPointF(1, 1)};
const std::pair<QPointF, QPointF> kVertical{QPointF(0.5, 0), QPointF(0.5, 1)};
const std::pair<QPointF, QPointF> kToRightMiddle{QPointF(0, 0), QPointF(1, 0.5)};

TEST(GeneratedArt, TheSeedHashPicksMotifDirectionOffsetAndLift) {
  const SeedCase cases[] = {
      {"", GeneratedArtMotif::wave, kVertical, 12, 0.048},
      {"a", GeneratedArtMotif::arc, kToRightMiddle, 12, 0.06},
      {"Amazing Grace|Traditional", GeneratedArtMotif::rings, kVertical, -7, 0.06},
      {"Night Train|The Lanterns", GeneratedArtMotif::band, kDiagonal, -3, 0.012},
      {"Blue Road|Harbor Lights", GeneratedArtMotif::chevron, kVertical, -2, 0.012},
  };
  for (const SeedCase& c : cases) {
    SCOPED_TRACE(c.seed);
    const QString seed = QString::fromUtf8(c.seed);
    EXPECT_EQ(GeneratedArt::motifFor(seed), c.motif);
    EXPECT_EQ(GeneratedArt::gradientDirectionFor(seed), c.direction);
    EXPECT_EQ(GeneratedArt::hueOffsetFor(seed), c.offset);
    EXPECT_NEAR(GeneratedArt::lightnessLiftFor(seed), c.lift, 1e-12);
  }
  EXPECT_EQ(toString(GeneratedArtMotif::wave), QStringLiteral("GeneratedArtMotif.wave"));
  EXPECT_EQ(toString(GeneratedArtMotif::dotCluster), QStringLiteral("GeneratedArtMotif.dotCluster"));
}

TEST(GeneratedArt, TheStopsLeanFromTheBaseHueTowardsTheSecondary) {
  const AppTheme backstage = buildAppTheme(AppThemeChoice::backstage);
  // The hues worked out below hold for these two colours only, so a changed theme stops the test
  // here and not in the arithmetic.
  ASSERT_EQ(backstage.scheme.primary.rgba(), 0xFF4650E8u);
  ASSERT_EQ(backstage.scheme.secondary.rgba(), 0xFF8A90A4u);
  const qreal p = backstage.scheme.primary.toHsl().hslHueF() * 360;
  const qreal s = backstage.scheme.secondary.toHsl().hslHueF() * 360;
  EXPECT_NEAR(p, 236.3, 0.05);
  EXPECT_NEAR(s, 226.2, 0.05);
  // 12 is the offset the seed table above gives for the seed used here: 236.3 + 12 = 248.3.
  const qreal base = p + 12;
  EXPECT_NEAR(base, 248.3, 0.05);
  // The signed way from the base hue to the secondary: 226.2 - 248.3 = -22.1.
  EXPECT_NEAR(GeneratedArt::hueStep(base, s), -22.1, 0.05);

  const std::array<QColor, 3> stops = GeneratedArt::gradientColorsFor(QString(), s, p);
  // The last stop goes 0.35 of that way: 248.3 - 0.35 * 22.1 is about 240.6, within the 0.3
  // allowed.
  EXPECT_NEAR(stops[2].toHsl().hslHueF() * 360, 240.5, 0.3);
  EXPECT_TRUE(colorNear(stops[0], 0xFF20194C));
  EXPECT_TRUE(colorNear(stops[1], 0xFF392E7F));
  EXPECT_TRUE(colorNear(stops[2], 0xFF4443AC));
}

TEST(GeneratedArt, TheHueStepFoldsIntoHalfATurn) {
  EXPECT_DOUBLE_EQ(GeneratedArt::hueStep(10, 190), 180);
  // Hues exactly opposite step forwards, by +180 and not -180, so 0.35 of the step leads to 10 +
  // 63 = 73.
  EXPECT_NEAR(std::fmod(10 + 0.35 * GeneratedArt::hueStep(10, 190), 360), 73, 1e-9);
  // The plain difference, 10 - 350 = -340, is folded by a full turn to 20, the short way across 0.
  EXPECT_DOUBLE_EQ(GeneratedArt::hueStep(350, 10), 20);
  EXPECT_DOUBLE_EQ(GeneratedArt::hueStep(10, 350), -20);
  EXPECT_EQ(GeneratedArt::hsl(-30, 0.5, 0.5), GeneratedArt::hsl(330, 0.5, 0.5));

  // A base hue equal to the secondary: one hue, three saturations and lightnesses.
  const QString seed = QStringLiteral("a");
  const qreal base = 100;
  // The secondary hue comes before the base hue in the arguments. Seed "a" shifts the base by 12,
  // to 100 + 12 = 112, which is the secondary itself: the step is 0 and all three stops keep hue
  // 112.
  const std::array<QColor, 3> stops = GeneratedArt::gradientColorsFor(seed, base + 12, base);
  for (const QColor& stop : stops) EXPECT_NEAR(stop.toHsl().hslHueF() * 360, 112, 0.5);
  EXPECT_LT(stops[0].toHsl().lightnessF(), stops[1].toHsl().lightnessF());
  EXPECT_LT(stops[1].toHsl().lightnessF(), stops[2].toHsl().lightnessF());
}

class GeneratedArtViews : public testing::Test {
 protected:
  void SetUp() override {
    scope = new ThemeScope(&window, buildAppTheme(AppThemeChoice::backstage));
    window.resize(400, 100);
  }
  // Each call builds and deletes its own widget, so two equal grabs show that the picture depends
  // on seed and theme and not on a kept widget.
  QImage grab(const QString& seed, qreal size = 56) {
    auto* art = new GeneratedArt(seed, size, &window);
    const QImage image = art->grab().toImage();
    delete art;
    return image;
  }
  QWidget window;
  ThemeScope* scope = nullptr;
};

TEST_F(GeneratedArtViews, OneSeedIsOnePictureAndAThemeSwitchRecoloursIt) {
  const QString seed = QStringLiteral("Amazing Grace|Traditional");
  const QImage first = grab(seed);
  EXPECT_EQ(first.size(), QSize(56, 56));
  EXPECT_EQ(grab(seed), first);
  EXPECT_NE(grab(QStringLiteral("Night Train|The Lanterns")), first);

  scope->setTheme(buildAppTheme(AppThemeChoice::warmUp));
  const QImage warm = grab(seed);
  EXPECT_NE(warm, first);
  // Motif and direction are the seed's: the same shapes, other hues.
  const AppTheme warmUp = buildAppTheme(AppThemeChoice::warmUp);
  const std::array<QColor, 3> stops = GeneratedArt::gradientColorsFor(
      seed, warmUp.scheme.secondary.toHsl().hslHueF() * 360, warmUp.scheme.primary.toHsl().hslHueF() * 360);
  // The table above gives this seed a vertical gradient, so the middle of the top edge shows the
  // first stop.
  EXPECT_TRUE(colorNear(warm.pixelColor(28, 0), stops[0].rgba(), 3));

  EXPECT_EQ(GeneratedArt(seed, 0).sizeHint(), QSize(0, 0));
  QImage blank(10, 10, QImage::Format_ARGB32_Premultiplied);
  blank.fill(Qt::transparent);
  QPainter painter(&blank);
  GeneratedArt::paint(painter, QRectF(0, 0, 0, 0), seed, warmUp.scheme);
  painter.end();
  EXPECT_EQ(blank.pixel(0, 0), 0u) << "size 0 paints nothing";
}

// A 200-px render of each motif alone, on a transparent canvas that leaves
// 50 px around the square so that anything drawn past the clip would show.
struct MotifCase {
  GeneratedArtMotif motif;
  qreal opacity;
  QList<QPoint> onShape;  // in the square
};

TEST(GeneratedArtMotifs, EachIsWhiteAtItsOpacityAndClippedToTheSquare) {
  const MotifCase cases[] = {
      {GeneratedArtMotif::rings, 0.1, {{124, 36}, {80, 36}}},
      {GeneratedArtMotif::arc, 0.115, {{100, 28}, {100, 76}}},
      {GeneratedArtMotif::chevron, 0.1, {{44, 100}, {156, 100}}},
      {GeneratedArtMotif::dotCluster, 0.15, {{120, 28}, {188, 96}}},
      {GeneratedArtMotif::band, 0.07, {{82, 82}, {20, 144}}},
      {GeneratedArtMotif::triangle, 0.08, {{100, 188}, {124, 20}}},
      {GeneratedArtMotif::squares, 0.09, {{100, 50}, {60, 80}}},
      {GeneratedArtMotif::wave, 0.115, {{100, 60}, {100, 104}}},
  };
  for (const MotifCase& c : cases) {
    SCOPED_TRACE(toString(c.motif).toStdString());
    QImage image(300, 300, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    GeneratedArt::paintMotif(painter, QRectF(50, 50, 200, 200), c.motif);
    painter.end();
    for (const QPoint& point : c.onShape) {
      // The points count from the corner of the square, which lies at (50, 50) on the canvas:
      // {124, 36} is read at (174, 86).
      const QColor pixel = image.pixelColor(point + QPoint(50, 50));
      // An opacity of 0.1 is an alpha of 25.5, so 24 to 27 pass.
      EXPECT_NEAR(pixel.alpha(), c.opacity * 255, 2) << point.x() << "," << point.y();
      // White at so low an alpha can lose a little to rounding, hence 250 and not 255.
      EXPECT_GE(std::min({pixel.red(), pixel.green(), pixel.blue()}), 250) << point.x() << "," << point.y();
    }
    int outside = 0;
    int inside = 0;
    for (int y = 0; y < 300; ++y) {
      for (int x = 0; x < 300; ++x) {
        const bool in = x >= 50 && x < 250 && y >= 50 && y < 250;
        const int alpha = qAlpha(image.pixel(x, y));
        (in ? inside : outside) += alpha > 0;
        if (in) {
          // Leaves room for two strokes that overlap: at opacity 0.15 the limit is 38 * 2 + 2 =
          // 78.
          EXPECT_LE(alpha, std::lround(c.opacity * 255) * 2 + 2);
        }
      }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 500);
  }
}

TEST(GeneratedArtMotifs, EveryMotifIsDrawnInBothThemes) {
  // One seed per motif, found in a fixed list of titles.
  QList<QString> seeds(8);
  // The list starts with eight null strings, one slot for each motif value, and the search goes on
  // until no slot is empty. It ends only because the titles reach every motif.
  for (int i = 0; seeds.contains(QString()); ++i) {
    const QString seed = QStringLiteral("Song %1|Band").arg(i);
    QString& slot = seeds[static_cast<int>(GeneratedArt::motifFor(seed))];
    // The first title found keeps the slot, so the pictures use the same seeds on every run.
    if (slot.isEmpty()) slot = seed;
  }
  for (AppThemeChoice choice : {AppThemeChoice::backstage, AppThemeChoice::warmUp}) {
    QWidget window;
    new ThemeScope(&window, buildAppTheme(choice));
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    // Adding a cover to the window's layout makes it a child of the window, which puts it under
    // the ThemeScope and hands over its ownership.
    for (const QString& seed : seeds) row->addWidget(new GeneratedArt(seed, 120));
    window.adjustSize();
    writeTestImage(window.grab().toImage(), u"artwork",
                   choice == AppThemeChoice::backstage ? u"generated_motifs_backstage" : u"generated_motifs_warm_up");
  }
}

}  // namespace
