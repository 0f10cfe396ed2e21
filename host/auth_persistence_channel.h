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
// credential. The module keeps its session's secret under the current key:
// "store" ({"secret": bytes}) writes the key's entry, "load" answers
// {"secret": bytes} or {} when there is none (or it cannot be read), and
// "clear" removes the entry and its "[" continuations, no other key's.
// Store failures are answers ({"win32Error": code}, 5 for an entry "clear"
// could not delete, after trying every other one), never channel errors;
// a "store" before any "prepare" fails with 87, "load" and "clear" then
// find nothing. The secret is never logged.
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
  ChannelReply store(const QVariant& arguments);
  ChannelReply load();
  ChannelReply clear();

  vault::CredentialStore& store_;
  std::function<std::int64_t()> now_;
  QString currentKey_;
};

}  // namespace qv::host
