#pragma once

#include "core/coded_error.h"
#include "core/ordered_map.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace qv {

class OneShotTimers;

// A failed call of cloud object storage. code() is one of "object-not-found"
// (404), "unauthenticated" (401), "unauthorized" (403), "unknown" (any other
// failing status, or a body over the limit) and "network-request-failed" (no
// complete response, or no byte moved for the idle limit). message() is
// "StorageRestException(" + code + ": " + the service's message + ")"; the
// service's message alone is serviceMessage(): the "error.message" text of a
// JSON error body, else "HTTP <status>", else the transport failure's text.
// statusCode() is absent for a transport failure. Never carries the token.
class StorageRestException : public CodedError {
 public:
  StorageRestException(QString code, QString serviceMessage, std::optional<int> statusCode = std::nullopt,
                       std::source_location where = std::source_location::current());
  const QString& serviceMessage() const noexcept { return serviceMessage_; }
  std::optional<int> statusCode() const noexcept { return statusCode_; }

 private:
  QString serviceMessage_;
  std::optional<int> statusCode_;
};

// The public endpoint of the storage service.
inline constexpr char kStoragePublicBaseUrl[] = "https://firebasestorage.googleapis.com";
// A request fails once no byte moved in either direction for this long, so
// a silent server fails after it while a slow large transfer goes on.
inline constexpr std::chrono::milliseconds kStorageIdleLimit{30'000};
// The largest body a read accepts by default; a larger one fails the read
// rather than filling memory.
inline constexpr qint64 kStorageMaxBodyBytes = 16 * 1024 * 1024;

struct StorageRestOptions {
  // Scheme and authority; empty: kStoragePublicBaseUrl.
  QString baseUrl{};
  qint64 maxBodyBytes = kStorageMaxBodyBytes;
  std::chrono::milliseconds idleLimit = kStorageIdleLimit;
};

// The REST interface (v0) of cloud object storage over one bucket. Objects
// are named by their full slash-separated name, which travels as one
// percent-encoded URL component; every request carries "Authorization:
// Bearer <token>". Nothing is retried and no state is kept between calls,
// so calls may overlap.
//
// UI thread. `timers` must outlive the client; the client must outlive its
// calls. Construction throws ArgumentError when the base address is neither
// HTTPS nor plain HTTP to a loopback host.
class StorageRestClient {
 public:
  StorageRestClient(QString bucket, StorageRestOptions options = {});
  StorageRestClient(QString bucket, StorageRestOptions options, OneShotTimers& timers);
  ~StorageRestClient();
  StorageRestClient(const StorageRestClient&) = delete;
  StorageRestClient& operator=(const StorageRestClient&) = delete;

  const QString& bucket() const { return bucket_; }
  // base + "/v0/b/" + bucket + "/o/" + the name encoded as one component.
  QByteArray objectUrl(const QString& objectName) const;
  // base + "/v0/b/" + bucket + "/o".
  QByteArray collectionUrl() const;

  // The object's bytes, or none when it does not exist (404). Any other
  // status but 200 fails, 2xx ones included.
  QCoro::Task<std::optional<QByteArray>> getBytes(QString idToken, QString objectName);
  // Stores the bytes under the name with the content type, replacing an
  // earlier object; then, when `metadata` has an entry, sets the object's
  // custom metadata to it (a failure of that step reports its own status
  // while the bytes stay stored).
  QCoro::Task<> putBytes(QByteArray bytes, QString contentType, QString idToken, QString objectName,
                         OrderedMap<QString, QString> metadata = {});
  // Removes the object; a missing one fails with "object-not-found".
  QCoro::Task<> deleteObject(QString idToken, QString objectName);

 private:
  struct Answer {
    int status = 0;
    QByteArray body;
  };
  QNetworkRequest requestFor(const QByteArray& url, const QString& idToken) const;
  // Waits for the reply to end under the idle limit and the body limit.
  QCoro::Task<Answer> finish(std::unique_ptr<QNetworkReply> reply);

  QString bucket_;
  QString baseUrl_;
  StorageRestOptions options_;
  OneShotTimers& timers_;
  std::unique_ptr<QNetworkAccessManager> network_;
};

// The exception a non-success answer maps to (status → code; the message of
// a JSON {"error": {"message": text}} body, else "HTTP <status>").
StorageRestException storageExceptionFor(int status, const QByteArray& body);

}  // namespace qv
