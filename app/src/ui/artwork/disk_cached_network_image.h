#pragma once

#include "core/errors.h"
#include "ui/artwork/image_pipeline.h"

#include <QString>

class QNetworkAccessManager;

namespace qv {

// A download answered with a status other than 200.
class NetworkImageLoadError : public QvError {
 public:
  NetworkImageLoadError(int statusCode, QString url);
  int statusCode() const { return statusCode_; }
  const QString& url() const { return url_; }

 private:
  int statusCode_;
  QString url_;
};

// The one network access of every artwork download: made on first use and
// kept for the life of the process.
QNetworkAccessManager& artNetworkAccess();

// Artwork on the web (covers, video thumbnails, link previews): served from
// the artwork disk cache when it was downloaded before, else downloaded
// once, stored there and decoded. Only http and https URLs are fetched; a
// download waits at most 15 s for its answer and takes at most 16 MiB. A
// cache file that does not decode is removed and the URL downloaded again in
// the same load; a failed download writes nothing. Two sources with one URL
// are one picture.
class DiskCachedNetworkImage final : public ImageSource {
 public:
  static constexpr qint64 kMaxBodyBytes = 16LL * 1024 * 1024;

  explicit DiskCachedNetworkImage(QString url, qreal scale = 1.0);

  const QString& url() const { return url_; }
  qreal scale() const { return scale_; }
  QString key() const override;
  QCoro::Task<DecodedCover> load(ImageDecoder decode) const override;
  // DiskCachedNetworkImage("<url>", scale: 1.0)
  QString toString() const;

  friend bool operator==(const DiskCachedNetworkImage& a, const DiskCachedNetworkImage& b) { return a.url_ == b.url_; }

  // The body of a GET of `url`: fails on another scheme (without a
  // request), a status other than 200, an empty or oversized body, and no
  // answer within 15 s.
  static QCoro::Task<QByteArray> fetch(QString url);

 private:
  QString url_;
  qreal scale_;
};
size_t qHash(const DiskCachedNetworkImage& image, size_t seed = 0);

}  // namespace qv
