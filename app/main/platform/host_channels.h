#pragma once

#include "core/channel_registry.h"

namespace qv {

// Keeps the host's channels for the module; null when the module runs
// without a host (tests). UI thread, before any call.
void setHostChannels(ChannelRegistry* channels);

// Calls a host channel; without a host the answer is the "missing-handler"
// error. UI thread.
ChannelReply callHostChannel(const QString& channel, const QString& method, const QVariant& arguments);

}  // namespace qv
