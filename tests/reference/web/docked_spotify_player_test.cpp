/*
 * Drives the docked Spotify player with recording hosts in place of a web view and fake timers in
 * place of the clock. A test loads a track, posts JSON messages as the page would, and compares
 * the scripts, addresses and events that come out. The helpers drain the event loop after a
 * message or a clock step, so that queued work is done before the checks. Most of the rules tested
 * concern when an update from the page is believed, and when silence or a pause counts as a
 * failure.
 */
#include "reference/web/docked_spotify_player.h"

#include "fakes/fake_timers.h"
#include "recording_webview_host.h"
#include "reference/web/spotify_embed_host.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

const QString kSpotifyTestLink = QStringLiteral("https://open.spotify.com/track/t1");
const QString kSpotifyTestPage = QStringLiteral("http://127.0.0.1:4000/player.html?uri=spotify:track:t1");

class DockedSpotifyPlayerTest : public testing::Test {
 protected:
  DockedSpotifyPlayerTest() {
    // Both this hook and the sign-in hook write to one list, so tests can check their order as
    // well as their number.
    player.setPlaybackFailureHook([this](SpotifyPlaybackFailure failure) {
      events << (failure == SpotifyPlaybackFailure::neverStarted ? QStringLiteral("neverStarted")
                                                                 : QStringLiteral("previewCeiling"));
    });
    player.setForgetSignInHook([this] { events << QStringLiteral("cleared"); });
    player.setOpenLinkHooks([this](const QString& link) { openedOutside << link; });
  }
  void load(const QString& trackId = QStringLiteral("t1")) {
    runTask(player.load(kSpotifyTestLink, QStringLiteral("song-1"), QStringLiteral("Take"), trackId));
  }
  // Needs an earlier load(): until a host has been made, the current one is null.
  void post(const QString& json) {
    hosts.current->post(json);
    drainEvents();
  }
  // Position and duration are in milliseconds, as the page sends them: 5000 is 5 s.
  void update(int position, int duration, bool paused = false, bool buffering = false) {
    post(QStringLiteral(R"({"type":"update","position":%1,"duration":%2,"paused":%3,"buffering":%4})")
             .arg(position)
             .arg(duration)
             .arg(paused ? u"true" : u"false")
             .arg(buffering ? u"true" : u"false"));
  }
  void advance(std::chrono::milliseconds by) {
    timers.advance(by);
    drainEvents();
  }
  // Empties the log as it reads it, so the next call returns just the scripts run since.
  QStringList takeScripts() { return std::exchange(hosts.log->scripts, {}); }

  RecordingHosts hosts;
  FakeTimers timers;
  QStringList loadFailures;
  QStringList events;
  QStringList openedOutside;
  // Declared last and so destroyed first, while the hosts, timers and lists it was given still
  // exist.
  DockedSpotifyPlayer player{hosts.factory(), [this](const PlaybackFailure&) { loadFailures << QStringLiteral("x"); },
                             timers, "<html>spotify test page</html>"};
};

}  // namespace

TEST_F(DockedSpotifyPlayerTest, LoadServesThePageWithTheEncodedTrack) {
  // The ampersand and equals sign must come out as %26 and %3D; left as they are, they would start
  // a second query parameter.
  load(QStringLiteral("t1&x=1"));
  EXPECT_EQ(hosts.log->pages, QStringList{QStringLiteral("<html>spotify test page</html>")});
  EXPECT_EQ(hosts.log->urls,
            QStringList{QStringLiteral("http://127.0.0.1:4000/player.html?uri=spotify:track:t1%26x%3D1")});
  EXPECT_TRUE(player.hasDockSurface());
}

TEST_F(DockedSpotifyPlayerTest, OfTwoQuickLoadsOnlyTheSecondLoadsAndTheFirstFailsQuietly) {
  hosts.log->slowServe = true;
  hosts.log->firstServeFailure = std::make_exception_ptr(std::runtime_error("bind refused"));
  // QCoro tasks start running when called, so both loads are under way before either is waited
  // for. The first takes the prepared failure with it and throws after the second has begun.
  QCoro::Task<> first =
      player.load(kSpotifyTestLink, QStringLiteral("song-1"), QStringLiteral("A"), QStringLiteral("a"));
  QCoro::Task<> second =
      player.load(kSpotifyTestLink, QStringLiteral("song-2"), QStringLiteral("B"), QStringLiteral("b"));
  runTask(std::move(first));
  runTask(std::move(second));
  EXPECT_EQ(player.songId(), QStringLiteral("song-2"));
  EXPECT_EQ(hosts.log->urls, QStringList{QStringLiteral("http://127.0.0.1:4000/player.html?uri=spotify:track:b")});
  // The first load's failure is reported once, but it must not dispose a host, since the second
  // load depends on one.
  EXPECT_EQ(hosts.log->disposed, 0);
  EXPECT_EQ(loadFailures.size(), 1);
}

TEST_F(DockedSpotifyPlayerTest, SeekGuardKeepsTheTargetUntilAnUpdateReachesIt) {
  load();
  post(QStringLiteral(R"({"type":"ready"})"));
  update(5000, 180000);
  runTask(player.seek(20s));
  EXPECT_EQ(takeScripts().last(), QStringLiteral("qvSeek(20.0)"));
  // An update far from the 20 s target is taken as stale and the position stays put. The one at
  // 20.4 s is close enough to count as arrival, and its own position is then shown.
  update(90000, 180000);
  EXPECT_EQ(player.position(), 20s);
  update(20400, 180000);
  EXPECT_EQ(player.position(), 20400ms);
  update(21400, 180000);
  EXPECT_EQ(player.position(), 21400ms);
}

TEST_F(DockedSpotifyPlayerTest, APreviewClipIsReportedAtOnceAndCountsAsStoppedAtItsEnd) {
  load();
  // A length of 30 s marks the clip as a preview on its first update, long before it ends.
  update(1000, 30000);
  EXPECT_EQ(events, QStringList{QStringLiteral("previewCeiling")});
  EXPECT_FALSE(player.reportsTrackLength());
  EXPECT_TRUE(player.isPlaying());
  // The update still says playing, but with 1.4 s left of the 30 s the clip already counts as
  // stopped. The failure is not reported a second time.
  update(28600, 30000);
  EXPECT_FALSE(player.isPlaying());
  EXPECT_EQ(events.size(), 1);
}

TEST_F(DockedSpotifyPlayerTest, AFullTrackPausedAtThePreviewEndIsReportedUnlessTheUserPaused) {
  load();
  update(29000, 180000);
  // The track claims 180 s yet pauses at 29.2 s with no pause asked for through the player, which
  // is read as the preview limit.
  update(29200, 180000, /*paused=*/true);
  EXPECT_EQ(events, QStringList{QStringLiteral("previewCeiling")});

  load(QStringLiteral("t2"));
  EXPECT_EQ(events.last(), QStringLiteral("cleared"));
  events.clear();
  update(29000, 180000);
  // Pausing through the player first makes the same update at 29.2 s an ordinary pause: nothing is
  // reported and the track length still counts.
  runTask(player.togglePlayPause());
  EXPECT_EQ(takeScripts().last(), QStringLiteral("qvPause()"));
  update(29200, 180000, /*paused=*/true);
  EXPECT_TRUE(events.isEmpty());
  EXPECT_TRUE(player.reportsTrackLength());
}

TEST_F(DockedSpotifyPlayerTest, WatchdogRestartsWhileBufferingAndReportsANeverStartedTrackOnce) {
  load();
  post(QStringLiteral(R"({"type":"ready"})"));
  EXPECT_EQ(takeScripts(), QStringList{QStringLiteral("qvPlay()")});
  // The steps add up to 15 s, but each buffering update restarts the watchdog, so it never sees
  // more than 5 s of silence.
  for (int i = 0; i < 3; ++i) {
    advance(5s);
    update(0, 180000, false, /*buffering=*/true);
  }
  EXPECT_TRUE(events.isEmpty());
  advance(kSpotifyWatchdog);
  EXPECT_EQ(events, QStringList{QStringLiteral("neverStarted")});
  // Another press of play and another full wait must not report the same track again.
  runTask(player.togglePlayPause());
  advance(kSpotifyWatchdog);
  EXPECT_EQ(events.size(), 1);
}

TEST_F(DockedSpotifyPlayerTest, PlaybackPastOneSecondCancelsTheWatchdog) {
  load();
  post(QStringLiteral(R"({"type":"ready"})"));
  update(0, 180000, false, true);
  // Just past the one-second mark; the 30 s of silence that follow must then raise nothing.
  update(1001, 180000);
  advance(30s);
  EXPECT_TRUE(events.isEmpty());
  EXPECT_TRUE(player.hasTrackLoaded());
}

TEST_F(DockedSpotifyPlayerTest, AutoplayRefusalKeepsTheTrackOtherErrorsStop) {
  load();
  post(QStringLiteral(R"({"type":"ready"})"));
  // A refused autoplay also calls off the watchdog: the track stays loaded, waiting for the user
  // to press play.
  post(QStringLiteral(R"({"type":"error","code":"autoplay"})"));
  advance(kSpotifyWatchdog);
  EXPECT_TRUE(events.isEmpty());
  EXPECT_TRUE(player.hasTrackLoaded());
  post(QStringLiteral(R"({"type":"error","code":"api-load"})"));
  EXPECT_FALSE(player.hasTrackLoaded());
  EXPECT_EQ(hosts.log->disposed, 1);
}

TEST_F(DockedSpotifyPlayerTest, RestartWhilePausedPlaysThenPausesAndPausesALatePlayingUpdate) {
  load();
  update(40000, 180000, /*paused=*/true);
  takeScripts();
  runTask(player.seek(0s));
  // A restart from pause sends no seek script; it plays and pauses again at once.
  EXPECT_EQ(takeScripts(), (QStringList{QStringLiteral("qvPlay()"), QStringLiteral("qvPause()")}));
  // The page can still report playing after that pause. The player answers with a second pause and
  // does not show itself as playing.
  update(100, 180000, /*paused=*/false);
  EXPECT_EQ(takeScripts(), QStringList{QStringLiteral("qvPause()")});
  EXPECT_FALSE(player.isPlaying());
}

TEST_F(DockedSpotifyPlayerTest, SignInReloadsByPlayBeforeTheLandingAndAfterItsSettle) {
  load();
  update(1000, 30000);
  runTask(player.openLoginTask());
  EXPECT_EQ(hosts.log->urls.last(), spotifyLoginUrl());
  EXPECT_TRUE(spotifyLoginUrl().endsWith(u"?continue=https%3A%2F%2Fopen.spotify.com%2F"));
  // The login page replaces the track's page, so the old position and length must not stay on
  // show.
  EXPECT_EQ(player.progressNotifier().value(), PlaybackProgress{});
  // Play before the landing reloads the track.
  runTask(player.togglePlayPause());
  drainEvents();
  EXPECT_EQ(hosts.log->urls.last(), kSpotifyTestPage);
  EXPECT_EQ(events, (QStringList{QStringLiteral("previewCeiling"), QStringLiteral("cleared")}));

  runTask(player.openLoginTask());
  hosts.current->navigate(QStringLiteral("https://open.spotify.com/"));
  // The landing starts a settling time that is still running after 1 s, so play loads nothing. By
  // 2 s it is over and the track has been reloaded, exactly once.
  advance(1s);
  const int loads = hosts.log->urls.size();
  runTask(player.togglePlayPause());
  drainEvents();
  EXPECT_EQ(hosts.log->urls.size(), loads);
  advance(1s);
  EXPECT_EQ(hosts.log->urls.last(), kSpotifyTestPage);
  EXPECT_EQ(hosts.log->urls.size(), loads + 1);
}

// No track was loaded, so there is no host to show the login page, and none is made for it.
TEST_F(DockedSpotifyPlayerTest, OpenLoginWithoutAReadyHostDoesNothing) {
  runTask(player.openLoginTask());
  EXPECT_TRUE(hosts.log->urls.isEmpty());
  EXPECT_EQ(hosts.log->made, 0);
}

TEST_F(DockedSpotifyPlayerTest, NavigationAwayReloadsAndOpensOutsideUnlessJustSignedIn) {
  load();
  // Data addresses do not count as leaving the page; the Spotify address after it does, so just
  // one reload and one opened link follow.
  hosts.current->navigate(QStringLiteral("data:text/html,x"));
  hosts.current->navigate(QStringLiteral("https://open.spotify.com/track/t1"));
  drainEvents();
  EXPECT_EQ(openedOutside, QStringList{kSpotifyTestLink});
  EXPECT_EQ(hosts.log->urls, (QStringList{kSpotifyTestPage, kSpotifyTestPage}));

  // Going through the login and back by play starts a span in which leaving the page opens nothing
  // outside. Once it has passed, the same navigation opens the link again.
  runTask(player.openLoginTask());
  runTask(player.togglePlayPause());
  drainEvents();
  hosts.current->navigate(QStringLiteral("https://open.spotify.com/track/t1"));
  drainEvents();
  EXPECT_EQ(openedOutside.size(), 1);
  advance(kSpotifyOpenSuppression);
  hosts.current->navigate(QStringLiteral("https://open.spotify.com/track/t1"));
  drainEvents();
  EXPECT_EQ(openedOutside.size(), 2);
}

TEST_F(DockedSpotifyPlayerTest, UntrustedUpdatesReadNonNumbersAsAbsent) {
  load();
  update(5000, 180000);
  // The first two texts are not objects. The third is a real update with unusable numbers: its
  // position reads as 0, while the missing duration leaves the known 180 s in place.
  for (const char* text : {"nope", "[]", R"({"type":"update","position":"9","duration":null})"})
    post(QString::fromLatin1(text));
  EXPECT_EQ(player.position(), 0s);
  EXPECT_EQ(player.duration(), 180s);
}

TEST_F(DockedSpotifyPlayerTest, AFailedDisposeStillEndsTheStop) {
  load();
  // The exception must not keep the player from letting go of its track and surface.
  hosts.log->disposeFailure = std::make_exception_ptr(std::runtime_error("gone"));
  runTask(player.stop());
  EXPECT_FALSE(player.hasTrackLoaded());
  EXPECT_FALSE(player.hasDockSurface());
}
