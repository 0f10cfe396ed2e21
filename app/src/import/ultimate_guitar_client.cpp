#include "import/ultimate_guitar_client.h"

#include "import/import_hosts.h"
#include "import/ultimate_guitar.h"
#include "net/reply_deadline.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>

namespace qv {
namespace {

// Keeps no cookie, so none is ever sent back: the service would otherwise
// tie the user's searches together.
class NoCookieJar final : public QNetworkCookieJar {
 public:
  using QNetworkCookieJar::QNetworkCookieJar;
  QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
  bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

UgFetchResult blocked() { return {}; }

// The character set a Content-Type names, or none.
QByteArray charsetOf(const QByteArray& contentType) {
  const QList<QByteArray> parts = contentType.split(';');
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QByteArray parameter = parts[i].trimmed();
    const qsizetype equals = parameter.indexOf('=');
    if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset") continue;
    QByteArray name = parameter.mid(equals + 1).trimmed();
    if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"')) name = name.mid(1, name.size() - 2);
    return name;
  }
  return {};
}

// The body in the character set the answer names; Latin-1 when it names
// none or one this platform cannot decode (the nearest reading of the
// common Windows code page). Malformed sequences become U+FFFD.
QString decodedBody(const QByteArray& body, const QByteArray& contentType) {
  const QByteArray charset = charsetOf(contentType);
  if (!charset.isEmpty()) {
    QStringDecoder decoder(charset.constData(), QStringConverter::Flag::Stateless);
    if (decoder.isValid()) return decoder.decode(body);
  }
  return QString::fromLatin1(body);
}

}  // namespace

struct UltimateGuitarClient::Session {
  QNetworkAccessManager network;
  QList<QPointer<QNetworkReply>> inFlight;
  bool closed = false;

  Session() {
    network.setCookieJar(new NoCookieJar(&network));
    network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  }
};

UgSite UgSite::production() { return {kChartServiceHost.toString(), kChartServiceWebHost.toString(), -1}; }

UltimateGuitarClient::UltimateGuitarClient() : UltimateGuitarClient(Options{}) {}

UltimateGuitarClient::UltimateGuitarClient(Options options)
    : options_(std::move(options)), session_(std::make_shared<Session>()) {}

UltimateGuitarClient::~UltimateGuitarClient() { close(); }

QCoro::Task<UgFetchResult> UltimateGuitarClient::search(QString query) {
  // Form encoding, as a query component is written: unreserved characters
  // stay, a space becomes '+', everything else is %XX of its UTF-8.
  QByteArray value = QUrl::toPercentEncoding(query);
  value.replace("%20", "+");
  QUrl url;
  url.setScheme(QStringLiteral("https"));
  url.setHost(options_.site.webHost);
  url.setPort(options_.site.port);
  url.setPath(QStringLiteral("/search.php"));
  url.setQuery(QStringLiteral("search_type=title&value=") + QString::fromLatin1(value), QUrl::StrictMode);
  QCoro::Task<UgFetchResult> getting = getPage(session_, std::move(url), options_);
  co_return co_await std::move(getting);
}

QCoro::Task<UgFetchResult> UltimateGuitarClient::fetchSheet(QUrl address) {
  if (!address.isValid() || address.scheme() != u"https" ||
      !ugHostBelongsToSite(address.host(), options_.site.domain)) {
    co_return blocked();
  }
  QCoro::Task<UgFetchResult> getting = getPage(session_, std::move(address), options_);
  co_return co_await std::move(getting);
}

void UltimateGuitarClient::close() {
  if (session_->closed) return;
  session_->closed = true;
  // Aborting ends each waiting fetch, which then gives blocked.
  const QList<QPointer<QNetworkReply>> running = session_->inFlight;
  for (const QPointer<QNetworkReply>& reply : running) {
    if (reply) reply->abort();
  }
  session_->network.clearConnectionCache();
}

QCoro::Task<UgFetchResult> UltimateGuitarClient::getPage(std::shared_ptr<Session> session, QUrl url, Options options) {
  if (session->closed) co_return blocked();
  QNetworkRequest request(url);
  request.setRawHeader("User-Agent", kUgUserAgent);
  request.setRawHeader("Accept", kUgAccept);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  if (options.tls) request.setSslConfiguration(*options.tls);
  std::unique_ptr<QNetworkReply> reply(session->network.get(request));
  session->inFlight.append(reply.get());

  QCoro::Task<ReplyWaitEnd> waiting = awaitReplyWithin(*reply, options.limit, kUgBodyLimit);
  const ReplyWaitEnd end = co_await std::move(waiting);
  session->inFlight.removeAll(reply.get());

  if (end == ReplyWaitEnd::timedOut) co_return UgFetchResult{UgFetchOutcome::timeout, std::nullopt};
  if (end == ReplyWaitEnd::bodyTooLarge) co_return blocked();
  // Redirects, error statuses, refused connections, bad certificates and a
  // cut-off body all end here.
  if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) co_return blocked();
  if (reply->error() != QNetworkReply::NoError) co_return blocked();
  const QByteArray bytes = reply->readAll();
  if (bytes.size() > kUgBodyLimit) co_return blocked();
  QString body = decodedBody(bytes, reply->rawHeader("Content-Type"));
  if (ugLooksChallenged(body)) co_return blocked();
  co_return UgFetchResult{UgFetchOutcome::ok, std::move(body)};
}

}  // namespace qv
