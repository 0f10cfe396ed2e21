#include "reference/web_engine/web_engine_webview_host.h"

#include "core/errors.h"
#include "core/runtime_module.h"
#include "reference/web/loading_webview_host.h"
#include "reference/web/player_page_server.h"
#include "reference/web/webview_profile_folder.h"
#include "reference/web_engine/web_engine_profile.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QFile>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWidget>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Keeps the web view off the internet: only the loopback server answers.
class LoopbackOnlyInterceptor final : public QWebEngineUrlRequestInterceptor {
 public:
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QUrl url = info.requestUrl();
    requested << url.path();
    if (url.scheme().startsWith(u"http") && url.host() != u"127.0.0.1") info.block(true);
  }
  QStringList requested;
};

LoopbackOnlyInterceptor& loopbackOnlyInterceptor() {
  static LoopbackOnlyInterceptor interceptor;
  return interceptor;
}

// A page that posts before and after its channel is up, and tries a pop-up.
constexpr char kBridgeTestPage[] = R"(<!DOCTYPE html><html><body><script>
window.QuorvellaYoutube.postMessage(JSON.stringify({type: "ready"}));
window.open("/popup.html");
window.QuorvellaYoutube.postMessage(JSON.stringify({type: "opened"}));
</script></body></html>)";

class WebEngineWebviewHostTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
      qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    static TempDir profileFolder;
    ensurePersistentWebviewEnvironment(profileFolder.path());
    webviewProfile()->setUrlRequestInterceptor(&loopbackOnlyInterceptor());
  }
};

// Its close fails after doing what a close does.
class FailingClosePageServer final : public PlayerPageServer {
 public:
  using PlayerPageServer::PlayerPageServer;
  void close() override {
    PlayerPageServer::close();
    throw std::runtime_error("close refused");
  }
};

}  // namespace

TEST_F(WebEngineWebviewHostTest, ThePageReachesTheBridgeAndOpensNoWindow) {
  WebEngineWebviewHost host(std::nullopt);  // the suite made the profile
  QStringList messages;
  QObject::connect(&host, &DockedWebviewHost::messageReceived, [&](const QString& text) { messages << text; });
  runTask(host.initialize());
  const QString address = runTask(host.servePlayerPage(QString::fromUtf8(kBridgeTestPage)));
  EXPECT_EQ(runTask(host.servePlayerPage(QStringLiteral("<html>another</html>"))), address);
  runTask(host.loadUrl(address));
  pumpUntil([&] { return messages.size() >= 2; }, 30s);
  EXPECT_EQ(messages, (QStringList{QStringLiteral(R"({"type":"ready"})"), QStringLiteral(R"({"type":"opened"})")}));
  runTask(host.runScript(QStringLiteral("window.QuorvellaYoutube.postMessage('{\"type\":\"ran\"}')")));
  pumpUntil([&] { return messages.size() >= 3; }, 10s);
  EXPECT_EQ(messages.last(), QStringLiteral(R"({"type":"ran"})"));
  pumpFor(300ms);  // time for a pop-up, were one made, to ask for its page
  EXPECT_TRUE(loopbackOnlyInterceptor().requested.contains(u"/player.html"_s));
  EXPECT_FALSE(loopbackOnlyInterceptor().requested.contains(u"/popup.html"_s));
  runTask(host.dispose());
}

TEST_F(WebEngineWebviewHostTest, AFailingServerCloseStillDisposesTheView) {
  WebEngineWebviewHost host(std::nullopt,
                            [](QByteArray page) { return std::make_unique<FailingClosePageServer>(std::move(page)); });
  runTask(host.initialize());
  QPointer<QWidget> surface = host.buildSurface();
  ASSERT_TRUE(surface);
  runTask(host.servePlayerPage(QStringLiteral("<html></html>")));
  EXPECT_THROW(runTask(host.dispose()), std::runtime_error);
  EXPECT_EQ(host.buildSurface(), nullptr);
  drainEvents();
  EXPECT_FALSE(surface);
}

// The host the application's players are given: without the web view
// module its initialize fails with the load's message and the next one
// tries again; with the module there it loads it and the module's host
// serves the page, whose messages come through.
TEST_F(WebEngineWebviewHostTest, TheLoadingHostFailsWithoutTheModule_TheNextInitializeLoadsIt) {
  TempDir folder;
  RuntimeModule module(u"libquorvella_web.so"_s, folder.path());
  // The module's own profile is the default one: this process made the
  // persistent one through its own copy of the host.
  webviewUserDataPathResolver() = [] { return std::optional<QString>(); };
  LoadingWebviewHost host(module);
  QStringList messages;
  QObject::connect(&host, &DockedWebviewHost::messageReceived, [&](const QString& text) { messages << text; });
  QString failure;
  try {
    runTask(host.initialize());
  } catch (const RuntimeModuleError& e) {
    failure = e.message();
  }
  EXPECT_EQ(failure, u"Couldn't load the web view module: "_s + module.path() + u" is missing"_s);
  EXPECT_FALSE(module.isLoaded());
  EXPECT_EQ(host.buildSurface(), nullptr);
  EXPECT_THROW(runTask(host.servePlayerPage(u"<html></html>"_s)), StateError);

  ASSERT_TRUE(QFile::copy(webviewModuleFile().path(), module.path())) << webviewModuleFile().path().toStdString();
  runTask(host.initialize());
  EXPECT_TRUE(module.isLoaded());
  ASSERT_NE(host.buildSurface(), nullptr);
  runTask(host.loadUrl(runTask(host.servePlayerPage(QString::fromUtf8(kBridgeTestPage)))));
  pumpUntil([&] { return messages.size() >= 2; }, 30s);
  EXPECT_EQ(messages, (QStringList{QStringLiteral(R"({"type":"ready"})"), QStringLiteral(R"({"type":"opened"})")}));
  QPointer<QWidget> surface = host.buildSurface();
  runTask(host.dispose());
  EXPECT_EQ(host.buildSurface(), nullptr);
  drainEvents();
  EXPECT_FALSE(surface) << "the module's view is deleted";
}
