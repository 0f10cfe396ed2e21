#pragma once

#include "vault/credential_store.h"

namespace qv::vault {

// The store over the desktop keyring (QtKeychain, the Secret Service here),
// in a keychain service of its own. The keyring cannot list items, so the
// store keeps an index item (target, type, time, size of every entry) that
// each write and removal through it updates; an index that cannot be read is
// a failed listing. There is no insecure fallback: without a reachable
// keyring nothing is written and the failure is the keyring's error code.
//
// Each call waits for the keyring in a local event loop.
class KeychainCredentialStore final : public CredentialStore {
 public:
  // `service` names the keychain service that holds the entries and index.
  explicit KeychainCredentialStore(QString service);

  CredentialListing enumerate(const QString& prefix) override;
  bool remove(const QString& target, int type) override;
  std::int32_t write(const QString& target, int type, const QByteArray& secret) override;
  std::optional<QByteArray> read(const QString& target, int type) override;

 private:
  struct Index {
    std::vector<CredentialEntry> entries;
    std::int32_t error = 0;
  };
  Index readIndex();
  std::int32_t writeIndex(const std::vector<CredentialEntry>& entries);

  QString service_;
};

}  // namespace qv::vault
