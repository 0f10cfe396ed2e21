/*
 * Backs up an account's library to one cloud slot and restores it from there. An auth-state change
 * starts a numbered automatic pass, which asks permission, waits for the library to settle, checks
 * that the user is still the same and then goes through backUpAutomatically into backUpNow. The
 * snapshot is written, compressed and uploaded from a scratch path, with consent checked before
 * that work and again just before the upload. A restore downloads and opens its file before it
 * touches the library. Automatic passes need bindAuth first, and quiesce stops them until resume
 * or a new bindAuth.
 */
#include "backup/account_cloud_backup_service.h"

#include "art/pdf_chart_repository.h"
#include "art/song_art_repository.h"
#include "art/storage/storage_rest_client.h"
#include "backup/device_identity.h"
#include "backup/gzip_files.h"
#include "band/band_id_sets.h"
#include "core/first_value.h"
#include "core/log.h"
#include "core/shared_result.h"
#include "core/worker_run.h"
#include "import/sample_songs.h"
#include "import/tour_library.h"
#include "keyboard/one_shot_timers.h"
#include "records/band.h"
#include "repositories/band_repository.h"
#include "repositories/note_repository.h"
#include "repositories/repositories.h"
#include "repositories/setlist_repository.h"
#include "repositories/song_repository.h"
#include "sync/remote/time_limit.h"

#include <qcoro/qcorofuture.h>
#include <QFileInfo>
#include <algorithm>

namespace qv {

namespace {

const QString kBackupPrefix = QStringLiteral("quorvella_cloud_backup_");
const QString kRestorePrefix = QStringLiteral("quorvella_cloud_restore_");
// Begins with the full stop, so the reasons passed to CloudSnapshotDownloadFailed carry none at
// their end.
const QString kUnchanged = QStringLiteral(". Nothing on this device was changed.");

// Counts 1,048,576 bytes to the megabyte: 1,572,864 bytes read "1.5".
QString megabytes(qint64 bytes) { return QString::number(double(bytes) / 1048576.0, 'f', 1); }

// Throws when a backup would replace another device's non-empty backup that
// `replacing` does not name.
void checkConsent(const CloudBackupStatus& status, const std::optional<DeviceSnapshotSummary>& replacing) {
  const std::optional<DeviceSnapshotSummary> replaced = status.replacedOnBackup();
  // Consent is for one device: if the user agreed to replace A and the slot now holds B, this
  // throws and carries B's summary.
  if (replaced && (!replacing || replacing->deviceId != replaced->deviceId))
    throw CloudBackupConsentRequired(*replaced);
}

// The restorable file of a download: the inflated copy of a gzip file, else
// the file itself (an uncompressed legacy snapshot).
QString restorableFile(const QString& path, qint64 limit) {
  if (!hasGzipMagic(path)) return path;
  const QString inflated = path + QStringLiteral(".inflated");
  gunzipFile(path, inflated, limit);
  return inflated;
}

// Takes a single value from a watching stream, which turns the repositories' live queries into
// one-time reads.
template <class T>
QCoro::Task<T> firstOf(Stream<T> stream) {
  auto reading = firstValueOf(std::move(stream));
  T value = co_await std::move(reading);
  co_return value;
}

// Drops the int that a backfill returns, to fit the shape of RestoreBackfill. The function is
// taken by value so that it lives in the coroutine's frame while suspended; the repositories are
// only referenced and must outlive the task.
QCoro::Task<> runBackfill(std::function<QCoro::Task<int>(const Repositories&)> backfill, const Repositories& on) {
  auto running = backfill(on);
  co_await std::move(running);
}

}  // namespace

CloudBackupProtection CloudBackupStatus::protection() const {
  if (!account) return CloudBackupProtection::none;
  return account->deviceId == thisDeviceId ? CloudBackupProtection::thisDevice : CloudBackupProtection::otherDevice;
}

// Another device's empty backup is not reported, so overwriting it needs no consent.
std::optional<DeviceSnapshotSummary> CloudBackupStatus::replacedOnBackup() const {
  if (protection() == CloudBackupProtection::otherDevice && !account->library.isEmpty()) return account;
  return std::nullopt;
}

// The account slot comes first even if a legacy one is newer.
QList<DeviceSnapshotSummary> CloudBackupStatus::restorable() const {
  QList<DeviceSnapshotSummary> all;
  if (account) all << *account;
  all << legacy;
  return all;
}

// Prefers the account slot. The legacy list is searched in order, so with the newest-first order
// of status() the newest match wins.
std::optional<DeviceSnapshotSummary> CloudBackupStatus::thisDeviceSnapshot() const {
  if (protection() == CloudBackupProtection::thisDevice) return account;
  for (const DeviceSnapshotSummary& summary : legacy) {
    if (summary.deviceId == thisDeviceId) return summary;
  }
  return std::nullopt;
}

CloudBackupConsentRequired::CloudBackupConsentRequired(DeviceSnapshotSummary replaced, std::source_location where)
    : QvError(QStringLiteral("the cloud backup slot currently protects \"") + replaced.deviceName +
                  QStringLiteral("\" - replacing it needs the user's explicit consent"),
              where),
      replaced_(std::move(replaced)) {}

CloudBackupTooLarge::CloudBackupTooLarge(qint64 size, qint64 limit, std::source_location where)
    : QvError(QStringLiteral("This library is too large to back up: the backup is ") + megabytes(size) +
                  QStringLiteral(" MB and the limit is ") + megabytes(limit) +
                  QStringLiteral(" MB. The backup already in the cloud was not changed."),
              where),
      size_(size),
      limit_(limit) {}

CloudSnapshotDownloadFailed::CloudSnapshotDownloadFailed(QString reason, std::optional<QString> cause,
                                                         std::source_location where)
    : QvError(reason + kUnchanged, where), reason_(std::move(reason)), cause_(std::move(cause)) {}

// Whole units are cut, not rounded: 7,199 s gives "1h ago". Ages from 30 days on and times a
// second or more in the future fall through to the date.
QString formatRelativeTime(const QDateTime& time, const QDateTime& now) {
  const qint64 elapsed = time.msecsTo(now) / 1000;
  if (elapsed >= 0 && elapsed < 60) return QStringLiteral("just now");
  if (elapsed >= 0 && elapsed < 3600) return QString::number(elapsed / 60) + QStringLiteral("m ago");
  if (elapsed >= 0 && elapsed < 86400) return QString::number(elapsed / 3600) + QStringLiteral("h ago");
  if (elapsed >= 0 && elapsed < 30 * 86400) return QString::number(elapsed / 86400) + QStringLiteral("d ago");
  return time.date().toString(QStringLiteral("yyyy-MM-dd"));
}

std::vector<RestoreBackfill> bundledRestoreBackfills() {
  return {
      {QStringLiteral("backfillFirstRunTourArt"),
       [](const Repositories& on) {
         return runBackfill([](const Repositories& r) { return backfillFirstRunTourArt(r); }, on);
       }},
      {QStringLiteral("backfillBundledBandLogos"),
       [](const Repositories& on) {
         return runBackfill([](const Repositories& r) { return backfillBundledBandLogos(r); }, on);
       }},
      {QStringLiteral("backfillSampleSongArt"),
       [](const Repositories& on) {
         return runBackfill([](const Repositories& r) { return backfillSampleSongArt(r); }, on);
       }},
  };
}

// The service must live in a shared_ptr, because passes, backups and restores call
// shared_from_this or weak_from_this.
std::shared_ptr<AccountCloudBackupService> AccountCloudBackupService::create(CloudBackupInputs inputs,
                                                                             Options options) {
  return std::shared_ptr<AccountCloudBackupService>(
      new AccountCloudBackupService(std::move(inputs), std::move(options)));
}

// scratch_ is built from options_, also through timers(), so options_ must stay declared before it
// in the class.
AccountCloudBackupService::AccountCloudBackupService(CloudBackupInputs inputs, Options options)
    : inputs_(std::move(inputs)),
      options_(std::move(options)),
      scratch_(options_.scratchRoot.isEmpty() ? SnapshotScratchSpace()
                                              : SnapshotScratchSpace(options_.scratchRoot, timers())) {
  if (!options_.compress)
    options_.compress = [](const QString& source, const QString& target) { gzipFile(source, target, 6); };
}

OneShotTimers& AccountCloudBackupService::timers() const { return options_.timers ? *options_.timers : systemTimers(); }

// Replaces any earlier binding. The old subscription ends first, so that one sign-in does not
// start two passes; bindings_ is set before listening because a pass reads it as soon as it
// starts.
void AccountCloudBackupService::bindAuth(std::shared_ptr<AuthService> auth,
                                         std::function<QCoro::Task<bool>(QString uid)> mayRunUnattended,
                                         std::function<QCoro::Task<>()> awaitLibrarySettled,
                                         std::function<void()> reportBackupSettled) {
  authSubscription_.reset();
  bindings_ =
      Bindings{auth, std::move(mayRunUnattended), std::move(awaitLibrarySettled), std::move(reportBackupSettled)};
  quiesced_ = false;
  // Weak, since the service owns the subscription and a strong pointer in its callback could keep
  // the service alive through its own member.
  const std::weak_ptr<AccountCloudBackupService> self = weak_from_this();
  authSubscription_.emplace(auth->authStateChanges().listen([self](const std::optional<AuthUser>& user) {
    if (const std::shared_ptr<AccountCloudBackupService> service = self.lock()) service->startPass(user);
  }));
}

void AccountCloudBackupService::startPass(std::optional<AuthUser> user) {
  const quint64 pass = ++passes_;
  QFuture<void> running = shareTask(automaticPass(std::move(user), pass));
  // A pass that ended at once (no user, a guest) leaves nothing in flight.
  if (!running.isFinished()) inFlight_ = running;
}

QCoro::Task<> AccountCloudBackupService::automaticPass(std::optional<AuthUser> user, quint64 pass) {
  // Held for the pass, so that the service outlives it.
  const std::shared_ptr<AccountCloudBackupService> self = shared_from_this();
  // A copy, as bindAuth may replace bindings_ while this pass is suspended.
  const Bindings bindings = *bindings_;
  // Only the newest pass empties the slot: when pass 1 ends after pass 2 has started, passes_ is 2
  // and inFlight_ keeps the future of pass 2.
  const auto clear = [self, pass] {
    if (self->passes_ == pass) self->inFlight_.reset();
  };
  if (!user || user->isAnonymous) {
    clear();
    co_return;
  }
  const QString uid = user->uid;
  // Stays false if the question throws, so a failed check counts as a refusal.
  bool mayRun = false;
  try {
    auto asking = bindings.mayRunUnattended(uid);
    mayRun = co_await std::move(asking);
  } catch (...) {
    debugLog(QStringLiteral("Automatic cloud backup skipped: ") + describeException(std::current_exception()));
  }
  if (!mayRun) {
    debugLog(QStringLiteral("Automatic cloud backup skipped: cloud launch guard is paused"));
    clear();
    co_return;
  }
  // A failed wait does not stop the backup; backUpAutomatically still refuses an empty library.
  try {
    auto settling = bindings.awaitLibrarySettled();
    co_await std::move(settling);
  } catch (...) {
    debugLog(QStringLiteral("awaitLibrarySettled failed, backing up anyway: ") +
             describeException(std::current_exception()));
  }
  // The awaits above may span a sign-out or a switch of account. Without this check the library
  // now on the device could go into the earlier user's slot.
  const std::optional<AuthUser> current = bindings.auth->currentUser();
  if (!current || current->uid != uid) {
    debugLog(
        QStringLiteral("Automatic cloud backup skipped: signed-in identity changed while awaiting library "
                       "settle - not backing up under a stale uid"));
    bindings.reportBackupSettled();
    clear();
    co_return;
  }
  // backUpAutomatically catches the errors of its backup, so the report and the clearing below are
  // reached after a failed one too.
  auto backingUp = backUpAutomatically(uid);
  co_await std::move(backingUp);
  bindings.reportBackupSettled();
  clear();
}

// Ends the subscription and waits for the pass in inFlight_. A pass that has not reached
// backUpAutomatically yet ends there without a backup, while one already past that check runs to
// its end.
QCoro::Task<> AccountCloudBackupService::quiesce() {
  quiesced_ = true;
  authSubscription_.reset();
  if (!inFlight_) co_return;
  // Copied out because the pass resets inFlight_ itself before it ends.
  const QFuture<void> pass = *inFlight_;
  try {
    co_await pass;
  } catch (...) {
    debugLog(QStringLiteral("In-flight automatic backup ended with: ") + describeException(std::current_exception()));
  }
}

// Subscribes again only when a binding exists and no subscription is live; otherwise it just lifts
// the stop.
void AccountCloudBackupService::resume() {
  quiesced_ = false;
  if (bindings_ && !authSubscription_) {
    const Bindings bindings = *bindings_;
    bindAuth(bindings.auth, bindings.mayRunUnattended, bindings.awaitLibrarySettled, bindings.reportBackupSettled);
  }
}

QCoro::Task<CloudBackupStatus> AccountCloudBackupService::status(QString uid) {
  auto naming = inputs_.deviceIdentity->id();
  CloudBackupStatus status;
  status.thisDeviceId = co_await std::move(naming);
  auto listing = inputs_.store->listSnapshots(uid);
  QList<DeviceSnapshotSummary> found = co_await std::move(listing);
  // Newest first, so the loop below keeps the newest account slot, drops further ones and leaves
  // the legacy list in the same order.
  std::stable_sort(found.begin(), found.end(), [](const DeviceSnapshotSummary& a, const DeviceSnapshotSummary& b) {
    return a.backedUpAt > b.backedUpAt;
  });
  for (const DeviceSnapshotSummary& slot : found) {
    if (slot.isAccount() && !status.account) {
      status.account = slot;
    } else if (!slot.isAccount()) {
      status.legacy << slot;
    }
  }
  co_return status;
}

// Adds up the counts band by band. A server-backed band counts as synced unless unsyncedBands
// lists it. Two bands with 40 and 10 songs, the second not synced, give songCount 50,
// syncedBandCount 1 and localOnlySongCount 10.
QCoro::Task<LibraryBackupSummary> AccountCloudBackupService::buildSummary() {
  const Repositories& repositories = *inputs_.repositories;
  auto listing = firstOf(repositories.bands().watchAll());
  const QList<Band> bands = co_await std::move(listing);
  LibraryBackupSummary summary;
  for (const Band& band : bands) {
    summary.bandNames << band.name;
    auto songs = firstOf(repositories.songs().watchActiveCount(band.id));
    const qint64 songCount = co_await std::move(songs);
    auto setlists = firstOf(repositories.setlists().watchActiveCount(band.id));
    summary.setlistCount += co_await std::move(setlists);
    auto notes = firstOf(repositories.notes().watchAll(band.id));
    summary.noteCount += (co_await std::move(notes)).size();
    auto charts = repositories.pdfCharts().countForBand(band.id);
    summary.pdfChartCount += co_await std::move(charts);
    auto art = repositories.songArt().countForBand(band.id);
    summary.songArtCount += co_await std::move(art);
    summary.songCount += songCount;
    const bool synced = isServerBacked(band) && !(inputs_.unsyncedBands && inputs_.unsyncedBands->contains(band.id));
    if (synced) {
      ++summary.syncedBandCount;
    } else {
      summary.localOnlySongCount += songCount;
    }
  }
  co_return summary;
}

QCoro::Task<DeviceSnapshotSummary> AccountCloudBackupService::backUpNow(
    QString uid, std::optional<LibraryBackupSummary> library, std::optional<DeviceSnapshotSummary> replacing) {
  auto reading = status(uid);
  const CloudBackupStatus before = co_await std::move(reading);
  // Fails before the costly work; backUpIn checks again before uploading.
  checkConsent(before, replacing);
  auto identifying = inputs_.deviceIdentity->id();
  const QString deviceId = co_await std::move(identifying);
  auto naming = inputs_.deviceIdentity->name();
  const QString deviceName = co_await std::move(naming);
  if (!library) {
    auto summarising = buildSummary();
    library = co_await std::move(summarising);
  }
  // The action holds the service and its own copies of the arguments, since it runs across
  // suspensions inside scratch_.
  const std::shared_ptr<AccountCloudBackupService> self = shared_from_this();
  std::function<QCoro::Task<DeviceSnapshotSummary>(QString)> action = [self, uid, deviceId, deviceName,
                                                                       summary = *library, replacing](QString path) {
    return self->backUpIn(path, uid, deviceId, deviceName, summary, replacing);
  };
  auto working = scratch_.use<DeviceSnapshotSummary>(kBackupPrefix, std::move(action));
  DeviceSnapshotSummary made = co_await std::move(working);
  co_return made;
}

QCoro::Task<DeviceSnapshotSummary> AccountCloudBackupService::backUpIn(QString path, QString uid, QString deviceId,
                                                                       QString deviceName, LibraryBackupSummary library,
                                                                       std::optional<DeviceSnapshotSummary> replacing) {
  auto writing = inputs_.snapshots->backupCloudScopeTo(path);
  co_await std::move(writing);
  const QString compressed = path + QStringLiteral(".gz");
  // Compression runs on a worker to keep this thread free, and the lambda copies what it needs
  // instead of reaching into the service.
  auto compressing = runOnWorker([compress = options_.compress, path, compressed] {
    compress(path, compressed);
    return QFileInfo(compressed).size();
  });
  const qint64 size = co_await std::move(compressing);
  // A file of exactly the limit is refused too. Throwing here comes before the upload, which is
  // why the message can say that the cloud copy was not changed.
  if (size >= kCloudBackupSizeLimit) throw CloudBackupTooLarge(size, kCloudBackupSizeLimit);
  // Another device may have backed up meanwhile.
  auto reading = status(uid);
  const CloudBackupStatus now = co_await std::move(reading);
  // A non-empty backup that another device uploaded during the compression stops this one, unless
  // the consent names that device.
  checkConsent(now, replacing);
  DeviceSnapshotSummary summary{.slotId = QString::fromLatin1(kAccountSlotId),
                                .deviceId = deviceId,
                                .deviceName = deviceName,
                                .backedUpAt = appClock().nowUtc(),
                                .library = library};
  auto uploading = inputs_.store->upload(compressed, summary, uid);
  co_await std::move(uploading);
  co_return summary;
}

// Gives the new summary, or none when the backup was skipped or failed; errors are logged, not
// thrown.
QCoro::Task<std::optional<DeviceSnapshotSummary>> AccountCloudBackupService::backUpAutomatically(QString uid) {
  if (quiesced_ || running_) co_return std::nullopt;
  running_ = true;
  // Resets running_ on each way out, early returns and exceptions included; otherwise one skipped
  // attempt would block the later ones.
  struct Running {
    bool& flag;
    ~Running() { flag = false; }
  } running{running_};
  try {
    auto reading = status(uid);
    const CloudBackupStatus current = co_await std::move(reading);
    if (!current.canBackUpSilently()) co_return std::nullopt;
    // A backup made one interval ago or earlier is due again. An empty one does not count as
    // recent, so it is replaced once the library has content.
    const QDateTime renewFrom = appClock().nowUtc().addSecs(-std::chrono::seconds(kAutomaticBackupInterval).count());
    if (current.account && !current.account->library.isEmpty() && current.account->backedUpAt > renewFrom)
      co_return std::nullopt;
    auto summarising = buildSummary();
    const LibraryBackupSummary library = co_await std::move(summarising);
    if (library.isEmpty()) {
      debugLog(
          QStringLiteral("Automatic cloud backup skipped: local library is still empty (bootstrap likely "
                         "mid-flight) - not writing a degenerate snapshot"));
      co_return std::nullopt;
    }
    // No consent is passed, so if another device has filled the slot since the status above,
    // backUpNow throws and the catch below logs it.
    auto backingUp = backUpNow(uid, library);
    std::optional<DeviceSnapshotSummary> made = co_await std::move(backingUp);
    completed_.add(uid);
    co_return made;
  } catch (...) {
    debugLog(QStringLiteral("Automatic cloud backup skipped: ") + describeException(std::current_exception()));
  }
  co_return std::nullopt;
}

QCoro::Task<LibraryRestoreResult> AccountCloudBackupService::restore(QString uid, QString slotId) {
  const std::shared_ptr<AccountCloudBackupService> self = shared_from_this();
  std::function<QCoro::Task<LibraryRestoreResult>(QString)> action = [self, uid, slotId](QString path) {
    return self->restoreIn(path, uid, slotId);
  };
  auto working = scratch_.use<LibraryRestoreResult>(kRestorePrefix, std::move(action));
  LibraryRestoreResult result = co_await std::move(working);
  co_return result;
}

// Download and opening failures become CloudSnapshotDownloadFailed, except a needed sign-in. Its
// text about an unchanged device holds because restoreCloudScopeFrom is the first step to touch
// the library; errors from there on keep their own type.
QCoro::Task<LibraryRestoreResult> AccountCloudBackupService::restoreIn(QString path, QString uid, QString slotId) {
  try {
    auto downloading = withTimeLimit(inputs_.store->download(path, slotId, uid), kCloudRestoreLimit, timers());
    co_await std::move(downloading);
  } catch (const TimeoutError& e) {
    throw CloudSnapshotDownloadFailed(
        QStringLiteral("The backup did not finish downloading within %1 minutes")
            .arg(std::chrono::duration_cast<std::chrono::minutes>(kCloudRestoreLimit).count()),
        e.message());
  } catch (const CloudBackupSignInRequired&) {
    // The user can act on this one: it keeps its own text.
    throw;
  } catch (const StorageRestException& e) {
    if (e.code() == u"object-not-found")
      throw CloudSnapshotDownloadFailed(
          QStringLiteral("That backup is no longer in the cloud. Back up this device again"), e.message());
    throw CloudSnapshotDownloadFailed(
        QStringLiteral("The backup could not be downloaded. Check your connection and try again"), e.message());
  } catch (...) {
    throw CloudSnapshotDownloadFailed(
        QStringLiteral("The backup could not be downloaded. Check your connection and try again"),
        describeException(std::current_exception()));
  }
  // A missing file counts as size 0 and so is reported as empty, like a file without content.
  auto sizing = runOnWorker([path] { return QFileInfo(path).isFile() ? QFileInfo(path).size() : qint64(0); });
  const qint64 size = co_await std::move(sizing);
  if (size == 0)
    throw CloudSnapshotDownloadFailed(
        QStringLiteral("The backup could not be downloaded - the cloud copy arrived empty"));
  QString restorable;
  try {
    auto opening = runOnWorker([path, limit = options_.inflatedLimit] { return restorableFile(path, limit); });
    restorable = co_await std::move(opening);
  } catch (...) {
    throw CloudSnapshotDownloadFailed(QStringLiteral("The backup in the cloud is damaged and could not be opened"),
                                      describeException(std::current_exception()));
  }
  auto restoring = inputs_.snapshots->restoreCloudScopeFrom(restorable);
  const LibraryRestoreResult result = co_await std::move(restoring);
  if (inputs_.reconcileActiveBandAfterRestore) {
    auto reconciling = inputs_.reconcileActiveBandAfterRestore();
    co_await std::move(reconciling);
  }
  // Each backfill has its own catch, so a failure is logged and the next one still runs; the
  // restored library stays in place.
  for (const RestoreBackfill& backfill : options_.backfills) {
    try {
      auto filling = backfill.run(*inputs_.repositories);
      co_await std::move(filling);
    } catch (...) {
      debugLog(backfill.name + QStringLiteral(" failed after restore: ") + describeException(std::current_exception()));
    }
  }
  if (inputs_.afterRestore) {
    auto finishing = inputs_.afterRestore();
    co_await std::move(finishing);
  }
  co_return result;
}

// The guard runs before the store is asked, so a slot that it rejects by throwing is not deleted.
QCoro::Task<> AccountCloudBackupService::removeLegacySnapshot(QString uid, QString slotId) {
  RemoteBackupStore::guardDeletableSlot(slotId);
  auto deleting = inputs_.store->deleteSlot(slotId, uid);
  co_await std::move(deleting);
}

// The first call for a uid stores the time and later calls return the same one: asked at 10:00:00
// and again at 10:00:20, both give 10:00:00. Repeated fetches thus share one start until
// clearStatusFetchDeadline removes it.
QDateTime AccountCloudBackupService::statusFetchDeadlineStart(const QString& uid) {
  auto found = statusFetchStarts_.find(uid);
  if (found == statusFetchStarts_.end()) found = statusFetchStarts_.insert(uid, appClock().nowUtc());
  return *found;
}

void AccountCloudBackupService::clearStatusFetchDeadline(const QString& uid) { statusFetchStarts_.remove(uid); }

}  // namespace qv
