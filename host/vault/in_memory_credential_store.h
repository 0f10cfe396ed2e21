#pragma once

#include "vault/credential_store.h"

#include <functional>
#include <map>
#include <utility>

namespace qv::vault {

// A store held in memory, for tests and for a machine without a keyring.
// Entries can be planted with any time, and failures switched on.
class InMemoryCredentialStore final : public CredentialStore {
 public:
  explicit InMemoryCredentialStore(std::function<std::int64_t()> now = currentFileTime);

  CredentialListing enumerate(const QString& prefix) override;
  bool remove(const QString& target, int type) override;
  std::int32_t write(const QString& target, int type, const QByteArray& secret) override;
  std::optional<QByteArray> read(const QString& target, int type) override;

  // Plants an entry written at `lastWritten` with a secret of `size` bytes.
  void plant(const QString& target, std::int64_t lastWritten, std::int64_t size, int type = 1);
  // Listing fails with `error` while it is not 0.
  void failListingWith(std::int32_t error) { listingError_ = error; }
  // remove() of `target` fails.
  void failRemovalOf(const QString& target) { undeletable_ = target; }
  // write() fails with `error`, writing nothing, while it is not 0.
  void failWritesWith(std::int32_t error) { writeError_ = error; }

 private:
  struct Stored {
    CredentialEntry entry;
    QByteArray secret;
  };
  std::function<std::int64_t()> now_;
  std::map<std::pair<QString, int>, Stored> entries_;
  std::int32_t listingError_ = 0;
  std::int32_t writeError_ = 0;
  QString undeletable_;
};

}  // namespace qv::vault
