/*
 * Puts a MiniPlayerBar around a plain label in a real window and checks how the docked video or
 * Spotify surface is sized, placed, dragged, hidden and closed. A test holds a track on one of the
 * fake players, whose changed() signal reaches the bar, then drains the event loop and reads the
 * dock's geometry, the stored position and the players' log. Pointer tests send mouse and touch
 * events to the dock's own parts, found by object name. A separate test checks the geometry
 * functions with plain numbers and no window.
 */
#include "ui/playback/mini_player_bar.h"

#include "dock_test_players.h"
#include "fakes/in_memory_preferences_store.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "settings/video_dock_controllers.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/playback/dock_geometry.h"
#include "ui/playback/docked_player_views.h"
#include "ui/playback/transport_bar.h"
#include "ui/players/cloud_player_scopes.h"
#include "ui/players/docked_video_switch.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

// Builds the bar with its scopes, controllers and fake players, and shows it at 900 by 600.
// Nothing is held at first, so a test chooses which player has a track.
class MiniPlayerBarTest : public testing::Test {
 protected:
  void SetUp() override {
    // Set before the two controllers, which are built on processPreferences(). The tests can then
    // see in this store whether anything was written.
    setSharedPreferencesStore(store);
    size = std::make_unique<VideoSizeController>(VideoSizePreset::medium, processPreferences());
    position = std::make_unique<VideoPositionController>(VideoDockPosition{}, processPreferences());
    // The scopes go on the window before the bar is made, so the theme and both players can be
    // found from the moment the bar exists.
    new ThemeScope(&window, buildAppTheme(AppThemeChoice::backstage));
    window.setFont(testFont(14));
    new YoutubePlayerScope(&window, youtube);
    new SpotifyPlayerScope(&window, spotify);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* content = new QLabel(u"The screens"_s);
    content->setAlignment(Qt::AlignCenter);
    // The bar gets plain pointers to the controllers and the switch, which the fixture goes on
    // owning.
    bar = new MiniPlayerBar(
        {.content = content, .videoSize = size.get(), .videoHidden = &hidden, .videoPosition = position.get()},
        &window);
    layout->addWidget(bar);
    window.resize(900, 600);
    window.show();
    drainEvents();
  }
  // The shared store is process-wide, so it is taken out again to keep one test's preferences from
  // reaching the next.
  void TearDown() override { setSharedPreferencesStore(nullptr); }
  // Gives null when there is no widget of that name, which some tests rely on. Objects that are
  // not widgets are not found this way.
  QWidget* part(const QString& name) const { return bar->findChild<QWidget*>(name); }
  QSize areaSize() const { return bar->area()->size(); }

  std::shared_ptr<InMemoryPreferencesStore> store = std::make_shared<InMemoryPreferencesStore>();
  std::unique_ptr<VideoSizeController> size;
  std::unique_ptr<VideoPositionController> position;
  DockedVideoSwitch hidden;
  QStringList log;
  DockYoutube youtube{log, u"youtube"_s};
  DockSpotify spotify{log, u"spotify"_s};
  // Declared after the controllers, the switch and the players. Destruction runs in reverse, so
  // the window takes the bar down while everything the bar points at still exists.
  QWidget window;
  MiniPlayerBar* bar = nullptr;
};

}  // namespace

TEST(DockGeometry, SizesAndPositions) {
  // Too small for the medium preset: the largest 16:9 inside the area less 4.
  EXPECT_EQ(sizeIn(VideoSizePreset::medium, QSizeF(300, 20)), QSize(23, 13));
  // The height is the area's less a margin of 4 on both sides: 20 - 8 = 12 here and 80 - 8 = 72
  // below. The widths agree with sizeIn's result shrunk in the same ratio: 131 * 72 / 74 is about
  // 127.5, cut to 127.
  EXPECT_EQ(effectiveVideoSize(VideoSizePreset::medium, QSizeF(300, 20)), QSize(21, 12));
  EXPECT_EQ(sizeIn(VideoSizePreset::large, QSizeF(300, 80)), QSize(131, 74));
  EXPECT_EQ(effectiveVideoSize(VideoSizePreset::large, QSizeF(300, 80)), QSize(127, 72));
  // With room to spare the margins take nothing away, and the two functions agree.
  EXPECT_EQ(effectiveVideoSize(VideoSizePreset::large, QSizeF(1000, 600)),
            sizeIn(VideoSizePreset::large, QSizeF(1000, 600)));
  // 6 less 8 would be negative; the size must stop at zero.
  EXPECT_EQ(effectiveVideoSize(VideoSizePreset::medium, QSizeF(6, 6)), QSize(0, 0));
  // During sign-in the dock fills the area inside the margins: 400 - 8 = 392 and 500 - 8 = 492.
  // Otherwise it is 340 by 98.
  EXPECT_EQ(spotifyDockSize(QSizeF(400, 500), true), QSize(392, 492));
  EXPECT_EQ(spotifyDockSize(QSizeF(400, 500), false), QSize(340, 98));

  const QRectF area = dockDragArea(QSizeF(1000, 600));
  const QSizeF dock(200, 100);
  // The drag area runs from 4 to 996 and from 4 to 596. A dock of 200 by 100 leaves 792 by 492 for
  // its corner to move in, so the far end {1, 1} lands at 4 + 792 = 796 and 4 + 492 = 496.
  EXPECT_EQ(dockPixelPosition({1, 1}, area, dock), QPointF(796, 496));
  // The corner is 20 from the left margin and gets pulled to it, so its relative x is 0. Its y is
  // not near an edge and stays at 300, which is 296 of 492.
  const QPointF nearLeft = magnetDockCorner(QPointF(24, 300), area, dock);
  EXPECT_EQ(dockRelativePosition(nearLeft, area, dock), (VideoDockPosition{0, (300 - 4) / 492.0}));
  EXPECT_EQ(clampDockCorner(QPointF(-50, 900), area, dock), QPointF(4, 496));
  // A dock as large as the area leaves no room to move. The answer must be {0, 0} and not the
  // result of dividing by zero.
  EXPECT_EQ(dockRelativePosition(QPointF(10, 10), area, QSizeF(992, 592)), (VideoDockPosition{0, 0}));
}

TEST_F(MiniPlayerBarTest, NothingShowsWithoutATrackAndTheScopeGivesNoFootprint) {
  EXPECT_FALSE(bar->transportBar()->isVisible());
  EXPECT_EQ(bar->dock(), nullptr);
  // The scope exists even with no dock; it holds an empty value. It can be found from the content
  // but not from the window, which lies outside it.
  ASSERT_NE(DockFootprintScope::maybeOf(bar->content()), nullptr);
  EXPECT_EQ(DockFootprintScope::maybeOf(bar->content())->value(), std::nullopt);
  EXPECT_EQ(DockFootprintScope::maybeOf(&window), nullptr);
}

// Both players hold a track and the video wins. Closing it must uncover Spotify, which has been
// holding its own track all along.
TEST_F(MiniPlayerBarTest, TheVideoDocksBottomRightAndTheBarDrivesYoutubeOverSpotify) {
  spotify.hold();
  youtube.hold();
  drainEvents();
  EXPECT_EQ(bar->activePlayer(), &youtube);
  ASSERT_TRUE(bar->transportBar()->isVisible());
  EXPECT_EQ(bar->transportBar()->inputs().player, &youtube);
  QWidget* dock = bar->dock();
  ASSERT_NE(dock, nullptr);
  EXPECT_EQ(dock->objectName(), u"docked-video-material"_s);
  EXPECT_EQ(dock->size(), effectiveVideoSize(VideoSizePreset::medium, areaSize()));
  // QRect::bottomRight() is the last pixel inside the rectangle, one short of the true edge, so
  // (1, 1) is added before comparing with the margin of 4.
  EXPECT_EQ(dock->geometry().bottomRight() + QPoint(1, 1), QPoint(areaSize().width() - 4, areaSize().height() - 4));
  EXPECT_EQ(bar->footprint().value(), std::optional<QSizeF>(QSizeF(dock->size())));
  for (const QString& name : {u"docked-video-size"_s, u"docked-video-close"_s, u"docked-video-shield"_s})
    EXPECT_NE(part(name), nullptr) << name.toStdString();
  // Looked up as a QObject, since part() finds widgets alone.
  EXPECT_NE(bar->findChild<QObject*>(u"docked-video-grab"_s), nullptr);
  const std::optional<ShortcutTooltipSpec> close = shortcutTooltipOf(part(u"docked-video-close"_s));
  ASSERT_TRUE(close.has_value());
  EXPECT_EQ(close->message + u" "_s + close->shortcut, u"Close player Ctrl+Shift+Space"_s);
  writeTestImage(window.grab().toImage(), u"ui/playback", u"docked_video");

  // A resize keeps the dock bottom-right.
  window.resize(700, 500);
  drainEvents();
  EXPECT_EQ(bar->dock()->geometry().bottomRight() + QPoint(1, 1),
            QPoint(areaSize().width() - 4, areaSize().height() - 4));

  // The click stops the fake, which clears its song id and emits changed(); the bar then moves on
  // to the next player holding a track.
  QTest::mouseClick(part(u"docked-video-close"_s), Qt::LeftButton);
  drainEvents();
  EXPECT_TRUE(log.contains(u"youtube: stop"_s));
  EXPECT_EQ(bar->activePlayer(), &spotify);
  ASSERT_NE(bar->dock(), nullptr);
  EXPECT_EQ(bar->dock()->objectName(), u"docked-spotify-material"_s);
  EXPECT_EQ(bar->dock()->size(), QSize(340, 98));
  EXPECT_NE(part(u"docked-spotify-size"_s), nullptr);
  const std::optional<ShortcutTooltipSpec> handle = shortcutTooltipOf(part(u"docked-video-drag-handle"_s));
  ASSERT_TRUE(handle.has_value());
  EXPECT_EQ(handle->message, u"Drag to move"_s);
  writeTestImage(window.grab().toImage(), u"ui/playback", u"spotify_dock");
}

TEST_F(MiniPlayerBarTest, DropsSnapToTheEdgesAndAreStoredRelative) {
  youtube.hold();
  drainEvents();
  const QSize dock = bar->dock()->size();
  const QRectF area = dockDragArea(QSizeF(areaSize()));
  bar->startDrag();
  // updateDrag() takes a movement and not a position, so the start corner is subtracted from the
  // wanted one.
  const QPointF start = *bar->dragCorner();
  // 20 from the left margin, halfway up.
  bar->updateDrag(QPointF(area.left() + 20, area.top() + (area.height() - dock.height()) / 2) - start);
  bar->endDrag();
  drainEvents();
  // 20 from the margin is close enough to snap, so x is exactly 0. The corner sits halfway down
  // the free height, which gives a y of about 0.5.
  EXPECT_EQ(position->value().x, 0.0);
  EXPECT_NEAR(position->value().y, 0.5, 0.01);
  EXPECT_EQ(bar->dragCorner(), std::nullopt);
  EXPECT_EQ(bar->dock()->x(), 4);

  // Dragged by the shield itself, to the middle.
  QWidget* shield = part(u"docked-video-shield"_s);
  const QPoint grab(shield->width() / 2, shield->height() / 2);
  QTest::mousePress(shield, Qt::LeftButton, Qt::NoModifier, grab);
  QTest::mouseMove(shield, grab + QPoint(200, 0));
  QTest::mouseRelease(shield, Qt::LeftButton, Qt::NoModifier, grab + QPoint(200, 0));
  drainEvents();
  // The stored x is a share of the free width, not of the whole area. The first drop left the dock
  // at x 0, so 200 pixels to the right give 200 / range.
  const qreal range = area.width() - dock.width();
  EXPECT_NEAR(position->value().x, 200 / range, 0.01);
  EXPECT_TRUE(log.filter(u"toggle"_s).isEmpty()) << "a drag is no tap";
  // The same press without movement counts as a tap and toggles once.
  QTest::mouseClick(shield, Qt::LeftButton, Qt::NoModifier, grab);
  drainEvents();
  EXPECT_EQ(log.filter(u"toggle"_s), QStringList{u"youtube: toggle"_s});
}

TEST_F(MiniPlayerBarTest, AFingerHeldStillOnTheVideoOpensTheWatchMenuAndAMovingOneDrags) {
  youtube.hold();
  drainEvents();
  // Static, so that one touch device is registered for the whole process, however often the test
  // runs.
  static QPointingDevice* finger = QTest::createTouchDevice();
  QWidget* shield = part(u"docked-video-shield"_s);
  const QPoint grab(shield->width() / 2, shield->height() / 2);

  // A finger that moves drags the dock and opens nothing, however long it stays.
  QTest::touchEvent(shield, finger).press(0, grab);
  QTest::touchEvent(shield, finger).move(0, grab + QPoint(-120, 0));
  // Waits in real time past the long-press limit, so a timer that the movement failed to cancel
  // would have opened the menu by now.
  QTest::qWait(qv::detail::kDockLongPressMs + 200);
  EXPECT_EQ(bar->watchMenu(), nullptr);
  ASSERT_TRUE(bar->dragCorner().has_value());
  QTest::touchEvent(shield, finger).release(0, grab + QPoint(-120, 0));
  drainEvents();
  // The dock started at the right edge, where x is 1, so a drag to the left must store less than
  // that.
  EXPECT_LT(position->value().x, 1.0);
  EXPECT_EQ(bar->dragCorner(), std::nullopt);

  // Held still, the menu opens at the finger; the drag ends and the lift
  // is neither a tap nor a choice.
  const QPoint at(shield->width() / 2, shield->height() / 2);
  QTest::touchEvent(shield, finger).press(0, at);
  // The long press runs on a real timer. The wait ends as soon as the menu is there, or after 3 s,
  // when the assertion below fails.
  pumpUntil([&] { return bar->watchMenu() != nullptr; }, 3s);
  ASSERT_NE(bar->watchMenu(), nullptr);
  EXPECT_EQ(bar->dragCorner(), std::nullopt);
  QTest::touchEvent(shield, finger).release(0, at);
  drainEvents();
  EXPECT_NE(bar->watchMenu(), nullptr);
  EXPECT_TRUE(log.isEmpty()) << log.join(u", ").toStdString();
  writeTestImage(window.grab().toImage(), u"ui/playback", u"watch_menu_by_touch");
}

TEST_F(MiniPlayerBarTest, HiddenTheVideoKeepsPlayingOutOfSightAndIgnoresThePointer) {
  youtube.hold();
  drainEvents();
  bar->openWatchMenu(bar->mapToGlobal(QPoint(400, 300)));
  drainEvents();
  ASSERT_NE(bar->watchMenu(), nullptr);
  writeTestImage(window.grab().toImage(), u"ui/playback", u"watch_menu");
  // Hiding must also close the menu that was opened over the video and clear the footprint, so the
  // content gets its room back.
  hidden.setHidden(true);
  drainEvents();
  EXPECT_EQ(bar->watchMenu(), nullptr);
  EXPECT_EQ(bar->footprint().value(), std::nullopt);
  QWidget* dock = bar->dock();
  ASSERT_NE(dock, nullptr);
  // The dock is still there but is parked past the right edge of the area, so its surface lives on
  // while out of sight.
  EXPECT_GE(dock->x(), areaSize().width());
  EXPECT_TRUE(dock->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(bar->transportBar()->isVisible());
  EXPECT_TRUE(bar->transportBar()->inputs().videoHidden);
  // A hidden dock can't be picked up, so no drag begins and there is no corner to report.
  bar->startDrag();
  EXPECT_EQ(bar->dragCorner(), std::nullopt);
  // The click is aimed at the close button itself, yet no stop may reach the log.
  QTest::mouseClick(part(u"docked-video-close"_s), Qt::LeftButton);
  drainEvents();
  EXPECT_TRUE(log.isEmpty());
  EXPECT_TRUE(youtube.hasTrackLoaded());
  writeTestImage(window.grab().toImage(), u"ui/playback", u"docked_video_hidden");
}

TEST_F(MiniPlayerBarTest, SignInGrowsTheSpotifyDockAndADragWithoutADockStoresNothing) {
  // The bar's height is added so that the area is exactly 400 by 500, the same case as in the
  // geometry test: 392 by 492 inside the margins.
  window.resize(400, 500 + kTransportBarHeight);
  spotify.signingIn = true;
  spotify.hold();
  drainEvents();
  ASSERT_EQ(areaSize(), QSize(400, 500));
  ASSERT_NE(bar->dock(), nullptr);
  EXPECT_EQ(bar->dock()->size(), QSize(392, 492));
  writeTestImage(window.grab().toImage(), u"ui/playback", u"spotify_dock_sign_in");

  // Stopping clears the song id and takes the dock away, so the drag calls below have nothing to
  // move.
  runTask(spotify.stop());
  drainEvents();
  bar->startDrag();
  bar->updateDrag(QPointF(-100, -100));
  bar->endDrag();
  drainEvents();
  EXPECT_EQ(position->value(), VideoDockPosition{});
  // Checking the value alone would miss a write of the default position; an empty store shows that
  // nothing was written at all.
  EXPECT_TRUE(store->members.isEmpty());
}

TEST_F(MiniPlayerBarTest, AFailedSeekIsLoggedAndIgnored) {
  youtube.hold();
  youtube.failSeeks = true;
  drainEvents();
  // The fake logs the seek and then throws. The bar has to swallow the exception, and the track
  // must stay loaded.
  bar->transportBar()->inputs().seek(30s);
  drainEvents();
  EXPECT_EQ(log.filter(u"seek"_s), QStringList{u"youtube: seek 30000"_s});
  EXPECT_TRUE(youtube.hasTrackLoaded());
}
