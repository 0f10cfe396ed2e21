#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace qv::vault {

// One stored credential as the store lists it.
struct CredentialEntry {
  QString target;
  int type = 1;
  std::int64_t lastWritten = 0;  // 100-ns units since 1 January 1601 UTC
  std::int64_t blobSize = 0;     // bytes of the secret
};

// A listing, or the store's failure code (never 0 nor kNotFound).
struct CredentialListing {
  std::vector<CredentialEntry> entries;
  std::int32_t error = 0;
};

// "Not found": a listing succeeded without a matching entry.
inline constexpr std::int32_t kNotFound = 1168;

// The user's credentials of this program, in a store of its own: nothing of
// other programs is ever seen. Secrets never leave it but through read().
// Thread: the thread that made the store; calls complete before they return.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // Entries whose target begins with `prefix` (all for an empty prefix).
  virtual CredentialListing enumerate(const QString& prefix) = 0;
  // Deletes one entry; false when there is none or it could not be deleted.
  virtual bool remove(const QString& target, int type) = 0;
  // Writes (or replaces) one entry, stamped with the current time; 0 or the
  // store's failure code.
  virtual std::int32_t write(const QString& target, int type, const QByteArray& secret) = 0;
  // The secret of one entry; none when absent or unreadable.
  virtual std::optional<QByteArray> read(const QString& target, int type) = 0;
};

// Now as a file time (100-ns units since 1 January 1601 UTC).
std::int64_t currentFileTime();

}  // namespace qv::vault
