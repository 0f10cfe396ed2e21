/*
 * Drives the docked YouTube player with recording hosts and fake timers, then once more with the
 * application's own host over a module that is not there. Messages posted as the page's JSON
 * become position, duration and playing state, and an error, a timeout or a failed serve ends in a
 * stop. Tests read the outcome from the player itself, the host log and the lists filled by the
 * hooks. Several of them depend on overlap, where a stop is still running as the next load begins.
 */
#include "reference/web/docked_youtube_player.h"

#include "core/runtime_module.h"
#include "fakes/fake_timers.h"
#include "recording_webview_host.h"
#include "reference/web/loading_webview_host.h"
#include "support/captured_stderr.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;
using std::chrono::microseconds;

namespace {

const QString kYoutubeTestLink = QStringLiteral("https://youtu.be/vid1");

class DockedYoutubePlayerTest : public testing::Test {
 protected:
  DockedYoutubePlayerTest() {
    // Refused embeds and navigation away are kept in separate lists, since both hand out the same
    // link.
    player.setEmbedRestrictedHook([this](const QString& link) { restricted << link; });
    player.setOpenLinkHooks([this](const QString& link) { openedOutside << link; });
  }
  void load(const QString& videoId = QStringLiteral("vid1"), const QString& songId = QStringLiteral("song-1")) {
    runTask(player.load(kYoutubeTestLink, songId, QStringLiteral("Take"), videoId));
  }
  void post(const QString& json) {
    hosts.current->post(json);
    drainEvents();
  }

  RecordingHosts hosts;
  FakeTimers timers;
  // One entry for each reported failure: its code, or an empty string when it has none.
  QStringList failures;
  QStringList restricted;
  QStringList openedOutside;
  // Comes after the lists, hosts and timers it uses, so that it is destroyed before them.
  DockedYoutubePlayer player{hosts.factory(),
                             [this](const PlaybackFailure& failure) { failures << failure.code.value_or(QString()); },
                             timers, "<html>test page</html>"};
};

}  // namespace

TEST_F(DockedYoutubePlayerTest, LoadServesItsPageWithTheVideoAndPlaysWhenReady) {
  load(QStringLiteral("a&b"));
  EXPECT_EQ(hosts.log->pages, QStringList{QStringLiteral("<html>test page</html>")});
  EXPECT_EQ(hosts.log->urls, QStringList{QStringLiteral("http://127.0.0.1:4000/player.html?v=a%26b")});
  EXPECT_TRUE(player.hasVideo());
  // The player counts as buffering from the load on, before the page has said anything; the play
  // script waits for the ready message.
  EXPECT_TRUE(player.isBuffering());
  post(QStringLiteral(R"({"type":"ready"})"));
  EXPECT_EQ(hosts.log->scripts, QStringList{QStringLiteral("qvPlay()")});
}

TEST_F(DockedYoutubePlayerTest, TicksAndStatesBecomeThePlayerState) {
  load();
  post(QStringLiteral(R"({"type":"tick","time":1,"duration":200})"));
  // The page counts in seconds: 12.3456 s is 12345.6 ms and rounds to 12346. A duration of 0 means
  // not known yet and must not wipe out the 200 s from the first tick.
  post(QStringLiteral(R"({"type":"tick","time":12.3456,"duration":0})"));
  EXPECT_EQ(player.position(), 12346ms);
  EXPECT_EQ(player.duration(), 200s);
  post(QStringLiteral(R"({"type":"state","state":1})"));
  EXPECT_TRUE(player.isPlaying());
  EXPECT_FALSE(player.isBuffering());
  // Buffering in the middle of a video still counts as playing, so both answers are true at once.
  post(QStringLiteral(R"({"type":"state","state":3})"));
  EXPECT_TRUE(player.isPlaying());
  EXPECT_TRUE(player.isBuffering());
  // The end puts the position back to the start but keeps the length.
  post(QStringLiteral(R"({"type":"state","state":0})"));
  EXPECT_FALSE(player.isPlaying());
  EXPECT_EQ(player.position(), 0s);
  EXPECT_EQ(player.duration(), 200s);
}

TEST_F(DockedYoutubePlayerTest, UntrustedMessagesAreIgnored) {
  load();
  post(QStringLiteral(R"({"type":"tick","time":5,"duration":60})"));
  // None of the first three is an object with a text type. The fourth is a proper tick whose time
  // is text instead of a number.
  for (const char* text : {"not json", "[1]", R"({"type":7})", R"({"type":"tick","time":"9","duration":60})"})
    post(QString::fromLatin1(text));
  // A non-number time reads as absent: position 0, the duration kept.
  EXPECT_EQ(player.position(), 0s);
  EXPECT_EQ(player.duration(), 60s);
}

TEST_F(DockedYoutubePlayerTest, RefusedEmbedStopsThenHandsTheLinkOutOnce) {
  load();
  // This code means the owner does not allow embedding. The player stops, reports the code with
  // the prefix yt_ and hands out the link it was loaded with.
  post(QStringLiteral(R"({"type":"error","code":150})"));
  EXPECT_FALSE(player.hasTrackLoaded());
  EXPECT_EQ(hosts.log->disposed, 1);
  EXPECT_EQ(restricted, QStringList{kYoutubeTestLink});
  EXPECT_EQ(failures, QStringList{QStringLiteral("yt_150")});
}

TEST_F(DockedYoutubePlayerTest, OtherErrorsStopWithoutACallback) {
  load();
  // An error that is not about embedding takes the same path to the stop, but the link is not
  // handed out.
  post(QStringLiteral(R"({"type":"error","code":100})"));
  EXPECT_FALSE(player.hasTrackLoaded());
  EXPECT_TRUE(restricted.isEmpty());
  EXPECT_EQ(failures, QStringList{QStringLiteral("yt_100")});
}

TEST_F(DockedYoutubePlayerTest, ANewerLoadKeepsTheRefusalOfTheOlderFromReachingTheHook) {
  load();
  hosts.log->slowDispose = true;
  // The refusal's stop is still disposing when the second load starts.
  hosts.current->post(QStringLiteral(R"({"type":"error","code":101})"));
  load(QStringLiteral("vid2"), QStringLiteral("song-2"));
  // The host counts a disposal before its short sleep, so reaching 1 does not mean it is done. The
  // extra 20 ms let it finish and give a wrongly called hook the time to show up.
  pumpUntil([&] { return hosts.log->disposed == 1; });
  pumpFor(20ms);
  EXPECT_TRUE(restricted.isEmpty());
  EXPECT_EQ(player.songId(), QStringLiteral("song-2"));
}

TEST_F(DockedYoutubePlayerTest, LoadTimeOutStopsOnlyWithoutProgress) {
  load();
  // The time is still 0, but a known duration is progress enough to keep the track past the
  // timeout.
  post(QStringLiteral(R"({"type":"tick","time":0,"duration":240})"));
  timers.advance(kYoutubeLoadTimeout);
  drainEvents();
  EXPECT_TRUE(player.hasTrackLoaded());

  // No tick arrives for this load, so the same wait stops it. A timeout is not a refused embed,
  // hence the empty list below.
  load(QStringLiteral("vid2"));
  timers.advance(kYoutubeLoadTimeout);
  drainEvents();
  EXPECT_FALSE(player.hasTrackLoaded());
  EXPECT_TRUE(restricted.isEmpty());
}

TEST_F(DockedYoutubePlayerTest, AFailedServeStopsThisLoadOnly) {
  hosts.log->serveFailure = std::make_exception_ptr(std::runtime_error("bind refused"));
  load();
  EXPECT_FALSE(player.hasTrackLoaded());
  // The host was made before serving failed, so the stop has to dispose it.
  EXPECT_EQ(hosts.log->disposed, 1);
}

TEST_F(DockedYoutubePlayerTest, ScriptsForPlayPauseAndSeek) {
  load();
  runTask(player.togglePlayPause());
  // The toggle goes by the state the page reports: without this message the next press would not
  // count as a pause.
  post(QStringLiteral(R"({"type":"state","state":1})"));
  runTask(player.togglePlayPause());
  runTask(player.seek(83250ms));
  EXPECT_EQ(hosts.log->scripts,
            (QStringList{QStringLiteral("qvPlay()"), QStringLiteral("qvPause()"), QStringLiteral("qvSeek(83.25)")}));
  // The position moves to the target at once, without waiting for a tick. In the script the 83250
  // ms are written as seconds, 83.25.
  EXPECT_EQ(player.position(), 83250ms);
}

TEST_F(DockedYoutubePlayerTest, NavigationAwayReloadsThePageAndOpensTheLinkOutside) {
  load();
  const QString page = hosts.log->urls.last();
  // A blank page and the player's own address both occur while loading, so neither may count as
  // leaving.
  hosts.current->navigate(QStringLiteral("about:blank"));
  hosts.current->navigate(page);
  EXPECT_TRUE(openedOutside.isEmpty());
  hosts.current->navigate(QStringLiteral("https://www.youtube.com/watch?v=vid1"));
  drainEvents();
  // What opens is the link given to load(), not the address the page went to.
  EXPECT_EQ(openedOutside, QStringList{kYoutubeTestLink});
  EXPECT_EQ(hosts.log->urls, (QStringList{page, page}));
}

TEST_F(DockedYoutubePlayerTest, AFailedDisposeStillEndsTheStop) {
  load();
  hosts.log->disposeFailure = std::make_exception_ptr(std::runtime_error("gone"));
  runTask(player.stop());
  EXPECT_FALSE(player.hasTrackLoaded());
  load();
  // The host that failed to dispose is not used again; the next load makes a second one.
  EXPECT_EQ(hosts.log->made, 2);
}

// The application's host without the web view module: the load ends on the
// player's failure path, logged with the module's message, no video held;
// the next load tries the module again.
TEST(DockedYoutubePlayerOverTheModule, AMissingModuleFailsTheLoad_TheNextLoadTriesAgain) {
  TempDir folder;
  // The temporary folder is empty, so the module's path names a file that does not exist.
  RuntimeModule module(QStringLiteral("libquorvella_web.so"), folder.path());
  FakeTimers timers;
  // Hosts are made over one shared module, so the second load asks the same module that has
  // already failed once.
  DockedYoutubePlayer player([&module] { return std::make_unique<LoadingWebviewHost>(module); },
                             PlaybackFailureReporter(), timers, "<html>test page</html>");
  const QString missing =
      QStringLiteral("Couldn't load the web view module: ") + module.path() + QStringLiteral(" is missing");
  CapturedStderr log;
  for (int attempt = 1; attempt <= 2; ++attempt) {
    runTask(player.load(kYoutubeTestLink, QStringLiteral("song-1"), QStringLiteral("Take"), QStringLiteral("vid1")));
    EXPECT_FALSE(player.hasVideo()) << attempt;
    EXPECT_FALSE(player.isBuffering()) << attempt;
    EXPECT_EQ(player.buildVideoSurface(), nullptr) << attempt;
    const QStringList lines = log.text().split(u'\n');
    // The log grows over both rounds, so the attempt number is also the expected number of lines.
    // Whole lines are compared, which keeps the module's own message apart from the player's
    // longer one that ends with it.
    EXPECT_EQ(lines.count(missing), attempt) << log.text().toStdString();
    EXPECT_EQ(lines.count(QStringLiteral("Failed to load YouTube video \"vid1\": ") + missing), attempt);
  }
  EXPECT_FALSE(module.isLoaded());
}
