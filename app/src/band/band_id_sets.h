#pragma once

// The sets of band ids that describe a band's cloud state on this device,
// each held by a change-notifying controller and stored as one setting: the
// ids joined with "," in insertion order, no spaces, no trailing separator,
// the empty set as the empty text.
//
// Mark and clear operations test and change the set in memory before their
// write, so two quick calls for one id make one change and one write; a
// failing write reaches the caller and the set is not rolled back.
//
// Built once at start-up (each load in its own labelled step) and kept for
// the process. UI thread; the settings repository must outlive the
// controllers.

#include "core/stream.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace qv {

class SettingsRepository;
struct AuthUser;

inline constexpr char16_t kUnsyncedBandIdsKey[] = u"unsyncedBandIds";
inline constexpr char16_t kErasedBandIdsKey[] = u"erasedBandIds";
inline constexpr char16_t kDeletedByManagerBandIdsKey[] = u"deletedByManagerBandIds";
inline constexpr char16_t kSyncFailedBandIdsKey[] = u"syncFailedBandIds";
inline constexpr char16_t kSyncFailedBandsOwnerUidKey[] = u"syncFailedBandsOwnerUid";

// Band ids in insertion order, each once.
using BandIdSet = QStringList;

// The set of a stored id list: none or empty gives the empty set; else the
// non-empty pieces between the commas, in order, each once, untrimmed.
// Never fails.
BandIdSet parseUnsyncedBandIds(const std::optional<QString>& text);
// The stored form of `ids`: joined with ",".
QString writeBandIdList(const BandIdSet& ids);

// A notifier of a set of band ids. Every change replaces the set, so
// changed() fires on every effective change and never otherwise.
class BandIdSetController : public QObject {
  Q_OBJECT
 public:
  explicit BandIdSetController(BandIdSet ids = {}, QObject* parent = nullptr);

  const BandIdSet& value() const { return ids_; }
  bool contains(const QString& bandId) const { return ids_.contains(bandId); }
  // Adds the id when absent; stores nothing.
  void flag(const QString& bandId);
  // Removes the id when present; stores nothing.
  void unflag(const QString& bandId);

 Q_SIGNALS:
  void changed();

 protected:
  // Replaces the set; changed() when it differs.
  void replace(BandIdSet ids);

 private:
  BandIdSet ids_;
};

// Bands whose cloud sync the user switched off on this device
// ("unsyncedBandIds"). The band manager writes the key itself and then sets
// the value to a copy of what it stored.
class UnsyncedBandsController : public BandIdSetController {
  Q_OBJECT
 public:
  using BandIdSetController::BandIdSetController;
  static QCoro::Task<std::unique_ptr<UnsyncedBandsController>> load(const SettingsRepository& settings);
  void setValue(BandIdSet ids) { replace(std::move(ids)); }
};

// A set that writes its own key after each effective mark or clear.
class PersistedBandIdSetController : public BandIdSetController {
  Q_OBJECT
 public:
  PersistedBandIdSetController(const SettingsRepository& settings, QString key, BandIdSet ids, QObject* parent);

 protected:
  // Adds the id and writes the key; nothing at all when present.
  QCoro::Task<> mark(QString bandId);
  // Removes the id and writes the key; nothing at all when absent.
  QCoro::Task<> clear(QString bandId);
  // Writes the current set under the key.
  QCoro::Task<> store();
  const SettingsRepository& settings() const { return *settings_; }

 private:
  const SettingsRepository* settings_;
  QString key_;
};

// Bands found erased upstream ("erasedBandIds").
class ErasedBandsController : public PersistedBandIdSetController {
  Q_OBJECT
 public:
  ErasedBandsController(const SettingsRepository& settings, BandIdSet ids = {}, QObject* parent = nullptr);
  static QCoro::Task<std::unique_ptr<ErasedBandsController>> load(const SettingsRepository& settings);
  QCoro::Task<> markErased(QString bandId) { return mark(std::move(bandId)); }
  QCoro::Task<> clearErased(QString bandId) { return clear(std::move(bandId)); }
};

// Bands that their manager deleted ("deletedByManagerBandIds").
class DeletedBandsController : public PersistedBandIdSetController {
  Q_OBJECT
 public:
  DeletedBandsController(const SettingsRepository& settings, BandIdSet ids = {}, QObject* parent = nullptr);
  static QCoro::Task<std::unique_ptr<DeletedBandsController>> load(const SettingsRepository& settings);
  QCoro::Task<> markDeleted(QString bandId) { return mark(std::move(bandId)); }
  QCoro::Task<> clearDeleted(QString bandId) { return clear(std::move(bandId)); }
};

// Bands whose last sync attempt failed ("syncFailedBandIds"), recorded for
// one identity ("syncFailedBandsOwnerUid"; empty stored as none), so that a
// failed set never carries over to another user.
class SyncFailedBandsController : public PersistedBandIdSetController {
  Q_OBJECT
 public:
  SyncFailedBandsController(const SettingsRepository& settings, BandIdSet ids = {},
                            std::optional<QString> ownerUid = std::nullopt, QObject* parent = nullptr);
  // Reads "syncFailedBandIds", then "syncFailedBandsOwnerUid".
  static QCoro::Task<std::unique_ptr<SyncFailedBandsController>> load(const SettingsRepository& settings);

  const std::optional<QString>& ownerUid() const { return ownerUid_; }
  QCoro::Task<> markFailed(QString bandId) { return mark(std::move(bandId)); }
  QCoro::Task<> clearFailed(QString bandId) { return clear(std::move(bandId)); }
  // Empties a non-empty set and writes the key; nothing for an empty set.
  QCoro::Task<> clearAll();
  // For each signed-in user (none when signed out) of `authStates`: a uid
  // equal to the owner does nothing; another one clears the set when an
  // owner was recorded, then becomes the owner and is stored. The writes
  // are not awaited and their failures not reported. So the first identity
  // after a start with no stored owner is adopted without clearing. The
  // listening ends with the returned subscription.
  Subscription clearOnIdentityChange(const Stream<std::optional<AuthUser>>& authStates);

 private:
  void identitySeen(const std::optional<QString>& uid);

  std::optional<QString> ownerUid_;
};

// Failures carried over by the band manager, in memory only.
class CarryOverFailuresController : public BandIdSetController {
  Q_OBJECT
 public:
  using BandIdSetController::BandIdSetController;
};

}  // namespace qv
