/*
 * Checks the player code that needs no web page: relative seeks, change notifiers, stored actions
 * and the Spotify trace switch. A scripted player takes the place of a real one: a test loads a
 * position and duration into it, calls the code under test, then reads the recorded seeks or the
 * stop count. The trace switch is tested twice, as a plain function of a value and through a
 * second run of this same program with a chosen environment.
 */
#include "reference/reference_player.h"
#include "reference/spotify_trace.h"

#include "support/child_process.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <cstdio>
#include <vector>

using namespace qv;
using namespace std::chrono_literals;
using std::chrono::microseconds;

namespace {

// A player whose state the test sets; records its seeks.
class ScriptedPlayer final : public ReferencePlayerController {
 public:
  std::optional<QString> songId() const override { return songId_; }
  std::optional<QString> title() const override { return std::nullopt; }
  bool isPlaying() const override { return false; }
  bool isBuffering() const override { return false; }
  bool reportsTrackLength() const override { return reportsLength; }
  bool supportsVolume() const override { return false; }
  QCoro::Task<> togglePlayPause() override { co_return; }
  QCoro::Task<> toggleMute() override { co_return; }
  QCoro::Task<> setVolume(double) override { co_return; }
  // Leaves the published progress as it was, so the list holds exactly the targets the caller
  // asked for.
  QCoro::Task<> seek(microseconds position) override {
    seeks.push_back(position);
    co_return;
  }
  QCoro::Task<> stop() override {
    ++stops;
    co_return;
  }

  void load(microseconds position, microseconds duration) {
    songId_ = QStringLiteral("song");
    progress_.publish({position, duration});
  }

  // Empty until load(), which is how a test gets a player without a song.
  std::optional<QString> songId_;
  bool reportsLength = true;
  std::vector<microseconds> seeks;
  int stops = 0;
};

TEST(SeekBy, ClampsToTheRecordingInWholeMilliseconds) {
  // Position and offset are each cut to whole milliseconds before they are added: 1,500,999 µs and
  // 2,000,999 µs give 1500 + 2000 = 3500 ms, while adding first would give 3501 ms. With a
  // duration of zero the upper bound is zero too, so 3 s + 10 s ends at 0 s.
  const struct {
    microseconds position, duration, offset, target;
  } cases[] = {
      {115s, 120s, 10s, 120s},
      {4s, 120s, -10s, 0s},
      {3s, 0s, 10s, 0s},
      {microseconds(1'500'999), 120s, microseconds(2'000'999), 3'500ms},
      {microseconds(-1'500), 10s, microseconds(-900), 0s},
  };
  for (const auto& c : cases) {
    ScriptedPlayer player;
    player.load(c.position, c.duration);
    test::runTask(seekBy(player, c.offset));
    // Comparing the whole list also proves that one seek was sent, not several.
    EXPECT_EQ(player.seeks, std::vector<microseconds>{c.target}) << c.position.count() << " + " << c.offset.count();
  }
}

TEST(SeekBy, LeavesPlayersAloneThatCannotBeSought) {
  ScriptedPlayer empty;
  test::runTask(seekBy(empty, 10s));
  ScriptedPlayer preview;
  preview.load(5s, 30s);
  // The song, position and length are all there; this flag alone must hold the seek back.
  preview.reportsLength = false;
  test::runTask(seekBy(preview, 10s));
  ScriptedPlayer still;
  still.load(5s, 30s);
  // A zero offset sends no seek at all, rather than one to the current position.
  test::runTask(seekBy(still, 0s));
  EXPECT_TRUE(empty.seeks.empty());
  EXPECT_TRUE(preview.seeks.empty());
  EXPECT_TRUE(still.seeks.empty());
}

TEST(PlaybackNotifiers, ProgressTellsOnlyOfChangesAndVolumeOfEveryPublish) {
  ProgressNotifier progress;
  VolumeNotifier volume;
  int progressHeard = 0;
  int volumeHeard = 0;
  QObject::connect(&progress, &PlaybackNotifier::changed, [&] { ++progressHeard; });
  QObject::connect(&volume, &PlaybackNotifier::changed, [&] { ++volumeHeard; });

  progress.publish({microseconds(1'000'001), 2s});
  progress.publish({microseconds(1'000'001), 2s});
  // One microsecond more is already a change. Of the four publishes just the second repeats the
  // value before it, hence three signals.
  progress.publish({microseconds(1'000'002), 2s});
  progress.publish({microseconds(1'000'002), microseconds(2'000'001)});
  EXPECT_EQ(progressHeard, 3);

  volume.publish({1.0, false});
  volume.publish({1.0, false});
  EXPECT_EQ(volumeHeard, 2);
  EXPECT_EQ(volume.value().level, 1.0);
}

TEST(PlayerActions, RunTheirOperationOnThePlayerAndOutliveIt) {
  auto player = std::make_unique<ScriptedPlayer>();
  // The action is kept apart from the player, so it can still be called after the player is
  // destroyed.
  const std::function<void()> stop = player->stopAction();
  stop();
  test::drainEvents();
  EXPECT_EQ(player->stops, 1);
  player.reset();
  stop();  // the player is gone: nothing runs
}

TEST(SpotifyTrace, IsOnOnlyForExactlyOne) {
  EXPECT_TRUE(spotifyTraceSwitchFrom(QByteArray("1")));
  // The whole value is compared: spaces are not trimmed, and other words for yes do not count.
  for (const char* value : {"true", " 1", "1 ", "", "0"})
    EXPECT_FALSE(spotifyTraceSwitchFrom(QByteArray(value))) << value;
  EXPECT_FALSE(spotifyTraceSwitchFrom(std::nullopt));
}

// Run by TraceLogFollowsTheEnvironment in a child process, whose environment
// decides the switch at its first use.
TEST(SpotifyTrace, DISABLED_WritesALine) { spotifyTraceLog(QStringLiteral("play pressed")); }

TEST(SpotifyTrace, TraceLogFollowsTheEnvironment) {
  const auto run = [](std::optional<QByteArray> value) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Drops a value inherited from the shell, so that the run without a value really has the
    // variable unset.
    env.remove(QStringLiteral("QUORVELLA_SPOTIFY_TRACE_5820"));
    if (value) env.insert(QStringLiteral("QUORVELLA_SPOTIFY_TRACE_5820"), QString::fromUtf8(*value));
    // The helper test is disabled, so the filter alone would not run it; the child needs both
    // arguments.
    test::ChildProcess child(QCoreApplication::applicationFilePath(),
                             {QStringLiteral("--gtest_also_run_disabled_tests"),
                              QStringLiteral("--gtest_filter=SpotifyTrace.DISABLED_WritesALine")},
                             env);
    child.start();
    // Guards the two negative checks below, which a child that crashed before writing would also
    // satisfy.
    EXPECT_EQ(child.waitForExit(), 0);
    return child.standardError() + child.standardOutput();
  };
  EXPECT_TRUE(run(QByteArray("1")).contains(u"spotify-trace-5820: play pressed"));
  EXPECT_FALSE(run(QByteArray("true")).contains(u"spotify-trace-5820"));
  EXPECT_FALSE(run(std::nullopt).contains(u"spotify-trace-5820"));
}

}  // namespace
