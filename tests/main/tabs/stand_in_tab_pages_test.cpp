// The stand-in Songs and Setlists pages: their bar, the tab switcher, the
// settings key, the welcome card or the song titles with every count
// reported to the reveal gate, and how they look in a dark and a light
// theme.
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

class StandInPages : public TabShellTest {
 protected:
  QWidget* page(int tab) const { return shell->tabScreen(tab); }
  QStringList songTitles() const {
    QStringList titles;
    for (const QLabel* row : page(0)->findChildren<QLabel*>(u"song-title-row"_s)) {
      if (row->isVisible()) titles << row->text();
    }
    return titles;
  }
  EmptyBandWelcomeCard* card() const { return page(0)->findChild<EmptyBandWelcomeCard*>(); }
};

TEST_F(StandInPages, EachBarShowsItsTitleThenTheUpdateIndicatorTheMenuButtonAndTheWindowControls) {
  showShell(inputsFor(kLocalBand));
  for (const int tab : {0, 1}) {
    SCOPED_TRACE(tab);
    shell->select(tab);
    drainEvents();
    auto* bar = page(tab)->findChild<AppTopBar*>();
    ASSERT_NE(bar, nullptr);
    auto* title = bar->findChild<TopBarTitle*>();
    EXPECT_EQ(title->text(), tab == 0 ? u"Songs"_s : u"Setlists"_s);
    const QFontMetrics titleMetrics(themeOf(title).looks.topBar.title.font(title->font()));
    EXPECT_EQ(titleMetrics.elidedText(title->text(), Qt::ElideRight, title->width()), title->text())
        << "the title is drawn whole";
    EXPECT_EQ(page(tab)->findChild<ScreenShortcuts*>()->screenName(), tab == 0 ? u"Songs"_s : u"Setlists"_s);
    auto* indicator = bar->findChild<UpdateIndicatorIcon*>();
    auto* menu = bar->findChild<QWidget*>(u"global-menu-button"_s);
    auto* controls = bar->findChild<WindowControls*>();
    ASSERT_TRUE(indicator && menu && controls);
    EXPECT_EQ(indicator->button(), nullptr) << "no update is known";
    EXPECT_LT(indicator->mapTo(bar, QPoint()).x(), menu->mapTo(bar, QPoint()).x());
    EXPECT_LT(menu->mapTo(bar, QPoint()).x(), controls->mapTo(bar, QPoint()).x());
    EXPECT_EQ(bar->mapTo(page(tab), QPoint()).y(), 0);

    auto* strip = page(tab)->findChild<QWidget*>(u"tab-switcher"_s);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->height(), 44);
    EXPECT_EQ(strip->mapTo(page(tab), QPoint()).y(), AppTopBar::kHeight);
    auto* other =
        strip->findChild<tab_switcher_detail::Segment*>(tab == 0 ? u"tab-segment-Setlists"_s : u"tab-segment-Songs"_s);
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(other->isSelected());
    QTest::mouseClick(other, Qt::LeftButton);
    drainEvents();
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
    pumpUntil([this] { return navigator->depth() == 1; });
  }
}

TEST_F(StandInPages, SongsShowTheWelcomeCardForAnEmptyBandThenTheTitlesReportingEveryLoad) {
  int hubOpened = 0;
  BandMenuState::instance().bindOpener([&](QWidget*) { ++hubOpened; });
  showShell(inputsFor(kLocalBand));
  pumpUntil([this] { return !rendered.isEmpty(); });
  EXPECT_EQ(rendered, QList<int>{0});
  ASSERT_NE(card(), nullptr);
  EXPECT_TRUE(card()->isVisible());

  const QList<QWidget*> rows = card()->findChildren<QWidget*>(u"welcome-doorway"_s);
  ASSERT_EQ(rows.size(), 3);
  QTest::mouseClick(rows[0], Qt::LeftButton);
  QTest::mouseClick(rows[1], Qt::LeftButton);
  drainEvents();
  EXPECT_EQ(hubOpened, 0) << "the first two rows are inert";
  EXPECT_EQ(navigator->depth(), 1);
  QTest::mouseClick(rows[2], Qt::LeftButton);
  drainEvents();
  EXPECT_EQ(hubOpened, 1);

  seedSongs(kLocalBand, 3);
  pumpUntil([this] { return rendered.size() == 2; });
  EXPECT_EQ(rendered, (QList<int>{0, 3}));
  drainEvents();
  EXPECT_FALSE(card()->isVisible());
  EXPECT_EQ(songTitles(), (QStringList{u"Seed 1"_s, u"Seed 2"_s, u"Seed 3"_s}));
  writeTestImage(host->grab().toImage(), u"main", u"shell_songs_titles_dark");
}

TEST_F(StandInPages, ABandWithSongsNeverShowsTheWelcomeCard) {
  seedSongs(kLocalBand, 3);
  showShellAtOnce(inputsFor(kLocalBand));
  ASSERT_TRUE(page(0)->isVisible());
  EXPECT_FALSE(card()->isVisible()) << "before the songs were read";
  EXPECT_TRUE(songTitles().isEmpty());
  pumpUntil([this] { return !rendered.isEmpty(); });
  drainEvents();
  EXPECT_EQ(rendered, QList<int>{3});
  EXPECT_FALSE(card()->isVisible());
  EXPECT_EQ(songTitles().size(), 3);
}

TEST_F(StandInPages, ASignInReachesThePagesInPlaceAndTheSongListKeepsItsScroll) {
  seedSongs(kSyncedBand, 60);
  showShell(inputsFor(kSyncedBand));
  pumpUntil([this] { return !rendered.isEmpty(); });
  drainEvents();
  auto* songs = dynamic_cast<StandInTabPage*>(page(0));
  auto* setlists = dynamic_cast<StandInTabPage*>(page(1));
  ASSERT_TRUE(songs && setlists);
  EXPECT_TRUE(songs->bandChip().signedOut);
  VirtualListView* list = songs->findChild<KeyboardListNavigatorState*>(u"song-list"_s)->view();
  list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
  ASSERT_GT(list->verticalScrollBar()->value(), 0);
  const int scrolled = list->verticalScrollBar()->value();

  LocalIdentity::instance().setUid(u"user-1"_s);
  drainEvents();
  EXPECT_EQ(page(0), songs);
  EXPECT_EQ(page(1), setlists);
  EXPECT_FALSE(songs->bandChip().signedOut);
  EXPECT_FALSE(setlists->bandChip().signedOut);
  EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
}

TEST_F(StandInPages, ImagesOfBothTabsInADarkAndALightTheme) {
  struct Case {
    AppThemeChoice choice;
    const char16_t* name;
  };
  for (const Case& c : {Case{AppThemeChoice::backstage, u"dark"}, Case{AppThemeChoice::warmUp, u"light"}}) {
    SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
    rendered.clear();
    showShell(inputsFor(kLocalBand), c.choice);
    pumpUntil([this] { return !rendered.isEmpty(); });
    drainEvents();
    const AppTheme theme = buildAppTheme(c.choice);
    auto* scroll = card()->findChild<QScrollArea*>();
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << "the card fits";
    auto* subtitle = card()->findChildren<QLabel*>(u"welcome-doorway-subtitle"_s).at(2);
    EXPECT_GE(subtitle->height(), subtitle->heightForWidth(subtitle->width())) << "the hub row's subtitle is whole";
    const QImage songs = host->grab().toImage();
    writeTestImage(songs, u"main", u"shell_songs_welcome_"_s + QString::fromUtf16(c.name));
    EXPECT_EQ(songs.pixelColor(400, 20), theme.looks.topBar.background);

    shell->select(1);
    // The segments fade to the new selection.
    for (auto* segment : page(1)->findChildren<tab_switcher_detail::Segment*>()) {
      pumpUntil([segment] { return segment->animation()->state() == QAbstractAnimation::Stopped; });
    }
    drainEvents();
    const QImage setlists = host->grab().toImage();
    writeTestImage(setlists, u"main", u"shell_setlists_"_s + QString::fromUtf16(c.name));
    EXPECT_EQ(setlists.pixelColor(400, 300), theme.pageBackground);
  }
}

}  // namespace
