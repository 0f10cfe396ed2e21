/*
 * Checks what a band's artwork widget shows, be it the logo, a placeholder, a generated cover or
 * nothing, and when it asks for the logo file. A fake resolver answers from a table of band ids
 * and paths, counts the questions and lets a test announce a fetched logo as band id and revision.
 * The fixture installs it before a view is built and gives the views a themed, visible window as
 * parent. Tests run the event loop between a step and its checks, because the answers arrive
 * asynchronously, and then read sizes or grabbed pixels.
 */
#include "ui/artwork/band_artwork.h"

#include "artwork_test_support.h"
#include "band/band_logo_resolver.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "support/test_image.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QLabel>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// A band without an entry in files gets an empty answer, so a test can start with no logo and
// insert the path later.
class FakeLogos final : public BandLogoResolver {
 public:
  QCoro::Task<std::optional<QString>> resolve(Band band) override {
    ++asked;
    std::optional<QString> file;
    if (files.contains(band.id)) file = files.value(band.id);
    co_return file;
  }
  Stream<QString> fetched() const override { return fetches.stream(); }

  QHash<QString, QString> files;
  int asked = 0;
  mutable StreamController<QString> fetches;
};

class BandArtworkTest : public testing::Test {
 protected:
  void SetUp() override {
    installBandLogoResolver(logos);
    new ThemeScope(&window, buildAppTheme(AppThemeChoice::backstage));
    window.resize(300, 300);
    window.show();
    QFile file(dir.file(u"logo.png"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The logo is twice as wide as high, so cropping or stretching it into a square view would
    // show in the pixels.
    file.write(encodedPicture(200, 100, Qt::red));
  }
  static Band band(std::optional<qint64> logoRev, qint64 localLogoRev) {
    Band b;
    b.id = u"b1"_s;
    b.name = u"The Lanterns"_s;
    b.logoRev = logoRev;
    b.localLogoRev = localLogoRev;
    return b;
  }

  TempDir dir;
  std::shared_ptr<FakeLogos> logos = std::make_shared<FakeLogos>();
  QWidget window;
};

TEST_F(BandArtworkTest, ALogoBeingRemovedHereShowsTheFallbackWithoutAsking) {
  logos->files.insert(u"b1"_s, dir.file(u"logo.png"_s));
  // The file exists and the band has revision 5, so the local revision of -1 is what keeps the
  // view from asking.
  auto* view = new BandArtwork(band(5, -1), 100, 8, false, {}, nullptr, &window);
  drainEvents();
  EXPECT_EQ(logos->asked, 0);
  EXPECT_FALSE(view->logo());
  writeTestImage(view->grab().toImage(), u"artwork", u"band_fallback");
}

TEST_F(BandArtworkTest, TheFallbackIsThePlaceholderOrTheGeneratedCoverOrNothing) {
  auto* placeholder = new QLabel(u"TL"_s);
  auto* withPlaceholder =
      new BandArtwork(band(std::nullopt, 0), 60, 8, false, QMargins(4, 4, 4, 4), placeholder, &window);
  withPlaceholder->show();
  drainEvents();
  EXPECT_TRUE(placeholder->isVisible());
  // 60 less a margin of 4 on both sides leaves 52.
  EXPECT_EQ(placeholder->geometry(), QRect(4, 4, 52, 52));

  auto* generated = new BandArtwork(band(std::nullopt, 0), 60, 8, false, {}, nullptr, &window);
  generated->show();
  EXPECT_EQ(generated->sizeHint(), QSize(60, 60));
  const QImage shown = generated->grab().toImage();
  EXPECT_NE(shown.pixelColor(30, 30), QColor(0, 0, 0, 0));

  // The true argument turns the fallback off, so without a logo the widget shrinks to nothing
  // instead of leaving a 60 × 60 gap.
  auto* hidden = new BandArtwork(band(std::nullopt, 0), 60, 8, true, {}, nullptr, &window);
  EXPECT_EQ(hidden->sizeHint(), QSize(0, 0));
  EXPECT_EQ(hidden->size(), QSize(0, 0));
}

TEST_F(BandArtworkTest, AFetchedLogoOfTheCurrentRevisionIsShownWholeInsideThePadding) {
  auto* view = new BandArtwork(band(5, 0), 100, 8, false, QMargins(10, 10, 10, 10), nullptr, &window);
  view->show();
  drainEvents();
  EXPECT_EQ(logos->asked, 1);
  EXPECT_FALSE(view->logo());

  logos->files.insert(u"b1"_s, dir.file(u"logo.png"_s));
  // One notice is for an older revision of this band, the other for another band. Neither is
  // "b1-5", so no new question may follow.
  logos->fetches.add(u"b1-4"_s);
  logos->fetches.add(u"b2-5"_s);
  drainEvents();
  EXPECT_EQ(logos->asked, 1);
  logos->fetches.add(u"b1-5"_s);
  pumpUntil([&] { return view->logo().has_value(); });
  EXPECT_EQ(logos->asked, 2);
  EXPECT_EQ(view->logo()->size(), QSize(200, 100)) << "logos are decoded as stored";

  const QImage shown = view->grab().toImage();
  writeTestImage(shown, u"artwork", u"band_logo");
  // 200 × 100 fitted into 80 × 80: 80 × 40, centred, nothing cropped.
  EXPECT_EQ(shown.pixelColor(30, 50), QColor(Qt::red));
  // The fitted logo covers x 10 to 89 and y 30 to 69, so 12 and 87 lie just inside its ends. On
  // row 50 the white diagonal passes near x = 50, clear of the points checked.
  EXPECT_EQ(shown.pixelColor(12, 50), QColor(Qt::red));
  EXPECT_EQ(shown.pixelColor(87, 50), QColor(Qt::red));
  EXPECT_NE(shown.pixelColor(50, 25), QColor(Qt::red)) << "above the fitted logo";
  EXPECT_NE(shown.pixelColor(5, 50), QColor(Qt::red)) << "in the padding";

  view->setBand(band(5, 0));
  drainEvents();
  EXPECT_EQ(logos->asked, 2) << "the same band asks nothing";
  // A new revision makes the shown logo stale, so the view asks again.
  view->setBand(band(6, 0));
  drainEvents();
  EXPECT_EQ(logos->asked, 3);
}

}  // namespace
