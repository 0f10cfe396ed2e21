/*
 * Talks to the host's credential vault over a channel and turns its loosely typed replies into
 * checked results. prepareWindowsAuthPersistence() builds the store and runs prepare() before
 * handing it out, so later checkpoints concern the key named there. Both calls go through ask(),
 * which decodes a value and throws for every other reply. The observing functions at the end
 * absorb those exceptions, so a failing vault does not disturb their callers.
 */
#include "auth/auth_persistence.h"

#include "core/log.h"

#include <QVariantList>
#include <QVariantMap>
#include <climits>

namespace qv {

namespace {

// Checks the stored type, because QVariant would also convert a text such as "5" or a bool to a
// number.
bool isInteger(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return true;
    default: return false;
  }
}

[[noreturn]] void unfit(const QString& what) {
  throw FormatError(QStringLiteral("The credential vault's reply does not fit: ") + what);
}

// An optional integer member that fits an int.
std::optional<int> optionalInt(const QVariantMap& map, const QString& key) {
  // An absent key is allowed and gives no value; a key that is present with an unfit value throws.
  const auto it = map.constFind(key);
  if (it == map.constEnd()) return std::nullopt;
  bool ok = false;
  const qlonglong value = it->toLongLong(&ok);
  // The range is tested before narrowing: 3000000000 fits qlonglong but exceeds INT_MAX
  // (2147483647), so it throws instead of turning into another number.
  if (!isInteger(*it) || !ok || value < INT_MIN || value > INT_MAX) unfit(key + QStringLiteral(" is no integer"));
  return static_cast<int>(value);
}

}  // namespace

// The base class is initialised before code_, so code is still intact when the text is built and
// is moved from only afterwards. An empty message leaves the code alone, without a colon.
VaultChannelError::VaultChannelError(QString code, const QString& message, std::source_location where)
    : QvError(message.isEmpty() ? code : code + QStringLiteral(": ") + message, where), code_(std::move(code)) {}

AuthPersistenceResult AuthPersistenceResult::fromMap(const QVariant& reply) {
  if (reply.typeId() != QMetaType::QVariantMap) unfit(QStringLiteral("no map"));
  const QVariantMap map = reply.toMap();
  // A missing key gives an invalid QVariant, which the type checks below reject just like a value
  // of the wrong type.
  const QVariant succeeded = map.value(QStringLiteral("succeeded"));
  const QVariant store = map.value(QStringLiteral("store"));
  const QVariant blobSize = map.value(QStringLiteral("blobSize"));
  if (succeeded.typeId() != QMetaType::Bool) unfit(QStringLiteral("succeeded is no bool"));
  if (store.typeId() != QMetaType::QString) unfit(QStringLiteral("store is no text"));
  bool ok = false;
  const qlonglong size = blobSize.toLongLong(&ok);
  if (!isInteger(blobSize) || !ok) unfit(QStringLiteral("blobSize is no integer"));
  AuthPersistenceResult result;
  result.succeeded = succeeded.toBool();
  result.store = store.toString();
  result.blobSize = size;
  result.win32Error = optionalInt(map, QStringLiteral("win32Error"));
  // A reply without the count is read as nothing purged.
  result.purgedEntries = optionalInt(map, QStringLiteral("purgedEntries")).value_or(0);
  return result;
}

AuthPersistenceResult MethodChannelWindowsAuthPersistence::ask(const QString& method, const QVariant& arguments) {
  // Without a channel call a prepared reply takes its place, so this case runs through the same
  // switch instead of invoking an empty callable.
  const ChannelReply reply =
      call_ ? call_(method, arguments) : missingHandlerReply(QStringView(kAuthPersistenceChannelName).toString());
  switch (reply.kind) {
    case ChannelReply::Kind::Value: return AuthPersistenceResult::fromMap(reply.value);
    case ChannelReply::Kind::Error: throw VaultChannelError(reply.code, reply.message);
    case ChannelReply::Kind::NotImplemented: break;
  }
  // Reached when the host does not know the method, whose name becomes the message:
  // "not-implemented: checkpoint".
  throw VaultChannelError(QStringLiteral("not-implemented"), method);
}

AuthPersistenceResult MethodChannelWindowsAuthPersistence::prepare(const QString& appName, const QString& projectId,
                                                                   const QStringList& retainedAppNames) {
  // Sent as a QVariantList of texts; a QStringList placed in the map would be held as a different
  // QVariant type.
  QVariantList retained;
  for (const QString& name : retainedAppNames) retained << name;
  return ask(QStringLiteral("prepare"),
             QVariantMap{{QStringLiteral("projectId"), projectId},
                         {QStringLiteral("appName"), appName},
                         {QStringLiteral("retainedAppNames"), retained},
                         {QStringLiteral("purgeAfterDays"), kAuthPersistencePurgeAfterDays}});
}

AuthPersistenceResult MethodChannelWindowsAuthPersistence::checkpoint() {
  return ask(QStringLiteral("checkpoint"), {});
}

std::shared_ptr<WindowsAuthPersistenceStore> prepareWindowsAuthPersistence(const QString& appName,
                                                                           const QString& portableAppName,
                                                                           const QString& projectId,
                                                                           VaultChannelCall call) {
  auto store = std::make_shared<MethodChannelWindowsAuthPersistence>(std::move(call));
  // The current name is listed as retained too. Duplicates are not removed, so a portable name
  // equal to appName is sent twice. If prepare() throws, the caller gets no store.
  const AuthPersistenceResult result =
      store->prepare(appName, projectId, {appName, QStringLiteral("quorvella"), portableAppName});
  if (result.purgedEntries > 0) {
    debugLog(QStringLiteral("Firebase auth persistence purge: removed=") + QString::number(result.purgedEntries));
  }
  return store;
}

// A present entry of 512 bytes in the store "vault", without an error number, reads "store=vault
// credential=present win32Error=none errorSource=credential-enumeration blobSize=512" after the
// prefix.
QString authPersistenceDiagnostic(const AuthPersistenceResult& result) {
  return QStringLiteral("Firebase auth persistence: store=") + result.store + QStringLiteral(" credential=") +
         (result.succeeded ? QStringLiteral("present") : QStringLiteral("unavailable")) +
         QStringLiteral(" win32Error=") +
         (result.win32Error ? QString::number(*result.win32Error) : QStringLiteral("none")) +
         QStringLiteral(" errorSource=credential-enumeration blobSize=") + QString::number(result.blobSize);
}

void observeWindowsAuthPersistence(bool signedIn, WindowsAuthPersistenceStore& store) {
  // Returns before the checkpoint, so the host is not asked at all while signed out.
  if (!signedIn) return;
  try {
    debugLog(authPersistenceDiagnostic(store.checkpoint()));
  } catch (...) {
    debugLog(QStringLiteral("Firebase auth persistence: bridge-error=") + describeException(std::current_exception()));
  }
}

bool storedCredentialPresent(WindowsAuthPersistenceStore* store) {
  if (!store) return true;
  try {
    // False comes only from a checkpoint that was answered and found no entry. A broken channel is
    // therefore not mistaken for a lost credential.
    return store->checkpoint().succeeded;
  } catch (...) {
    return true;
  }
}

}  // namespace qv
