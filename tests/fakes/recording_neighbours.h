#pragma once

// Recording fakes of the services later work hands to start-up
// (main/startup/startup_neighbours.h). Every fake writes each call it gets,
// with its arguments, to one shared log, in order, so that a test reads the
// order across services; a call named in the log's failing set records
// itself and then fails with a StateError of that name.

#include "art/sync/revisioned_blob_transport.h"
#include "art/sync/song_art_sync.h"
#include "backup/cloud_backup_service.h"
#include "backup/device_identity.h"
#include "backup/library_snapshot_service.h"
#include "band/band_logo_service.h"
#include "band/band_manager.h"
#include "band/terms_acceptance.h"
#include "fakes/in_memory_blob_transport.h"
#include "main/startup/startup_neighbours.h"
#include "reference/cloud_players.h"
#include "sync/band_sync_engines.h"
#include "sync/cloud_launch_guard.h"

#include <QHash>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace qv::test {

class SeamLog {
 public:
  // Records `call`; throws StateError(call) when it is set to fail.
  void record(const QString& call);
  // Calls whose name (the text before " (") is listed fail.
  QSet<QString> failing;
  QStringList calls;
};

class RecordingLaunchGuard final : public CloudLaunchGuard {
 public:
  explicit RecordingLaunchGuard(std::shared_ptr<SeamLog> log) : log_(std::move(log)) {}

  // The answer of mayRunUnattended; while the gate is set, given only once
  // it is finished.
  bool mayRun = true;
  std::shared_ptr<QPromise<void>> decisionGate;
  // Sets the states and notifies, as the guard does at a change.
  void setStates(bool attended, bool armed);
  // Holds the guard in its paused state (or lets it go) and notifies.
  void setPaused(bool paused);

  QCoro::Task<bool> mayRunUnattended(QString uid) override;
  void reportBootstrapSettled() override;
  void reportBackupSettled() override;
  void reportLeftResumed() override;
  QCoro::Task<> clearForSignOut() override;
  QCoro::Task<> settleForExit() override;
  void setAttendedPass(std::function<QCoro::Task<>()> pass) override { pass_ = std::move(pass); }
  // Runs the installed pass, as the guard does.
  QCoro::Task<> runAttendedPhase() override;
  bool inAttendedPhase() const override { return attended_; }
  CloudGuardState state() const override {
    if (paused_) return CloudGuardState::paused;
    return armed_ ? CloudGuardState::armed : CloudGuardState::undecided;
  }
  bool hasAttendedPass() const { return bool(pass_); }

 private:
  std::shared_ptr<SeamLog> log_;
  std::function<QCoro::Task<>()> pass_;
  bool attended_ = false;
  bool armed_ = false;
  bool paused_ = false;
};

class RecordingBandSyncEngines final : public BandSyncEngines {
 public:
  RecordingBandSyncEngines(std::shared_ptr<SeamLog> log, BandSyncEngineInputs inputs)
      : log_(std::move(log)), inputs_(std::move(inputs)) {}

  void bindAuth(std::shared_ptr<AuthService> auth, std::function<bool()> hold) override;
  void start() override;
  void stop() override;
  QCoro::Task<> stopAndAwaitCancels() override;
  void restartOwnRoleMirror() override;
  void syncNow() override;
  void dispose() override;

  const BandSyncEngineInputs& inputs() const { return inputs_; }
  // The hold test given to bindAuth; empty before.
  const std::function<bool()>& hold() const { return hold_; }

  // While set, stopAndAwaitCancels completes only once it is finished: the
  // cancellations still running.
  std::shared_ptr<QPromise<void>> cancelsGate;

 private:
  std::shared_ptr<SeamLog> log_;
  BandSyncEngineInputs inputs_;
  std::function<bool()> hold_;
};

class RecordingBandManager final : public BandManager {
 public:
  explicit RecordingBandManager(std::shared_ptr<SeamLog> log, BandManagerInputs inputs)
      : log_(std::move(log)), inputs_(std::move(inputs)) {}
  QCoro::Task<> bootstrapFromCloud() override;
  QCoro::Task<> reconcileActiveBandAfterRestore() override;
  QCoro::Task<> reconcileErasureAfterDenial(QString bandId) override;
  QCoro::Task<bool> reconcileBandFateBeforeRemovals(QString bandId) override;
  // The band hub's operations are recorded; those with a result fail with
  // the StateError "not recorded" (start-up never calls them).
  QCoro::Task<> bootstrapWithRecovery() override;
  bool isDeletionPendingFor(const QString& uid) const override;
  QCoro::Task<> switchTo(QString bandId) override;
  QCoro::Task<> validateBandForCloud(Band band) override;
  QCoro::Task<Band> createBand(Band band, QString displayName, QString name) override;
  QCoro::Task<Band> joinBand(QString code, QString displayName) override;
  QCoro::Task<> leaveBand(Band band, std::shared_ptr<RemoteMemberStore>) override;
  QCoro::Task<> deleteBand(Band band) override;
  QCoro::Task<> renameBand(Band band, QString name) override;
  QCoro::Task<QString> rotateCode(Band band) override;
  QCoro::Task<> renameOwnMember(Band band, QString name, std::shared_ptr<RemoteMemberStore>) override;
  QCoro::Task<Band> createLocalBand(QString name) override;
  bool isLocalOnly(const Band& band) const override;
  QCoro::Task<> renameLocalBand(Band band, QString name) override;
  QCoro::Task<BandMergeResult> mergeLocalBandInto(Band source, Band target) override;
  // Answers `carryOverToken`.
  QCoro::Task<std::optional<QString>> captureCarryOverToken() override;
  // Keeps the token it was handed in `carriedOverToken`.
  QCoro::Task<> carryOverMemberships(std::optional<QString> previousIdToken, QString previousUid) override;
  QCoro::Task<QStringList> forgetAccountLinkedBands(QString ownerUid) override;
  QCoro::Task<bool> probeBandFate(QString bandId) override;
  const BandManagerInputs& inputs() const { return inputs_; }

  std::optional<QString> carryOverToken;
  std::optional<QString> carriedOverToken;
  // The uids isDeletionPendingFor answers true for.
  QSet<QString> deletionPending;

 private:
  std::shared_ptr<SeamLog> log_;
  BandManagerInputs inputs_;
};

class RecordingBandLogoService final : public BandLogoService {
 public:
  RecordingBandLogoService(std::shared_ptr<SeamLog> log, BandLogoPublishGate gate)
      : log_(std::move(log)), gate_(std::move(gate)) {}
  // Recorded; the change counts as kept on the device only.
  QCoro::Task<BandLogoSetResult> setLogo(Band band, QByteArray picture) override;
  QCoro::Task<BandLogoRemoveResult> removeLogo(Band band) override;
  QCoro::Task<> flushPending() override;
  const BandLogoPublishGate& gate() const { return gate_; }

 private:
  std::shared_ptr<SeamLog> log_;
  BandLogoPublishGate gate_;
};

class RecordingDeviceIdentity final : public DeviceIdentity {
 public:
  RecordingDeviceIdentity(std::shared_ptr<SeamLog> log, QString name) : log_(std::move(log)), name_(std::move(name)) {}
  QCoro::Task<QString> name() override;
  QCoro::Task<QString> id() override;
  QCoro::Task<> setName(QString name) override;

 private:
  std::shared_ptr<SeamLog> log_;
  QString name_;
};

class RecordingCloudBackupService final : public CloudBackupService {
 public:
  RecordingCloudBackupService(std::shared_ptr<SeamLog> log, CloudBackupInputs inputs)
      : log_(std::move(log)), inputs_(std::move(inputs)) {}
  void bindAuth(std::shared_ptr<AuthService> auth, std::function<QCoro::Task<bool>(QString uid)> mayRunUnattended,
                std::function<QCoro::Task<>()> bootstrap, std::function<void()> backupSettled) override;
  QCoro::Task<std::optional<DeviceSnapshotSummary>> backUpAutomatically(QString uid) override;
  // The rest records its call and answers as an account without backups.
  QCoro::Task<> quiesce() override;
  void resume() override;
  QCoro::Task<CloudBackupStatus> status(QString uid) override;
  QCoro::Task<LibraryBackupSummary> buildSummary() override;
  QCoro::Task<DeviceSnapshotSummary> backUpNow(QString uid, std::optional<LibraryBackupSummary> library,
                                               std::optional<DeviceSnapshotSummary> replacing) override;
  QCoro::Task<LibraryRestoreResult> restore(QString uid, QString slotId) override;
  QCoro::Task<> removeLegacySnapshot(QString uid, QString slotId) override;
  QDateTime statusFetchDeadlineStart(const QString& uid) override;
  void clearStatusFetchDeadline(const QString& uid) override;
  Stream<QString> automaticBackupCompleted() const override { return completed_.stream(); }
  DeviceIdentity& identity() const override { return *inputs_.deviceIdentity; }
  const CloudBackupInputs& inputs() const { return inputs_; }

 private:
  std::shared_ptr<SeamLog> log_;
  CloudBackupInputs inputs_;
  StreamController<QString> completed_;
};

class RecordingSongArtSync final : public SongArtSync {
 public:
  RecordingSongArtSync(std::shared_ptr<SeamLog> log, SongArtSyncInputs inputs)
      : log_(std::move(log)), inputs_(std::move(inputs)) {}
  void bindLocalChanges() override;
  QCoro::Task<> flushPending() override;
  QCoro::Task<> fetchOwed() override;
  // A clean-up that records "art: cleanup (<band>, <song>)" when run.
  QCoro::Task<std::function<QCoro::Task<>()>> prepareErasureCleanup(QString bandId, QString songId) override;
  void dispose() override;
  const SongArtSyncInputs& inputs() const { return inputs_; }

 private:
  std::shared_ptr<SeamLog> log_;
  SongArtSyncInputs inputs_;
};

// A player that holds a track the test loads and records its stop.
template <class Base>
class RecordingPlayer : public Base {
 public:
  RecordingPlayer(std::shared_ptr<SeamLog> log, QString name) : log_(std::move(log)), name_(std::move(name)) {}
  void load(QString songId) { songId_ = std::move(songId); }
  QCoro::Task<> load(QString link, QString songId, QString, QString) override {
    log_->record(name_ + QStringLiteral(": load ") + link);
    songId_ = std::move(songId);
    co_return;
  }
  std::optional<QString> songId() const override { return songId_; }
  std::optional<QString> title() const override { return songId_; }
  bool isPlaying() const override { return songId_.has_value(); }
  bool isBuffering() const override { return false; }
  bool supportsVolume() const override { return false; }
  QCoro::Task<> togglePlayPause() override { co_return; }
  QCoro::Task<> toggleMute() override { co_return; }
  QCoro::Task<> setVolume(double) override { co_return; }
  QCoro::Task<> seek(std::chrono::microseconds) override { co_return; }
  QCoro::Task<> stop() override {
    log_->record(name_ + QStringLiteral(": stop"));
    songId_.reset();
    co_return;
  }

 protected:
  std::shared_ptr<SeamLog> log_;
  QString name_;
  std::optional<QString> songId_;
};

class RecordingYoutubePlayer final : public RecordingPlayer<YoutubePlayerController> {
 public:
  explicit RecordingYoutubePlayer(std::shared_ptr<SeamLog> log)
      : RecordingPlayer(std::move(log), QStringLiteral("youtube")) {}
  void setEmbedRestrictedHook(std::function<void(const QString&)> hook) override { embedRestricted = std::move(hook); }
  void setOpenLinkHooks(std::function<void(const QString&)> hook) override { openLink = std::move(hook); }
  bool hasVideo() const override { return songId_.has_value(); }
  std::optional<QString> videoId() const override { return songId_; }
  std::function<void(const QString&)> embedRestricted;
  std::function<void(const QString&)> openLink;
};

class RecordingSpotifyPlayer final : public RecordingPlayer<SpotifyPlayerController> {
 public:
  explicit RecordingSpotifyPlayer(std::shared_ptr<SeamLog> log)
      : RecordingPlayer(std::move(log), QStringLiteral("spotify")) {}
  void setPlaybackFailureHook(std::function<void(SpotifyPlaybackFailure)> hook) override {
    playbackFailure = std::move(hook);
  }
  void setForgetSignInHook(std::function<void()> hook) override { forgetSignIn = std::move(hook); }
  void setOpenLinkHooks(std::function<void(const QString&)> hook) override { openLink = std::move(hook); }
  void setDesktopUnavailableHook(std::function<void(SpotifyDesktopUnavailable)> hook) override {
    desktopUnavailable = std::move(hook);
  }
  bool hasDockSurface() const override { return dockSurface; }
  void openLogin() override { log_->record(QStringLiteral("spotify: openLogin")); }
  bool dockSurface = false;
  std::function<void(SpotifyPlaybackFailure)> playbackFailure;
  std::function<void()> forgetSignIn;
  std::function<void(const QString&)> openLink;
  std::function<void(SpotifyDesktopUnavailable)> desktopUnavailable;
};

// A Songs or Setlists screen: a label named "<kind>-screen" that records
// each band chip ("<kind>: band chip (<band name>, signed in|signed out)")
// and tab ("<kind>: selected tab (<tab>)") it is given.
class RecordingTabScreen final : public TabScreen {
 public:
  RecordingTabScreen(std::shared_ptr<SeamLog> log, QString kind);
  void setBandChip(BandChipData chip) override;
  void setSelectedTab(int tab) override;

 private:
  std::shared_ptr<SeamLog> log_;
  QString kind_;
};

// Opaque services: each records its creation only.
// Slots kept in memory: the bytes of each uploaded file and its summary.
class FakeBackupStore final : public RemoteBackupStore {
 public:
  QCoro::Task<> upload(QString compressedFile, DeviceSnapshotSummary summary, QString uid) override;
  QCoro::Task<> download(QString targetFile, QString slotId, QString uid) override;
  QCoro::Task<> deleteSlot(QString slotId, QString uid) override;
  QCoro::Task<QList<DeviceSnapshotSummary>> listSnapshots(QString uid) override;

 private:
  QHash<QString, QList<DeviceSnapshotSummary>> summaries_;
  QHash<QString, QByteArray> objects_;
};
// The blob transport keeps its documents and objects in memory.
class FakeBlobTransport final : public InMemoryBlobTransport {};

// The terms remote: records each write ("terms: write (<uid>, <version>)").
class FakeTermsRemote final : public TermsAcceptanceRemote {
 public:
  explicit FakeTermsRemote(std::shared_ptr<SeamLog> log) : log_(std::move(log)) {}
  QCoro::Task<> write(QString uid, QString version) override;

 private:
  std::shared_ptr<SeamLog> log_;
};

// The consent store over user documents in memory, recording each answer
// ("consent: recordOptIn (<uid>, yes|no)"); a refused write is swallowed,
// as the store's contract says.
class FakeConsentStore final : public MarketingConsentStore {
 public:
  explicit FakeConsentStore(std::shared_ptr<SeamLog> log) : log_(std::move(log)) {}
  QCoro::Task<std::optional<bool>> readOptIn(QString uid) override;
  QCoro::Task<bool> readOffersConsent(QString uid) override;
  QCoro::Task<> recordOptIn(bool optIn, QString uid) override;

 private:
  std::shared_ptr<SeamLog> log_;
  QHash<QString, ValueMap> documents_;
};

// Every neighbour filled with the fakes above, all writing to `log`; what
// they built is kept here for the test to read. The screen fakes build a
// labelled widget and record their inputs.
struct RecordingNeighbours {
  explicit RecordingNeighbours(std::shared_ptr<SeamLog> log = std::make_shared<SeamLog>());
  // The neighbours to hand to fillShellSlots; every member filled.
  StartupNeighbours neighbours() const;

  std::shared_ptr<SeamLog> log;
  // The device name; "" makes naming fail.
  QString deviceName = QStringLiteral("Test Laptop");
  // When false, the backup store builder answers none.
  bool backupStoreBuilds = true;
  // When true, building the band logo service throws.
  bool bandLogoServiceFails = false;

  std::shared_ptr<std::vector<std::shared_ptr<RecordingLaunchGuard>>> guards;
  std::shared_ptr<std::vector<std::shared_ptr<RecordingBandManager>>> bandManagers;
  std::shared_ptr<std::vector<RecordingBandSyncEngines*>> engines;
  std::shared_ptr<std::vector<std::shared_ptr<RecordingBandLogoService>>> bandLogoServices;
  std::shared_ptr<std::vector<std::shared_ptr<RecordingSongArtSync>>> songArtSyncs;
  std::shared_ptr<std::vector<std::shared_ptr<RecordingCloudBackupService>>> cloudBackups;
  // The remote each terms acceptance was built over (none without the
  // cloud); the acceptances themselves are the real ones.
  std::shared_ptr<std::vector<std::shared_ptr<TermsAcceptanceRemote>>> termsRemotes;
  std::shared_ptr<std::vector<std::shared_ptr<RecordingYoutubePlayer>>> youtubePlayers;
  std::shared_ptr<std::vector<std::shared_ptr<RecordingSpotifyPlayer>>> spotifyPlayers;
  std::shared_ptr<std::vector<BandScreenInputs>> bandScreens;
  // The library screens built (each a label named "<kind>-screen", the tab
  // screens RecordingTabScreens), and the opened files handed to the batch
  // import.
  std::shared_ptr<std::vector<TabScreenInputs>> tabScreens;
  std::shared_ptr<std::vector<TrashScreenInputs>> trashScreens;
  std::shared_ptr<std::vector<SongEditScreenInputs>> songEditScreens;
  std::shared_ptr<std::vector<QStringList>> batchImports;
  // The document readers made, by collection, in order of creation.
  std::shared_ptr<std::vector<std::pair<QString, std::shared_ptr<ServerDocReader>>>> documentReaders;
};

}  // namespace qv::test
