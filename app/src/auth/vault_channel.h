#pragma once

// The host's credential-vault channel as the module calls it.

#include "core/channel_registry.h"

#include <functional>

namespace qv {

inline constexpr char16_t kAuthPersistenceChannelName[] = u"app.quorvella/auth_persistence";

// Calls one method of the vault channel and gives the host's answer, which
// arrives before the call returns. UI thread.
using VaultChannelCall = std::function<ChannelReply(const QString& method, const QVariant& arguments)>;

}  // namespace qv
