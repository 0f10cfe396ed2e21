#pragma once

// The client of the maker's band service: one HTTP request per call, JSON
// in and out. Only the two calls the desktop reports make live here so far.
//
// Thread: the UI thread (the event loop that drives the replies).

#include "core/errors.h"
#include "core/plain_value.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace qv {

// An unsuccessful answer of the band service, or its time-out (status 0,
// error "timeout"). Prints as "JoinApiException(<status> <error>)".
class JoinApiException : public QvError {
 public:
  JoinApiException(int status, QString error, std::source_location where = std::source_location::current());
  int status() const noexcept { return status_; }
  // The service's error code from the body's "error"; "unknown" without one.
  const QString& error() const noexcept { return error_; }

 private:
  int status_;
  QString error_;
};

// The base address is neither HTTPS nor plain HTTP to a loopback host
// (isAllowedServiceAddress); nothing was sent.
class UnsafeServiceAddressError : public QvError {
 public:
  using QvError::QvError;
};

// The connection itself failed (refused, no network, TLS): the transport's
// own error text.
class NetworkTransportError : public QvError {
 public:
  using QvError::QvError;
};

// The members of a telemetry ping; the client adds "platform" and "event".
struct TelemetryPing {
  QString installId;
  QString osVersion;
  std::optional<QString> desktop{};
  std::optional<QString> session{};
  QString appVersion;
  qint64 clientTimestampMs = 0;
  bool firstLaunch = false;
};

// The default limit of every request.
inline constexpr std::chrono::milliseconds kJoinApiDefaultTimeout{30'000};

class JoinApiClient {
 public:
  // Requests go to `baseUrl` (no trailing "/") + path, each within
  // `postTimeout`, over a network access of the client's own.
  explicit JoinApiClient(QString baseUrl, std::chrono::milliseconds postTimeout = kJoinApiDefaultTimeout);
  ~JoinApiClient();
  JoinApiClient(const JoinApiClient&) = delete;
  JoinApiClient& operator=(const JoinApiClient&) = delete;

  // POST "/v1/telemetry"; succeeds on 200. Throws JoinApiException for any
  // other status and for the time-out, UnsafeServiceAddressError for a base
  // address of another form, and a NetworkTransportError when the request
  // could not be made at all. The client must outlive the task.
  QCoro::Task<> pingTelemetry(TelemetryPing ping);
  // POST "/v1/diagnostics" with `report` unchanged; succeeds on 202 only.
  // Fails as pingTelemetry does.
  QCoro::Task<> postDiagnostics(ValueMap report);

 private:
  QCoro::Task<> post(QString path, Value body, int okStatus);

  QString baseUrl_;
  std::chrono::milliseconds postTimeout_;
  std::unique_ptr<QNetworkAccessManager> network_;
};

}  // namespace qv
