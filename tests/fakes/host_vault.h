#pragma once

#include "auth/vault_channel.h"
#include "auth_persistence_channel.h"
#include "vault/in_memory_credential_store.h"

#include <cstdint>
#include <optional>

namespace qv::test {

// The host's credential-vault channel as the host program answers it (the
// real AuthPersistenceChannel) over a credential store in memory. Keep it for
// as long as a call() handed out may be used; one kept across two starts is
// the same vault, as the Secret Service is across launches. UI thread.
class HostVault {
 public:
  HostVault();

  // Calls the channel; may be copied into a start-up.
  VaultChannelCall call();
  // Every method the module called, in order.
  const QStringList& methods() const { return methods_; }
  // The secret stored under the key the last "prepare" named, read as the
  // host would answer "load" (not counted in methods()).
  std::optional<QByteArray> secret();
  // The arguments of the last "prepare".
  const QVariant& lastPrepare() const { return lastPrepare_; }

  vault::InMemoryCredentialStore store;
  // The file time the store and the channel read (100-ns units since 1601).
  std::int64_t now;
  host::AuthPersistenceChannel channel;

 private:
  QStringList methods_;
  QVariant lastPrepare_;
};

}  // namespace qv::test
