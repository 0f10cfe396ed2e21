#pragma once

#include "core/channel_registry.h"

#include <cstdint>
#include <functional>

namespace qv::vault {
class CredentialStore;
}

namespace qv::host {

inline constexpr char16_t kAuthPersistenceChannel[] = u"app.quorvella/auth_persistence";

// The credential-vault channel: "prepare" purges the stale sign-ins of other
// data folders and "checkpoint" tells whether the current one has a stored
// credential. Store failures are answers, never channel errors.
//
// Thread: the UI thread. The current key starts empty and changes only on
// an accepted "prepare".
class AuthPersistenceChannel {
 public:
  // `store` is not owned and must outlive the channel; `now` gives the time
  // in 100-ns units since 1601.
  AuthPersistenceChannel(vault::CredentialStore& store, std::function<std::int64_t()> now);

  ChannelReply handle(const QString& method, const QVariant& arguments);

 private:
  ChannelReply prepare(const QVariant& arguments);
  QVariantMap checkpoint();

  vault::CredentialStore& store_;
  std::function<std::int64_t()> now_;
  QString currentKey_;
};

}  // namespace qv::host
