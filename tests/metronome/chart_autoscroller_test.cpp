// Autoscroll: speed, the end of the chart, nudges and their debounced
// write, where a song's speed comes from, user scrolls and pixel snapping;
// over a scroll position that clamps like a real one, the settings in
// memory and songs in a library database.
#include "metronome/chart_autoscroller.h"

#include "fakes/fake_timers.h"
#include "fakes/library_fixture.h"
#include "repositories/song_repository.h"
#include "settings/in_memory_settings_repository.h"
#include "support/manual_frame_ticker.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace qv;
using namespace qv::test;
using namespace std::chrono;

namespace {

// A scroll area whose offset stays within 0..max, as Qt's does.
class FakeScrollPosition final : public AutoscrollScrollPosition {
 public:
  bool attached() const override { return isAttached; }
  double maxScrollExtent() const override { return extent; }
  double offset() const override { return current; }
  void jumpTo(double offset) override {
    // Only jumpTo clamps. Tests write `current` directly when they need an offset out of range or
    // a scroll the scroller did not make.
    current = std::clamp(offset, 0.0, extent);
    ++jumps;
  }
  std::optional<double> devicePixelRatio() const override { return ratio; }

  bool isAttached = true;
  double extent = 600;
  double current = 0;
  std::optional<double> ratio = 1.0;
  int jumps = 0;
};

// Puts a scroller over a fake position, settings in memory and songs in the fixture's database.
// Frames come from `ticker` and the write delay from `timers`; the two are advanced separately, so
// a test can play frames without letting a pending write fall due.
class AutoscrollTest : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    // The repository needs the database that the base SetUp provides, hence the optional that is
    // filled here.
    songs.emplace(db());
    auto owned = std::make_unique<ManualFrameTicker>();
    // The scroller takes ownership of the ticker on the next line; this pointer is valid only as
    // long as the scroller lives.
    ticker = owned.get();
    scroller = std::make_unique<ChartAutoscroller>(position, settings, std::move(owned), timers);
  }
  void TearDown() override {
    // The scroller goes first and the loop drains, so work it left queued runs before the base
    // fixture is torn down.
    scroller.reset();
    drainEvents();
    LibraryFixture::TearDown();
  }

  Song addSong(const QString& id, std::optional<qint64> autoscroll, std::optional<qint64> duration) {
    NewSong song;
    song.bandId = kLocalBand;
    song.title = id;
    song.updatedBy = QStringLiteral("local-user");
    song.id = id;
    song.autoscrollSeconds = autoscroll;
    song.durationSeconds = duration;
    return runTask(songs->create(song));
  }
  void load(const Song& song) { runTask(scroller->loadFor(song, *songs)); }
  std::optional<QString> stored(const QString& id) const {
    // A null pointer means the key was never written, which is kept apart from an empty stored
    // value.
    const QString* value = settings.values().get(autoscrollSpeedSettingKey(id));
    if (!value) return std::nullopt;
    return *value;
  }

  FakeScrollPosition position;
  InMemorySettingsRepository settings;
  FakeTimers timers;
  std::optional<DriftSongRepository> songs;
  ManualFrameTicker* ticker = nullptr;
  std::unique_ptr<ChartAutoscroller> scroller;
};

}  // namespace

// No song is loaded, so the default of 60 s applies and 600 / 60 gives 10 per second: 10 after one
// second, about 590 after 59. The last two seconds would pass the end, so the offset stops at 600.
// One start and one stop make two transport signals.
TEST_F(AutoscrollTest, TheWholeExtentTakesTheSecondsAndPlayingEndsThere) {
  int transports = 0;
  QObject::connect(scroller.get(), &ChartAutoscroller::transportChanged, [&] { ++transports; });
  scroller->play();
  ASSERT_TRUE(scroller->playing());
  EXPECT_EQ(transports, 1);
  ticker->run(seconds(1), milliseconds(10));
  EXPECT_DOUBLE_EQ(position.current, 10);
  ticker->run(seconds(58), milliseconds(10));
  EXPECT_TRUE(scroller->playing());
  EXPECT_NEAR(position.current, 590, 1);
  ticker->run(seconds(2), milliseconds(10));
  EXPECT_FALSE(scroller->playing());
  EXPECT_FALSE(ticker->active());
  EXPECT_DOUBLE_EQ(position.current, 600);
  EXPECT_EQ(transports, 2);
}

TEST_F(AutoscrollTest, PlayNeedsSomethingToScroll) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN needs its own cases because every ordered comparison with it is false, so a plain "offset
  // at or past the extent" test would not catch it.
  const struct {
    const char* what;
    bool attached;
    double extent;
    double offset;
  } cases[] = {{"detached", false, 600, 0},
               {"fits", true, 0, 0},
               {"at the end", true, 600, 600},
               {"past the end", true, 600, 700},
               {"extent NaN", true, nan, 0},
               {"offset NaN", true, 600, nan},
               {"extent infinite", true, std::numeric_limits<double>::infinity(), 0}};
  for (const auto& c : cases) {
    position.isAttached = c.attached;
    position.extent = c.extent;
    position.current = c.offset;
    scroller->play();
    EXPECT_FALSE(scroller->playing()) << c.what;
    EXPECT_FALSE(ticker->active()) << c.what;
  }
}

TEST_F(AutoscrollTest, AScrollPositionThatGoesBadStopsTheScroll) {
  scroller->play();
  ticker->advance(milliseconds(100));
  // The extent was fine when play() looked at it, so it has to be checked again on later frames.
  position.extent = std::numeric_limits<double>::infinity();
  ticker->advance(milliseconds(100));
  EXPECT_FALSE(scroller->playing());
}

TEST_F(AutoscrollTest, NudgesClampToTheBoundsAndAtABoundChangeAndWriteNothing) {
  settings.set(autoscrollSpeedSettingKey(QStringLiteral("s1")), QStringLiteral("1500"));
  load(addSong(QStringLiteral("s1"), std::nullopt, std::nullopt));
  ASSERT_EQ(scroller->seconds(), 1500);
  // 1500 × 1.25 is 1875, which is clamped to 1800.
  scroller->nudge(1.25);
  EXPECT_EQ(scroller->seconds(), 1800);
  timers.advance(milliseconds(400));
  EXPECT_EQ(stored(QStringLiteral("s1")), QStringLiteral("1800"));
  // The marker would be overwritten by any write. A nudge that leaves the speed at 1800 must start
  // no timer at all, not merely write the same value again.
  settings.set(autoscrollSpeedSettingKey(QStringLiteral("s1")), QStringLiteral("marker"));
  scroller->nudge(1.25);
  EXPECT_EQ(scroller->seconds(), 1800);
  EXPECT_EQ(timers.pending(), 0);
  timers.advance(seconds(1));
  EXPECT_EQ(stored(QStringLiteral("s1")), QStringLiteral("marker"));

  settings.set(autoscrollSpeedSettingKey(QStringLiteral("s2")), QStringLiteral("12"));
  load(addSong(QStringLiteral("s2"), std::nullopt, std::nullopt));
  // 12 × 0.8 is 9.6, which the lower bound raises to 10.
  scroller->nudge(0.8);
  EXPECT_EQ(scroller->seconds(), 10);
}

TEST_F(AutoscrollTest, FiveQuickNudgesWriteOnce400MsAfterTheLast) {
  load(addSong(QStringLiteral("s1"), 100, std::nullopt));
  // Each nudge restarts the 400 ms wait. The loop's last advance has used 60 ms of it, so 339 more
  // makes 399 with nothing stored, and one more brings the write.
  for (int i = 0; i < 5; ++i) {
    scroller->nudge(0.8);
    timers.advance(milliseconds(60));
  }
  // 100 × 0.8⁵ = 32.768
  EXPECT_NEAR(scroller->seconds(), 32.768, 1e-9);
  timers.advance(milliseconds(339));
  EXPECT_FALSE(stored(QStringLiteral("s1")).has_value());
  timers.advance(milliseconds(1));
  // The stored value is rounded to whole seconds, 32.768 to 33, while the scroller keeps the
  // fraction.
  EXPECT_EQ(stored(QStringLiteral("s1")), QStringLiteral("33"));
  EXPECT_EQ(settings.values().size(), 1);
}

TEST_F(AutoscrollTest, ASongsSpeedComesFromThisDeviceThenTheSongThenItsDuration) {
  const Song byDuration = addSong(QStringLiteral("d"), std::nullopt, 245);
  load(byDuration);
  EXPECT_EQ(scroller->seconds(), 245);
  // The song's own 90 goes before its duration of 245. Next, an own value of 5 is raised to the
  // minimum of 10, and a song with neither gets 60.
  load(addSong(QStringLiteral("a"), 90, 245));
  EXPECT_EQ(scroller->seconds(), 90);
  load(addSong(QStringLiteral("short"), 5, std::nullopt));
  EXPECT_EQ(scroller->seconds(), 10);
  load(addSong(QStringLiteral("none"), std::nullopt, std::nullopt));
  EXPECT_EQ(scroller->seconds(), 60);

  load(byDuration);
  // 245 × 0.8 = 196 is now stored on this device. Loading another song in between makes sure that
  // 196 is read back from the settings and is not left over in the scroller.
  scroller->nudge(0.8);
  timers.advance(milliseconds(400));
  load(addSong(QStringLiteral("other"), 90, std::nullopt));
  load(byDuration);
  EXPECT_EQ(scroller->seconds(), 196);
}

TEST_F(AutoscrollTest, AStoredSpeedThatIsNoIntegerReadsAsNoneAndIntegersAreClamped) {
  const Song song = addSong(QStringLiteral("s"), 90, std::nullopt);
  // Text that does not parse as a whole number falls back to the song's 90. Whole numbers are held
  // within 10 to 1800, and spaces around them are ignored.
  const struct {
    const char* stored;
    double seconds;
  } cases[] = {{"12.5", 90}, {"fast", 90}, {"", 90}, {"99999", 1800}, {"-5", 10}, {" 200 ", 200}};
  for (const auto& c : cases) {
    settings.set(autoscrollSpeedSettingKey(song.id), QString::fromUtf8(c.stored));
    load(song);
    EXPECT_EQ(scroller->seconds(), c.seconds) << c.stored;
  }
}

TEST_F(AutoscrollTest, TheStoredSongIsReadAndTheGivenOneServesWhenItIsGone) {
  Song given = addSong(QStringLiteral("s"), 90, std::nullopt);
  given.autoscrollSeconds = 300;  // shown at once, then the stored row wins
  load(given);
  EXPECT_EQ(scroller->seconds(), 90);
  // The same 300 under an id the database does not hold: no row can replace it, so the given value
  // stays.
  Song gone = given;
  gone.id = QStringLiteral("never-stored");
  load(gone);
  EXPECT_EQ(scroller->seconds(), 300);
}

TEST_F(AutoscrollTest, SwitchingSongsQuicklyShowsTheLastAndWritesANudgeUnderItsOwnSong) {
  const Song first = addSong(QStringLiteral("first"), 100, std::nullopt);
  const Song second = addSong(QStringLiteral("second"), 200, std::nullopt);
  const Song third = addSong(QStringLiteral("third"), 300, std::nullopt);
  settings.set(autoscrollSpeedSettingKey(QStringLiteral("second")), QStringLiteral("250"));
  load(first);
  scroller->nudge(1.25);  // 125, pending
  // Both loads are started before either is awaited. The 300 right after shows that a load applies
  // the given song's speed before its first wait; the second song's stored 250, arriving late,
  // must not replace it.
  auto toSecond = scroller->loadFor(second, *songs);
  auto toThird = scroller->loadFor(third, *songs);
  EXPECT_EQ(scroller->seconds(), 300);
  runTask(std::move(toSecond));
  runTask(std::move(toThird));
  EXPECT_EQ(scroller->seconds(), 300);
  // No timer has been advanced up to here, so the switch itself wrote the pending nudge, under the
  // song it was made for.
  EXPECT_EQ(stored(QStringLiteral("first")), QStringLiteral("125"));
  EXPECT_EQ(stored(QStringLiteral("second")), QStringLiteral("250"));
  EXPECT_FALSE(stored(QStringLiteral("third")).has_value());
  // Lets the write delay pass, so a timer left over from the nudge would show up under the third
  // song.
  timers.advance(seconds(1));
  EXPECT_FALSE(stored(QStringLiteral("third")).has_value());
}

TEST_F(AutoscrollTest, ANudgeSupersedesALoadInFlight) {
  const Song song = addSong(QStringLiteral("s"), 100, std::nullopt);
  // The started load has already set 100, which the nudge turns into 80. When the load finishes,
  // it must not put 100 back.
  auto loading = scroller->loadFor(song, *songs);
  scroller->nudge(0.8);
  runTask(std::move(loading));
  EXPECT_EQ(scroller->seconds(), 80);
}

TEST_F(AutoscrollTest, DisposeStillWritesAPendingNudge) {
  load(addSong(QStringLiteral("s"), 100, std::nullopt));
  scroller->nudge(1.25);
  // The timers never advance here, so the write comes from dispose() itself. Afterwards play() has
  // no effect.
  scroller->dispose();
  drainEvents();
  EXPECT_EQ(stored(QStringLiteral("s")), QStringLiteral("125"));
  scroller->play();
  EXPECT_FALSE(scroller->playing());
}

TEST_F(AutoscrollTest, ANudgeWhilePlayingGoesOnAtTheNewSpeedFromTheCurrentOffset) {
  scroller->play();
  ticker->run(seconds(1), milliseconds(10));
  ASSERT_DOUBLE_EQ(position.current, 10);
  scroller->nudge(0.5);  // 30 s: 20 per second
  EXPECT_TRUE(scroller->playing());
  // The second start shows that the nudge begins a new run at offset 10, so one second at 20 per
  // second ends at 30. Applying the new speed to the whole time played would give 40.
  EXPECT_EQ(ticker->starts(), 2);
  ticker->run(seconds(1), milliseconds(10));
  EXPECT_DOUBLE_EQ(position.current, 30);
}

TEST_F(AutoscrollTest, ADragPausesAndOtherScrollsAreFollowed) {
  scroller->play();
  ticker->run(seconds(1), milliseconds(10));
  // The result is false for both kinds of scroll; whether playing stops depends on `dragged`.
  EXPECT_FALSE(scroller->handleUserScroll({.dragged = false}));
  EXPECT_TRUE(scroller->playing());
  position.current = 300;  // a wheel turn moved the chart
  // The scroll goes on from the moved offset: 300 plus one second at 10, not the 20 it would have
  // reached undisturbed.
  ticker->run(seconds(1), milliseconds(10));
  EXPECT_NEAR(position.current, 310, 1e-9);
  EXPECT_FALSE(scroller->handleUserScroll({.dragged = true}));
  EXPECT_FALSE(scroller->playing());
  EXPECT_FALSE(ticker->active());
}

TEST_F(AutoscrollTest, OffsetsSnapToDevicePixelsWithOneJumpAtMostPerFrame) {
  position.ratio = 2.0;
  position.extent = 600;
  load(addSong(QStringLiteral("slow"), 1800, std::nullopt));  // 1/3 per second
  scroller->play();
  int frames = 0;
  double last = position.current;
  int moves = 0;
  for (; frames < 600; ++frames) {  // ten seconds at 60 frames a second
    const int jumps = position.jumps;
    ticker->advance(microseconds(16667));
    ASSERT_LE(position.jumps - jumps, 1);
    // Most frames move less than half a pixel and cause no jump. Each jump that does come must
    // change the offset and land on a multiple of 0.5, so twice the offset is whole.
    if (position.jumps > jumps) {
      ++moves;
      EXPECT_NE(position.current, last);
      EXPECT_EQ(position.current * 2, std::round(position.current * 2)) << position.current;
      last = position.current;
    }
  }
  // 10 s at 1/3 per second is 3.33, snapped to 3.5: seven half-pixel steps.
  EXPECT_EQ(moves, 7);
  EXPECT_DOUBLE_EQ(position.current, 3.5);
}

TEST_F(AutoscrollTest, WithoutARatioThePrimaryScreensServesElseOne) {
  position.ratio = std::nullopt;
  // Points at the ticker of the newest scroller, which owns it, so it may be used only within one
  // round of the loop.
  ManualFrameTicker* own = nullptr;
  auto make = [&](std::optional<double> primary) {
    auto ticking = std::make_unique<ManualFrameTicker>();
    own = ticking.get();
    return std::make_unique<ChartAutoscroller>(position, settings, std::move(ticking), timers, nullptr, primary);
  };
  for (const auto& [primary, step] : {std::pair{std::optional<double>(4.0), 0.25}, {std::nullopt, 1.0}}) {
    // The position is shared by both rounds, so it goes back to the start before each.
    position.current = 0;
    auto scrolling = make(primary);
    scrolling->play();
    // 10 per second; the first frame of 30 ms moves 0.3.
    own->advance(milliseconds(30));
    // At ratio 4, 0.3 × 4 = 1.2 rounds to 1, which is 0.25. At ratio 1, 0.3 rounds to 0 and the
    // chart has not moved yet.
    EXPECT_DOUBLE_EQ(position.current, step == 0.25 ? 0.25 : 0.0);
  }
}

TEST(AutoscrollHelpers, KeysAndSnapping) {
  EXPECT_EQ(autoscrollSpeedSettingKey(QStringLiteral("abc")), QStringLiteral("autoscroll_speed_abc"));
  // 10.3 × 2 = 20.6 rounds to 21, and half of that is 10.5. A ratio of zero or infinity gives no
  // usable grid, so the offset comes back unchanged.
  EXPECT_DOUBLE_EQ(snapScrollOffsetToDevicePixels(10.3, 2), 10.5);
  EXPECT_DOUBLE_EQ(snapScrollOffsetToDevicePixels(10.3, 0), 10.3);
  EXPECT_DOUBLE_EQ(snapScrollOffsetToDevicePixels(10.3, std::numeric_limits<double>::infinity()), 10.3);
  Song song;
  // Looks at the song alone, without device settings: its own seconds first, then the duration,
  // then 60.
  EXPECT_EQ(ChartAutoscroller::savedSecondsFor(song), 60);
  song.durationSeconds = 245;
  EXPECT_EQ(ChartAutoscroller::savedSecondsFor(song), 245);
  song.autoscrollSeconds = 90;
  EXPECT_EQ(ChartAutoscroller::savedSecondsFor(song), 90);
}
