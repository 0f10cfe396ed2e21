#pragma once

#include "reference/web/docked_webview_host.h"

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QWebEngineView;
class QWebEnginePage;
class QWebChannel;

namespace qv {

class PlayerPageServer;
class WebviewBridge;

using PlayerPageServerFactory = std::function<std::unique_ptr<PlayerPageServer>(QByteArray page)>;

// The web view host on Qt WebEngine: one view over the process's web view
// profile, pop-ups refused, permission requests denied, the page's
// messages through one bridge object and its own loopback page server.
// Built into the web view module; tests link it directly. UI thread.
class WebEngineWebviewHost final : public DockedWebviewHost {
  Q_OBJECT
 public:
  // `profileFolder` is the persistent profile's folder should this host's
  // initialize be the process's first (ensurePersistentWebviewEnvironment).
  // `serverFactory` makes the page server at the first servePlayerPage; a
  // PlayerPageServer by default.
  explicit WebEngineWebviewHost(std::optional<QString> profileFolder, PlayerPageServerFactory serverFactory = {});
  ~WebEngineWebviewHost() override;

  QCoro::Task<> initialize() override;
  QCoro::Task<QString> servePlayerPage(QString page) override;
  QCoro::Task<> loadUrl(QString url) override;
  QCoro::Task<> runScript(QString script) override;
  QWidget* buildSurface() override;
  QCoro::Task<int> makeSessionCookiesDurable(QSet<QString> names, std::chrono::seconds lifetime) override;
  QCoro::Task<> dispose() override;

 private:
  QWebEngineView& view();
  void keepCookie(const QNetworkCookie& cookie);
  void forgetCookie(const QNetworkCookie& cookie);
  QByteArray cookiesJson() const;

  std::optional<QString> profileFolder_;
  PlayerPageServerFactory serverFactory_;
  QPointer<QWebEngineView> view_;
  std::unique_ptr<PlayerPageServer> server_;
  QString address_;
  QList<QNetworkCookie> cookies_;
};

}  // namespace qv
