// The tabbed header, the tab bar and the dialog text styles.
#include "ui/dialog_tab_bar.h"

#include "keyboard/keyboard_hints.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "support/test_image.h"
#include "ui/dialog_text.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/view_assets.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// The scheme is a copy, so clearing a colour in it affects this test alone.
TEST(DialogTextStyles, SizesWeightsAndColours_MutedOnesFallBackToOnSurface) {
  ColorScheme scheme = buildAppTheme(AppThemeChoice::backstage).scheme;
  EXPECT_EQ(dialogBodyStyle(scheme).size, 13);
  EXPECT_EQ(dialogBodyStyle(scheme).color, scheme.onSurfaceVariant);
  EXPECT_EQ(dialogEmphasisStyle(scheme).size, 13);
  EXPECT_EQ(dialogEmphasisStyle(scheme).weight, 600);
  EXPECT_EQ(dialogEmphasisStyle(scheme).color, scheme.onSurface);
  EXPECT_EQ(dialogCaptionStyle(scheme).size, 12);
  EXPECT_EQ(dialogCaptionStyle(scheme).color, scheme.onSurfaceVariant);
  // A default QColor is invalid, and the two muted styles take that as no colour given. The
  // emphasis style uses `onSurface` from the start.
  scheme.onSurfaceVariant = QColor();
  EXPECT_EQ(dialogBodyStyle(scheme).color, scheme.onSurface);
  EXPECT_EQ(dialogCaptionStyle(scheme).color, scheme.onSurface);
}

// Puts a header, and in one test a tab bar, into a bare themed window without a navigator. The
// header's close callback only counts in `closes`, so nothing really shuts. Widgets must be added
// before `show`, which lays them out at the given width.
class TabbedDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    window.setFont(testFont(14));
    new ThemeScope(&window, buildAppTheme(AppThemeChoice::backstage));
    layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  // The hints switch is shared beyond this window, so a value left behind would reach later tests.
  void TearDown() override { shortcutHintsOff().resetForTesting(); }

  DialogTabbedHeader* header(const QString& title, std::optional<QString> badge = std::nullopt) {
    auto* h = new DialogTabbedHeader(
        viewIconOf(ViewIcon::helpOutline, 22, Qt::black, 1), title, [this] { ++closes; }, badge);
    layout->addWidget(h);
    return h;
  }
  void show(int width) {
    window.resize(width, 200);
    window.show();
    // Settles the geometry at once, without waiting for the event loop.
    layout->activate();
  }
  QImage grab() {
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    // Translucent parts blend with this fill, so expected colours are worked out over the page
    // background.
    image.fill(themeOf(&window).pageBackground);
    window.render(&image);
    return image;
  }

  QWidget window;
  QVBoxLayout* layout = nullptr;
  int closes = 0;
};

TEST_F(TabbedDialogs, Header_KeyHintFrom520_GoesWithTheHintsSwitch) {
  DialogTabbedHeader* h = header(u"Settings"_s);
  // One pixel below the limit: 519 hides the hint and 520 shows it.
  show(519);
  EXPECT_FALSE(h->showsKeyHint());
  window.resize(520, 200);
  EXPECT_TRUE(h->showsKeyHint());
  ASSERT_TRUE(h->findChild<QWidget*>(u"dialog-header-hint"_s)->findChild<QLabel*>());
  EXPECT_EQ(h->findChild<QWidget*>(u"dialog-header-hint"_s)->findChild<QLabel*>()->text(), u"to close"_s);
  // The switch says that hints are off, so true hides the hint and false brings it back.
  shortcutHintsOff().setValue(true);
  EXPECT_FALSE(h->showsKeyHint()) << "at once";
  shortcutHintsOff().setValue(false);
  EXPECT_TRUE(h->showsKeyHint());
}

TEST_F(TabbedDialogs, Header_LongTitleBadgeAndClose_ElidedPillAndCloseTooltip) {
  const AppTheme& theme = themeOf(&window);
  DialogTabbedHeader* h = header(u"Keyboard shortcuts of every screen in the whole application"_s, u"LIBRARY"_s);
  show(560);
  auto* title = h->findChild<QLabel*>(u"dialog-header-title"_s);
  ASSERT_TRUE(title);
  EXPECT_TRUE(title->text().endsWith(u"…"_s)) << title->text().toStdString();
  EXPECT_EQ(title->font().weight(), QFont::Bold);
  auto* badge = h->findChild<QLabel*>(u"dialog-header-badge"_s);
  ASSERT_TRUE(badge);
  EXPECT_EQ(badge->palette().color(QPalette::WindowText), theme.accent());
  EXPECT_EQ(badge->font().weight(), QFont::DemiBold);
  const QImage image = grab();
  writeTestImage(image, u"ui", u"dialog_tabbed_header_badge");
  // Three pixels in from the left edge at half height, which is on the pill's fill and not on its
  // text.
  const QPoint inPill = badge->mapTo(&window, QPoint(3, badge->height() / 2));
  // The fill is the primary colour at 12 percent over the page. Only red is compared, and it may
  // differ by at most 2.
  EXPECT_LT(std::abs(image.pixelColor(inPill).red() - layOver(theme.scheme.primary, 0.12, theme.pageBackground).red()),
            3);
  auto* close = h->findChild<QAbstractButton*>(u"dialog-header-close"_s);
  ASSERT_TRUE(close);
  EXPECT_EQ(shortcutTooltipOf(close), std::optional(ShortcutTooltipSpec{u"Close"_s, u"Esc"_s, true}));
  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_EQ(closes, 1);
}

TEST_F(TabbedDialogs, TabBar_TwelveLabels_WrapNumberFirstNineAndReportTaps) {
  QStringList labels;
  for (int i = 1; i <= 12; ++i) labels << u"Section %1"_s.arg(i);
  std::vector<int> taps;
  header(u"Settings"_s, u"LIBRARY"_s);
  // Indexes count from 0, so 2 selects "Section 3".
  auto* bar = new DialogTabBar(
      labels, 2, [&taps](int i) { taps.push_back(i); }, u"Switch sections"_s, u"1-9 or Left/Right"_s, true);
  layout->addWidget(bar);
  layout->addStretch(1);
  show(560);
  ASSERT_EQ(bar->chips().size(), 12u);
  for (int i = 0; i < 12; ++i) {
    DialogTabChip* chip = bar->chips()[i];
    EXPECT_EQ(chip->objectName(), u"dialog-tab-"_s + labels[i]);
    // Only nine digit keys exist for the labels: index 8 gets "9", while index 9 and above get an
    // empty key.
    const QString key = i < 9 ? QString::number(i + 1) : QString();
    EXPECT_EQ(shortcutTooltipOf(chip), std::optional(ShortcutTooltipSpec{labels[i], key, true})) << i;
  }
  // Wrapped onto more than one line, 6 apart on a line.
  const QRect first = bar->chips()[0]->geometry();
  const QRect second = bar->chips()[1]->geometry();
  // QRect's `right()` is the last pixel inside, one less than left plus width, hence the extra 1.
  // With a first chip at 0 and 80 wide, `right()` is 79, and a second chip at 86 gives 86 - 79 - 1
  // = 6.
  EXPECT_EQ(second.left() - first.right() - 1, 6);
  EXPECT_GT(bar->chips()[11]->geometry().top(), first.top());
  EXPECT_TRUE(bar->chips()[2]->isSelected());
  EXPECT_TRUE(bar->chips()[2]->isOutlined());
  EXPECT_FALSE(bar->chips()[1]->isOutlined());
  // The callback reports the chip's index, so a click on "Section 6" gives 5.
  QTest::mouseClick(bar->chips()[5], Qt::LeftButton);
  EXPECT_EQ(taps, std::vector<int>{5});
  // The tap log must stay as it was, although the tooltips name keys.
  QTest::keyClick(bar, Qt::Key_Right);
  EXPECT_EQ(taps, std::vector<int>{5}) << "the bar handles no keys";

  const AppTheme& theme = themeOf(&window);
  const QImage image = grab();
  // Chip geometry is relative to the bar, so the bar's own position is added to get window
  // coordinates for the image.
  const QRect selected = bar->chips()[2]->geometry().translated(bar->pos());
  // At half height the chip's leftmost pixel lies on its outline, so it must differ from the page.
  EXPECT_EQ(image.pixelColor(selected.left(), selected.center().y()).rgb() != theme.pageBackground.rgb(), true)
      << "the outline";
  writeTestImage(image, u"ui", u"dialog_tabbed_header_and_tab_bar");
}

}  // namespace
