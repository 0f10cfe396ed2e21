/*
 * Passes a call to the handler installed under the channel's name and returns its reply unchanged.
 */
#include "channel_registry.h"

namespace qv::host {

void ChannelRegistry::setHandler(const QString& channel, ChannelHandler handler) {
  handlers_.insert(channel, std::move(handler));
}

QvChannelReply ChannelRegistry::call(const QString& channel, const QString& method, const QVariant& arguments) {
  const auto found = handlers_.constFind(channel);
  // An empty function counts as missing too, since calling it would throw.
  if (found == handlers_.constEnd() || !*found) {
    QvChannelReply reply;
    reply.kind = QvChannelReply::Kind::Error;
    reply.code = QStringLiteral("missing-handler");
    reply.message = QStringLiteral("No handler for the channel %1.").arg(channel);
    return reply;
  }
  return (*found)(method, arguments);
}

}  // namespace qv::host
