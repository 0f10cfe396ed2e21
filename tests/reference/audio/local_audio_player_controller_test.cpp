/*
 * Drives LocalAudioPlayerController through loads, playback, volume changes and failures without
 * real audio or real time. A scripted player logs each step it is asked for, and the tests emit
 * its signals by hand to play the part of the audio backend. Holding a named step freezes the
 * controller in the middle of a load, and advancing the fake timers triggers its timeouts. Tests
 * then compare the log, the reported failures and the controller's public state.
 */
#include "reference/audio/local_audio_player_controller.h"

#include "fakes/fake_timers.h"
#include "scripted_audio_facility.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;
using namespace qv::test;
using namespace std::chrono_literals;
using std::chrono::microseconds;

namespace {

// The controller over a scripted facility, held settings and fake timers.
struct PlayerRig {
  // The controller takes ownership of the facility, so the rig keeps a plain pointer to reach the
  // scripted player later. That pointer is valid only as long as the controller keeps the
  // facility.
  PlayerRig() {
    auto facility = std::make_unique<ScriptedAudioFacility>(steps, log);
    facility_ = facility.get();
    controller = std::make_unique<LocalAudioPlayerController>(
        settings, std::move(facility),
        [this](const PlaybackFailure& failure) { failures << describePlaybackFailure(failure); }, timers);
  }

  // The player pointer is null until the controller has asked the facility for a player, so call
  // this only after a load.
  ScriptedAudioPlayer& player() { return *facility_->player; }
  void playFile(const QString& path = QStringLiteral("/music/take.wav")) {
    runTask(controller->play(path, QStringLiteral("song-1"), QStringLiteral("Take")));
  }
  void playUrl(const QString& url = QStringLiteral("https://cdn.example.com/take.mp3")) {
    runTask(controller->playUrl(QStringLiteral("song-1"), QStringLiteral("Take"), url));
  }
  // The steps since the last call.
  QStringList takeLog() { return std::exchange(log, {}); }

  HeldSteps steps;
  QStringList log;
  std::shared_ptr<HeldSettings> settings = std::make_shared<HeldSettings>(steps);
  FakeTimers timers;
  QStringList failures;
  // Declared after the steps, log, settings and timers it works with, so it is destroyed before
  // them.
  std::unique_ptr<LocalAudioPlayerController> controller;

 private:
  ScriptedAudioFacility* facility_ = nullptr;
};

// The rig is a separate struct so that a test can also build fresh ones of its own, as the stored
// volume test does for each case.
class LocalAudioPlayerTest : public testing::Test, public PlayerRig {};

TEST_F(LocalAudioPlayerTest, ASecondLoadDuringTheVolumeReadIsTheOnlyOneThatPlays) {
  steps.hold(QStringLiteral("get"));
  // Tasks start running when called, so both loads are already waiting at the volume read when it
  // is let go. The first then finds itself replaced and never reaches the player.
  QCoro::Task<> first = controller->play(u"/a.wav"_s, u"song-a"_s, u"A"_s);
  QCoro::Task<> second = controller->play(u"/b.wav"_s, u"song-b"_s, u"B"_s);
  steps.letGo(QStringLiteral("get"));
  runTask(std::move(first));
  runTask(std::move(second));
  EXPECT_EQ(takeLog(), (QStringList{u"keep"_s, u"play /b.wav at 1"_s}));
  EXPECT_EQ(controller->songId(), u"song-b"_s);
  EXPECT_TRUE(failures.isEmpty());
}

TEST_F(LocalAudioPlayerTest, AStopDuringALoadClearsAtOnceAndTheNextLoadReleasesFirst) {
  steps.hold(QStringLiteral("play"));
  QCoro::Task<> loading = controller->play(u"/a.wav"_s, u"song-a"_s, u"A"_s);
  // The player logs a step before it waits on it, so this entry shows that the load is now stuck
  // inside play.
  pumpUntil([&] { return log.contains(u"play /a.wav at 1"_s); });
  EXPECT_TRUE(controller->isBuffering());
  // The stop completes although play is still held, so clearing the track doesn't wait for the
  // player.
  runTask(controller->stop());
  EXPECT_FALSE(controller->hasTrackLoaded());
  EXPECT_FALSE(controller->isBuffering());
  steps.letGo(QStringLiteral("play"));
  // The overtaken load now runs to its end and must not bring its track back.
  runTask(std::move(loading));
  EXPECT_FALSE(controller->hasTrackLoaded());
  takeLog();

  playFile(u"/b.wav"_s);
  EXPECT_EQ(takeLog(), (QStringList{u"release"_s, u"keep"_s, u"play /b.wav at 1"_s}));
  EXPECT_EQ(controller->songId(), u"song-1"_s);
}

TEST_F(LocalAudioPlayerTest, AUrlThatShowsAnyPositionOutlivesTheLoadTimer) {
  playUrl();
  // A position of 1 ms is enough to count as a sign of life, even though no duration is ever
  // reported.
  Q_EMIT player().positionChanged(1ms);
  timers.advance(60s);
  EXPECT_TRUE(controller->hasTrackLoaded());
  EXPECT_FALSE(controller->isBuffering());
  EXPECT_EQ(controller->duration(), 0us);
  EXPECT_TRUE(failures.isEmpty());
}

TEST_F(LocalAudioPlayerTest, AUrlThatShowsNothingIsEndedAfterFifteenSeconds) {
  playUrl();
  // One millisecond short of the limit the track is still there; the next step makes it exactly 15
  // seconds.
  timers.advance(14999ms);
  EXPECT_TRUE(controller->hasTrackLoaded());
  timers.advance(1ms);
  EXPECT_FALSE(controller->hasTrackLoaded());
  EXPECT_EQ(failures, QStringList{u"load_timeout"_s});
  takeLog();
  playFile();
  // A load that timed out leaves the player in an unknown state, so the next load releases it
  // before anything else.
  EXPECT_EQ(takeLog().value(0), u"release"_s);
}

TEST_F(LocalAudioPlayerTest, AnErrorLookingLogLineBeforeAnySignOfLifeEndsTheLoad) {
  // The lines differ in case and wording, and the last one holds only a status number. Each one
  // ends its load with the same failure as a timeout.
  for (const char* line : {"HTTP error: 404", "Decoder Exception", "open FAILED", "status 500"}) {
    playFile();
    Q_EMIT player().logLine(QString::fromUtf8(line));
    EXPECT_FALSE(controller->hasTrackLoaded()) << line;
  }
  EXPECT_EQ(failures.size(), 4);
  EXPECT_EQ(failures.value(0), u"load_timeout"_s);

  playFile();
  Q_EMIT player().logLine(u"buffering 40%"_s);
  EXPECT_TRUE(controller->hasTrackLoaded());
  // A duration is a sign of life, after which the error line below no longer ends the load.
  Q_EMIT player().durationChanged(90s);
  Q_EMIT player().logLine(u"error: late"_s);
  EXPECT_TRUE(controller->hasTrackLoaded());
  EXPECT_EQ(failures.size(), 4);
}

TEST_F(LocalAudioPlayerTest, AZeroDurationAfterAPositiveOneIsIgnored) {
  playFile();
  Q_EMIT player().durationChanged(120s);
  Q_EMIT player().positionChanged(3s);
  Q_EMIT player().durationChanged(0us);
  EXPECT_EQ(controller->progressNotifier().value(), (PlaybackProgress{3s, 120s}));
}

TEST_F(LocalAudioPlayerTest, PlayPauseAndSeekDoNothingBeforeTheLoadIsReady) {
  steps.hold(QStringLiteral("play"));
  QCoro::Task<> loading = controller->play(u"/a.wav"_s, u"song-a"_s, u"A"_s);
  pumpUntil([&] { return log.contains(u"play /a.wav at 1"_s); });
  takeLog();
  // Neither call is queued: the log stays empty now, and nothing from them shows up once the load
  // is ready.
  runTask(controller->togglePlayPause());
  runTask(controller->seek(10s));
  EXPECT_TRUE(takeLog().isEmpty());
  steps.letGo(QStringLiteral("play"));
  runTask(std::move(loading));

  runTask(controller->togglePlayPause());
  // The scripted player never reports playing by itself. The toggle follows the reported state, so
  // the first call resumes and, after this signal, the next one pauses.
  Q_EMIT player().playingChanged(true);
  runTask(controller->togglePlayPause());
  runTask(controller->seek(10s));
  EXPECT_EQ(takeLog(), (QStringList{u"resume"_s, u"pause"_s, u"seek 10000 ms"_s}));
}

TEST_F(LocalAudioPlayerTest, AFailedOrSlowSeekIsLoggedAndOtherwiseIgnored) {
  playFile();
  steps.failWith(QStringLiteral("seek"), u"not seekable"_s);
  testing::internal::CaptureStderr();
  runTask(controller->seek(5s));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to seek audio: not seekable"), std::string::npos);

  // The failure is cleared before the hold, so the seek let go at the end finishes without
  // throwing.
  steps.succeed(QStringLiteral("seek"));
  steps.hold(QStringLiteral("seek"));
  testing::internal::CaptureStderr();
  QCoro::Task<> seeking = controller->seek(6s);
  // The step is still held, so only the controller's own 5 second limit can end the wait.
  timers.advance(5s);
  runTask(std::move(seeking));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to seek audio: timed out after 5000 ms"),
            std::string::npos);
  EXPECT_TRUE(controller->hasTrackLoaded());
  // The abandoned seek is allowed to finish while the rig it refers to still exists.
  steps.letGo(QStringLiteral("seek"));
  drainEvents();
}

TEST_F(LocalAudioPlayerTest, SetVolumeClampsPublishesAndStoresAndStaysSilentWhileMuted) {
  int told = 0;
  QObject::connect(&controller->volumeNotifier(), &PlaybackNotifier::changed, [&] { ++told; });
  runTask(controller->setVolume(1.7));
  EXPECT_EQ(controller->volumeNotifier().value().level, 1.0);
  EXPECT_EQ(settings->values.value(u"referencePlaybackVolume"_s), u"1.0"_s);
  runTask(controller->setVolume(1.0));
  // Both calls notify, including the second one, which leaves the level at 1.0.
  EXPECT_EQ(told, 2);

  playFile();
  runTask(controller->toggleMute());
  runTask(controller->setVolume(0.4));
  EXPECT_TRUE(controller->volumeNotifier().value().muted);
  EXPECT_EQ(controller->volumeNotifier().value().level, 0.4);
  EXPECT_EQ(settings->values.value(u"referencePlaybackVolume"_s), u"0.4"_s);
  runTask(controller->toggleMute());
  // The first two entries are the load's keep and play, so the volume set before the load reached
  // no player. The mute and the change to 0.4 both send 0, and only the unmute sends 0.4.
  EXPECT_EQ(takeLog().mid(2), (QStringList{u"volume 0"_s, u"volume 0"_s, u"volume 0.4"_s}));
}

TEST_F(LocalAudioPlayerTest, TheStoredVolumeIsUsedAtTheFirstLoadUnlessSetBefore) {
  const struct {
    std::optional<const char*> stored;
    std::optional<double> setBefore;
    const char* played;
  } cases[] = {
      {"abc", std::nullopt, "play /music/take.wav at 1"},        {"0.3", std::nullopt, "play /music/take.wav at 0.3"},
      {"nan", std::nullopt, "play /music/take.wav at 1"},        {"7", std::nullopt, "play /music/take.wav at 1"},
      {std::nullopt, std::nullopt, "play /music/take.wav at 1"}, {"0.3", 0.6, "play /music/take.wav at 0.6"},
  };
  for (const auto& c : cases) {
    // Each case needs a new rig, since the stored volume counts only at a controller's first load.
    PlayerRig fresh;
    if (c.stored) fresh.settings->values.insert(u"referencePlaybackVolume"_s, QString::fromUtf8(*c.stored));
    if (c.setBefore) runTask(fresh.controller->setVolume(*c.setBefore));
    fresh.playFile();
    EXPECT_EQ(fresh.takeLog().last(), QString::fromUtf8(c.played)) << c.stored.value_or("none");
  }
}

TEST_F(LocalAudioPlayerTest, ASetVolumeDuringTheVolumeReadKeepsItsOwnLevel) {
  settings->values.insert(u"referencePlaybackVolume"_s, u"0.3"_s);
  steps.hold(QStringLiteral("get"));
  QCoro::Task<> loading = controller->play(u"/a.wav"_s, u"song-a"_s, u"A"_s);
  // Storing a setting is never held, so this completes while the load still waits for its read.
  runTask(controller->setVolume(0.8));
  steps.letGo(QStringLiteral("get"));
  runTask(std::move(loading));
  EXPECT_EQ(takeLog().last(), u"play /a.wav at 0.8"_s);
}

TEST_F(LocalAudioPlayerTest, AfterCompletionTheTrackStaysLoadedAndPlaysAgain) {
  playFile();
  Q_EMIT player().playingChanged(true);
  Q_EMIT player().durationChanged(60s);
  Q_EMIT player().positionChanged(59s);
  Q_EMIT player().completed();
  EXPECT_TRUE(controller->hasTrackLoaded());
  EXPECT_FALSE(controller->isPlaying());
  // The position goes back to zero and the duration stays, without any further signal from the
  // player.
  EXPECT_EQ(controller->progressNotifier().value(), (PlaybackProgress{0us, 60s}));
  takeLog();
  runTask(controller->togglePlayPause());
  // The source was kept, so playing again is a resume and not a second play.
  EXPECT_EQ(takeLog(), QStringList{u"resume"_s});
}

TEST_F(LocalAudioPlayerTest, AFailedStepIsLoggedReportedAndLeavesNoTrack) {
  steps.failWith(QStringLiteral("play"), u"cannot decode"_s);
  testing::internal::CaptureStderr();
  playFile(u"/music/broken.wav"_s);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "Failed to play local audio file \"/music/broken.wav\": cannot decode"),
            std::string::npos);
  EXPECT_EQ(controller->songId(), std::nullopt);
  EXPECT_EQ(failures, QStringList{u"cannot decode"_s});

  testing::internal::CaptureStderr();
  // The play step still fails here, so a URL takes the same path as a file and differs only in the
  // logged text.
  playUrl(u"https://cdn.example.com/gone.mp3"_s);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "Failed to stream audio URL \"https://cdn.example.com/gone.mp3\": cannot decode"),
            std::string::npos);
  EXPECT_EQ(controller->songId(), std::nullopt);
}

TEST_F(LocalAudioPlayerTest, OnlyHttpAndHttpsUrlsAreStreamed) {
  for (const char* url : {"file:///home/me/take.wav", "smb://server/share/take.wav", "/home/me/take.wav"}) {
    testing::internal::CaptureStderr();
    playUrl(QString::fromUtf8(url));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to stream audio URL \"" + std::string(url) + "\""),
              std::string::npos);
    EXPECT_EQ(controller->songId(), std::nullopt) << url;
  }
  EXPECT_EQ(failures.size(), 3);
  // The address is refused before the player is asked to play anything.
  EXPECT_FALSE(log.join(u' ').contains(u"play"));
}

TEST_F(LocalAudioPlayerTest, AnEventStreamErrorWhileLoadedClearsTheTrack) {
  playFile();
  Q_EMIT player().failed(u"device lost"_s);
  EXPECT_FALSE(controller->hasTrackLoaded());
  // No track is loaded any more, so this second error is not reported.
  Q_EMIT player().failed(u"again"_s);
  EXPECT_EQ(failures, QStringList{u"device lost"_s});
}

}  // namespace
