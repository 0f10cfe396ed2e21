/*
 * Runs the play actions against a scripted local player and two recording cloud players, and
 * checks which of them is stopped, loaded or toggled, and in what order. A test fills in the
 * song's links or attaches a file, calls primary() or secondary(), and then reads the shared log,
 * the opened links or the message bar. The steps of the local player can be held or made to fail
 * by name, which lets a test act while a play is still waiting.
 */
#include "ui/playback/play_actions.h"

#include "fakes/fake_timers.h"
#include "fakes/fake_url_launcher.h"
#include "fakes/library_database_fixture.h"
#include "recording_cloud_players.h"
#include "reference/audio/local_audio_player_controller.h"
#include "reference/audio/scripted_audio_facility.h"
#include "reference/cloud_players.h"
#include "reference/spotify_trace.h"
#include "repositories/local_audio_repository.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "ui/launch_external_url.h"
#include "ui/widgets/message_bar_host.h"

#include <gtest/gtest.h>
#include <QWidget>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

const QString kActionsSpotifyLink = QStringLiteral("https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC");
const QString kActionsYoutubeLink = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ");

class PlayActionsTest : public LibraryDatabaseTest {
 protected:
  void SetUp() override {
    // The base fixture comes up first and goes down last, as the repository made by audio() works
    // on its database.
    LibraryDatabaseTest::SetUp();
    setUrlLauncher(&launcher);
    window.resize(400, 300);
    window.show();
    song.id = QStringLiteral("song-1");
    song.title = QStringLiteral("Take");
  }
  void TearDown() override {
    // The launcher and the trace switch are process-wide, so both are put back before the next
    // test.
    setUrlLauncher(nullptr);
    setSpotifyTraceForTesting(std::nullopt);
    LibraryDatabaseTest::TearDown();
  }
  // Records a path in the database and nothing more. Playback goes through the scripted facility,
  // so the file need not exist.
  void attachFile() {
    runTask(audio().setPath(song.id, QStringLiteral("/music/take.wav"), QStringLiteral("take.wav")));
  }
  DriftLocalAudioRepository audio() { return DriftLocalAudioRepository(db()); }
  // Null stands for having no Spotify player.
  void primary(SpotifyPlayerController* withSpotify) {
    runTask(toggleReference(&window, local, audio(), song, withSpotify, youtube));
  }
  void primary() { primary(&spotify); }
  void secondary() { runTask(toggleSecondaryReference(&window, local, audio(), song, &spotify, youtube)); }
  // Empties the log as it returns it, so an expectation sees just what happened since the last
  // call.
  QStringList takeLog() { return std::exchange(log, {}); }
  QString message() const { return messages.currentMessage(); }

  QStringList log;
  HeldSteps steps;
  QStringList audioLog;
  FakeTimers timers;
  // Settings and facility share `steps`, which is how a test holds or fails one by name. The
  // facility writes to its own list, so `log` holds cloud players' lines alone. Declared after the
  // steps, list and timers it uses.
  LocalAudioPlayerController local{std::make_shared<HeldSettings>(steps),
                                   std::make_unique<ScriptedAudioFacility>(steps, audioLog),
                                   [](const PlaybackFailure&) {}, timers};
  ActionsYoutube youtube{log, QStringLiteral("youtube")};
  ActionsSpotify spotify{log, QStringLiteral("spotify")};
  FakeUrlLauncher launcher;
  QWidget window;
  MessageBarHost messages{&window, timers};
  SongSummary song;
};

}  // namespace

// The attached file would otherwise be the first choice. As Spotify already holds this song, the
// one effect is a toggle, with no stop and no load.
TEST_F(PlayActionsTest, ThePlayerHoldingTheSongTogglesEvenWithALocalFile) {
  attachFile();
  song.spotifyUrl = kActionsSpotifyLink;
  runTask(spotify.load(kActionsSpotifyLink, song.id, song.title, QStringLiteral("t")));
  takeLog();
  primary();
  EXPECT_EQ(takeLog(), QStringList{QStringLiteral("spotify: toggle")});
}

TEST_F(PlayActionsTest, FileAndSpotifyAlternateBetweenPrimaryAndSecondary) {
  attachFile();
  song.spotifyUrl = kActionsSpotifyLink;
  primary();
  EXPECT_EQ(local.songId(), song.id);
  // Both stops are logged though neither player held anything, because the fake logs a stop in any
  // case.
  EXPECT_EQ(takeLog(), (QStringList{QStringLiteral("youtube: stop"), QStringLiteral("spotify: stop")}));
  secondary();
  EXPECT_EQ(takeLog(),
            (QStringList{QStringLiteral("youtube: stop"), QStringLiteral("spotify: load 4uLU6hMCjMI75M1A2tKUQC")}));
  // Starting Spotify has to release the local player. The next secondary() then finds Spotify
  // holding the song and goes back to the file.
  EXPECT_FALSE(local.songId());
  secondary();
  EXPECT_EQ(local.songId(), song.id);
  EXPECT_EQ(takeLog(), (QStringList{QStringLiteral("youtube: stop"), QStringLiteral("spotify: stop")}));
}

TEST_F(PlayActionsTest, YoutubeOnlyHasNoSecondaryAndStopsLocalFirst) {
  song.youtubeUrl = kActionsYoutubeLink;
  // One link leaves no second choice, so nothing is stopped or loaded.
  secondary();
  EXPECT_TRUE(takeLog().isEmpty());
  primary();
  EXPECT_EQ(takeLog(), (QStringList{QStringLiteral("spotify: stop"), QStringLiteral("youtube: load dQw4w9WgXcQ")}));
  EXPECT_EQ(youtube.songId(), song.id);
}

TEST_F(PlayActionsTest, SpotifyLinksWithoutATrackOrPlayerOpenOutside) {
  // An album link has no track to load. The primary action opens it outside without a word, while
  // asking for the track directly also explains why.
  song.spotifyUrl = QStringLiteral("https://open.spotify.com/album/abc");
  primary();
  EXPECT_EQ(launcher.opened.size(), 1);
  EXPECT_TRUE(message().isEmpty());
  runTask(playSpotifyTrack(&window, local, song, &spotify, youtube));
  EXPECT_EQ(message(), QString::fromUtf8(kNoEmbeddableTrackMessage));
  EXPECT_EQ(launcher.opened.size(), 2);

  song.spotifyUrl = kActionsSpotifyLink;
  // Now the link does name a track, but there is no player to load it, so it is opened outside as
  // well.
  primary(nullptr);
  EXPECT_EQ(launcher.opened.size(), 3);
  EXPECT_FALSE(spotify.songId());
}

TEST_F(PlayActionsTest, NoRecordingAndFailedLoadsSayWhy) {
  primary();
  EXPECT_EQ(message(), QString::fromUtf8(kNoReferenceTrackMessage));
  song.youtubeUrl = kActionsYoutubeLink;
  // The fake's failing load doesn't throw. The failure can be seen only from the player holding no
  // song afterwards.
  youtube.failLoads = true;
  primary();
  EXPECT_EQ(message(), QString::fromUtf8(kYoutubeLoadFailedMessage));
  // The YouTube link has to go, so that the next primary() turns to Spotify.
  song.youtubeUrl.reset();
  song.spotifyUrl = kActionsSpotifyLink;
  spotify.failLoads = true;
  primary();
  EXPECT_EQ(message(), QString::fromUtf8(kSpotifyLoadFailedMessage));
}

TEST_F(PlayActionsTest, AViewHiddenDuringTheWaitGetsNoMessage) {
  // Holding the step keeps the play waiting, so the window can be hidden before the failure
  // arrives.
  steps.hold(QStringLiteral("play"));
  song.audioUrl = QStringLiteral("https://cdn.example.com/take.mp3");
  steps.failWith(QStringLiteral("play"), QStringLiteral("no codec"));
  QCoro::Task<> playing = toggleReference(&window, local, audio(), song, &spotify, youtube);
  // Two lines in the log mean that both cloud players were told to stop, so the toggle is under
  // way by then.
  pumpUntil([&] { return log.size() >= 2; });
  // Hidden before the step is let go; the failure then comes back to a view that is out of sight.
  window.hide();
  steps.letGo(QStringLiteral("play"));
  runTask(std::move(playing));
  EXPECT_TRUE(message().isEmpty());
}

TEST_F(PlayActionsTest, AFailedStreamNamesItsHost) {
  song.audioUrl = QStringLiteral("https://cdn.example.com/take.mp3");
  steps.failWith(QStringLiteral("play"), QStringLiteral("no codec"));
  primary();
  // The message names the host alone, without the scheme or the path.
  EXPECT_EQ(message(), u"Couldn't stream audio from cdn.example.com - check the URL in Song Edit"_qs);
}

TEST_F(PlayActionsTest, TraceLinesOnlyWithTheSwitchOn) {
  song.audioUrl = QStringLiteral("https://cdn.example.com/take.mp3");
  for (const bool on : {true, false}) {
    setSpotifyTraceForTesting(on);
    // Without this the second round would find the song already held by the local player and would
    // not start from the same state as the first.
    runTask(local.stop());
    ::testing::internal::CaptureStderr();
    primary();
    const QString traced = QString::fromStdString(::testing::internal::GetCapturedStderr());
    EXPECT_EQ(traced.contains(u"toggleReference reached, song=song-1"_qs), on) << traced.toStdString();
    EXPECT_EQ(traced.contains(u"toggleReference song=song-1 target=ReferenceTarget.localAudio"_qs), on)
        << traced.toStdString();
  }
}
