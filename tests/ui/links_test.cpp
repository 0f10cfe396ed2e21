// Opening addresses outside the application: the launcher's answers, the
// allowed schemes, the failure message and the support and guide pages.
#include "ui/launch_external_url.h"

#include "config/build_info.h"
#include "config/env_config.h"
#include "core/build_env.h"
#include "fakes/fake_url_launcher.h"
#include "support/run_task.h"
#include "ui/open_docs_link.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/message_bar_host.h"

#include <gtest/gtest.h>
#include <QDesktopServices>
#include <QUrlQuery>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Installs a fake launcher and a window with a message bar host. Tests choose the fake's answer,
// launch from view, and then read which addresses reached the fake and which message the host
// shows.
class Links : public ::testing::Test {
 protected:
  void SetUp() override {
    setUrlLauncher(&launcher);
    new ThemeScope(&window, buildAppTheme(AppThemeChoice::backstage));
    host = new MessageBarHost(&window);
    view = new QWidget(&window);
    window.show();
  }
  // Tests replace the build info loader, which is shared state, so it is put back after each one.
  void TearDown() override { resetBuildInfoForTesting(); }

  // Runs the launch to its end and returns its answer. Tests that need to act while a launch is in
  // flight call launchExternalUrl themselves.
  bool launch(const QString& address, LaunchOptions options = {}, QWidget* from = nullptr) {
    auto launching = launchExternalUrl(from ? from : view, address, std::move(options));
    return runTask(std::move(launching));
  }

  FakeUrlLauncher launcher;
  QWidget window;
  MessageBarHost* host = nullptr;
  QWidget* view = nullptr;
};

TEST_F(Links, Launch_EachAnswer_ResultAndMessage) {
  struct Case {
    const char* name;
    FakeUrlLauncher::Answer answer;
    LaunchOptions options;
    bool opened;
    QString message;
  };
  // A refusal and a platform failure look the same to the user: false and the default message. The
  // options can replace that message or silence it, but the result stays false.
  const Case cases[] = {
      {"opened", FakeUrlLauncher::Answer::open, {}, true, u""_s},
      {"refused", FakeUrlLauncher::Answer::refuse, {}, false, u"Couldn't open your browser."_s},
      {"refused, own message",
       FakeUrlLauncher::Answer::refuse,
       {.failureMessage = u"No mail app."_s},
       false,
       u"No mail app."_s},
      {"refused quietly", FakeUrlLauncher::Answer::refuse, {.showFailureSnackBar = false}, false, u""_s},
      {"launcher failed", FakeUrlLauncher::Answer::failPlatform, {}, false, u"Couldn't open your browser."_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the text of the case before would remain, and "refused quietly" would find "No
    // mail app." instead of nothing.
    host->removeCurrentMessage();
    launcher.answer = c.answer;
    EXPECT_EQ(launch(u"https://quorvella.example/a"_s, c.options), c.opened);
    EXPECT_EQ(host->currentMessage(), c.message);
  }
  // The fake records refused and failed attempts too, so all five cases count.
  EXPECT_EQ(launcher.opened.size(), 5);
}

TEST_F(Links, Launch_OtherFailure_Propagates) {
  // Unlike failPlatform, this error is not turned into false and a message but reaches whoever
  // awaits the task.
  launcher.answer = FakeUrlLauncher::Answer::failOther;
  auto launching = launchExternalUrl(view, u"https://quorvella.example/"_s);
  EXPECT_THROW(runTask(std::move(launching)), StateError);
}

TEST_F(Links, Launch_RefusedFromAGoneViewOrWithoutAHost_ShowsNothing) {
  launcher.answer = FakeUrlLauncher::Answer::refuse;
  // Has no message bar host above it, so the failure has nowhere to appear and must still end as
  // false.
  QWidget bare;
  EXPECT_FALSE(launch(u"https://quorvella.example/"_s, {}, &bare));
  // Keeps the answer pending, so the view can be deleted between the request and the refusal.
  // After release the launch must not touch the deleted widget.
  launcher.hold = true;
  auto* closing = new QWidget(&window);
  auto launching = launchExternalUrl(closing, u"https://quorvella.example/"_s);
  delete closing;
  launcher.release();
  EXPECT_FALSE(runTask(std::move(launching)));
  EXPECT_EQ(host->currentMessage(), QString());
}

TEST_F(Links, Launch_SchemesOutsideTheAllowedFour_RefusedWithoutReachingTheSystem) {
  struct Case {
    QString address;
    bool reaches;
  };
  // The scheme is compared without regard to case, as the first row shows. Text without a scheme
  // and an address that does not parse are refused like a forbidden scheme.
  const Case cases[] = {
      {u"HTTPS://Quorvella.example/"_s, true},
      {u"http://quorvella.example/"_s, true},
      {u"mailto:band@quorvella.example"_s, true},
      {u"spotify:track:4uLU6hMCjMI75M1A2tKUQC"_s, true},
      {u"file:///usr/share/applications/evil.desktop"_s, false},
      {u"javascript:alert(1)"_s, false},
      {u"smb://host/share"_s, false},
      {u"no scheme at all"_s, false},
      {u"http://[broken"_s, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address.toStdString());
    launcher.opened.clear();
    host->removeCurrentMessage();
    // Capture has to be ended by GetCapturedStderr before the next one starts. Only EXPECT checks
    // stand in between, since an ASSERT would leave the test with the capture still on.
    testing::internal::CaptureStderr();
    EXPECT_EQ(launch(c.address), c.reaches);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(launcher.opened.size(), c.reaches ? 1 : 0);
    // A refused scheme is told to the user like a failed launch, while an allowed one leaves the
    // bar empty.
    EXPECT_EQ(host->currentMessage().isEmpty(), c.reaches);
    if (!c.reaches) {
      EXPECT_NE(log.find("links: refused"), std::string::npos) << log;
      // The word occurs in the path of the file address, so finding it would mean that more than
      // the scheme was written.
      EXPECT_EQ(log.find("evil"), std::string::npos) << "the scheme only is logged";
    }
  }
}

TEST_F(Links, SupportFeedback_MessageHoldsTheSupportLine_BarePageWhenBuildInfoFails) {
  // Fixed values, so that the support line expected below can be built from an equal BuildInfo.
  buildInfoLoader() = []() -> QCoro::Task<BuildInfo> {
    co_return BuildInfo{u"1.2.3"_s, {}, u"abc1234"_s, u"2026-01-02"_s};
  };
  auto launching = launchSupportFeedback(view);
  runTask(std::move(launching));
  ASSERT_EQ(launcher.opened.size(), 1);
  const QUrl url = launcher.opened[0];
  const QString page = EnvConfig::addressesOf(buildEnv()).supportPageUrl;
  EXPECT_TRUE(page.startsWith(u"https://"_s));
  EXPECT_TRUE(page.endsWith(u"/support/"_s));
  EXPECT_EQ(url.adjusted(QUrl::RemoveQuery).toString(), page);
  const QUrlQuery query(url);
  // The message is the only query item. A separator left unescaped in the support line would split
  // it into more.
  EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 1);
  const BuildInfo info{u"1.2.3"_s, {}, u"abc1234"_s, u"2026-01-02"_s};
  // The two leading newlines leave room for the user's own words above the "--" line.
  EXPECT_EQ(query.queryItemValue(u"message"_s, QUrl::FullyDecoded), u"\n\n--\n"_s + info.supportLine(buildEnv()));

  resetBuildInfoForTesting();
  buildInfoLoader() = []() -> QCoro::Task<BuildInfo> {
    // The co_return after the throw makes the lambda a coroutine, so the error is held in the task
    // and appears when it is awaited, not when the loader is called.
    throw StateError(u"no build info"_s);
    co_return BuildInfo{};
  };
  auto bare = launchSupportFeedback(view);
  runTask(std::move(bare));
  ASSERT_EQ(launcher.opened.size(), 2);
  // Failing build info costs only the query: the page still opens, without a message.
  EXPECT_EQ(launcher.opened[1].toString(), page);
}

TEST_F(Links, DocsLink_Path_OpensTheGuideAddressFollowedByIt) {
  auto opening = openDocsLink(view, u"/user-guide/shared-audio/"_s);
  EXPECT_TRUE(runTask(std::move(opening)));
  ASSERT_EQ(launcher.opened.size(), 1);
  const QString guide = EnvConfig::addressesOf(buildEnv()).userGuideUrl;
  EXPECT_TRUE(guide.startsWith(u"https://"_s));
  // The path is joined as it stands. Its leading slash is the only separator, so the guide address
  // must not end in one.
  EXPECT_EQ(launcher.opened[0].toString(), guide + u"/user-guide/shared-audio/"_s);
}

// The Qt launcher, with a handler in place of the desktop's.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> caught;
 public Q_SLOTS:
  // Qt calls this slot by the name given to setUrlHandler, so a rename has to change that string
  // as well; the compiler will not notice.
  void open(const QUrl& url) { caught << url; }
};

TEST(QtLauncher, OpensThroughTheDesktopServicesHandler) {
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler(u"https"_s, &catcher, "open");
  QtUrlLauncher launcher;
  auto opening = launcher.openExternal(QUrl(u"https://quorvella.example/x"_s));
  EXPECT_TRUE(runTask(std::move(opening)));
  // Handlers are registered for the whole process, so this one is removed before the catcher goes
  // out of scope.
  QDesktopServices::unsetUrlHandler(u"https"_s);
  EXPECT_EQ(catcher.caught, QList<QUrl>{QUrl(u"https://quorvella.example/x"_s)});
}

}  // namespace

#include "links_test.moc"
