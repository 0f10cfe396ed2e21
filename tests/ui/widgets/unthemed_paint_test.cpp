// A view painted where no theme stands above it: no throw, the fallback
// theme, one line per class; a watched view leaving every theme.
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/section_card.h"
#include "ui/widgets/theme_watch.h"

#include "support/test_image.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

QImage paint(QWidget& view) {
  QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

}  // namespace

TEST(UnthemedPaint, ASectionCardPaintsWithTheFallbackAndSaysSoOncePerClass) {
  SectionCardOptions options;
  options.title = u"Band"_s;
  options.highlighted = true;  // the border reads the theme's primary as well
  testing::internal::CaptureStderr();
  SectionCard card(options, new QLabel(u"body"_s));
  card.resize(360, 120);
  card.layout()->activate();
  QImage image;
  EXPECT_NO_THROW(image = paint(card));
  EXPECT_NO_THROW(paint(card));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "theme: no theme stands above a qv::SectionCard; it paints with the fallback theme\n"
            "theme: no theme stands above a qv::SectionLabel; it paints with the fallback theme\n");

  const AppTheme fallback = buildAppTheme(AppThemeChoice::backstage);
  EXPECT_EQ(image.pixelColor(card.width() - 8, card.height() / 2), fallback.scheme.surfaceContainerLow);
  test::writeTestImage(image, u"widgets", u"section_card_without_theme");
}

// A watched view taken out of every themed tree (a closing dialog) keeps the
// look it had, saying nothing; under a theme again it takes that one.
TEST(UnthemedPaint, AWatchedViewLeavingEveryThemeKeepsItsLookUntilItStandsUnderOneAgain) {
  QWidget warm;
  new ThemeScope(&warm, buildAppTheme(AppThemeChoice::warmUp));
  QWidget dark;
  new ThemeScope(&dark, buildAppTheme(AppThemeChoice::backstage));
  auto* view = new QLabel(u"watched"_s, &warm);
  QList<QColor> applied;
  watchTheme(view, [&applied](const AppTheme& theme) { applied << theme.scheme.primary; });
  warm.show();
  QCoreApplication::processEvents();
  ASSERT_FALSE(applied.isEmpty());
  ASSERT_EQ(applied.last(), buildAppTheme(AppThemeChoice::warmUp).scheme.primary);
  const qsizetype before = applied.size();

  testing::internal::CaptureStderr();
  view->setParent(nullptr);
  QCoreApplication::processEvents();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(applied.size(), before);

  view->setParent(&dark);
  dark.show();
  view->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(applied.last(), buildAppTheme(AppThemeChoice::backstage).scheme.primary);
}
