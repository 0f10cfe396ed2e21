/*
 * Rewrites file-sharing links into direct ones and finds out whether an address serves audio.
 * checkSharedAudioLink() rewrites the link, then lets an AudioCheck send one GET for the first
 * bytes. The reply's signals drive the check through headers, body and finish until one of them,
 * or the time limit, calls end(), which publishes a single status. sharedAudioStatusMessage()
 * words that status for the user.
 */
#include "import/shared_audio_link.h"

#include <qcoro/qcorofuture.h>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <memory>

namespace qv {
namespace {

using QueryItems = QList<QPair<QString, QString>>;

// Enough for the furthest signature tested, which ends at byte 12 (four bytes at offset 8).
constexpr qsizetype kSignatureBytes = 16;
constexpr int kMaxRedirects = 5;

// Overwrites the first match in place, keeping the order of the items, and appends when the key is
// absent.
void setItem(QueryItems& items, const QString& key, const QString& value) {
  for (auto& item : items) {
    if (item.first == key) {
      item.second = value;
      return;
    }
  }
  items.push_back({key, value});
}

std::optional<QString> itemValue(const QueryItems& items, const QString& key) {
  for (const auto& item : items) {
    if (item.first == key) return item.second;
  }
  return std::nullopt;
}

void removeItem(QueryItems& items, const QString& key) {
  items.removeIf([&key](const QPair<QString, QString>& item) { return item.first == key; });
}

// Replaces the whole query, so `items` must include the parameters that are to stay.
QString withQuery(QUrl url, const QueryItems& items) {
  QUrlQuery query;
  query.setQueryItems(items);
  url.setQuery(query);
  return url.toString();
}

// Empty when the link does not parse or has no host. The result is lower-case, so the hosts it is
// compared with must be too.
QString hostOf(const QString& link) {
  const QUrl url(link, QUrl::StrictMode);
  return url.isValid() ? url.host().toLower() : QString();
}

// False when the bytes end before the expected text does, so callers need not check the length
// first.
bool startsWith(const QByteArray& bytes, qsizetype at, const char* expected) {
  const qsizetype size = qsizetype(qstrlen(expected));
  return bytes.size() >= at + size && bytes.mid(at, size) == expected;
}

bool hasAudioSignature(const QByteArray& head) {
  if (startsWith(head, 0, "ID3") || startsWith(head, 0, "fLaC") || startsWith(head, 0, "OggS")) return true;
  // RIFF and ftyp only name a container that other content uses too, so the type at byte 8 has to
  // match as well.
  if (startsWith(head, 0, "RIFF") && startsWith(head, 8, "WAVE")) return true;
  if (startsWith(head, 4, "ftyp") && (startsWith(head, 8, "M4A ") || startsWith(head, 8, "M4B "))) return true;
  // The second byte needs its top three bits set: 251 & 224 is 224 and passes, 31 & 224 is 0 and
  // fails. The casts matter where char is signed, as a byte of 255 would otherwise read as -1.
  return head.size() >= 2 && quint8(head[0]) == 255 && (quint8(head[1]) & 224) == 224;
}

// One running check: its reply, its own client when none was passed, the
// limit and the bytes gathered. Ends once; ending aborts the reply.
class AudioCheck {
 public:
  AudioCheck(QNetworkAccessManager* client, std::chrono::milliseconds timeout) {
    if (!client) {
      own_ = new QNetworkAccessManager();
      client = own_;
    }
    client_ = client;
    limit_.setSingleShot(true);
    limit_.setInterval(timeout);
    promise_.start();
  }
  // A check dropped midway still finishes its future and aborts its request; after an earlier
  // end() this does nothing.
  ~AudioCheck() { end(SharedAudioLinkStatus::unavailable); }
  AudioCheck(const AudioCheck&) = delete;
  AudioCheck& operator=(const AudioCheck&) = delete;

  // `self` only serves to make the weak pointer. The slots hold no strong reference, so the
  // caller's pointer decides how long the check lives; a locked one keeps it alive until the slot
  // returns.
  QFuture<SharedAudioLinkStatus> start(std::shared_ptr<AudioCheck> self, const QUrl& url) {
    QNetworkRequest request(url);
    // A server may ignore the range and send the whole file; end() then cuts the transfer off.
    request.setRawHeader("Range", "bytes=0-511");
    // Follows redirects, but not from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    reply_ = client_->get(request);
    const std::weak_ptr<AudioCheck> weak = self;
    QObject::connect(&limit_, &QTimer::timeout, [weak] {
      if (auto check = weak.lock()) check->end(SharedAudioLinkStatus::unavailable);
    });
    QObject::connect(reply_, &QNetworkReply::metaDataChanged, reply_, [weak] {
      if (auto check = weak.lock()) check->onHeaders();
    });
    QObject::connect(reply_, &QIODevice::readyRead, reply_, [weak] {
      if (auto check = weak.lock()) check->onBody();
    });
    QObject::connect(reply_, &QNetworkReply::finished, reply_, [weak] {
      if (auto check = weak.lock()) check->onFinished();
    });
    // Started once and never restarted, so the limit covers redirects, headers and body together.
    limit_.start();
    return promise_.future();
  }

 private:
  static bool isRedirect(int status) { return status >= 300 && status < 400; }

  int statusCode() const { return reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

  // Steps on the headers; true once they decided or the body must be read.
  void onHeaders() {
    if (ended_ || headersRead_) return;
    const int status = statusCode();
    // 0 means that no HTTP status has arrived, and a redirect is not the final answer. Both wait
    // for a later signal; if none brings a final status, onFinished() reports unavailable.
    if (status == 0 || isRedirect(status)) return;
    headersRead_ = true;
    const QString type = reply_->header(QNetworkRequest::ContentTypeHeader).toString().toLower();
    // Tested before the status code, so a 403 answered with an HTML page counts as a web page, not
    // as unavailable.
    if (type.contains(u"text/html") || type.contains(u"application/xhtml+xml")) {
      end(SharedAudioLinkStatus::webPage);
    } else if (status < 200 || status > 299) {
      end(SharedAudioLinkStatus::unavailable);
    } else if (type.startsWith(u"audio/")) {
      end(SharedAudioLinkStatus::audio);
    } else {
      // Body bytes that arrived before the headers were judged were left unread by onBody(), so
      // they are picked up now.
      onBody();
    }
  }

  void onBody() {
    if (ended_ || !headersRead_) return;
    // Reads only what is still missing: with 10 bytes gathered it asks for 6, so head_ never grows
    // past 16.
    head_ += reply_->read(kSignatureBytes - head_.size());
    if (head_.size() >= kSignatureBytes)
      end(hasAudioSignature(head_) ? SharedAudioLinkStatus::audio : SharedAudioLinkStatus::webPage);
  }

  void onFinished() {
    if (ended_) return;
    // Gives the headers a last chance to be judged, in case no earlier signal did so.
    onHeaders();
    if (ended_) return;
    if (!headersRead_ || reply_->error() != QNetworkReply::NoError) {
      end(SharedAudioLinkStatus::unavailable);
      return;
    }
    onBody();
    // A body shorter than 16 bytes never decides in onBody(), so it is judged here by what came.
    if (!ended_) end(hasAudioSignature(head_) ? SharedAudioLinkStatus::audio : SharedAudioLinkStatus::webPage);
  }

  void end(SharedAudioLinkStatus status) {
    if (ended_) return;
    // Set first, so that a call arriving during the clean-up below returns at once.
    ended_ = true;
    limit_.stop();
    if (reply_) {
      // Disconnected before abort(), which emits finished() itself and would otherwise call back
      // into this check.
      reply_->disconnect();
      if (reply_->isRunning()) reply_->abort();
      // Deleted later because end() may be running inside one of the reply's own signals.
      reply_->deleteLater();
    }
    if (own_) own_->deleteLater();
    // The result must be added before finish(), since a finished promise takes no more results.
    promise_.addResult(status);
    promise_.finish();
  }

  QNetworkAccessManager* client_ = nullptr;
  QPointer<QNetworkAccessManager> own_;
  // Becomes null if the reply is destroyed first, for example together with a client the caller
  // owned.
  QPointer<QNetworkReply> reply_;
  QTimer limit_;
  QPromise<SharedAudioLinkStatus> promise_;
  QByteArray head_;
  bool headersRead_ = false;
  bool ended_ = false;
};

}  // namespace

// Accepts only http and https addresses with a host; a relative path or another scheme gives none.
std::optional<QUrl> webAddress(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) return std::nullopt;
  return url;
}

// Gives the link back unchanged when no rule applies, so any text may be passed in.
QString rewriteSharedAudioLink(const QString& link, const SharedAudioHosts& hosts) {
  const std::optional<QUrl> parsed = webAddress(link);
  if (!parsed) return link;
  const QUrl& url = *parsed;
  const QString host = url.host().toLower();
  QueryItems items = QUrlQuery(url).queryItems();
  const QString path = url.path();
  if (host == hosts.dropboxWeb || host == hosts.dropboxWww) {
    if (!path.startsWith(u"/s/") && !path.startsWith(u"/scl/") && !path.startsWith(u"/sh/")) return link;
    // Drops the old `dl` choice and asks for the raw file: "?dl=0" becomes "?raw=1", other
    // parameters stay.
    removeItem(items, QStringLiteral("dl"));
    setItem(items, QStringLiteral("raw"), QStringLiteral("1"));
    return withQuery(url, items);
  }
  if (host == hosts.googleDrive) {
    const QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
    std::optional<QString> id;
    // "/file/d/ID/view" splits into file, d, ID and view, so the id is the third segment.
    if (segments.size() > 2 && segments[0] == u"file" && segments[1] == u"d") {
      id = segments[2];
    } else if (path == u"/open") {
      id = itemValue(items, QStringLiteral("id"));
    }
    if (!id || id->isEmpty()) return link;
    // Built afresh: only the id and, when present, the resource key carry over.
    QueryItems direct{{QStringLiteral("export"), QStringLiteral("download")}, {QStringLiteral("id"), *id}};
    if (const std::optional<QString> key = itemValue(items, QStringLiteral("resourcekey")))
      direct.push_back({QStringLiteral("resourcekey"), *key});
    QUrl target;
    target.setScheme(QStringLiteral("https"));
    target.setHost(hosts.googleDrive);
    target.setPath(QStringLiteral("/uc"));
    return withQuery(target, direct);
  }
  if (host == hosts.oneDrive) {
    const std::optional<QString> id = itemValue(items, QStringLiteral("id"));
    const bool hasResid = itemValue(items, QStringLiteral("resid")).has_value();
    if (!hasResid && !id) return link;
    // An existing `resid` wins and `id` stays as it is; otherwise `id` is renamed. "?id=A1&x=2"
    // ends as "?x=2&resid=A1&download=1".
    if (!hasResid) {
      removeItem(items, QStringLiteral("id"));
      items.push_back({QStringLiteral("resid"), *id});
    }
    setItem(items, QStringLiteral("download"), QStringLiteral("1"));
    QUrl target = url;
    target.setPath(QStringLiteral("/download"));
    return withQuery(target, items);
  }
  return link;
}

QString sharedAudioService(const QString& link, const SharedAudioHosts& hosts) {
  const QString host = hostOf(link);
  if (host.isEmpty()) return QStringLiteral("Audio");
  if (host == hosts.dropboxWeb || host == hosts.dropboxWww || host == hosts.dropboxContent)
    return QStringLiteral("Dropbox");
  if (host == hosts.googleDrive) return QStringLiteral("Google Drive");
  if (host == hosts.oneDrive || host == hosts.oneDriveShortLink) return QStringLiteral("OneDrive");
  return QStringLiteral("Audio");
}

std::optional<QString> sharedAudioStatusMessage(std::optional<SharedAudioLinkStatus> status, const QString& link,
                                                const SharedAudioHosts& hosts) {
  if (!status) return std::nullopt;
  switch (*status) {
    case SharedAudioLinkStatus::audio:
      return QStringLiteral("✓ ") + sharedAudioService(link, hosts) + QStringLiteral(" link - plays in Quorvella");
    case SharedAudioLinkStatus::webPage:
      // rewriteSharedAudioLink() has no rule for the short-link host, so the user is asked for the
      // full address instead of being told to change the sharing.
      if (hostOf(link) == hosts.oneDriveShortLink) {
        return QStringLiteral("OneDrive short links (") + hosts.oneDriveShortLink +
               QStringLiteral(") aren't supported. Open the link in your browser and paste the full ") +
               hosts.oneDrive + QStringLiteral(" address.");
      }
      return QStringLiteral("This link opens a web page, not audio. Set sharing to \"Anyone with the link\".");
    case SharedAudioLinkStatus::unavailable:
      return QStringLiteral("Can't check the link right now - it will play once you're online.");
  }
  return std::nullopt;
}

// The link and hosts are taken by value because the coroutine may outlive the caller's arguments;
// a client passed in must stay alive while the check runs.
QCoro::Task<SharedAudioLinkStatus> checkSharedAudioLink(QString link, QNetworkAccessManager* client,
                                                        std::chrono::milliseconds timeout, SharedAudioHosts hosts) {
  const std::optional<QUrl> url = webAddress(rewriteSharedAudioLink(link, hosts));
  if (!url) co_return SharedAudioLinkStatus::unavailable;
  // The coroutine frame holds the owning pointer, so destroying the task early also ends the
  // check.
  const auto check = std::make_shared<AudioCheck>(client, timeout);
  QFuture<SharedAudioLinkStatus> outcome = check->start(check, *url);
  co_return co_await outcome;
}

}  // namespace qv
