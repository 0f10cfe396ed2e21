/*
 * Holds one process-wide pointer to the host's channel registry and routes calls through it.
 */
#include "main/platform/host_channels.h"

namespace qv {
namespace {
// Returning a reference to the static lets the setter assign through it.
ChannelRegistry*& hostChannels() {
  static ChannelRegistry* channels = nullptr;
  return channels;
}
}  // namespace

void setHostChannels(ChannelRegistry* channels) { hostChannels() = channels; }

ChannelReply callHostChannel(const QString& channel, const QString& method, const QVariant& arguments) {
  if (ChannelRegistry* channels = hostChannels()) return channels->call(channel, method, arguments);
  return missingHandlerReply(channel);
}

}  // namespace qv
