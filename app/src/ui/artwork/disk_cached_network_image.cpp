/*
 * Loads web artwork from the disk cache or, failing that, over HTTP. A load tries the cached file
 * first, removes it if it does not decode, then fetches, stores and decodes the body. Each fetch
 * hands its reply to a Download, which turns the reply's signals and a timer into one future and
 * deletes itself once that is settled.
 */
#include "ui/artwork/disk_cached_network_image.h"

#include "core/exit_flag.h"
#include "reference/art_disk_cache.h"

#include <qcoro/qcorofuture.h>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <QUrl>
#include <chrono>

namespace qv {
namespace {

constexpr auto kFetchLimit = std::chrono::seconds(15);

// One download racing its time limit: whichever ends first settles the
// promise, and the reply is dropped either way.
class Download : public QObject {
 public:
  // Takes over the reply as a child, so deleting the download deletes the reply too. Nobody else
  // owns the download; settle() schedules its deletion.
  Download(QNetworkReply* reply, QString url) : reply_(reply), url_(std::move(url)) {
    promise_.start();
    reply_->setParent(this);
    connect(reply_, &QNetworkReply::readyRead, this, [this] {
      // Nothing is read before the end, so bytesAvailable() is the whole body so far, and an
      // oversized one is stopped while it is still arriving. Exactly 16 MiB is still accepted.
      if (reply_->bytesAvailable() > DiskCachedNetworkImage::kMaxBodyBytes)
        fail(FormatError(QStringLiteral("Artwork response too large: ") + url_));
    });
    connect(reply_, &QNetworkReply::finished, this, [this] { finish(); });
    timer_ = artworkTimers().start(
        kFetchLimit, [this] { fail(ArtworkTimeoutError(QStringLiteral("Artwork request timed out: ") + url_)); });
  }
  QFuture<QByteArray> future() { return promise_.future(); }

 private:
  void finish() {
    if (settled_) return;
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt also reports an error for answers such as 404. Status 0 means no HTTP answer came, so
    // only then is it a failed request; a 404 goes on to the status check below.
    if (reply_->error() != QNetworkReply::NoError && status == 0) {
      fail(QvError(QStringLiteral("Artwork request failed: %1: %2").arg(url_, reply_->errorString())));
      return;
    }
    if (status != 200) {
      fail(NetworkImageLoadError(status, url_));
      return;
    }
    const QByteArray body = reply_->readAll();
    if (body.size() > DiskCachedNetworkImage::kMaxBodyBytes) {
      fail(FormatError(QStringLiteral("Artwork response too large: ") + url_));
      return;
    }
    if (body.isEmpty()) {
      fail(FormatError(QStringLiteral("Empty artwork response: ") + url_));
      return;
    }
    settle();
    promise_.addResult(body);
    promise_.finish();
  }
  template <class E>
  void fail(const E& error) {
    if (settled_) return;
    settle();
    promise_.setException(std::make_exception_ptr(error));
    promise_.finish();
  }
  // Ends the race and has to run before the promise is filled. The reply is disconnected before
  // abort(), which would otherwise emit finished into this object again. Deletion is deferred
  // because this runs inside a callback of the reply or the timer.
  void settle() {
    settled_ = true;
    timer_.reset();
    reply_->disconnect(this);
    if (reply_->isRunning()) reply_->abort();
    deleteLater();
  }

  QNetworkReply* reply_;
  QString url_;
  QPromise<QByteArray> promise_;
  std::unique_ptr<OneShotTimer> timer_;
  bool settled_ = false;
};

// The cached file decoded, or none when it cannot be read or decoded.
QCoro::Task<std::optional<DecodedCover>> decodeCachedFile(QString path, ImageDecoder decode) {
  // Turning the failure into an empty value lets load await the file's removal, as C++ allows no
  // co_await inside a catch handler.
  std::optional<DecodedCover> decoded;
  try {
    auto loading = loadImageFile(std::move(path), std::move(decode));
    decoded = co_await loading;
  } catch (...) {
    decoded.reset();
  }
  co_return decoded;
}

}  // namespace

NetworkImageLoadError::NetworkImageLoadError(int statusCode, QString url)
    : QvError(QStringLiteral("HTTP request failed, statusCode: %1, %2").arg(statusCode).arg(url)),
      statusCode_(statusCode),
      url_(std::move(url)) {}

QNetworkAccessManager& artNetworkAccess() {
  static QNetworkAccessManager* manager = new QNetworkAccessManager;  // lives as long as the process
  return *manager;
}

DiskCachedNetworkImage::DiskCachedNetworkImage(QString url, qreal scale) : url_(std::move(url)), scale_(scale) {}

QString DiskCachedNetworkImage::key() const { return QStringLiteral("DiskCachedNetworkImage|") + url_; }

QString DiskCachedNetworkImage::toString() const {
  return QStringLiteral("DiskCachedNetworkImage(\"%1\", scale: %2)").arg(url_, QString::number(scale_, 'f', 1));
}

size_t qHash(const DiskCachedNetworkImage& image, size_t seed) { return qHashMulti(seed, image.url(), image.scale()); }

QCoro::Task<QByteArray> DiskCachedNetworkImage::fetch(QString url) {
  const QUrl parsed(url, QUrl::StrictMode);
  const QString scheme = parsed.scheme().toLower();
  if (!parsed.isValid() || (scheme != u"http" && scheme != u"https"))
    throw ArgumentError(QStringLiteral("Artwork is fetched only over http or https: ") + url);
  // Checked before the request is made, so a load that reaches this point during exit fails
  // without touching the network.
  if (isExitInFlight()) throw StateError(QStringLiteral("Artwork is not fetched once exit began: ") + url);
  QNetworkRequest request(parsed);
  // Follows redirects from http to https but not from https down to http.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  auto* download = new Download(artNetworkAccess().get(request), url);
  QFuture<QByteArray> body = download->future();
  QByteArray bytes = co_await body;
  co_return bytes;
}

QCoro::Task<DecodedCover> DiskCachedNetworkImage::load(ImageDecoder decode) const {
  // Copied because the object may not outlive the awaits below; from here on only locals are used.
  const QString url = url_;
  const ArtDiskCache& cache = artDiskCache();
  auto looking = cache.cachedFile(url);
  const std::optional<QString> file = co_await looking;
  if (file) {
    // The decoder is passed as a copy, since it is needed again for the downloaded bytes if this
    // file does not decode.
    auto fromDisk = decodeCachedFile(*file, decode);
    std::optional<DecodedCover> cached = co_await fromDisk;
    if (cached) {
      DecodedCover cover = std::move(*cached);
      co_return cover;
    }
    // Removed before the fetch, so the bad file does not stay behind when the download fails.
    auto removing = cache.remove(url);
    co_await removing;
  }
  auto fetching = fetch(url);
  const QByteArray bytes = co_await fetching;
  // Stored before decoding, so a body that does not decode fails this load, and the next load
  // finds the file, removes it and fetches again.
  auto storing = cache.put(url, bytes);
  co_await storing;
  auto decoding = decode(bytes);
  DecodedCover cover = co_await decoding;
  co_return cover;
}

}  // namespace qv
