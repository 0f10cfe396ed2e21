#pragma once

// The e-mail code endpoints of the band service: ask for a one-time code,
// then redeem it for a custom token the sign-in service signs in with.

#include "core/errors.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace qv {

class OneShotTimers;

// The limit of every e-mail code request.
inline constexpr std::chrono::milliseconds kEmailCodeRequestLimit{30'000};

// An unsuccessful answer of the e-mail code service, or its time-out
// (status 0, error "timeout"). message() is the text form
// "EmailCodeAuthException(<status> <error>)"; friendlyMessage() is what the
// user reads.
class EmailCodeAuthException : public QvError {
 public:
  EmailCodeAuthException(int status, QString error, std::optional<int> attemptsRemaining = std::nullopt,
                         std::source_location where = std::source_location::current());
  static EmailCodeAuthException timeout();

  int status() const noexcept { return status_; }
  const QString& error() const noexcept { return error_; }
  const std::optional<int>& attemptsRemaining() const noexcept { return attemptsRemaining_; }
  QString friendlyMessage() const;

 private:
  int status_;
  QString error_;
  std::optional<int> attemptsRemaining_;
};

// Thread: the UI thread. Every request is a JSON POST within
// kEmailCodeRequestLimit; a transport failure other than the time-out passes
// on as NetworkTransportError, an address neither HTTPS nor loopback as
// UnsafeServiceAddressError.
class EmailCodeAuthClient {
 public:
  // `baseUrl`: the band service of the environment, no trailing "/".
  // `network`: the HTTP client to use, or null for one of the client's own.
  EmailCodeAuthClient(QString baseUrl, OneShotTimers& timers, QNetworkAccessManager* network = nullptr);
  ~EmailCodeAuthClient();
  EmailCodeAuthClient(const EmailCodeAuthClient&) = delete;
  EmailCodeAuthClient& operator=(const EmailCodeAuthClient&) = delete;

  // POST "/auth/email-code/send" {"email"}; succeeds on 200.
  QCoro::Task<> send(QString email);
  // POST "/auth/email-code/verify" {"email", "code"}, with "Authorization:
  // Bearer <guestIdToken>" when given; yields the answer's "customToken".
  // A 200 without that text fails with FormatError; a guest token that is no
  // printable ASCII with ArgumentError before anything is sent.
  QCoro::Task<QString> verify(QString email, QString code, std::optional<QString> guestIdToken = std::nullopt);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv
