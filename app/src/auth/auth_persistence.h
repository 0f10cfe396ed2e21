#pragma once

// The module's side of the host's credential vault (the Secret Service on
// Linux) over "app.quorvella/auth_persistence": at start "prepare" names the
// entry of this data folder's app and lets the host purge the month-old
// entries of other data folders; "checkpoint" tells what the current entry
// holds. (The type names are kept from the platform where the vault began.)
// The host answers each call before it returns, so these calls complete at
// once. UI thread.

#include "auth/vault_channel.h"
#include "core/errors.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace qv {

// What "prepare" and "checkpoint" answer.
struct AuthPersistenceResult {
  bool succeeded = false;  // an entry of the current key exists
  QString store;           // the kind of store: "vault"
  qint64 blobSize = 0;     // bytes of the current key's secrets
  std::optional<int> win32Error{};
  int purgedEntries = 0;

  // Decodes a reply: a map with "succeeded" (bool), "store" (text) and
  // "blobSize" (integer), and "win32Error" and "purgedEntries" integers when
  // present. Throws FormatError for anything else.
  static AuthPersistenceResult fromMap(const QVariant& reply);
  friend bool operator==(const AuthPersistenceResult&, const AuthPersistenceResult&) = default;
};

// The channel failed: no host answers it ("missing-handler", or a host
// without the method: "not-implemented"), or the host refused the call
// (its error code, such as "invalid-arguments").
class VaultChannelError : public QvError {
 public:
  VaultChannelError(QString code, const QString& message, std::source_location where = std::source_location::current());
  const QString& code() const noexcept { return code_; }

 private:
  QString code_;
};

// The credential vault's bookkeeping.
class WindowsAuthPersistenceStore {
 public:
  virtual ~WindowsAuthPersistenceStore() = default;
  // Makes projectId + ".firebase.auth/" + appName the current key and purges
  // the other keys' entries (the retained names' kept) last written more
  // than 30 days ago.
  virtual AuthPersistenceResult prepare(const QString& appName, const QString& projectId,
                                        const QStringList& retainedAppNames) = 0;
  virtual AuthPersistenceResult checkpoint() = 0;
};

// The store over the host's channel: one call each, the reply decoded by
// fromMap. Channel failures throw VaultChannelError, replies that do not fit
// FormatError.
class MethodChannelWindowsAuthPersistence final : public WindowsAuthPersistenceStore {
 public:
  explicit MethodChannelWindowsAuthPersistence(VaultChannelCall call) : call_(std::move(call)) {}

  AuthPersistenceResult prepare(const QString& appName, const QString& projectId,
                                const QStringList& retainedAppNames) override;
  AuthPersistenceResult checkpoint() override;

 private:
  AuthPersistenceResult ask(const QString& method, const QVariant& arguments);

  VaultChannelCall call_;
};

// How long other data folders' entries are kept since their last write.
inline constexpr int kAuthPersistencePurgeAfterDays = 30;

// Runs "prepare" with the retained names [appName, "quorvella",
// portableAppName] and 30 days; when it purged entries, logs "Firebase auth
// persistence purge: removed=<n>". Gives the store; its failures propagate.
std::shared_ptr<WindowsAuthPersistenceStore> prepareWindowsAuthPersistence(const QString& appName,
                                                                           const QString& portableAppName,
                                                                           const QString& projectId,
                                                                           VaultChannelCall call);

// "Firebase auth persistence: store=<store> credential=present|unavailable
// win32Error=<n>|none errorSource=credential-enumeration blobSize=<n>".
QString authPersistenceDiagnostic(const AuthPersistenceResult& result);

// While signed in, logs the checkpoint's diagnostic line, or "Firebase auth
// persistence: bridge-error=<error>" when it fails; signed out does
// nothing. Never throws.
void observeWindowsAuthPersistence(bool signedIn, WindowsAuthPersistenceStore& store);

// Whether the vault holds the current key's credential, for the stale-session
// guard: true without a store (nothing can tell) and when the checkpoint
// fails. Never throws.
bool storedCredentialPresent(WindowsAuthPersistenceStore* store);

}  // namespace qv
