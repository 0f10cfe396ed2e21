// The notices the player callbacks show: the Spotify sign-in hint with its
// action and withdrawal, and the embed-restricted notice that opens the
// video outside.
#include "main/shell/player_notices.h"

#include "fakes/fake_timers.h"
#include "fakes/fake_url_launcher.h"
#include "fakes/recording_neighbours.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/launch_external_url.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/message_bar_host.h"

#include <gtest/gtest.h>
#include <QPushButton>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// The message bar runs on fake timers, so a notice ages when a test advances the clock and not
// while it pumps events. Notices are raised through `view` and read back from `bars`, both made on
// the same window.
class PlayerNotices : public ::testing::Test {
 protected:
  void SetUp() override {
    // The launcher is set process-wide and the fake is a member, so TearDown takes it out again
    // before the fixture is destroyed.
    setUrlLauncher(&launcher);
    new ThemeScope(&window, buildAppTheme(AppThemeChoice::backstage));
    bars = new MessageBarHost(&window, timers);
    view = new QWidget(&window);
    window.resize(640, 400);
    window.show();
    drainEvents();
  }
  void TearDown() override { setUrlLauncher(nullptr); }

  // The hint has had its first frame.
  void shown() { drainEvents(); }

  FakeTimers timers;
  FakeUrlLauncher launcher;
  std::shared_ptr<SeamLog> log = std::make_shared<SeamLog>();
  RecordingSpotifyPlayer spotify{log};
  // Declared after the timers, the launcher and the player, so it is destroyed before them: the
  // message bar made on it was given `timers`.
  QWidget window;
  MessageBarHost* bars = nullptr;
  QWidget* view = nullptr;
};

TEST_F(PlayerNotices, TheSignInHintStaysUntilItsActionOpensTheLogin) {
  const std::pair<SpotifyPlaybackFailure, QString> cases[] = {
      {SpotifyPlaybackFailure::previewCeiling,
       u"Spotify is only playing a 30-second preview - sign in to Spotify for the full track"_s},
      {SpotifyPlaybackFailure::neverStarted, u"Spotify didn't start playback - Premium sign-in unlocks full tracks"_s},
  };
  for (const auto& [failure, text] : cases) {
    SCOPED_TRACE(text.toStdString());
    // The log lasts over both cases; without the clearing, the second case would also find the
    // first one's openLogin call.
    log->calls.clear();
    showSpotifySignIn(view, spotify, failure);
    shown();
    EXPECT_EQ(bars->currentMessage(), text);
    ASSERT_NE(bars->actionButton(), nullptr);
    ASSERT_TRUE(bars->actionButton()->isVisible());
    EXPECT_EQ(bars->actionButton()->text(), u"Sign in"_s);
    if (failure == SpotifyPlaybackFailure::previewCeiling) {
      writeTestImage(window.grab().toImage(), u"main", u"spotify_sign_in_notice");
    }
    // Persistent: its 8 s and more go by.
    timers.advance(std::chrono::seconds(60));
    EXPECT_EQ(bars->currentMessage(), text);

    QTest::mouseClick(bars->actionButton(), Qt::LeftButton);
    // Comparing the whole list shows that the click asked the player for the login once and for
    // nothing else. The same click takes the hint down.
    EXPECT_EQ(log->calls, QStringList{u"spotify: openLogin"_s});
    EXPECT_EQ(bars->currentMessage(), QString());
  }
}

TEST_F(PlayerNotices, AWithdrawalBeforeTheHintShowsHidesItAsSoonAsItShows) {
  // No events are drained between these two calls, so the withdrawal comes before the hint's first
  // frame.
  showSpotifySignIn(view, spotify, SpotifyPlaybackFailure::neverStarted);
  clearSpotifySignIn(view);
  // Not yet on screen: the withdrawal waits for it.
  EXPECT_FALSE(bars->currentMessage().isEmpty());
  // The first frame comes now, and with it the waiting withdrawal takes effect.
  shown();
  EXPECT_EQ(bars->currentMessage(), QString());

  // A new hint forgets the earlier withdrawal.
  showSpotifySignIn(view, spotify, SpotifyPlaybackFailure::neverStarted);
  shown();
  EXPECT_FALSE(bars->currentMessage().isEmpty());
  // Withdrawn while on screen: it goes at once.
  clearSpotifySignIn(view);
  EXPECT_EQ(bars->currentMessage(), QString());
}

TEST_F(PlayerNotices, AWithdrawalLeavesTheMessageThatReplacedTheHint) {
  showSpotifySignIn(view, spotify, SpotifyPlaybackFailure::previewCeiling);
  shown();
  // The withdrawal must be tied to the hint itself: one that cleared whatever the bar shows would
  // take "Saved" away too.
  bars->showMessage(u"Saved"_s);
  shown();
  clearSpotifySignIn(view);
  EXPECT_EQ(bars->currentMessage(), u"Saved"_s);

  // A hint replaced by a hint: the second one is current.
  showSpotifySignIn(view, spotify, SpotifyPlaybackFailure::previewCeiling);
  showSpotifySignIn(view, spotify, SpotifyPlaybackFailure::neverStarted);
  shown();
  clearSpotifySignIn(view);
  EXPECT_EQ(bars->currentMessage(), QString());
}

TEST_F(PlayerNotices, TheEmbedNoticeShowsFor4SecondsAndTheVideoOpensOutside) {
  openEmbedRestricted(view, u"https://www.youtube.com/watch?v=dQw4w9WgXcQ"_s);
  EXPECT_EQ(bars->currentMessage(), u"This video's owner doesn't allow embedding - opening in YouTube"_s);
  EXPECT_TRUE(!bars->actionButton() || bars->actionButton()->isHidden());
  // The notice is there at once, but the link is opened on a later turn of the event loop.
  pumpUntil([&] { return !launcher.opened.isEmpty(); });
  EXPECT_EQ(launcher.opened, QList<QUrl>{QUrl(u"https://www.youtube.com/watch?v=dQw4w9WgXcQ"_s)});
  // The two steps add up to 4000 ms: at 3999 the notice still stands, and the last millisecond
  // ends it.
  timers.advance(std::chrono::milliseconds(3999));
  EXPECT_FALSE(bars->currentMessage().isEmpty());
  timers.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(bars->currentMessage(), QString());
}

TEST_F(PlayerNotices, ALinkThatCannotOpenSaysSo) {
  openEmbedRestricted(view, u"file:///etc/passwd"_s);
  // The file link ends in the failure message, and the launcher has recorded nothing as opened.
  pumpUntil([&] { return bars->currentMessage() == u"Couldn't open YouTube"_s; });
  EXPECT_TRUE(launcher.opened.isEmpty());
}

}  // namespace
