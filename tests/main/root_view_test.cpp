// The empty root page: the top bar with the window controls in the user's
// theme, on the navigator the app's key finds.
#include "main/root_view.h"

#include "main/process_objects.h"
#include "settings/theme_mode_controller.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/chrome/app_top_bar.h"
#include "ui/chrome/window_controls.h"
#include "ui/foundation/navigator.h"
#include "ui/theme/app_theme.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

TEST(RootView, ShowsTheTopBarWithTheWindowControlsOnTheNavigatorOfTheAppsKey) {
  NavigatorKey& key = appNavigatorKey();
  EXPECT_EQ(key.debugLabel(), u"app navigator"_s);
  const AppTheme theme = buildAppTheme(AppThemeChoice::reverb);
  {
    ThemeModeController choice(AppThemeChoice::reverb, {});
    RootView root(&choice, &key);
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
    EXPECT_EQ(image.pixelColor(360, 20), theme.looks.topBar.background);
    EXPECT_EQ(image.pixelColor(360, 300), theme.pageBackground);
  }
  EXPECT_EQ(key.navigator(), nullptr);
}

}  // namespace
