#include "main/platform/host_channels.h"

namespace qv {
namespace {
QvChannelRegistry*& hostChannels() {
  static QvChannelRegistry* channels = nullptr;
  return channels;
}
}  // namespace

void setHostChannels(QvChannelRegistry* channels) { hostChannels() = channels; }

QvChannelReply callHostChannel(const QString& channel, const QString& method, const QVariant& arguments) {
  if (QvChannelRegistry* channels = hostChannels()) return channels->call(channel, method, arguments);
  QvChannelReply reply;
  reply.kind = QvChannelReply::Kind::Error;
  reply.code = QStringLiteral("missing-handler");
  reply.message = QStringLiteral("No handler for the channel %1.").arg(channel);
  return reply;
}

}  // namespace qv
