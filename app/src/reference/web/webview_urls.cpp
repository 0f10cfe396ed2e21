/*
 * Stateless text helpers for web view addresses and for the seek call of a player page.
 */
#include "reference/web/webview_urls.h"

#include <QLocale>
#include <QUrl>
#include <QUrlQuery>

namespace qv {

bool isNonNavigationUrl(const QString& url) {
  return url.isEmpty() || url.startsWith(u"about:") || url.startsWith(u"data:");
}

bool isSpotifyWebPlayerLanding(const QString& url) {
  const QUrl parsed(url, QUrl::StrictMode);
  // The whole host must match, so a login page that only carries the player's address in its query
  // does not count.
  return parsed.isValid() && parsed.host() == kSpotifyWebPlayerHost;
}

QString seekScript(std::chrono::microseconds position) {
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(position).count();
  QString seconds = QString::number(static_cast<double>(millis) / 1000.0, 'g', QLocale::FloatingPointShortest);
  // 1,500,999 microseconds are cut to 1500 ms and give 1.5; 2,000,000 give "2", which becomes 2.0.
  if (!seconds.contains(u'.') && !seconds.contains(u'e')) seconds += QStringLiteral(".0");
  return QStringLiteral("qvSeek(") + seconds + u')';
}

QString playerPageAddress(const QString& servedUrl, const QString& key, const QString& value) {
  // A full encoding, so that no id can end the value or add another key.
  return servedUrl + u'?' + key + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value, ":"));
}

}  // namespace qv
