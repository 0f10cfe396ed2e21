/*
 * Keeps compressed library snapshots as objects in a storage bucket, with an index document beside
 * them that lists their summaries. Each storage operation first obtains one ID token and uses it
 * for both the object and the index, so a sign-in problem ends the operation before any storage
 * request. The index logic works through read and write callbacks bound to that token and user.
 * Object and index are changed in separate requests, so their order decides what remains if the
 * second one fails. File reads and writes run on a worker; the coroutine resumes afterwards with
 * the result.
 */
#include "backup/rest_backup_store.h"

#include "art/storage/storage_rest_client.h"
#include "auth/auth_service.h"
#include "backup/snapshot_files.h"
#include "config/env_config.h"
#include "core/build_env.h"
#include "core/log.h"
#include "core/worker_run.h"
#include "keyboard/one_shot_timers.h"
#include "repositories/repositories.h"
#include "sync/remote/time_limit.h"

#include <qcoro/qcorofuture.h>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace qv {

namespace {

const QString kOctetStream = QStringLiteral("application/octet-stream");
const QString kJson = QStringLiteral("application/json");

QByteArray readWholeFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw FileSystemError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
  return file.readAll();
}

// Returns nullopt for malformed UTF-8, such as a lone 0xFF byte, instead of text with replacement
// characters. Empty input gives an empty string, not nullopt.
std::optional<QString> strictUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The decoder converts lazily, when its result becomes a QString, so the error flag means
  // something only after this assignment.
  QString text = decoder(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

OrderedMap<QString, QString> metadataOf(const DeviceSnapshotSummary& summary) {
  const LibraryBackupSummary& library = summary.library;
  OrderedMap<QString, QString> metadata;
  metadata.set(QStringLiteral("slotId"), summary.slotId);
  metadata.set(QStringLiteral("deviceId"), summary.deviceId);
  metadata.set(QStringLiteral("deviceName"), summary.deviceName);
  // Converted to UTC so that devices in different zones write comparable times: 10:30 at +02:00 is
  // stored with 08:30:00.000Z.
  metadata.set(QStringLiteral("backedUpAt"), summary.backedUpAt.toUTC().toString(Qt::ISODateWithMs));
  // The count, never the names: metadata is readable beside the object.
  metadata.set(QStringLiteral("bandCount"), QString::number(library.bandNames.size()));
  metadata.set(QStringLiteral("songCount"), QString::number(library.songCount));
  metadata.set(QStringLiteral("setlistCount"), QString::number(library.setlistCount));
  metadata.set(QStringLiteral("noteCount"), QString::number(library.noteCount));
  return metadata;
}

}  // namespace

CloudBackupSignInRequired::CloudBackupSignInRequired(std::source_location where)
    : QvError(
          QStringLiteral("Cloud backup needs a fresh sign-in on this device. Sign out and back in, then try again."),
          where) {}

RemoteBackupStore::~RemoteBackupStore() = default;

void RemoteBackupStore::guardDeletableSlot(const QString& slotId) {
  if (slotId == QLatin1String(kAccountSlotId))
    throw NamedArgumentError(QStringLiteral("slotId"), slotId,
                             QStringLiteral("the account snapshot is replaced by a backup, never deleted"));
}

RestBackupStore::RestBackupStore(std::shared_ptr<StorageRestClient> storage, std::shared_ptr<AuthService> auth,
                                 OneShotTimers& timers)
    : storage_(std::move(storage)), auth_(std::move(auth)), timers_(timers) {}

RestBackupStore::~RestBackupStore() = default;

// Throws ArgumentError when `auth` is null; buildRestBackupStore turns that, like any other
// failure here, into a null store.
std::shared_ptr<RestBackupStore> RestBackupStore::production(std::shared_ptr<AuthService> auth) {
  if (!auth) throw ArgumentError(QStringLiteral("no auth service"));
  const EnvConfig config = EnvConfig::addressesOf(buildEnv());
  StorageRestOptions options;
  options.baseUrl = storageBaseUrlOf(config, qEnvironmentVariable("FIREBASE_STORAGE_EMULATOR_HOST"));
  // A backup may be as large as the size limit allows.
  options.maxBodyBytes = kCloudBackupSizeLimit;
  auto storage = std::make_shared<StorageRestClient>(config.snapshotBucket(), options);
  return std::make_shared<RestBackupStore>(std::move(storage), std::move(auth), systemTimers());
}

// Slots and index documents share one folder per user: uid "u1" and name "tablet" give
// "users/u1/snapshots/tablet". The parts are joined as they are, without escaping.
QString RestBackupStore::objectPath(const QString& uid, const QString& name) {
  return QStringLiteral("users/") + uid + QStringLiteral("/snapshots/") + name;
}

// Returns a non-empty ID token. An unproven restored session is refused before a token is
// requested, and a wait beyond kBackupTokenWait, a missing token and an empty one all become the
// same sign-in error.
QCoro::Task<QString> RestBackupStore::token() {
  if (auth_->hasUnprovenRestoredSession()) throw CloudBackupSignInRequired();
  std::optional<QString> token;
  try {
    auto asking = withTimeLimit(auth_->getIdToken(), kBackupTokenWait, timers_);
    token = co_await std::move(asking);
  } catch (const TimeoutError&) {
    throw CloudBackupSignInRequired();
  }
  if (!token || token->isEmpty()) throw CloudBackupSignInRequired();
  QString text = *token;
  co_return text;
}

// The callbacks own copies of the token, uid and storage pointer and do not capture `this`. Their
// captures live in the function object, not in the coroutine frame, so both bodies use them only
// before the first co_await; keep that when adding steps.
SnapshotIndexStore RestBackupStore::indexStore(QString token, QString uid) const {
  std::shared_ptr<StorageRestClient> storage = storage_;
  SnapshotIndexStore::Read read = [storage, token, uid](QString name) -> QCoro::Task<std::optional<QString>> {
    auto reading = storage->getBytes(token, objectPath(uid, name));
    const std::optional<QByteArray> bytes = co_await std::move(reading);
    // An absent document and one that is not valid UTF-8 both reach the index store as nullopt, so
    // it cannot tell them apart.
    std::optional<QString> text = bytes ? strictUtf8(*bytes) : std::nullopt;
    co_return text;
  };
  SnapshotIndexStore::Write write = [storage, token, uid](QString name, QString text) -> QCoro::Task<> {
    auto writing = storage->putBytes(text.toUtf8(), kJson, token, objectPath(uid, name));
    co_await std::move(writing);
  };
  return SnapshotIndexStore(std::move(read), std::move(write));
}

QCoro::Task<> RestBackupStore::upload(QString compressedFile, DeviceSnapshotSummary summary, QString uid) {
  auto asking = token();
  const QString idToken = co_await std::move(asking);
  auto reading = runOnWorker([compressedFile] { return readWholeFile(compressedFile); });
  QByteArray bytes = co_await std::move(reading);
  // The object is stored before its index entry, so a failed upload never adds an entry for bytes
  // that did not arrive. The slot id doubles as the object name.
  auto storing =
      storage_->putBytes(std::move(bytes), kOctetStream, idToken, objectPath(uid, summary.slotId), metadataOf(summary));
  co_await std::move(storing);
  const SnapshotIndexStore index = indexStore(idToken, uid);
  auto recording = index.upsert(summary);
  co_await std::move(recording);
}

QCoro::Task<> RestBackupStore::download(QString targetFile, QString slotId, QString uid) {
  auto asking = token();
  const QString idToken = co_await std::move(asking);
  auto reading = storage_->getBytes(idToken, objectPath(uid, slotId));
  std::optional<QByteArray> bytes = co_await std::move(reading);
  if (!bytes) {
    // The index is updated before the throw; if that update itself throws, the caller sees its
    // error instead of "object-not-found".
    const SnapshotIndexStore index = indexStore(idToken, uid);
    auto forgetting = index.forgetMissingSlot(slotId);
    co_await std::move(forgetting);
    throw StorageRestException(QStringLiteral("object-not-found"), QStringLiteral("No snapshot at that slot"));
  }
  // The target file is touched only once all bytes are in memory, so a missing object or failed
  // request leaves an existing file unchanged.
  auto writing = runOnWorker([targetFile, bytes = std::move(*bytes)] { writeWholeFile(targetFile, bytes); });
  co_await std::move(writing);
}

QCoro::Task<> RestBackupStore::deleteSlot(QString slotId, QString uid) {
  guardDeletableSlot(slotId);
  auto asking = token();
  const QString idToken = co_await std::move(asking);
  const SnapshotIndexStore index = indexStore(idToken, uid);
  // Forgetting the slot first means a later failure leaves an unlisted object rather than a listed
  // slot without bytes.
  auto forgetting = index.remove(slotId);
  co_await std::move(forgetting);
  try {
    auto deleting = storage_->deleteObject(idToken, objectPath(uid, slotId));
    co_await std::move(deleting);
  } catch (const StorageRestException& e) {
    // An object already gone counts as deleted, which lets a repeated call succeed. Other storage
    // errors reach the caller, with the index entry already removed.
    if (e.code() != u"object-not-found") throw;
  }
}

QCoro::Task<QList<DeviceSnapshotSummary>> RestBackupStore::listSnapshots(QString uid) {
  auto asking = token();
  const QString idToken = co_await std::move(asking);
  const SnapshotIndexStore index = indexStore(idToken, uid);
  auto reading = index.read();
  const SnapshotIndex read = co_await std::move(reading);
  QList<DeviceSnapshotSummary> snapshots = read.snapshots;
  co_return snapshots;
}

// Catches everything, so construction problems never reach the caller as exceptions; the result
// must be checked for null before use.
std::shared_ptr<RemoteBackupStore> buildRestBackupStore(std::shared_ptr<AuthService> auth) {
  try {
    return RestBackupStore::production(std::move(auth));
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    debugLog(QStringLiteral("Cloud backup unavailable: ") + describeException(error) + u'\n' + stackTextOf(error));
    return nullptr;
  }
}

}  // namespace qv
