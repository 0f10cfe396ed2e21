#pragma once

// The band manager of the running program: keeps the device's bands in line
// with the band service after every sign-in (the bootstrap), chooses and
// keeps the active band, performs the band hub's operations and applies a
// band's fate (erased upstream, or deleted by its manager).
//
// A bootstrap run moves through
//   idle -> sweeping (band fate of every server-backed band)
//        -> token -> fetching (/v1/me/bands) -> applying -> flagging
//        -> activating -> idle
// and ends early, back in idle, without a token, on a stale answer or on
// any failure. One run at a time: overlapping requests share the running
// one; a request that allows a recovery sign-in queues one run behind it.
// A band's fate moves one way: live -> deleted by its manager (kept,
// unsynced) or erased (content purged, row kept for the run) -> removed
// from the device.
//
// Log lines begin "Band bootstrap: " or "Band fate: "; uids appear only
// shortened, tokens never, errors only in their text form.
//
// UI thread; built once by the start-up composition and kept for the
// process. Everything it is given outlives it.

#include "band/band_id_sets.h"
#include "band/band_manager.h"
#include "core/errors.h"
#include "records/membership.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QSet>
#include <exception>
#include <memory>

namespace qv {

struct AuthUser;
struct JoinResult;
struct ServerBandEntry;

// A join the band service granted but this device failed to store. Its text
// is always the one the band hub shows; cause() is the error as the local
// phase raised it, where() its origin.
class JoinLocalPhaseException : public QvError {
 public:
  explicit JoinLocalPhaseException(std::exception_ptr cause,
                                   std::source_location where = std::source_location::current());
  const std::exception_ptr& cause() const noexcept { return cause_; }

 private:
  std::exception_ptr cause_;
};

// The manager's time limits.
inline constexpr std::chrono::milliseconds kBandIdTokenWait{5'000};
inline constexpr std::chrono::milliseconds kBandFateGestureLimit{3'000};
inline constexpr std::chrono::milliseconds kDeleteRecoverySignInLimit{5'000};
inline constexpr std::chrono::milliseconds kOwnDisplayNameUpdateLimit{10'000};
inline constexpr std::chrono::milliseconds kJoinBusyRetryDelays[] = {std::chrono::milliseconds(200),
                                                                     std::chrono::milliseconds(500)};
inline constexpr qint64 kBandFateMemoSeconds = 300;
inline constexpr int kMaxForcedDenialProbes = 10;

// An id the service gave that may become a row id, settings keys and file
// names: not empty, at most 128 characters, no "/", "\", "..", NUL or
// control character.
bool isUsableBandId(const QString& bandId);

// "none", "..." + the last 6 characters, or a short uid itself.
QString redactUid(const std::optional<QString>& uid);

class DeviceBandManager final : public BandManager {
 public:
  explicit DeviceBandManager(BandManagerInputs inputs);
  ~DeviceBandManager() override;

  // The start-up seams.
  QCoro::Task<> bootstrapFromCloud() override;
  QCoro::Task<> reconcileActiveBandAfterRestore() override;
  QCoro::Task<> reconcileErasureAfterDenial(QString bandId) override;
  QCoro::Task<bool> reconcileBandFateBeforeRemovals(QString bandId) override;

  // The band hub.
  QCoro::Task<> bootstrapWithRecovery() override;
  bool isDeletionPendingFor(const QString& uid) const override;
  QCoro::Task<> switchTo(QString bandId) override;
  QCoro::Task<> validateBandForCloud(Band band) override;
  QCoro::Task<Band> createBand(Band band, QString displayName, QString name) override;
  QCoro::Task<Band> joinBand(QString code, QString displayName) override;
  QCoro::Task<> leaveBand(Band band, std::shared_ptr<RemoteMemberStore> memberStore) override;
  QCoro::Task<> deleteBand(Band band) override;
  QCoro::Task<> renameBand(Band band, QString name) override;
  QCoro::Task<QString> rotateCode(Band band) override;
  QCoro::Task<> renameOwnMember(Band band, QString name, std::shared_ptr<RemoteMemberStore> memberStore) override;
  QCoro::Task<Band> createLocalBand(QString name) override;
  bool isLocalOnly(const Band& band) const override;
  QCoro::Task<> renameLocalBand(Band band, QString name) override;
  QCoro::Task<BandMergeResult> mergeLocalBandInto(Band source, Band target) override;
  QCoro::Task<std::optional<QString>> captureCarryOverToken() override;
  QCoro::Task<> carryOverMemberships(std::optional<QString> previousIdToken, QString previousUid) override;
  QCoro::Task<QStringList> forgetAccountLinkedBands(QString ownerUid) override;
  QCoro::Task<bool> probeBandFate(QString bandId) override;

  // The bootstrap sweep of every server-backed band's fate; never fails.
  QCoro::Task<> reconcileErasures();

  // What the last run found.
  bool lastBootstrapSucceeded() const { return lastBootstrapSucceeded_; }
  const CarryOverFailuresController& carryOverFailures() const { return *carryOverFailures_; }
  std::shared_ptr<CarryOverFailuresController> carryOverFailuresController() const override {
    return carryOverFailures_;
  }
  std::shared_ptr<JoinApiClient> bandService() const override { return in_.bandService; }

 private:
  struct UnsyncedRecord {
    BandIdSet ids;
    QString uid;
  };

  struct RunningBootstrap {
    qint64 id = 0;
    QFuture<void> settled;
  };

  QCoro::Task<> bootstrap(bool allowRecovery);
  QCoro::Task<> chainedBootstrap(QFuture<void> before);
  QCoro::Task<> runBootstrapFromCloud(bool allowRecovery);
  QCoro::Task<> applyBandList(QList<ServerBandEntry> entries);

  // Tokens.
  QCoro::Task<std::optional<QString>> tryGetIdToken();
  QCoro::Task<std::optional<QString>> tokenOrRecover(std::optional<std::chrono::milliseconds> recoveryLimit);
  QCoro::Task<> recoverSignIn();
  QCoro::Task<QString> requireIdToken(std::optional<std::chrono::milliseconds> recoveryLimit = std::nullopt);

  QCoro::Task<std::optional<QList<ServerBandEntry>>> fetchMyBands(QString idToken);
  QCoro::Task<Band> refreshServerFacts(Band band, QString code, std::optional<QString> name,
                                       std::optional<qint64> logoRev);
  QCoro::Task<> upsertOwnMembership(QString bandId, QString displayName, MembershipRole role);
  QCoro::Task<QString> bootstrapDisplayName();
  QCoro::Task<> markUnsynced(QString bandId);
  QCoro::Task<> dropUnsyncedMark(QString bandId);
  QCoro::Task<> clearUnsynced(QString bandId);
  QCoro::Task<> writeUnsynced(BandIdSet ids);
  QCoro::Task<QList<Band>> localBands() const;
  QCoro::Task<std::optional<QString>> activeBandIdAmong(QList<Band> bands) const;
  QCoro::Task<bool> isActiveBand(Band band) const;
  QCoro::Task<> activateAndPersist(QList<Band> bands, bool retireFirstRunDefault = false);
  QCoro::Task<> promoteActiveBandAfterRemoval();
  QCoro::Task<> writeActiveBand(QString bandId, bool retireFirstRunDefault);

  // Operations.
  QCoro::Task<> adoptLocalNotes(QString bandId);
  QCoro::Task<Band> completeLocalJoin(QString code, QString displayName, JoinResult result);
  QCoro::Task<Band> completeLocalJoinWithRetries(QString code, QString displayName, JoinResult result);
  QCoro::Task<> retireLocally(Band band);
  QCoro::Task<> cascadeLocalDelete(Band band);
  QCoro::Task<> reuniteNotes();

  // Fate.
  QCoro::Task<bool> reconcileBandFate(QString bandId, bool bootstrapSweep, bool force);
  QCoro::Task<> markDeletedByManager(QString bandId);
  QCoro::Task<> removeErasedBand(QString bandId);
  QCoro::Task<> clearOrphanedErasureMarkers();
  void dropLogoFiles(const Band& band);
  QCoro::Task<bool> runRemovalProbe(QString bandId);
  QCoro::Task<> runDenialProbe(QString bandId);

  std::optional<AuthUser> currentUser() const;
  std::optional<QString> currentUid() const;
  QString attribution() const;
  void stopBand(const QString& bandId) const;
  void resumeBand(const QString& bandId) const;
  QDateTime now() const;

  BandManagerInputs in_;
  OneShotTimers& timers_;
  std::shared_ptr<CarryOverFailuresController> carryOverFailures_;
  std::optional<RunningBootstrap> bootstrapInFlight_;
  qint64 bootstrapsStarted_ = 0;
  bool lastBootstrapSucceeded_ = false;
  std::optional<QString> deletionPendingUid_;
  std::optional<UnsyncedRecord> lastBootstrapUnsynced_;
  std::optional<QFuture<void>> recoveringSignIn_;
  qint64 bandListRequestsSent_ = 0;
  qint64 bandListResponsesApplied_ = 0;
  qint64 joinAttempts_ = 0;
  // Fate probes.
  QSet<QString> erasedThisRun_;
  QHash<QString, QDateTime> lastFateProbeAt_;
  QSet<QString> sweepProbedBands_;
  QHash<QString, int> denialProbeCounts_;
  QHash<QString, QFuture<void>> denialProbes_;
  QHash<QString, QFuture<bool>> removalProbes_;
};

}  // namespace qv
