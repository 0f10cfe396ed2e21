// The reference players through the real start-up: a play action on the
// Songs page docks the YouTube video, served by the real web view host,
// over the screens with the transport bar, and the player keys drive it.

#include "core/background_task.h"
#include "db/migrations/library_schema.h"
#include "fakes/recording_click_engine.h"
#include "fakes/recording_neighbours.h"
#include "import/tour_library.h"
#include "keyboard/early_key_handlers.h"
#include "main/platform/app_exit_requests.h"
#include "main/shell/app_tab_shell.h"
#include "main/shell/quorvella_app.h"
#include "main/startup/artwork_slots.h"
#include "main/startup/player_slots.h"
#include "main/startup/quorvella_startup.h"
#include "main/startup/settings_slots.h"
#include "main/startup/shell_slots.h"
#include "main/startup/startup_context.h"
#include "main_test_support.h"
#include "reading/play_context.h"
#include "reference/audio/local_audio_player_controller.h"
#include "reference/audio/scripted_audio_facility.h"
#include "reference/web/docked_spotify_player.h"
#include "reference/web/docked_youtube_player.h"
#include "reference/web_engine/web_engine_profile.h"
#include "reference/web_engine/web_engine_webview_host.h"
#include "repositories/drift_repositories.h"
#include "repositories/song_repository.h"
#include "screens/stage/performance_screen.h"
#include "screens/stage/performance_screen_state.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/foundation/navigator.h"
#include "ui/foundation/screen_awake.h"
#include "ui/playback/mini_player_bar.h"
#include "ui/playback/play_actions.h"
#include "ui/playback/transport_bar.h"
#include "ui/players/cloud_player_scopes.h"
#include "ui/players/player_scopes.h"
#include "ui/window/app_window.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Only the host's own loopback server answers the web view.
class PlayerLoopbackOnly final : public QWebEngineUrlRequestInterceptor {
 public:
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QUrl url = info.requestUrl();
    // The prefix test takes in both http and https, while schemes such as data or blob pass. The
    // host is compared exactly, so even "localhost" would be blocked.
    if (url.scheme().startsWith(u"http") && url.host() != u"127.0.0.1") info.block(true);
  }
};

// A stand-in for the YouTube page with its message protocol: ready at
// once, playing on qvPlay, paused on qvPause, ticking while playing.
constexpr char kStartupYoutubePage[] = R"(<!DOCTYPE html><html><body style="background:#802020">
<h1 style="color:white">Test video</h1><script>
var time = 0, playing = false;
function post(o) { window.QuorvellaYoutube.postMessage(JSON.stringify(o)); }
window.qvPlay = function() { playing = true; post({type: "state", state: 1}); };
window.qvPause = function() { playing = false; post({type: "state", state: 2}); };
window.qvSeek = function(s) { time = s; };
setInterval(function() { if (playing) { time += 0.25; post({type: "tick", time: time, duration: 200}); } }, 250);
post({type: "ready"});
</script></body></html>)";

// A stand-in for the Spotify page: ready at once, playing on qvPlay or
// qvResume, paused on qvPause, with an update each time.
constexpr char kStartupSpotifyPage[] = R"(<!DOCTYPE html><html><body style="background:#205020">
<script>
var position = 0;
function post(o) { window.QuorvellaYoutube.postMessage(JSON.stringify(o)); }
function update(paused) {
  position += 2000;
  post({type: "update", position: position, duration: 200000, paused: paused, buffering: false});
}
window.qvPlay = window.qvResume = function() { update(false); };
window.qvPause = function() { update(true); };
window.qvSeek = function(s) { position = s * 1000; };
post({type: "ready"});
</script></body></html>)";

// Wraps the slot that builds the root view: it seeds the first-run bands for "local-user", copies
// them out through `seeded`, and then hands the real build on to seededBefore. The slot is taken
// by value so that the coroutine frame owns it. Both pointers must stay valid until the task ends,
// since they are used after the first suspension.
QCoro::Task<> seededLibraryFirst(StartupSlot build, StartupContext* context, FirstRunBands* seeded) {
  QCoro::Task<FirstRunBands> seeding = seedFirstRunBands(*context->repositories, u"local-user"_s);
  *seeded = co_await std::move(seeding);
  QCoro::Task<> marking = seededBefore(std::move(build), context);
  co_await std::move(marking);
}

// Starts the application on the fixture's window with players that load the two pages above. SetUp
// must finish in the Running state before a test body may use app(), bar() or player(), because
// those look the widgets up again on each call and give null when there is no QuorvellaApp in the
// window.
class PlayerStartup : public StartupFixture {
 protected:
  // Runs once for each suite that inherits it, so also for PlayerExit and PlayerOnStage. The
  // function-local statics are built on the first run and shared afterwards, which keeps one
  // profile folder for the whole process.
  static void SetUpTestSuite() {
    // Flags already set by the caller win; the default applies when there are none.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
      qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    // Chromium refuses to start as root while its sandbox is on.
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    static TempDir profileFolder;
    ensurePersistentWebviewEnvironment(profileFolder.path());
    // The profile does not take ownership of the interceptor, so it has to outlive the suite;
    // hence static.
    static PlayerLoopbackOnly interceptor;
    webviewProfile()->setUrlRequestInterceptor(&interceptor);
    // As the program's launch does, so that the player keys see every key.
    installEarlyKeyDispatcher();
  }
  // The order matters: the neighbours are changed before realEnvironment reads them, the hooks are
  // replaced before the environment is moved into the startup, and the window is shown before keys
  // are sent, since key() needs its window handle.
  void SetUp() override {
    neighbours.songListScreen = {};
    neighbours.setlistListScreen = {};
    // The outer factory makes the player; the inner one is handed to it for making its web view
    // host. The page's bytes take the place of the real player page, so no request to the video
    // service is needed.
    neighbours.youtubePlayer = [] {
      return std::make_shared<DockedYoutubePlayer>([] { return std::make_unique<WebEngineWebviewHost>(std::nullopt); },
                                                   PlaybackFailureReporter(), systemTimers(),
                                                   QByteArray(kStartupYoutubePage));
    };
    neighbours.spotifyPlayer = [] {
      return std::make_shared<DockedSpotifyPlayer>([] { return std::make_unique<WebEngineWebviewHost>(std::nullopt); },
                                                   PlaybackFailureReporter(), systemTimers(),
                                                   QByteArray(kStartupSpotifyPage));
    };
    installDataFolder();
    installDatabaseProvider();
    window.resize(1100, 760);
    window.show();
    setAppWindowController(&fakeWindow);
    StartupEnvironment environment = realEnvironment(neighbours);
    // Read here, so a derived fixture has to set the flag in its constructor; a test body would be
    // too late.
    if (scriptedLocalAudio) {
      // Whether or not this machine has an audio output.
      environment.hooks.localAudioPlayer = [this](StartupContext& c) -> QCoro::Task<> {
        c.localAudioPlayer = std::make_shared<LocalAudioPlayerController>(
            c.settingsRepository, std::make_unique<ScriptedAudioFacility>(audioSteps, audioLog),
            PlaybackFailureReporter());
        co_return;
      };
    }
    environment.exitRequests = &exitRequests;
    // The capture copies the existing hook before the assignment replaces it, so the wrapper calls
    // the earlier build and not itself. It also keeps the repositories for the tests to read the
    // seeded songs.
    environment.hooks.rootView = [this, build = environment.hooks.rootView](StartupContext& c) {
      repositories = c.repositories;
      return seededLibraryFirst(build, &c, &seeded);
    };
    startup = std::make_unique<QuorvellaStartup>(std::move(environment));
    runTask(startup->run(), 30s);
    ASSERT_EQ(startup->state(), QuorvellaStartup::State::Running);
  }
  // Undoes SetUp from the inside out. The video is stopped while the application and its navigator
  // still exist, and startup maintenance has to reach zero before the repositories and the startup
  // are let go. The database provider is restored last. When the start-up failed, player() is null
  // and the stop is skipped.
  void TearDown() override {
    if (YoutubePlayerController* youtube = player()) runTask(youtube->stop(), 10s);
    pumpUntil([] { return runningStartupMaintenances() == 0; });
    repositories.reset();
    startup.reset();
    setAppWindowController(nullptr);
    restoreDatabaseProvider();
  }
  QuorvellaApp* app() const { return qobject_cast<QuorvellaApp*>(window.centralWidget()); }
  MiniPlayerBar* bar() const { return app() ? app()->findChild<MiniPlayerBar*>() : nullptr; }
  // Looks the controller up from the navigator, so it works whichever route is on top.
  YoutubePlayerController* player() const { return app() ? YoutubePlayerScope::maybeOf(app()->navigator()) : nullptr; }
  // The key goes to the window's handle and not to a chosen widget, so the early key handlers and
  // the focus decide who gets it, as with real typing. Draining afterwards lets queued reactions
  // run before the caller checks anything.
  void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(window.windowHandle(), k, modifiers);
    drainEvents();
  }

  bool scriptedLocalAudio = false;
  HeldSteps audioSteps;
  QStringList audioLog;
  int quits = 0;
  // Counts the quit callback instead of ending the test process. It is declared before `startup`,
  // which is given its address, so it is destroyed after it.
  AppExitRequests exitRequests{[this] { ++quits; }};
  RecordingNeighbours fakes;
  // Initialised from `fakes`, so `fakes` must stay declared above it.
  StartupNeighbours neighbours = fakes.neighbours();
  std::unique_ptr<QuorvellaStartup> startup;
  std::shared_ptr<DriftRepositories> repositories;
  FirstRunBands seeded;
};

TEST_F(PlayerStartup, APlayActionDocksTheVideoWithTheTransportBarAndTheKeysDriveIt) {
  ASSERT_NE(bar(), nullptr);
  EXPECT_FALSE(bar()->transportBar()->isVisible());
  const QHash<QString, QString> bodies = runTask(repositories->songs().readLyricsBodies(seeded.sampleBand.id));
  ASSERT_FALSE(bodies.isEmpty());
  const QString id = bodies.keys().first();
  const QList<Song> songs = runTask(repositories->songs().getByIds({id}));
  ASSERT_EQ(songs.size(), 1);
  SongSummary song = songs.first().toSummary();
  // Set on the summary in memory alone; the stored song is not changed.
  song.youtubeUrl = u"https://www.youtube.com/watch?v=dQw4w9WgXcQ"_s;

  QWidget* songsPage = app()->navigator()->currentRoute();
  LocalAudioPlayerController* local = AudioPlayerScope::maybeOf(songsPage);
  YoutubePlayerController* youtube = YoutubePlayerScope::maybeOf(songsPage);
  ASSERT_NE(local, nullptr);
  ASSERT_NE(youtube, nullptr);
  runTask(toggleReference(songsPage, *local, repositories->localAudio(), song, SpotifyPlayerScope::maybeOf(songsPage),
                          *youtube),
          30s);
  // isPlaying turns true after the page has loaded and answered qvPlay with state 1, so this waits
  // for a round trip through the web view.
  pumpUntil([&] { return youtube->isPlaying() && bar()->dock() != nullptr; }, 30s);
  ASSERT_TRUE(youtube->isPlaying());
  EXPECT_TRUE(bar()->transportBar()->isVisible());
  QWidget* dock = bar()->dock();
  ASSERT_NE(dock, nullptr);
  EXPECT_EQ(dock->objectName(), u"docked-video-material"_s);
  const QSize area = bar()->area()->size();
  // QRect::bottomRight lies one pixel inside the true corner, hence the added point. In an area
  // 1000 wide the dock's last pixel column is 995, and 995 + 1 equals 1000 - 4: a margin of four
  // pixels.
  EXPECT_EQ(dock->geometry().bottomRight() + QPoint(1, 1), QPoint(area.width() - 4, area.height() - 4));
  // The page ticks four times a second while playing, so the first tick already reports 0.25 s.
  pumpUntil([&] { return youtube->position() > 0us; }, 10s);
  drainEvents();
  writeTestImage(window.grab().toImage(), u"main/players", u"docked_video_on_songs_page");

  // Ctrl+Space pauses through the page's qvPause.
  key(Qt::Key_Space, Qt::ControlModifier);
  pumpUntil([&] { return !youtube->isPlaying(); }, 10s);
  EXPECT_FALSE(youtube->isPlaying());

  // V cycles the size; Shift+V hides the dock, which keeps its video.
  const QSize before = dock->size();
  key(Qt::Key_V);
  // The dock is fetched anew on each pass and checked for null, so the wait also holds if the
  // resize replaces the widget.
  pumpUntil([&] { return bar()->dock() && bar()->dock()->size() != before; }, 5s);
  EXPECT_NE(bar()->dock()->size(), before);
  key(Qt::Key_V, Qt::ShiftModifier);
  // Hidden means moved past the right edge of the area, with the widget still there; a destroyed
  // dock would lose the loaded track checked next.
  EXPECT_GE(bar()->dock()->x(), area.width());
  EXPECT_TRUE(youtube->hasTrackLoaded());

  // Ctrl+Shift+Space stops: the dock and the bar go.
  key(Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
  pumpUntil([&] { return !youtube->hasTrackLoaded(); }, 10s);
  drainEvents();
  EXPECT_EQ(bar()->dock(), nullptr);
  EXPECT_FALSE(bar()->transportBar()->isVisible());
}

class PlayerExit : public PlayerStartup {
 protected:
  // GoogleTest constructs the fixture before it calls SetUp, so the flag is in place when the
  // audio hook is chosen.
  PlayerExit() { scriptedLocalAudio = true; }
};

TEST_F(PlayerExit, AnExitRequestStopsAllThreePlayersWithinTwoSeconds) {
  QWidget* songsPage = app()->navigator()->currentRoute();
  YoutubePlayerController* youtube = YoutubePlayerScope::maybeOf(songsPage);
  SpotifyPlayerController* spotify = SpotifyPlayerScope::maybeOf(songsPage);
  LocalAudioPlayerController* local = AudioPlayerScope::maybeOf(songsPage);
  ASSERT_NE(youtube, nullptr);
  ASSERT_NE(spotify, nullptr);
  ASSERT_NE(local, nullptr);
  // The play actions let one play at a time; each player is loaded here
  // directly, so that the exit finds all three holding a track.
  runTask(youtube->load(u"https://www.youtube.com/watch?v=dQw4w9WgXcQ"_s, u"song-a"_s, u"A"_s, u"dQw4w9WgXcQ"_s), 30s);
  runTask(spotify->load(u"https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC"_s, u"song-b"_s, u"B"_s,
                        u"4uLU6hMCjMI75M1A2tKUQC"_s),
          30s);
  runTask(local->play(u"/recordings/c.wav"_s, u"song-c"_s, u"C"_s), 10s);
  pumpUntil([&] { return youtube->isPlaying() && spotify->isPlaying(); }, 30s);
  ASSERT_TRUE(youtube->isPlaying());
  ASSERT_TRUE(spotify->isPlaying());
  ASSERT_TRUE(local->hasTrackLoaded());

  QElapsedTimer clock;
  // Holds the moment the last of the three let go of its track. The two-second limit applies to
  // that moment and not to the whole exit request, which may run longer.
  std::optional<qint64> allStoppedAfter;
  // Called on each change of any player; the first call that finds all three empty sets the time
  // and later ones leave it alone.
  const auto noteStopped = [&] {
    if (!allStoppedAfter && !youtube->hasTrackLoaded() && !spotify->hasTrackLoaded() && !local->hasTrackLoaded())
      allStoppedAfter = clock.elapsed();
  };
  // Declared after the values the callback refers to, so it is destroyed first and no callback can
  // reach a dead local.
  QObject watching;  // ends the watch with the test
  for (ReferencePlayerController* player : std::initializer_list<ReferencePlayerController*>{youtube, spotify, local})
    QObject::connect(player, &ReferencePlayerController::changed, &watching, noteStopped);
  clock.start();
  EXPECT_EQ(runTask(exitRequests.requestAppExit(), 30s), AppExitResponse::Exit);
  EXPECT_EQ(quits, 1);
  ASSERT_TRUE(allStoppedAfter.has_value()) << "a player still holds its track";
  EXPECT_LT(*allStoppedAfter, 2000);
  EXPECT_TRUE(audioLog.contains(u"stop"_s)) << audioLog.join(u", ").toStdString();
}

// The stage view's own keys turn pages with Left; the player keys come first.
class PlayerOnStage : private RecordingClickEngineInPlace, public PlayerStartup {
 protected:
  // Acquiring and releasing do nothing, so the stage leaves the machine's sleep setting alone.
  class NoAwake final : public ScreenAwake {
   public:
    void acquire() override {}
    void release() override {}
  };
  // Static: the stage lets go of it when the window goes, after the fixture's members.
  PlayerOnStage() { neighbours.screenAwake = &awake; }
  static inline NoAwake awake;
};

TEST_F(PlayerOnStage, CtrlLeftSeeksTheLoadedTrackAndTurnsNoPage) {
  const QHash<QString, QString> bodies = runTask(repositories->songs().readLyricsBodies(seeded.sampleBand.id));
  ASSERT_GE(bodies.size(), 2);
  QStringList ids = bodies.keys();
  // QHash gives its keys in no fixed order; sorting makes each run pick the same two songs.
  ids.sort();
  ids = ids.mid(0, 2);
  const QList<Song> songs = runTask(repositories->songs().getByIds(QSet<QString>(ids.begin(), ids.end())));
  QHash<QString, Song> live;
  for (const Song& song : songs) live.insert(song.id, song);
  // Index 1 starts on the second song, so that a page turned back by mistake would show as a
  // change of song.
  const std::optional<SetlistPlayEntries> played =
      playEntriesFrom({SetlistEntry{.songId = ids.at(0)}, SetlistEntry{.songId = ids.at(1)}}, live, 1);
  ASSERT_TRUE(played.has_value());
  SetlistPlayContext::Parts parts;
  parts.entries = played->entries;
  parts.breaksAfter = played->breaksAfter;
  parts.index = played->index;

  QWidget* songsPage = app()->navigator()->currentRoute();
  YoutubePlayerController* youtube = YoutubePlayerScope::maybeOf(songsPage);
  ASSERT_NE(youtube, nullptr);
  // Not awaited: the test goes on while the push runs, and the wait below sees the screen arrive.
  runDetached(QStringLiteral("stage from the songs page"),
              pushPerformanceScreen(songsPage, {.repositories = repositories,
                                                .song = played->entries.at(1).song,
                                                .playContext = SetlistPlayContext(parts)}));
  pumpUntil([&] { return qobject_cast<PerformanceScreen*>(app()->navigator()->currentRoute()) != nullptr; });
  auto* stage = qobject_cast<PerformanceScreen*>(app()->navigator()->currentRoute());
  ASSERT_NE(stage, nullptr);
  drainEvents();
  const QString shown = stage->state().song().id;
  ASSERT_EQ(shown, played->entries.at(1).song.id);

  runTask(youtube->load(u"https://www.youtube.com/watch?v=dQw4w9WgXcQ"_s, shown, u"A"_s, u"dQw4w9WgXcQ"_s), 30s);
  // Six seconds take 24 ticks of 0.25 s. The height matters for the check below: from 2 s, a drop
  // of more than 3 s would need a negative position.
  pumpUntil([&] { return youtube->position() >= 6s; }, 30s);
  const std::chrono::microseconds before = youtube->position();
  ASSERT_GE(before, 6s);

  // At the top of the second song Left alone would go back a song.
  key(Qt::Key_Left, Qt::ControlModifier);
  // Playback by itself moves forward, so falling from 6 s to below 3 s can come only from a seek.
  pumpUntil([&] { return youtube->position() < before - 3s; }, 10s);
  EXPECT_LT(youtube->position(), before - 3s);
  EXPECT_EQ(stage->state().song().id, shown);
}

}  // namespace
