/*
 * Keeps the session secret with the host, or in process memory once the host turns out not to
 * offer the channel. Load, store and clear all go through callVault(), where an empty result means
 * "use memory_" and a reply, even a failed one, means the host is in charge.
 */
#include "auth/channel_session_vault.h"

#include "core/log.h"

#include <QVariantMap>

namespace qv {

std::optional<ChannelReply> ChannelSessionVault::callVault(const QString& method, const QVariant& arguments) {
  // The switch to memory is never undone, so a later call cannot split the session between host
  // and memory.
  if (inMemory_) return std::nullopt;
  ChannelReply reply =
      call_ ? call_(method, arguments) : missingHandlerReply(QStringView(kAuthPersistenceChannelName).toString());
  if (reply.kind == ChannelReply::Kind::NotImplemented ||
      (reply.kind == ChannelReply::Kind::Error && reply.code == u"missing-handler")) {
    inMemory_ = true;
    debugLog(QStringLiteral("Firebase auth persistence: the host keeps no session; signed in for this launch only"));
    return std::nullopt;
  }
  // Other errors do not switch to memory: the reply goes back to the caller, and the next call
  // asks the host again.
  if (reply.kind == ChannelReply::Kind::Error) {
    debugLog(QStringLiteral("Firebase auth persistence: %1 bridge-error=%2").arg(method, reply.code));
  }
  return reply;
}

std::optional<QByteArray> ChannelSessionVault::load() {
  const std::optional<ChannelReply> reply = callVault(QStringLiteral("load"), {});
  if (!reply) return memory_.load();
  const QVariant secret = reply->value.toMap().value(QStringLiteral("secret"));
  // An error reply and an answer of {} both read as no stored session.
  if (reply->kind != ChannelReply::Kind::Value || !secret.isValid()) return std::nullopt;
  return secret.toByteArray();
}

namespace {

// A failure the host answered ({"win32Error": code}), logged without the secret.
void logHostFailure(const ChannelReply& reply, const QString& method) {
  const QVariant error = reply.value.toMap().value(QStringLiteral("win32Error"));
  if (error.isValid() && !error.isNull()) {
    debugLog(QStringLiteral("Firebase auth persistence: %1 failed win32Error=").arg(method) + error.toString());
  }
}

}  // namespace

void ChannelSessionVault::store(const QByteArray& secret) {
  const std::optional<ChannelReply> reply =
      callVault(QStringLiteral("store"), QVariantMap{{QStringLiteral("secret"), secret}});
  if (!reply) {
    memory_.store(secret);
    return;
  }
  logHostFailure(*reply, QStringLiteral("store"));
}

void ChannelSessionVault::clear() {
  // Memory is emptied first, whatever the host answers.
  memory_.clear();
  if (const std::optional<ChannelReply> reply = callVault(QStringLiteral("clear"), {})) {
    logHostFailure(*reply, QStringLiteral("clear"));
  }
}

}  // namespace qv
