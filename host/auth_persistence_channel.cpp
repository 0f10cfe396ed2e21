#include "auth_persistence_channel.h"

#include "vault/credential_store.h"

#include <QSet>

namespace qv::host {
namespace {

constexpr std::int64_t kFileTimeUnitsPerDay = 864000000000LL;
const QString kAuthInfix = QStringLiteral(".firebase.auth/");
// The generic credential type, the one the session's entry is written with.
constexpr int kGenericCredential = 1;
// A credential with an empty name cannot be written: the store's answer to
// a "store" before any "prepare" named the current key.
constexpr std::int32_t kInvalidParameter = 87;
// An entry that was listed but could not be deleted (the store gives no
// code of its own): access denied.
constexpr std::int32_t kRemovalFailed = 5;
const QString kSecret = QStringLiteral("secret");
const QString kWin32Error = QStringLiteral("win32Error");

ChannelReply invalid(const char* message) {
  return ChannelReply::ofError(QStringLiteral("invalid-arguments"), QString::fromLatin1(message));
}

// The target is the key itself or one of its "[" continuations.
bool belongsTo(const QString& target, const QString& key) {
  return target.startsWith(key) && (target.size() == key.size() || target.at(key.size()) == u'[');
}

bool isInteger(const QVariant& value) {
  const int type = value.typeId();
  return type == QMetaType::Int || type == QMetaType::LongLong;
}

}  // namespace

AuthPersistenceChannel::AuthPersistenceChannel(vault::CredentialStore& store, std::function<std::int64_t()> now)
    : store_(store), now_(std::move(now)) {}

ChannelReply AuthPersistenceChannel::handle(const QString& method, const QVariant& arguments) {
  if (method == u"prepare") return prepare(arguments);
  if (method == u"checkpoint") return ChannelReply::ofValue(checkpoint());
  if (method == u"store") return store(arguments);
  if (method == u"load") return load();
  if (method == u"clear") return clear();
  return {};
}

ChannelReply AuthPersistenceChannel::store(const QVariant& arguments) {
  const QVariant secret = arguments.toMap().value(kSecret);
  if (arguments.typeId() != QMetaType::QVariantMap || secret.typeId() != QMetaType::QByteArray) {
    return invalid("store requires a map with secret bytes.");
  }
  const std::int32_t error =
      currentKey_.isEmpty() ? kInvalidParameter : store_.write(currentKey_, kGenericCredential, secret.toByteArray());
  if (error != 0) return ChannelReply::ofValue(QVariantMap{{kWin32Error, QVariant::fromValue<std::int32_t>(error)}});
  return ChannelReply::ofValue(QVariantMap{});
}

ChannelReply AuthPersistenceChannel::load() {
  if (currentKey_.isEmpty()) return ChannelReply::ofValue(QVariantMap{});
  const std::optional<QByteArray> secret = store_.read(currentKey_, kGenericCredential);
  if (!secret) return ChannelReply::ofValue(QVariantMap{});
  return ChannelReply::ofValue(QVariantMap{{kSecret, *secret}});
}

ChannelReply AuthPersistenceChannel::clear() {
  // Before any "prepare" there is no entry of ours to remove.
  if (currentKey_.isEmpty()) return ChannelReply::ofValue(QVariantMap{});
  const vault::CredentialListing listing = store_.enumerate(currentKey_);
  if (listing.error != 0) {
    return ChannelReply::ofValue(QVariantMap{{kWin32Error, QVariant::fromValue<std::int32_t>(listing.error)}});
  }
  // Every entry is tried; an entry left behind is a failure the module must
  // hear of, or a signed-out user would be signed in again at the next start.
  bool removedAll = true;
  for (const vault::CredentialEntry& entry : listing.entries) {
    if (belongsTo(entry.target, currentKey_) && !store_.remove(entry.target, entry.type)) removedAll = false;
  }
  if (!removedAll) return ChannelReply::ofValue(QVariantMap{{kWin32Error, QVariant::fromValue(kRemovalFailed)}});
  return ChannelReply::ofValue(QVariantMap{});
}

ChannelReply AuthPersistenceChannel::prepare(const QVariant& arguments) {
  if (arguments.typeId() != QMetaType::QVariantMap) return invalid("prepare requires a map.");
  const QVariantMap map = arguments.toMap();
  const QVariant projectId = map.value(QStringLiteral("projectId"));
  const QVariant appName = map.value(QStringLiteral("appName"));
  const QVariant retained = map.value(QStringLiteral("retainedAppNames"));
  const QVariant days = map.value(QStringLiteral("purgeAfterDays"));
  if (projectId.typeId() != QMetaType::QString || appName.typeId() != QMetaType::QString ||
      retained.typeId() != QMetaType::QVariantList || !isInteger(days)) {
    return invalid(
        "prepare requires projectId and appName strings, a retainedAppNames list and a purgeAfterDays integer.");
  }
  const std::int64_t purgeAfterDays = days.toLongLong();
  if (purgeAfterDays < 1) return invalid("purgeAfterDays must be positive.");
  const QString prefix = projectId.toString() + kAuthInfix;
  QSet<QString> retainedKeys;
  for (const QVariant& name : retained.toList()) {
    if (name.typeId() != QMetaType::QString) return invalid("retainedAppNames must contain only strings.");
    retainedKeys.insert(prefix + name.toString());
  }

  currentKey_ = prefix + appName.toString();
  // Divided, never multiplied past the range: an age older than 1601 purges nothing.
  const std::int64_t now = now_();
  const std::int64_t cutOff =
      purgeAfterDays > now / kFileTimeUnitsPerDay ? 0 : now - purgeAfterDays * kFileTimeUnitsPerDay;
  std::int32_t purged = 0;
  const vault::CredentialListing listing = store_.enumerate(prefix);
  if (listing.error == 0) {
    for (const vault::CredentialEntry& entry : listing.entries) {
      const bool kept = std::any_of(retainedKeys.cbegin(), retainedKeys.cend(),
                                    [&](const QString& key) { return belongsTo(entry.target, key); });
      if (kept || entry.lastWritten >= cutOff) continue;
      if (store_.remove(entry.target, entry.type)) ++purged;
    }
  }
  QVariantMap result = checkpoint();
  result.insert(QStringLiteral("purgedEntries"), purged);
  return ChannelReply::ofValue(result);
}

QVariantMap AuthPersistenceChannel::checkpoint() {
  const vault::CredentialListing listing = store_.enumerate(currentKey_);
  std::int32_t error = listing.error;
  std::int64_t blobSize = 0;
  bool found = false;
  if (error == 0) {
    for (const vault::CredentialEntry& entry : listing.entries) {
      if (!belongsTo(entry.target, currentKey_)) continue;
      found = true;
      blobSize += entry.blobSize;
    }
    if (!found) error = vault::kNotFound;
  }
  QVariantMap result{{QStringLiteral("succeeded"), found},
                     {QStringLiteral("store"), QStringLiteral("vault")},
                     {QStringLiteral("blobSize"), QVariant::fromValue<qint64>(blobSize)},
                     {QStringLiteral("purgedEntries"), QVariant::fromValue<std::int32_t>(0)}};
  if (error != 0) result.insert(kWin32Error, QVariant::fromValue<std::int32_t>(error));
  return result;
}

}  // namespace qv::host
