// The metronome host over a recording click engine, manual frame tickers
// and fake timers: starting and stopping, which beats click and which are
// accented, the count-in face, the beat display cycle and the views.

#include "screens/reading/metronome_host.h"
#include "fakes/recording_click_engine.h"
#include "menu/test_root.h"
#include "metronome/beat_clock.h"
#include "screens/reading/metronome_beat_bar.h"
#include "screens/reading/metronome_indicator.h"
#include "screens/reading/metronome_overlay.h"
#include "settings/in_memory_settings_repository.h"
#include "support/manual_frame_ticker.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/foundation/navigator.h"
#include "ui/players/cloud_player_scopes.h"
#include "ui/players/dock_footprint_scope.h"
#include "ui/settings_dialog/settings_dialog.h"
#include "ui/widgets/message_bar_host.h"
#include "ui/widgets/shortcut_tooltip.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QPainter>
#include <QVBoxLayout>

namespace qv::test {
namespace {

// A YouTube player that only says whether it plays.
class PlayingFlagYoutube final : public YoutubePlayerController {
 public:
  std::optional<QString> songId() const override { return std::nullopt; }
  std::optional<QString> title() const override { return std::nullopt; }
  bool isPlaying() const override { return playing; }
  bool isBuffering() const override { return false; }
  bool supportsVolume() const override { return false; }
  QCoro::Task<> togglePlayPause() override { co_return; }
  QCoro::Task<> toggleMute() override { co_return; }
  QCoro::Task<> setVolume(double) override { co_return; }
  QCoro::Task<> seek(std::chrono::microseconds) override { co_return; }
  QCoro::Task<> stop() override { co_return; }
  QCoro::Task<> load(QString, QString, QString, QString) override { co_return; }
  void setEmbedRestrictedHook(std::function<void(const QString&)>) override {}
  void setOpenLinkHooks(std::function<void(const QString&)>) override {}
  bool hasVideo() const override { return false; }
  std::optional<QString> videoId() const override { return std::nullopt; }
  bool playing = false;
};

// Supplies the test body that GoogleTest requires, so the root can be a member of the fixture,
// which calls its SetUp() and TearDown().
class MetronomeTestRoot final : public MenuTestRoot {
 public:
  void TestBody() override {}
};

// A reading screen as the host sees it.
class HostScreen final : public QWidget, public MetronomeHostHooks {
 public:
  explicit HostScreen(std::shared_ptr<const SettingsRepository> settings) : settings_(std::move(settings)) {}
  std::optional<qint64> effectiveTempo() const override { return tempo; }
  int beatsPerBar() const override { return beats; }
  std::shared_ptr<const SettingsRepository> metronomeSettings() const override { return settings_; }
  // Counts calls of the hook, so that a test can check that one toggle is reported once.
  void onMetronomeToggled() override { ++toggled; }
  bool isMetronomeHostMounted() const override { return mounted; }
  // The hook is const but has to return a widget that can be changed, hence the cast. The screen
  // acts as its own host view.
  QWidget* metronomeHostView() const override { return const_cast<HostScreen*>(this); }
  void rebuildMetronomeHost() override { ++rebuilds; }

  std::optional<qint64> tempo = 120;
  int beats = 4;
  bool mounted = true;
  int toggled = 0;
  int rebuilds = 0;

 private:
  std::shared_ptr<const SettingsRepository> settings_;
};

class MetronomeHostTest : public ::testing::Test {
 protected:
  // Preparing the engine records calls of its own. They are cleared so that a test sees just what
  // the host asks for.
  void SetUp() override {
    root.SetUp();
    runTask(clicks.engine.prepare());
    clicks.engine.calls.clear();
  }
  // The host refers to the screen, so it goes first, then the screen, then the root with the
  // window. Tests that did this themselves leave null pointers behind, for which these steps do
  // nothing.
  void TearDown() override {
    overlay = nullptr;
    host.reset();
    delete screen.data();
    root.TearDown();
  }
  // A screen in the navigator's home with its host over `stored` settings.
  void givenHost(SettingsMap stored) {
    settings = std::make_shared<InMemorySettingsRepository>(std::move(stored));
    screen = new HostScreen(settings);
    root.navigator->push(screen);
    MetronomeHostServices services;
    services.timers = &timers;
    services.clicks = &clicks.engine;
    // Ownership of the ticker passes to the host. The plain pointer noted here lets the test move
    // the frames by hand, and is valid only as long as the host keeps that ticker.
    services.makeTicker = [this] {
      auto ticker = std::make_unique<ManualFrameTicker>();
      tickers.push_back(ticker.get());
      return std::unique_ptr<FrameTicker>(std::move(ticker));
    };
    host = std::make_unique<MetronomeHost>(*screen, services);
    host->loadMetronomeSettings();
    // Settings load asynchronously. Without this wait a test could run on default values instead
    // of its stored ones.
    pumpUntil([&] { return MetronomeSettingsController::of(settings).isLoaded(); });
    // The overlay is built on the screen and goes away with it, so tests that delete the screen
    // also clear this pointer.
    overlay = static_cast<MetronomeOverlay*>(host->buildMetronomeOverlay({}, {}, false, screen));
    drainEvents();
  }
  // The newest ticker, so the host must have made one before this is called.
  ManualFrameTicker& clock() const { return *tickers.back(); }
  // Starts and lets the 450 ms arming pass.
  void start() {
    // After the toggle the events are drained and the arming time passes on the fake timers. The
    // calls made so far are then cleared, so plays() starts with the first beat.
    host->toggleMetronome();
    drainEvents();
    timers.advance(std::chrono::milliseconds(450));
    clicks.engine.calls.clear();
  }
  // Keeps the recorded calls that contain "play", in order, and leaves out others such as "hold".
  QStringList plays() const { return clicks.engine.calls.filter(u"play"_qs); }

  // Members are destroyed from last to first, so the host would go before the settings, timers and
  // click engine that it was given.
  MetronomeTestRoot root;
  RecordingClickEngineInPlace clicks;
  FakeTimers timers;
  std::vector<ManualFrameTicker*> tickers;
  std::shared_ptr<InMemorySettingsRepository> settings;
  // Becomes null by itself when the screen is deleted, so the delete in TearDown() cannot hit the
  // same screen twice.
  QPointer<HostScreen> screen;
  std::unique_ptr<MetronomeHost> host;
  MetronomeOverlay* overlay = nullptr;
};

TEST_F(MetronomeHostTest, WithoutATempoNothingStarts) {
  // A tempo of 0 has to be treated like a missing one, as it gives no length for a beat.
  for (const std::optional<qint64> tempo : {std::optional<qint64>(), std::optional<qint64>(0)}) {
    givenHost({});
    screen->tempo = tempo;
    // The views were built while the tempo was still 120, so they have to be told about the
    // change.
    host->refreshMetronomeViews();
    QWidget* toggle = host->buildMetronomeToggle({}, screen);
    EXPECT_EQ(toggle->objectName(), u"metronomeToggle"_qs);
    EXPECT_FALSE(toggle->isEnabled());
    // Called directly, past the disabled button: the host must refuse by itself, show its message
    // and leave the click engine alone.
    host->toggleMetronome();
    EXPECT_FALSE(host->metronomeRunning());
    EXPECT_EQ(root.bars->currentMessage(), u"No tempo set for this song"_qs);
    EXPECT_FALSE(clicks.engine.calls.contains(u"hold"_qs));
    // The next round builds a new screen and host. The old host goes first because it refers to
    // the old screen.
    overlay = nullptr;
    host.reset();
    delete screen.data();
  }
}

TEST_F(MetronomeHostTest, TheToggleAndSettingsButtonsSayWhatTheyDo) {
  givenHost({});
  QWidget* toggle = host->buildMetronomeToggle({}, screen);
  EXPECT_TRUE(toggle->isEnabled());
  EXPECT_EQ(ShortcutTooltip::of(toggle)->data().message, u"Start metronome"_qs);
  EXPECT_EQ(ShortcutTooltip::of(toggle)->data().shortcut, u"M"_qs);
  // The same button, built before the toggle, must change its tooltip; it is not built again. The
  // screen's hook is called once for this one toggle.
  host->toggleMetronome();
  EXPECT_EQ(ShortcutTooltip::of(toggle)->data().message, u"Stop metronome"_qs);
  EXPECT_EQ(screen->toggled, 1);
  QWidget* button = host->buildMetronomeSettings({}, screen);
  EXPECT_EQ(button->objectName(), u"chartMetronomeSettings"_qs);
  EXPECT_EQ(button->accessibleName(), u"Metronome settings"_qs);
  EXPECT_EQ(ShortcutTooltip::of(button)->data().message, u"Metronome settings"_qs);
}

TEST_F(MetronomeHostTest, TheSettingsButtonOpensTheMetronomeTabAndCallsBackOnClose) {
  givenHost({});
  int closed = 0;
  // The builder returns a plain widget, so the cast also checks that it is a button that can be
  // clicked.
  auto* button = qobject_cast<QAbstractButton*>(host->buildMetronomeSettings([&] { ++closed; }, screen));
  ASSERT_NE(button, nullptr);
  button->click();
  // Searches again at each call, because the dialog appears some time after the click and is gone
  // after Escape.
  const auto dialog = [&] { return root.window->findChild<SettingsDialog*>(); };
  pumpUntil([&] { return dialog() != nullptr; });
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(dialog()->shownTab(), static_cast<int>(SettingsTab::metronome));
  EXPECT_EQ(closed, 0);
  root.key(Qt::Key_Escape);
  // Waits for the callback, then checks that it ran exactly once and that the dialog no longer
  // exists.
  pumpUntil([&] { return closed > 0; });
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(dialog(), nullptr);
}

TEST_F(MetronomeHostTest, AOneBarCountInOfFourClicksItsBeatsAndCompletesOnTheFifth) {
  givenHost({{u"metronome_count_in_measures"_qs, u"1"_qs}, {u"metronome_click_mode"_qs, u"count_in"_qs}});
  // Done by hand instead of through start(), because this test looks at the arming phase itself.
  host->toggleMetronome();
  drainEvents();
  MetronomeIndicator* indicator = overlay->indicator();
  ASSERT_NE(indicator, nullptr);
  EXPECT_TRUE(indicator->state().arming());
  EXPECT_TRUE(host->countingIn());
  // Checks the edge of the 450 ms: still arming at 449, finished one millisecond later.
  timers.advance(std::chrono::milliseconds(449));
  EXPECT_TRUE(indicator->state().arming());
  timers.advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(indicator->state().arming());
  QStringList numbers;
  for (int beat = 1; beat <= 4; ++beat) {
    // At a tempo of 120 a beat lasts 60 / 120 s, or 500 ms, so each step brings exactly one beat.
    clock().advance(std::chrono::milliseconds(500));
    numbers << QString::number(indicator->state().countInNumber());
    EXPECT_TRUE(indicator->findChild<QWidget*>(u"metronome-count-in-number"_qs)->isVisible());
    // With a single bar to count there is nothing for the strip of bars to tell apart, so just the
    // number is shown.
    EXPECT_FALSE(indicator->findChild<QWidget*>(u"metronome-count-in-bars"_qs)->isVisible());
  }
  EXPECT_EQ(numbers, (QStringList{u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs}));
  EXPECT_EQ(plays(), (QStringList{u"play click accent"_qs, u"play click"_qs, u"play click"_qs, u"play click"_qs}));
  // The clicks are timed from the end of the arming, and the first comes one beat later, at 0.5 s.
  EXPECT_EQ(clicks.engine.timedOffsets, (QList<double>{0.5, 1.0, 1.5, 2.0}));
  // The fifth beat ends the count-in. In the count_in mode it makes no sound, so the number of
  // clicks stays at four.
  clock().advance(std::chrono::milliseconds(500));
  EXPECT_FALSE(host->countingIn());
  EXPECT_EQ(plays().size(), 4);
  EXPECT_FALSE(indicator->findChild<QWidget*>(u"metronome-count-in-number"_qs)->isVisible());
}

TEST_F(MetronomeHostTest, ATwoBarCountInInThreeFourAccentsEachBarAndShowsItsStrip) {
  givenHost({{u"metronome_count_in_measures"_qs, u"2"_qs},
             {u"metronome_click_mode"_qs, u"always"_qs},
             {u"metronome_edge_pulse_enabled"_qs, u"true"_qs}});
  screen->beats = 3;
  start();
  MetronomeIndicator* indicator = overlay->indicator();
  // Two bars of three beats make a count-in of six. The seventh beat is the first one after it,
  // and still clicks because the mode is always.
  for (int beat = 1; beat <= 7; ++beat) {
    clock().advance(std::chrono::milliseconds(500));
    if (beat == 5) {
      EXPECT_TRUE(indicator->findChild<QWidget*>(u"metronome-count-in-bars"_qs)->isVisible());
      // Bars are counted from 0: beat 5 gives (5 - 1) / 3 = 1, the second of two bars.
      EXPECT_EQ(indicator->state().currentCountInBar(), 1);
      EXPECT_EQ(indicator->state().countInBars(), 2);
      writeTestImage(root.window->grab().toImage(), u"screens/reading", u"count_in_strip_and_beat_bar");
    }
  }
  // The accents fall on beats 1, 4 and 7, the first beat of each bar of three, and run on without
  // a break past the end of the count-in.
  EXPECT_EQ(plays(), (QStringList{u"play click accent"_qs, u"play click"_qs, u"play click"_qs, u"play click accent"_qs,
                                  u"play click"_qs, u"play click"_qs, u"play click accent"_qs}));
  EXPECT_FALSE(host->countingIn());
  // The beat bar exists here because metronome_edge_pulse_enabled was stored as true.
  ASSERT_NE(overlay->beatBar(), nullptr);
  EXPECT_EQ(overlay->beatBar()->objectName(), u"metronome-beat-bar"_qs);
}

// Zero beats are taken as one beat per bar, so each beat starts a bar and is accented. The two
// bars of count-in are then just two beats long.
TEST_F(MetronomeHostTest, ZeroBeatsPerBarAccentsEveryClick) {
  givenHost({{u"metronome_count_in_measures"_qs, u"2"_qs}, {u"metronome_click_mode"_qs, u"always"_qs}});
  screen->beats = 0;
  start();
  clock().advance(std::chrono::milliseconds(500));
  // Jumps 1000 ms, from beat 1 to beat 3. Beat 2 is passed over and the count-in is over, which
  // makes two clicks for three beats.
  clock().advance(std::chrono::milliseconds(1000));
  EXPECT_FALSE(host->countingIn());
  EXPECT_EQ(plays(), (QStringList{u"play click accent"_qs, u"play click accent"_qs}));
  EXPECT_EQ(overlay->indicator()->state().beatsPerBarOrOne(), 1);
}

TEST_F(MetronomeHostTest, AlwaysModeIsSilentWhileNothingElseMayClick) {
  givenHost({{u"metronome_count_in_measures"_qs, u"0"_qs}, {u"metronome_click_mode"_qs, u"always"_qs}});
  start();
  EXPECT_FALSE(host->countingIn());
  // With no bars to count in, the metronome is in free mode as soon as the arming ends.
  EXPECT_EQ(overlay->indicator()->state().inputs().mode, MetronomeMode::free);
  clock().advance(std::chrono::milliseconds(500));
  EXPECT_EQ(plays(), QStringList{u"play click accent"_qs});
  // A stalled frame: only the latest beat fires.
  clock().advance(std::chrono::milliseconds(2000));
  // 500 + 2000 ms at 500 ms a beat is beat 5. Beats 2 to 4 are dropped instead of clicking in a
  // burst, so there is one more click, not four.
  EXPECT_EQ(plays().size(), 2);
  EXPECT_EQ(overlay->indicator()->state().lastFiredBeat(), 5);
}

TEST_F(MetronomeHostTest, AlwaysModeFallsSilentWhileAReferencePlays) {
  PlayingFlagYoutube youtube;
  // Placed on the window before the host exists, so that the screen finds this player among its
  // ancestors. Declared after the player, it is also destroyed before it.
  std::unique_ptr<YoutubePlayerScope> scope(new YoutubePlayerScope(root.window.get(), youtube));
  givenHost({{u"metronome_count_in_measures"_qs, u"1"_qs}, {u"metronome_click_mode"_qs, u"always"_qs}});
  EXPECT_EQ(YoutubePlayerScope::maybeOf(screen), &youtube);
  EXPECT_EQ(SpotifyPlayerScope::maybeOf(screen), nullptr);
  youtube.playing = true;
  start();
  // Beats 1 to 4 are the count-in and click. Beats 5 and 6 come while the player is playing and
  // stay silent.
  for (int beat = 1; beat <= 6; ++beat) clock().advance(std::chrono::milliseconds(500));
  EXPECT_EQ(plays().size(), 4) << "the count-in still clicks";
  youtube.playing = false;
  // The metronome kept running through the silence, so once the player has stopped the very next
  // beat, the seventh, clicks.
  clock().advance(std::chrono::milliseconds(500));
  EXPECT_EQ(plays().size(), 5);
  // Taken down here and not in TearDown(), because the player and its scope are locals that end
  // with this function, while the host may still look at them.
  overlay = nullptr;
  host.reset();
  delete screen.data();
}

TEST_F(MetronomeHostTest, TheIndicatorMovesBesideAndAboveTheDock) {
  auto* bar = new QWidget;
  DockFootprint footprint;
  // Without a scope the lookup gives null. With one, the widget that carries the scope finds it
  // too, not just its children.
  EXPECT_EQ(DockFootprintScope::maybeOf(bar), nullptr);
  new DockFootprintScope(bar, footprint);
  ASSERT_EQ(DockFootprintScope::maybeOf(bar), &footprint);
  EXPECT_EQ(footprint.value(), std::nullopt);
  delete bar;

  std::unique_ptr<DockFootprintScope> scope(new DockFootprintScope(root.window.get(), footprint));
  givenHost({});
  root.window->resize(1000, 700);
  start();
  // No dock is reported yet, so the indicator is at its resting place.
  EXPECT_EQ(overlay->targetOffsets(), (qv::detail::MetronomeOffsets{16, 178}));
  footprint.setValue(QSizeF(400, 225));
  // A dock 400 wide pushes the indicator sideways to 400 + 12 = 412. The upward offset stays,
  // because the indicator is now beside the dock.
  EXPECT_EQ(overlay->targetOffsets(), (qv::detail::MetronomeOffsets{412, 178}));
  writeTestImage(root.window->grab().toImage(), u"screens/reading", u"indicator_beside_dock");
  // At a width of 460 there is no room beside a dock of 400. The indicator returns to 16 from the
  // side and goes above the dock, at 226 + 12 = 238.
  root.window->resize(460, 700);
  drainEvents();
  footprint.setValue(QSizeF(400, 226));
  EXPECT_EQ(overlay->targetOffsets(), (qv::detail::MetronomeOffsets{16, 238}));
  writeTestImage(root.window->grab().toImage(), u"screens/reading", u"indicator_above_dock");
  // The host and screen go before the footprint and its scope, which are locals declared in this
  // test.
  overlay = nullptr;
  host.reset();
  delete screen.data();
}

TEST_F(MetronomeHostTest, PausingDuringTheCountInStartsItAgainFromOne) {
  givenHost({{u"metronome_count_in_measures"_qs, u"1"_qs}});
  start();
  clock().advance(std::chrono::milliseconds(1000));
  // 1000 ms at 500 ms a beat: the count-in stands at its second beat when the pause comes.
  EXPECT_EQ(overlay->indicator()->state().shownBeat(), 2);
  overlay->setPaused(true);
  EXPECT_EQ(overlay->indicator()->state().shownBeat(), 0);
  // Resuming does not go on from beat 2. It arms again for the full 450 ms, and the first beat
  // after that is number 1.
  overlay->setPaused(false);
  EXPECT_TRUE(overlay->indicator()->state().arming());
  timers.advance(std::chrono::milliseconds(450));
  clock().advance(std::chrono::milliseconds(500));
  EXPECT_EQ(overlay->indicator()->state().countInNumber(), 1);
}

TEST_F(MetronomeHostTest, ShiftFCyclesTheBeatDisplay) {
  // The two displays before the switch and after it.
  struct Case {
    bool flash;
    bool bar;
    bool flashAfter;
    bool barAfter;
  };
  // With both displays on, the bar is turned off; from each of the other three states both are
  // turned on. No switch leaves the user without a display.
  const Case cases[] = {
      {true, false, true, true}, {true, true, true, false}, {false, false, true, true}, {false, true, true, true}};
  for (const Case& c : cases) {
    givenHost({{u"metronome_flash_enabled"_qs, c.flash ? u"true"_qs : u"false"_qs},
               {u"metronome_edge_pulse_enabled"_qs, c.bar ? u"true"_qs : u"false"_qs}});
    runTask(host->switchBeatFlash());
    drainEvents();
    EXPECT_EQ(host->flashEnabled(), c.flashAfter);
    EXPECT_EQ(host->beatBar(), c.barAfter);
    // A missing flash value counts as on, hence value_or(true). A missing value for the bar counts
    // as off in the next check, since an empty optional does not equal "true".
    EXPECT_EQ(runTask(settings->get(u"metronome_flash_enabled"_qs)).value_or(u"true"_qs) == u"true"_qs, c.flashAfter);
    EXPECT_EQ(runTask(settings->get(u"metronome_edge_pulse_enabled"_qs)) == u"true"_qs, c.barAfter);
    overlay = nullptr;
    host.reset();
    delete screen.data();
  }
}

TEST_F(MetronomeHostTest, TheSettingsDialogsToggleReachesTheCurrentRoutesHost) {
  givenHost({});
  // A second host on a covering route, over the same repository. Both hosts therefore share the
  // settings controller whose toggle is called below.
  auto* covering = new HostScreen(settings);
  MetronomeHostServices services;
  services.timers = &timers;
  services.clicks = &clicks.engine;
  services.makeTicker = [] { return std::make_unique<ManualFrameTicker>(); };
  MetronomeHost above(*covering, services);
  root.navigator->push(covering);
  drainEvents();
  above.loadMetronomeSettings();
  // activeToggle() returns a function, which the second pair of parentheses calls. It has to reach
  // the host on top and leave the covered one stopped.
  MetronomeSettingsController::of(settings).activeToggle()();
  EXPECT_TRUE(above.metronomeRunning());
  EXPECT_FALSE(host->metronomeRunning());
  // Shut down before the pop takes the covering screen away, as this host refers to that screen.
  above.disposeMetronomeHost();
  root.navigator->pop();
  drainEvents();
}

TEST(MetronomeBeatBar, SegmentsLightOnTheBeatAndFade) {
  const MetronomeBeatBarPainter painter(4, Qt::red, Qt::gray);
  // Four segments of 100 and three gaps of 3. The second segment therefore starts at 103.
  const double width = 4 * 100 + 3 * 3;
  std::vector<BeatBarSegment> on = painter.segments(width, 1.0);
  ASSERT_EQ(on.size(), 4u);
  EXPECT_DOUBLE_EQ(on[0].width, 100);
  EXPECT_DOUBLE_EQ(on[1].left, 103);
  EXPECT_DOUBLE_EQ(on[0].intensity, 1);
  // A quarter of the way into beat 2. The lit segment loses half its intensity over a beat: 1 -
  // 0.5 × 0.25 = 0.875. The one before starts from that half and is dark after half a beat: (1 -
  // 0.5) × 0.5 = 0.25.
  std::vector<BeatBarSegment> later = painter.segments(width, 2.25);
  EXPECT_DOUBLE_EQ(later[1].intensity, 1 - 0.5 * 0.25);
  EXPECT_DOUBLE_EQ(later[0].intensity, (1 - 0.25 / 0.5) * 0.5);
  EXPECT_DOUBLE_EQ(later[2].intensity, 0);
  // The three gaps alone need 9, more than the width of 6, so no segment has any room.
  EXPECT_TRUE(MetronomeBeatBarPainter(4, Qt::red, Qt::gray).segments(6, 1).empty());

  QImage image(static_cast<int>(width), 4, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  // Unlit segments are transparent here, so the alpha of a pixel shows just the light of its
  // segment.
  MetronomeBeatBarPainter(4, Qt::red, Qt::transparent).paint(p, width, 2.0);
  // Ends painting before the pixels of the image are read.
  p.end();
  EXPECT_NEAR(qAlpha(image.pixel(50, 2)), 0.5 * 255, 1) << "first segment at half";
  // The second segment is at full intensity at position 2.0 and still gets an alpha of just 0.6.
  // The first has 0.5 at half intensity, so the first beat of the bar is drawn more strongly than
  // the second.
  EXPECT_NEAR(qAlpha(image.pixel(150, 2)), 0.6 * 255, 2);
}

TEST(MetronomeOverlayPlacement, KeepsClearOfTheDockAndThePill) {
  using qv::detail::MetronomeOffsets;
  using qv::detail::MetronomeOverlayPosition;
  EXPECT_EQ(MetronomeOverlayPosition::place(std::nullopt, 1000), (MetronomeOffsets{16, 178}));
  EXPECT_EQ(MetronomeOverlayPosition::place(QSizeF(400, 225), 1000), (MetronomeOffsets{412, 178}));
  // Too narrow to stand beside the dock, so the indicator goes above it: 225 + 12 = 237.
  EXPECT_EQ(MetronomeOverlayPosition::place(QSizeF(400, 225), 460), (MetronomeOffsets{16, 237}));
  // Above a dock of 100 the sum would be 112, lower than the usual 178. The larger of the two
  // applies, so a low dock does not pull the indicator down.
  EXPECT_EQ(MetronomeOverlayPosition::place(QSizeF(400, 100), 460), (MetronomeOffsets{16, 178}));
}

}  // namespace
}  // namespace qv::test
