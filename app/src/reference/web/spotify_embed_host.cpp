/*
 * Puts the Spotify page, cookie lifetime and login address on top of another web view host. The
 * wrapped host does the actual work, and its signals are passed on as this object's own.
 */
#include "reference/web/spotify_embed_host.h"

#include "reference/web/player_pages.h"
#include "reference/web/webview_urls.h"

#include <QUrl>

namespace qv {

SpotifyEmbedHost::SpotifyEmbedHost(std::unique_ptr<DockedWebviewHost> webview, QByteArray page)
    : webview_(std::move(webview)), page_(page.isEmpty() ? spotifyPlayerPage() : std::move(page)) {
  // Signal to signal: a listener connects to the wrapper alone and still hears the wrapped host.
  connect(webview_.get(), &DockedWebviewHost::messageReceived, this, &DockedWebviewHost::messageReceived);
  connect(webview_.get(), &DockedWebviewHost::urlChanged, this, &DockedWebviewHost::urlChanged);
}

QCoro::Task<QString> SpotifyEmbedHost::servePlayerPage() { return webview_->servePlayerPage(QString::fromUtf8(page_)); }

QCoro::Task<int> SpotifyEmbedHost::makeSessionCookiesDurable(QSet<QString> names) {
  return webview_->makeSessionCookiesDurable(std::move(names), kSpotifySessionLifetime);
}

QString spotifyLoginUrl() {
  const QString webPlayer = QStringLiteral("https://") + kSpotifyWebPlayerHost.toString() + u'/';
  // Encoding turns the colon and slashes of the continue address into %3A and %2F, so it stays one
  // query value.
  return QStringLiteral("https://accounts.spotify.com/login?continue=") +
         QString::fromLatin1(QUrl::toPercentEncoding(webPlayer));
}

QCoro::Task<> SpotifyEmbedHost::openLogin() { return webview_->loadUrl(spotifyLoginUrl()); }

}  // namespace qv
