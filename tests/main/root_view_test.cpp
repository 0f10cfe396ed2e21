// The empty root page: the top bar with the window controls in the user's
// theme, on the navigator the app's key finds; the display settings in
// their scopes, and F9 opening the settings dialog over them.
#include "main/root_view.h"

#include "keyboard/keyboard_hints.h"
#include "main/process_objects.h"
#include "main_test_support.h"
#include "settings/in_memory_settings_repository.h"
#include "settings/theme_mode_controller.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/chrome/app_top_bar.h"
#include "ui/chrome/window_controls.h"
#include "ui/dialog_route.h"
#include "ui/foundation/navigator.h"
#include "ui/foundation/settings_scopes.h"
#include "ui/setting_choice_row.h"
#include "ui/settings_dialog/settings_dialog.h"
#include "ui/theme/app_theme.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QKeyEvent>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// The key is shared by the process, so the test checks both ends of its link: it finds a navigator
// while the root lives and none once the root is gone.
TEST(RootView, ShowsTheTopBarWithTheWindowControlsOnTheNavigatorOfTheAppsKey) {
  NavigatorKey& key = appNavigatorKey();
  EXPECT_EQ(key.debugLabel(), u"app navigator"_s);
  // Built from the same choice as the controller below, so the pixel checks compare against the
  // colours the root should paint.
  const AppTheme theme = buildAppTheme(AppThemeChoice::reverb);
  {
    // Declared before the root, which takes its address, so it is destroyed after the root.
    DisplaySettings display;
    display.theme = std::make_unique<ThemeModeController>(AppThemeChoice::reverb, PreferencesSource());
    RootView root(&display, &key);
    root.setFont(testFont(14));
    root.resize(720, 400);
    root.show();
    drainEvents();
    ASSERT_NE(key.navigator(), nullptr);
    EXPECT_TRUE(root.isAncestorOf(key.navigator()));
    const auto* bar = key.navigator()->currentRoute()->findChild<AppTopBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(bar->findChild<WindowControls*>(), nullptr);
    EXPECT_EQ(bar->findChild<TopBarTitle*>()->text(), u"Quorvella"_s);
    EXPECT_EQ(bar->geometry().top(), 0);
    EXPECT_EQ(bar->width(), 720);

    const QImage image = root.grab().toImage();
    writeTestImage(image, u"main", u"root_page");
    // Both samples lie on the middle column of the 720 wide window: y 20 falls in the bar, y 300
    // in the page below it.
    EXPECT_EQ(image.pixelColor(360, 20), theme.looks.topBar.background);
    EXPECT_EQ(image.pixelColor(360, 300), theme.pageBackground);
  }
  EXPECT_EQ(key.navigator(), nullptr);
}

// Focus is looked up afresh for each key, so presses follow it from the page into the dialog. A
// failed assertion here returns from this helper only; the calling test runs on.
void send(Qt::Key key, const QString& text = {}) {
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(focus, &press);
  drainEvents();
}

TEST(RootView, F9OpensTheSettingsWhoseChartFontReachesTheRootsControllerAndEscClosesIt) {
  auto settings = std::make_shared<InMemorySettingsRepository>();
  DisplaySettings display = displayOver(settings, PreferencesSource());
  {
    RootView root(&display, nullptr, std::nullopt, settings);
    root.setFont(testFont(14));
    root.resize(1280, 720);
    root.show();
    // Without an active window there is no focus widget, and send() would have nowhere to deliver
    // its keys.
    QApplication::setActiveWindow(&root);
    drainEvents();
    // Compares addresses: the page must see this very controller, not another holding an equal
    // value.
    EXPECT_EQ(&ChartFontScope::of(root.page()), display.chartFont.get());
    EXPECT_EQ(QApplication::focusWidget(), root.page());

    send(Qt::Key_F9);
    const auto* navigator = root.findChild<Navigator*>();
    auto* route = qobject_cast<DialogRoute*>(navigator->currentRoute());
    ASSERT_NE(route, nullptr);
    auto* dialog = route->findChild<SettingsDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->shownTab(), 0);

    // The chart font row (Down crosses the theme grid's lines first), its
    // fourth option.
    for (int i = 0; i < 8 && dialog->focusedRow() != 1; ++i) send(Qt::Key_Down);
    // The loop also ends after eight presses, so this tells arriving at the row from running out
    // of tries.
    ASSERT_EQ(dialog->focusedRow(), 1);
    send(Qt::Key_4, u"4"_s);
    EXPECT_EQ(display.chartFont->value(), ChartFontChoice::jetBrainsMono);
    // The controller is checked first; events are drained again before the repository is read.
    drainEvents();
    ASSERT_NE(settings->values().get(u"chart_font_family"_s), nullptr);
    EXPECT_EQ(*settings->values().get(u"chart_font_family"_s), u"jetBrainsMono"_s);

    send(Qt::Key_Escape);
    // Waits until only the root page is left on the navigator, as focus is expected back there
    // afterwards.
    pumpUntil([navigator] { return navigator->depth() == 1; });
    drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), root.page());
  }
  // This state outlives the test, so it is reset once the root is gone.
  shortcutHintsOff().resetForTesting();
}

}  // namespace
