#pragma once

// The start-up guard against a stale stored session. Were the cloud started
// with a stored session whose token is stale while the token service cannot
// be reached, the first token refresh would hold every cloud consumer up;
// instead the start-up runs offline for this launch. (The names are kept
// from the platform where the guard began; here the session rests in the
// Secret Service.)

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace qv {

class OneShotTimers;

// A recorded expiry this far ahead, and no further, counts as fresh.
inline constexpr std::chrono::seconds kFreshExpiryMin{600};
inline constexpr std::chrono::seconds kFreshExpiryMax{3600};
// The token-service probe's limit, connection and answer included.
inline constexpr std::chrono::milliseconds kTokenServiceProbeLimit{3000};

// "auth_token_expiry.json" in the data folder: {"exp": seconds since the
// epoch} of the last ID token handed out. Its file errors never reach the
// caller. UI thread.
class WindowsTokenExpiryStore {
 public:
  explicit WindowsTokenExpiryStore(QString path) : path_(std::move(path)) {}
  static WindowsTokenExpiryStore inDataDirectory(const QString& dataDirectory);

  // The recorded expiry; none for a missing or unreadable file or an "exp"
  // that is no integer.
  std::optional<QDateTime> read() const;
  // Records the expiry of `idToken` when it differs from the one this store
  // last wrote; a failed write logs "Token expiry record failed (ignored): "
  // and forgets the value, so that the next token tries again.
  void record(const QString& idToken);

 private:
  QString path_;
  std::optional<qint64> exp_;
};

// Whether the start would hang: a stored credential (`present`) whose
// recorded expiry is not fresh (more than 600 s and at most 3,600 s ahead of
// `now`) and a token service the probe says is unreachable. No credential
// answers false without probing.
QCoro::Task<bool> windowsStartupWouldHang(bool present, QDateTime now, std::function<QCoro::Task<bool>()> probe,
                                          std::optional<QDateTime> expiry);

// Whether anything answers a GET of "/" at the scheme, host and port of
// `address` within kTokenServiceProbeLimit (any HTTP status counts). Never
// fails. UI thread; `timers` must outlive the call.
QCoro::Task<bool> secureTokenReachable(QString address, OneShotTimers& timers);

}  // namespace qv
