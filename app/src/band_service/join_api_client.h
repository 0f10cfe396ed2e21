#pragma once

// The client of the maker's band service: one HTTP request per call, JSON
// in and out, no state between calls, no retries and no token refresh (the
// callers decide all three). Every answer is treated as hostile: a success
// whose body is not an object, or lacks a required member of the right
// type, fails with a FormatError and yields nothing.
//
// Thread: the UI thread (the event loop that drives the replies).

#include "core/errors.h"
#include "core/plain_value.h"
#include "keyboard/one_shot_timers.h"
#include "net/network_failure.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace qv {

// The members of an error answer the callers look at.
struct JoinApiErrorDetails {
  std::optional<QString> reason{};
  std::optional<QString> bandName{};
  std::optional<qint64> slotCount{};
  std::optional<qint64> memberLimit{};
  std::optional<qint64> retryAfterSeconds{};
};

// An unsuccessful answer of the band service, or its time-out (status 0,
// error "timeout"). message() is the wording the band hub shows; what()
// and text() give "JoinApiException(<status> <error>)", the only form that
// goes to the log.
class JoinApiException : public QvError {
 public:
  JoinApiException(int status, QString error, JoinApiErrorDetails details = {},
                   std::source_location where = std::source_location::current());
  // The one time-out value.
  static JoinApiException timeout(std::source_location where = std::source_location::current());

  int status() const noexcept { return status_; }
  // The service's error code from the body's "error"; "unknown" without one.
  const QString& error() const noexcept { return error_; }
  const std::optional<QString>& reason() const noexcept { return details_.reason; }
  const std::optional<QString>& bandName() const noexcept { return details_.bandName; }
  const std::optional<qint64>& slotCount() const noexcept { return details_.slotCount; }
  const std::optional<qint64>& memberLimit() const noexcept { return details_.memberLimit; }
  const std::optional<qint64>& retryAfterSeconds() const noexcept { return details_.retryAfterSeconds; }
  const QString& text() const noexcept { return text_; }
  const char* what() const noexcept override { return textUtf8_.constData(); }

 private:
  int status_;
  QString error_;
  JoinApiErrorDetails details_;
  QString text_;
  QByteArray textUtf8_;
};

// The user's wording of a band service error (the table the band hub
// shows): the band_full, invalid_code, rate_limited, timeout and account
// deletion codes have their own sentences, anything else is
// "Server error (<status>: <error>)".
QString joinApiMessage(int status, const QString& error, const JoinApiErrorDetails& details);

// The base address is neither HTTPS nor plain HTTP to a loopback host
// (isAllowedServiceAddress); nothing was sent.
class UnsafeServiceAddressError : public QvError {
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

// One band of the user's band list.
struct ServerBandEntry {
  QString bandId;
  QString name;
  // "leader", "contributor", or anything else (a member).
  QString role;
  QString bandCode;
  // None when absent or not an integer.
  std::optional<qint64> logoRev{};
  friend bool operator==(const ServerBandEntry&, const ServerBandEntry&) = default;
};

struct JoinResult {
  QString bandId;
  QString name;
  QString role;
  // The previous account whose membership the service moved to the caller.
  std::optional<QString> carriedOverUid{};
};

struct CreateBandResult {
  QString bandId;
  QString code;
};

// The word the server reads as this client's platform, before "/" and the
// version in "X-QV-Client".
inline constexpr char16_t kJoinApiClientPlatform[] = u"windows";

// The default limit of every request.
inline constexpr std::chrono::milliseconds kJoinApiDefaultTimeout{30'000};

// The device id for "X-QV-Device"; a failure leaves the header out.
using DeviceIdProvider = std::function<QCoro::Task<QString>()>;

class JoinApiClient {
 public:
  // Requests go to `baseUrl` (no trailing "/") + path, each within
  // `postTimeout` counted on `timers`, over a network access of the
  // client's own. `deviceIdProvider` may be empty.
  explicit JoinApiClient(QString baseUrl, std::chrono::milliseconds postTimeout = kJoinApiDefaultTimeout,
                         DeviceIdProvider deviceIdProvider = {}, OneShotTimers& timers = systemTimers());
  // The same over `network` (a test's transport).
  JoinApiClient(QString baseUrl, std::chrono::milliseconds postTimeout, DeviceIdProvider deviceIdProvider,
                OneShotTimers& timers, std::unique_ptr<QNetworkAccessManager> network);
  ~JoinApiClient();
  JoinApiClient(const JoinApiClient&) = delete;
  JoinApiClient& operator=(const JoinApiClient&) = delete;

  // Every call throws JoinApiException for an unsuccessful status and for
  // the time-out, UnsafeServiceAddressError for a base address of another
  // form, NetworkTransportError when the request could not be made at all
  // and FormatError for a success it cannot read. The client must outlive
  // the task. The ID tokens go only into the "Authorization" header.

  // GET "/v1/me/bands", with the client headers; absent "bands": [].
  QCoro::Task<QList<ServerBandEntry>> myBands(QString idToken);
  QCoro::Task<CreateBandResult> createBand(QString bandId, QString displayName, QString idToken, QString name);
  QCoro::Task<> deleteBand(QString bandId, QString idToken);
  QCoro::Task<> renameBand(QString bandId, QString idToken, QString name);
  // "previousIdToken" is sent only when given.
  QCoro::Task<JoinResult> join(QString code, QString displayName, QString idToken,
                               std::optional<QString> previousIdToken = std::nullopt);
  // The band's new code.
  QCoro::Task<QString> rotateCode(QString bandId, QString idToken);
  // Apple's identity token for an authorisation code; no "Authorization".
  QCoro::Task<QString> exchangeAppleCode(QString code);
  QCoro::Task<ValueMap> deleteAccountPreview(QString idToken);
  // Succeeds on 202 only.
  QCoro::Task<ValueMap> requestAccountDeletion(QString idToken, QString operationId, QStringList ownedBandIds,
                                               QString receipt);
  // The deletion's "status" ("pending" without one); no "Authorization".
  QCoro::Task<QString> accountDeletionStatus(QString operationId, QString receipt);
  // POST "/v1/telemetry"; succeeds on 200.
  QCoro::Task<> pingTelemetry(TelemetryPing ping);
  // POST "/v1/diagnostics" with `report` unchanged; succeeds on 202 only.
  QCoro::Task<> postDiagnostics(ValueMap report);

 private:
  using Headers = QList<std::pair<QByteArray, QByteArray>>;
  QCoro::Task<QList<std::pair<QByteArray, QByteArray>>> clientHeaders();
  QCoro::Task<ValueMap> send(QByteArray method, QString path, std::optional<QString> idToken, std::optional<Value> body,
                             int okStatus, Headers extraHeaders = {});

  QString baseUrl_;
  std::chrono::milliseconds postTimeout_;
  DeviceIdProvider deviceIdProvider_;
  OneShotTimers& timers_;
  std::unique_ptr<QNetworkAccessManager> network_;
};

// "+" for a space, everything else as a query component's percent form.
QString encodeQueryComponent(const QString& value);

}  // namespace qv
