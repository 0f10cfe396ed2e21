#pragma once

#include "vault/credential_store.h"

#include <chrono>
#include <functional>

namespace QKeychain {
class Job;
}

namespace qv::vault {

// The store over the desktop keyring (QtKeychain, the Secret Service here),
// in a keychain service of its own. The keyring cannot list items, so the
// store keeps an index item (target, type, time, size of every entry) that
// each write and removal through it updates; an index that cannot be read is
// a failed listing. There is no insecure fallback: without a reachable
// keyring nothing is written and the failure is the keyring's error code.
//
// Each keyring request runs on the process's one keyring thread (the
// keychain library queues its requests process-wide) and the caller waits
// for it without running its own event loop, so no user input and no other
// work of the caller's thread runs inside a call. A request not answered
// within the time limit fails with kTimedOut; until it is answered at last,
// every further request fails with kTimedOut at once.
class KeychainCredentialStore final : public CredentialStore {
 public:
  // The store's failure code of a keyring that did not answer in time
  // (the system's "timeout period expired").
  static constexpr std::int32_t kTimedOut = 1460;
  static constexpr std::chrono::milliseconds kDefaultTimeLimit{5000};

  // `service` names the keychain service that holds the entries and index;
  // `timeLimit` bounds each request.
  explicit KeychainCredentialStore(QString service, std::chrono::milliseconds timeLimit = kDefaultTimeLimit);

  CredentialListing enumerate(const QString& prefix) override;
  bool remove(const QString& target, int type) override;
  std::int32_t write(const QString& target, int type, const QByteArray& secret) override;
  std::optional<QByteArray> read(const QString& target, int type) override;

 private:
  struct Index {
    std::vector<CredentialEntry> entries;
    std::int32_t error = 0;
  };
  struct Answer {
    std::int32_t error = 0;
    QByteArray secret;  // of a read
  };
  // Makes the job with `make` on the keyring thread, starts it and waits
  // for its answer within the time limit.
  Answer run(std::function<QKeychain::Job*(const QString& service)> make);
  Index readIndex();
  std::int32_t writeIndex(const std::vector<CredentialEntry>& entries);

  QString service_;
  std::chrono::milliseconds timeLimit_;
};

}  // namespace qv::vault
