// The stand-in Setlists page: its bar, the tab switcher, the settings key,
// and how it looks in a dark and a light theme.
#include "main/shell/stand_in_tab_pages.h"
#include "main/shell/app_tab_shell.h"
#include "menu/menu_states.h"
#include "menu/screen_shortcuts.h"
#include "records/local_identity.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "tab_shell_fixture.h"
#include "ui/chrome/app_top_bar.h"
#include "ui/chrome/window_controls.h"
#include "ui/dialog_route.h"
#include "ui/foundation/navigator.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/lists/virtual_list_view.h"
#include "ui/onboarding/first_run_welcome.h"
#include "ui/settings_dialog/settings_dialog.h"
#include "ui/tab_switcher.h"
#include "ui/theme/theme_scope.h"
#include "ui/update_available_dialog.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVariantAnimation>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Shared access to the pages of the shell that TabShellTest builds. In these tests index 0 is the
// Songs tab and index 1 the Setlists tab.
class StandInPages : public TabShellTest {
 protected:
  QWidget* page(int tab) const { return shell->tabScreen(tab); }
};

TEST_F(StandInPages, TheBarShowsItsTitleThenTheUpdateIndicatorTheMenuButtonAndTheWindowControls) {
  showShell(inputsFor(kLocalBand));
  for (const int tab : {1}) {
    SCOPED_TRACE(tab);
    shell->select(tab);
    drainEvents();
    auto* bar = page(tab)->findChild<AppTopBar*>();
    ASSERT_NE(bar, nullptr);
    auto* title = bar->findChild<TopBarTitle*>();
    EXPECT_EQ(title->text(), tab == 0 ? u"Songs"_s : u"Setlists"_s);
    // The metrics come from the theme's title font resolved over the label's own, since that is
    // the font to measure with. elidedText gives back the same string only when it fits the
    // label's width, so equality proves there is no ellipsis.
    const QFontMetrics titleMetrics(themeOf(title).looks.topBar.title.font(title->font()));
    EXPECT_EQ(titleMetrics.elidedText(title->text(), Qt::ElideRight, title->width()), title->text())
        << "the title is drawn whole";
    EXPECT_EQ(page(tab)->findChild<ScreenShortcuts*>()->screenName(), tab == 0 ? u"Songs"_s : u"Setlists"_s);
    auto* indicator = bar->findChild<UpdateIndicatorIcon*>();
    auto* menu = bar->findChild<QWidget*>(u"global-menu-button"_s);
    auto* controls = bar->findChild<WindowControls*>();
    // The three pointers are dereferenced below, so a missing widget has to end the test here.
    ASSERT_TRUE(indicator && menu && controls);
    EXPECT_EQ(indicator->button(), nullptr) << "no update is known";
    // The widgets may sit at different depths inside the bar, so their left edges are compared
    // only after mapping each into the bar's coordinates.
    EXPECT_LT(indicator->mapTo(bar, QPoint()).x(), menu->mapTo(bar, QPoint()).x());
    EXPECT_LT(menu->mapTo(bar, QPoint()).x(), controls->mapTo(bar, QPoint()).x());
    EXPECT_EQ(bar->mapTo(page(tab), QPoint()).y(), 0);

    auto* strip = page(tab)->findChild<QWidget*>(u"tab-switcher"_s);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->height(), 44);
    // The bar starts at y 0, so this puts the strip directly under it with neither gap nor
    // overlap.
    EXPECT_EQ(strip->mapTo(page(tab), QPoint()).y(), AppTopBar::kHeight);
    auto* other =
        strip->findChild<tab_switcher_detail::Segment*>(tab == 0 ? u"tab-segment-Setlists"_s : u"tab-segment-Songs"_s);
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(other->isSelected());
    QTest::mouseClick(other, Qt::LeftButton);
    drainEvents();
    // From tab 1 the click lands on the Songs segment, so the shell must report 1 - 1 = 0.
    EXPECT_EQ(shell->selectedTab(), 1 - tab);
  }
}

TEST_F(StandInPages, F9OnEitherPageOpensTheSettings) {
  showShell(inputsFor(kLocalBand));
  for (const int tab : {0, 1}) {
    SCOPED_TRACE(tab);
    shell->select(tab);
    drainEvents();
    press(Qt::Key_F9);
    auto* route = qobject_cast<DialogRoute*>(navigator->currentRoute());
    ASSERT_NE(route, nullptr);
    EXPECT_NE(route->findChild<SettingsDialog*>(), nullptr);
    press(Qt::Key_Escape);
    // Depth 1 is the shell's own page alone. Without this wait the next round could press F9 while
    // the settings are still closing and find the old route.
    pumpUntil([this] { return navigator->depth() == 1; });
  }
}

TEST_F(StandInPages, ImagesOfTheSetlistsPageInADarkAndALightTheme) {
  struct Case {
    AppThemeChoice choice;
    const char16_t* name;
  };
  for (const Case& c : {Case{AppThemeChoice::backstage, u"dark"}, Case{AppThemeChoice::warmUp, u"light"}}) {
    SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
    // Each round replaces the whole host, so the second theme starts from a fresh shell with the
    // first tab to be left again.
    showShell(inputsFor(kLocalBand), c.choice);
    drainEvents();
    const AppTheme theme = buildAppTheme(c.choice);
    shell->select(1);
    // The segments fade to the new selection.
    for (auto* segment : page(1)->findChildren<tab_switcher_detail::Segment*>()) {
      // A grab taken while an animation still runs would record a blend of two colours that
      // differs from run to run.
      pumpUntil([segment] { return segment->animation()->state() == QAbstractAnimation::Stopped; });
    }
    drainEvents();
    const QImage setlists = host->grab().toImage();
    writeTestImage(setlists, u"main", u"shell_setlists_"_s + QString::fromUtf16(c.name));
    // The host is 800 by 600, so this samples its middle, where the page shows nothing but its
    // background.
    EXPECT_EQ(setlists.pixelColor(400, 300), theme.pageBackground);
  }
}

}  // namespace
