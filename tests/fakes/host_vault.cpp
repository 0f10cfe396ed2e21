/*
 * Wires a credential vault in memory to the persistence channel, so tests drive it through method
 * calls. The store and channel read one shared clock value, and calls through call() are logged
 * before the channel answers.
 */
#include "fakes/host_vault.h"

#include "vault/credential_store.h"

#include <QVariantMap>

namespace qv::test {

HostVault::HostVault()
    : store([this] { return now; }), now(vault::currentFileTime()), channel(store, [this] { return now; }) {}

VaultChannelCall HostVault::call() {
  return [this](const QString& method, const QVariant& arguments) {
    methods_ << method;
    if (method == u"prepare") lastPrepare_ = arguments;
    return channel.handle(method, arguments);
  };
}

std::optional<QByteArray> HostVault::secret() {
  // Goes straight to the channel instead of through call(), which keeps this read out of methods_.
  const QVariant secret = channel.handle(QStringLiteral("load"), {}).value.toMap().value(QStringLiteral("secret"));
  if (!secret.isValid()) return std::nullopt;
  return secret.toByteArray();
}

}  // namespace qv::test
