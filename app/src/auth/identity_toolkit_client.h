#pragma once

// Firebase Auth's public REST API (identity toolkit v1), keyed with the
// project's Web API key. Only the account lookup lives here; the sign-in
// calls are the auth backend's.

#include "core/errors.h"
#include "core/plain_value.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace qv {

class OneShotTimers;

// The limit of every identity toolkit request.
inline constexpr std::chrono::milliseconds kIdentityToolkitRequestLimit{30'000};

// A failed identity toolkit call: the service's code ("INVALID_ID_TOKEN"),
// or "network-request-failed" when no usable answer came. message() is the
// text form "IdentityToolkitException(<code>: <message>)".
class IdentityToolkitException : public QvError {
 public:
  IdentityToolkitException(QString code, QString message, std::source_location where = std::source_location::current());
  const QString& code() const noexcept { return code_; }
  const QString& serviceMessage() const noexcept { return serviceMessage_; }

 private:
  QString code_;
  QString serviceMessage_;
};

// The server's view of an account.
struct IdentityProfile {
  bool isAnonymous = false;  // no linked provider, no e-mail, no phone number
  std::optional<QString> email{};
  std::optional<QString> displayName{};
  std::optional<QString> photoUrl{};
  QStringList providerIds{};  // in the server's order
  friend bool operator==(const IdentityProfile&, const IdentityProfile&) = default;
};

// Thread: the UI thread.
class IdentityToolkitClient {
 public:
  // `identityToolkitBase`: "https://identitytoolkit.googleapis.com/v1", or in
  // dev the emulator's address + "/identitytoolkit.googleapis.com/v1".
  // `network`: the HTTP client to use, or null for one of the client's own.
  IdentityToolkitClient(QString apiKey, QString identityToolkitBase, OneShotTimers& timers,
                        QNetworkAccessManager* network = nullptr);
  ~IdentityToolkitClient();
  IdentityToolkitClient(const IdentityToolkitClient&) = delete;
  IdentityToolkitClient& operator=(const IdentityToolkitClient&) = delete;

  // POST base + "/" + method + "?key=" + key with `body` plus
  // "returnSecureToken": true; the answer object of a 200. Throws
  // IdentityToolkitException for any other answer and for no answer
  // (time-out included); UnsafeServiceAddressError for a base neither HTTPS
  // nor loopback.
  QCoro::Task<ValueMap> call(QString method, ValueMap body);
  // The same request without adding "returnSecureToken": for the secure
  // token service, whose base this client may be built with instead.
  QCoro::Task<ValueMap> post(QString method, ValueMap body);
  // "accounts:lookup" of the account of `idToken`. No user: USER_NOT_FOUND;
  // a first user that is no object with a text "localId": FormatError.
  QCoro::Task<IdentityProfile> lookup(QString idToken);

 private:
  QString apiKey_;
  QString base_;
  OneShotTimers& timers_;
  std::unique_ptr<QNetworkAccessManager> ownNetwork_;
  QNetworkAccessManager* network_;
};

// The IdentityProfile of one "users" entry of a lookup answer. Throws
// FormatError for an entry that is no object with a text "localId".
IdentityProfile identityProfileOf(const Value& user);

}  // namespace qv
