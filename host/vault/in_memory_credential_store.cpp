/*
 * Keeps credentials in a map keyed by target and type, and tests the switched-on failures before
 * touching it, so a failing call leaves the entries as they were.
 */
#include "vault/in_memory_credential_store.h"

namespace qv::vault {

InMemoryCredentialStore::InMemoryCredentialStore(std::function<std::int64_t()> now) : now_(std::move(now)) {}

CredentialListing InMemoryCredentialStore::enumerate(const QString& prefix) {
  CredentialListing listing;
  if (listingError_ != 0) {
    listing.error = listingError_;
    return listing;
  }
  for (const auto& [id, stored] : entries_) {
    // Copies the description only, the secret stays in the map; the listing is ordered by target,
    // then type.
    if (stored.entry.target.startsWith(prefix)) listing.entries.push_back(stored.entry);
  }
  return listing;
}

bool InMemoryCredentialStore::remove(const QString& target, int type) {
  // Null means no target is blocked. Qt compares null and empty strings as equal, so without
  // isNull() an empty target could not be removed.
  if (!undeletable_.isNull() && target == undeletable_) return false;
  return entries_.erase({target, type}) > 0;
}

std::int32_t InMemoryCredentialStore::write(const QString& target, int type, const QByteArray& secret) {
  if (writeError_ != 0) return writeError_;
  entries_[{target, type}] = {{target, type, now_(), secret.size()}, secret};
  return 0;
}

std::optional<QByteArray> InMemoryCredentialStore::read(const QString& target, int type) {
  const auto found = entries_.find({target, type});
  if (found == entries_.end()) return std::nullopt;
  return found->second.secret;
}

void InMemoryCredentialStore::plant(const QString& target, std::int64_t lastWritten, std::int64_t size, int type) {
  // The secret is filler of the stated length: size 3 stores "xxx".
  entries_[{target, type}] = {{target, type, lastWritten, size}, QByteArray(static_cast<qsizetype>(size), 'x')};
}

}  // namespace qv::vault
