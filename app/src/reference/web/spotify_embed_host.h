#pragma once

#include "reference/web/docked_webview_host.h"

#include <QByteArray>
#include <memory>

namespace qv {

// How long a promoted Spotify session lasts.
inline constexpr std::chrono::seconds kSpotifySessionLifetime{31'536'000};

// A web view host with the Spotify page, the Spotify sign-in and the
// session cookies kept for a year; forwards the rest to the host it wraps.
// UI thread.
class SpotifyEmbedHost final : public DockedWebviewHost {
  Q_OBJECT
 public:
  // `page` is the Spotify player page unless given.
  explicit SpotifyEmbedHost(std::unique_ptr<DockedWebviewHost> webview, QByteArray page = {});

  QCoro::Task<> initialize() override { return webview_->initialize(); }
  QCoro::Task<QString> servePlayerPage(QString page) override { return webview_->servePlayerPage(std::move(page)); }
  QCoro::Task<QString> servePlayerPage();
  QCoro::Task<> loadUrl(QString url) override { return webview_->loadUrl(std::move(url)); }
  QCoro::Task<> runScript(QString script) override { return webview_->runScript(std::move(script)); }
  QWidget* buildSurface() override { return webview_->buildSurface(); }
  QCoro::Task<int> makeSessionCookiesDurable(QSet<QString> names, std::chrono::seconds lifetime) override {
    return webview_->makeSessionCookiesDurable(std::move(names), lifetime);
  }
  QCoro::Task<int> makeSessionCookiesDurable(QSet<QString> names);
  QCoro::Task<> dispose() override { return webview_->dispose(); }
  // Loads the Spotify accounts login, continuing to the web player.
  QCoro::Task<> openLogin();

 private:
  std::unique_ptr<DockedWebviewHost> webview_;
  QByteArray page_;
};

// The Spotify accounts login that continues to the web player.
QString spotifyLoginUrl();

}  // namespace qv
