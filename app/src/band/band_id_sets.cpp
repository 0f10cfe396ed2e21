/*
 * Keeps sets of band ids in memory and, for the persisted kinds, in the settings as
 * comma-separated text. Loading reads and parses the text before the controller is built. Changes
 * go through replace, which signals them; mark, clear and clearAll then write the whole set, so
 * memory is always ahead of the settings. The failed-sync set also remembers which signed-in user
 * it belongs to and is emptied when that user changes.
 */
#include "band/band_id_sets.h"

#include "auth/auth_service.h"
#include "core/background_task.h"
#include "core/errors.h"
#include "core/log.h"
#include "repositories/settings_repository.h"

namespace qv {
namespace {

// A write nobody waits for: a failure is a debug line, not a report.
QCoro::Task<> quietly(QString what, QCoro::Task<> work) {
  try {
    co_await work;
  } catch (...) {
    debugLog(what + QStringLiteral(" failed: ") + describeException(std::current_exception()));
  }
}

QCoro::Task<BandIdSet> readIdSet(const SettingsRepository& settings, const char16_t* key) {
  auto reading = settings.get(QString::fromUtf16(key));
  const std::optional<QString> stored = co_await reading;
  co_return parseUnsyncedBandIds(stored);
}

// A persisted set controller over what `key` holds.
template <class Controller>
QCoro::Task<std::unique_ptr<Controller>> loadPersisted(const SettingsRepository& settings, const char16_t* key) {
  // Controller needs a constructor taking the settings and the ids. The settings are kept by
  // pointer there, so they must outlive the controller.
  auto reading = readIdSet(settings, key);
  BandIdSet ids = co_await reading;
  co_return std::make_unique<Controller>(settings, std::move(ids));
}

}  // namespace

BandIdSet parseUnsyncedBandIds(const std::optional<QString>& text) {
  BandIdSet ids;
  if (!text) return ids;
  // Empty pieces and repeats are dropped and the first position is kept: "a,,b,a" gives a, b.
  for (const QString& piece : text->split(u',', Qt::SkipEmptyParts)) {
    if (!ids.contains(piece)) ids.append(piece);
  }
  return ids;
}

// Ids must hold no comma, since parsing would split them. An empty set becomes an empty text,
// which parses back to an empty set.
QString writeBandIdList(const BandIdSet& ids) { return ids.join(u','); }

BandIdSetController::BandIdSetController(BandIdSet ids, QObject* parent) : QObject(parent), ids_(std::move(ids)) {}

void BandIdSetController::flag(const QString& bandId) {
  // This check keeps the list free of duplicates, as append itself would not.
  if (contains(bandId)) return;
  BandIdSet next = ids_;
  next.append(bandId);
  replace(std::move(next));
}

void BandIdSetController::unflag(const QString& bandId) {
  if (!contains(bandId)) return;
  BandIdSet next = ids_;
  next.removeAll(bandId);
  replace(std::move(next));
}

void BandIdSetController::replace(BandIdSet ids) {
  // The comparison includes the order, so the same ids in another order count as a change.
  if (ids == ids_) return;
  ids_ = std::move(ids);
  Q_EMIT changed();
}

QCoro::Task<std::unique_ptr<UnsyncedBandsController>> UnsyncedBandsController::load(
    const SettingsRepository& settings) {
  auto reading = readIdSet(settings, kUnsyncedBandIdsKey);
  BandIdSet ids = co_await reading;
  // No settings are handed over, so flag and unflag on this controller change memory only.
  co_return std::make_unique<UnsyncedBandsController>(std::move(ids));
}

PersistedBandIdSetController::PersistedBandIdSetController(const SettingsRepository& settings, QString key,
                                                           BandIdSet ids, QObject* parent)
    : BandIdSetController(std::move(ids), parent), settings_(&settings), key_(std::move(key)) {}

QCoro::Task<> PersistedBandIdSetController::mark(QString bandId) {
  if (contains(bandId)) co_return;
  // The set changes and changed() is emitted before the write begins. If the write fails, the
  // awaiting caller gets the error and the id stays flagged in memory.
  flag(bandId);
  auto storing = store();
  co_await storing;
}

QCoro::Task<> PersistedBandIdSetController::clear(QString bandId) {
  if (!contains(bandId)) co_return;
  unflag(bandId);
  auto storing = store();
  co_await storing;
}

QCoro::Task<> PersistedBandIdSetController::store() {
  // The text is taken now: a later change writes its own value.
  auto writing = settings_->set(key_, writeBandIdList(value()));
  co_await writing;
}

ErasedBandsController::ErasedBandsController(const SettingsRepository& settings, BandIdSet ids, QObject* parent)
    : PersistedBandIdSetController(settings, QString::fromUtf16(kErasedBandIdsKey), std::move(ids), parent) {}

QCoro::Task<std::unique_ptr<ErasedBandsController>> ErasedBandsController::load(const SettingsRepository& settings) {
  return loadPersisted<ErasedBandsController>(settings, kErasedBandIdsKey);
}

DeletedBandsController::DeletedBandsController(const SettingsRepository& settings, BandIdSet ids, QObject* parent)
    : PersistedBandIdSetController(settings, QString::fromUtf16(kDeletedByManagerBandIdsKey), std::move(ids), parent) {}

QCoro::Task<std::unique_ptr<DeletedBandsController>> DeletedBandsController::load(const SettingsRepository& settings) {
  auto reading = readIdSet(settings, kDeletedByManagerBandIdsKey);
  BandIdSet ids = co_await reading;
  co_return std::make_unique<DeletedBandsController>(settings, std::move(ids));
}

SyncFailedBandsController::SyncFailedBandsController(const SettingsRepository& settings, BandIdSet ids,
                                                     std::optional<QString> ownerUid, QObject* parent)
    : PersistedBandIdSetController(settings, QString::fromUtf16(kSyncFailedBandIdsKey), std::move(ids), parent),
      ownerUid_(std::move(ownerUid)) {}

QCoro::Task<std::unique_ptr<SyncFailedBandsController>> SyncFailedBandsController::load(
    const SettingsRepository& settings) {
  auto readingIds = readIdSet(settings, kSyncFailedBandIdsKey);
  BandIdSet ids = co_await readingIds;
  auto readingOwner = settings.get(QString::fromUtf16(kSyncFailedBandsOwnerUidKey));
  std::optional<QString> owner = co_await readingOwner;
  // An empty text is how identitySeen stores "nobody", so it is read back as no owner.
  if (owner && owner->isEmpty()) owner.reset();
  co_return std::make_unique<SyncFailedBandsController>(settings, std::move(ids), std::move(owner));
}

QCoro::Task<> SyncFailedBandsController::clearAll() {
  if (value().isEmpty()) co_return;
  replace({});
  auto storing = store();
  co_await storing;
}

Subscription SyncFailedBandsController::clearOnIdentityChange(const Stream<std::optional<AuthUser>>& authStates) {
  // The guarded pointer turns a state that arrives after the controller's destruction into a
  // no-op.
  QPointer<SyncFailedBandsController> self(this);
  return authStates.listen([self](const std::optional<AuthUser>& user) {
    if (self) self->identitySeen(user ? std::optional<QString>(user->uid) : std::nullopt);
  });
}

void SyncFailedBandsController::identitySeen(const std::optional<QString>& uid) {
  // A repeated state for the same user stops here, so the set survives it.
  if (uid == ownerUid_) return;
  // Only a known owner's set is cleared. From A to B, or from A to signed out, the ids go; from
  // nobody to A they stay and A becomes their owner. The task starts running at the call, so the
  // set is already empty in memory when the owner changes below.
  if (ownerUid_) runDetached(this, QString(), quietly(QStringLiteral("Clearing the failed-sync bands"), clearAll()));
  ownerUid_ = uid;
  auto storingOwner = settings().set(QString::fromUtf16(kSyncFailedBandsOwnerUidKey), uid.value_or(QString()));
  // Nobody awaits either write; a failure ends as a debug line and the new owner still holds in
  // memory.
  runDetached(QString(), quietly(QStringLiteral("Storing the failed-sync owner"), std::move(storingOwner)));
}

}  // namespace qv
