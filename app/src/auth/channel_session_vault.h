#pragma once

// The session's secret in the host's credential vault (the Secret Service),
// through the channel "app.quorvella/auth_persistence": "store" ({"secret":
// bytes}), "load" (answers {"secret": bytes}, or {} when none) and "clear".
// The host keys the entry by the current key that "prepare" named.

#include "auth/firebase_auth_backend.h"
#include "auth/vault_channel.h"

namespace qv {

// A vault over the host's channel. A host that does not answer the channel
// (a module started without the host, or a host without these methods)
// leaves the session in memory for this process only; the first such
// answer is logged. Store and clear failures the host reports
// ("win32Error") are logged without the secret; an empty call is no host.
// UI thread.
class ChannelSessionVault final : public SessionVault {
 public:
  explicit ChannelSessionVault(VaultChannelCall call) : call_(std::move(call)) {}

  std::optional<QByteArray> load() override;
  void store(const QByteArray& secret) override;
  void clear() override;

  // Whether the session lives in memory only.
  bool inMemoryOnly() const { return inMemory_; }

 private:
  // The reply, or none once the channel proved absent.
  std::optional<ChannelReply> callVault(const QString& method, const QVariant& arguments);

  VaultChannelCall call_;
  bool inMemory_ = false;
  InMemorySessionVault memory_;
};

}  // namespace qv
