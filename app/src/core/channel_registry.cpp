/*
 * Builds the replies of named channels and passes each call to the handler stored under its
 * channel's name; a missing handler gives an error reply, not an exception.
 */
#include "core/channel_registry.h"

namespace qv {

ChannelReply ChannelReply::ofValue(QVariant value) {
  ChannelReply reply;
  reply.kind = Kind::Value;
  reply.value = std::move(value);
  return reply;
}

ChannelReply ChannelReply::ofError(QString code, QString message, QVariant details) {
  ChannelReply reply;
  reply.kind = Kind::Error;
  reply.code = std::move(code);
  reply.message = std::move(message);
  reply.details = std::move(details);
  return reply;
}

ChannelReply missingHandlerReply(const QString& channel) {
  return ChannelReply::ofError(QStringLiteral("missing-handler"),
                               QStringLiteral("No handler for the channel %1.").arg(channel));
}

void ChannelRegistry::setHandler(const QString& channel, ChannelHandler handler) {
  handlers_.insert(channel, std::move(handler));
}

ChannelReply ChannelRegistry::call(const QString& channel, const QString& method, const QVariant& arguments) {
  const auto found = handlers_.constFind(channel);
  // An empty std::function counts as no handler, since calling one would throw
  // std::bad_function_call.
  if (found == handlers_.constEnd() || !*found) return missingHandlerReply(channel);
  // The handler runs from its place in the table, so it must not replace handlers meanwhile.
  return (*found)(method, arguments);
}

}  // namespace qv
