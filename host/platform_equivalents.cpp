/*
 * Builds the host's channel registry, launch-link source and credential vault, and routes calls on
 * the vault channel to its handler.
 */
#include "platform_equivalents.h"

#include "auth_persistence_channel.h"
#include "core/channel_registry.h"
#include "launch_link_source.h"
#include "vault/keychain_credential_store.h"

namespace qv::host {

PlatformEquivalents registerPlatformEquivalents() {
  auto* links = new LaunchLinkSource;
  auto* channels = new ChannelRegistry;
  auto* store = new vault::KeychainCredentialStore(QStringLiteral("Quorvella vault"));
  auto* vaultChannel = new AuthPersistenceChannel(*store, vault::currentFileTime);
  // The lambda captures a raw pointer, so vaultChannel must live as long as the registry can call
  // it.
  channels->setHandler(QStringView(kAuthPersistenceChannel).toString(),
                       [vaultChannel](const QString& method, const QVariant& arguments) {
                         return vaultChannel->handle(method, arguments);
                       });
  return {channels, links};
}

}  // namespace qv::host
