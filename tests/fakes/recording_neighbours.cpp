#include "fakes/recording_neighbours.h"

#include "core/errors.h"
#include "fakes/in_memory_remote_stores.h"

#include <qcoro/qcorofuture.h>
#include <QLabel>
#include <QVBoxLayout>

namespace qv::test {
namespace {

QCoro::Task<> done() { co_return; }

// A screen of `kind`: a label named "<kind>-screen".
QWidget* labelledScreen(const QString& kind) {
  auto* screen = new QLabel(kind);
  screen->setObjectName(kind + QStringLiteral("-screen"));
  return screen;
}

QString args(std::initializer_list<QString> values) {
  QStringList list(values);
  return QStringLiteral(" (") + list.join(QStringLiteral(", ")) + QStringLiteral(")");
}

}  // namespace

void SeamLog::record(const QString& call) {
  calls << call;
  if (failing.contains(call.section(QStringLiteral(" ("), 0, 0))) throw StateError(call + QStringLiteral(" failed"));
}

RecordingTabScreen::RecordingTabScreen(std::shared_ptr<SeamLog> log, QString kind)
    : log_(std::move(log)), kind_(std::move(kind)) {
  setObjectName(kind_ + QStringLiteral("-screen"));
  (new QVBoxLayout(this))->addWidget(new QLabel(kind_));
}

void RecordingTabScreen::setBandChip(BandChipData chip) {
  const QString state = chip.signedOut ? QStringLiteral("signed out") : QStringLiteral("signed in");
  log_->record(kind_ + QStringLiteral(": band chip") + args({chip.bandName, state}));
}

void RecordingTabScreen::setSelectedTab(int tab) {
  log_->record(kind_ + QStringLiteral(": selected tab") + args({QString::number(tab)}));
}

void RecordingLaunchGuard::setStates(bool attended, bool armed) {
  attended_ = attended;
  armed_ = armed;
  Q_EMIT changed();
}

QCoro::Task<bool> RecordingLaunchGuard::mayRunUnattended(QString uid) {
  log_->record(QStringLiteral("guard: mayRunUnattended") + args({uid}));
  co_return mayRun;
}
void RecordingLaunchGuard::reportBootstrapSettled() { log_->record(QStringLiteral("guard: reportBootstrapSettled")); }
void RecordingLaunchGuard::reportBackupSettled() { log_->record(QStringLiteral("guard: reportBackupSettled")); }
void RecordingLaunchGuard::reportLeftResumed() { log_->record(QStringLiteral("guard: reportLeftResumed")); }
void RecordingLaunchGuard::clearForSignOut() { log_->record(QStringLiteral("guard: clearForSignOut")); }
QCoro::Task<> RecordingLaunchGuard::settleForExit() {
  log_->record(QStringLiteral("guard: settleForExit"));
  co_return;
}
QCoro::Task<> RecordingLaunchGuard::runAttendedPhase() {
  log_->record(QStringLiteral("guard: runAttendedPhase"));
  if (!pass_) co_return;
  QCoro::Task<> running = pass_();
  co_await std::move(running);
}

void RecordingBandSyncEngines::bindAuth(std::shared_ptr<AuthService>, std::function<bool()> hold) {
  log_->record(QStringLiteral("engines: bindAuth") + args({inputs_.bandId}));
  hold_ = std::move(hold);
}
void RecordingBandSyncEngines::start() { log_->record(QStringLiteral("engines: start") + args({inputs_.bandId})); }
void RecordingBandSyncEngines::stop() { log_->record(QStringLiteral("engines: stop") + args({inputs_.bandId})); }
QCoro::Task<> RecordingBandSyncEngines::stopAndAwaitCancels() {
  log_->record(QStringLiteral("engines: stopAndAwaitCancels") + args({inputs_.bandId}));
  if (const std::shared_ptr<QPromise<void>> gate = cancelsGate) {
    QFuture<void> released = gate->future();
    co_await released;
  }
}
void RecordingBandSyncEngines::restartOwnRoleMirror() {
  log_->record(QStringLiteral("engines: restartOwnRoleMirror") + args({inputs_.bandId}));
}
void RecordingBandSyncEngines::syncNow() { log_->record(QStringLiteral("engines: syncNow") + args({inputs_.bandId})); }
void RecordingBandSyncEngines::dispose() { log_->record(QStringLiteral("engines: dispose") + args({inputs_.bandId})); }

QCoro::Task<> RecordingBandManager::bootstrapFromCloud() {
  log_->record(QStringLiteral("bands: bootstrapFromCloud"));
  co_return;
}
QCoro::Task<> RecordingBandManager::reconcileActiveBandAfterRestore() {
  log_->record(QStringLiteral("bands: reconcileActiveBandAfterRestore"));
  co_return;
}
QCoro::Task<> RecordingBandManager::reconcileErasureAfterDenial(QString bandId) {
  log_->record(QStringLiteral("bands: reconcileErasureAfterDenial") + args({bandId}));
  co_return;
}
QCoro::Task<bool> RecordingBandManager::reconcileBandFateBeforeRemovals(QString bandId) {
  log_->record(QStringLiteral("bands: reconcileBandFateBeforeRemovals") + args({bandId}));
  co_return true;
}

QCoro::Task<> RecordingBandLogoService::flushPending() {
  log_->record(QStringLiteral("logos: flushPending"));
  co_return;
}

void RecordingTermsAcceptance::retryPendingOn(std::shared_ptr<AuthService>, std::shared_ptr<SyncStatusController>) {
  log_->record(QStringLiteral("terms: retryPendingOn"));
}

QCoro::Task<QString> RecordingDeviceIdentity::name() {
  log_->record(QStringLiteral("device: name"));
  if (name_.isEmpty()) throw StateError(QStringLiteral("no device name"));
  const QString name = name_;
  co_return name;
}
QCoro::Task<QString> RecordingDeviceIdentity::id() {
  log_->record(QStringLiteral("device: id"));
  co_return QStringLiteral("device-1");
}

void RecordingCloudBackupService::bindAuth(std::shared_ptr<AuthService>, std::function<QCoro::Task<bool>(QString)>,
                                           std::function<QCoro::Task<>()>, std::function<void()>) {
  log_->record(QStringLiteral("backup: bindAuth"));
}
QCoro::Task<> RecordingCloudBackupService::backUpAutomatically(QString uid) {
  log_->record(QStringLiteral("backup: backUpAutomatically") + args({uid}));
  co_return;
}

void RecordingSongArtSync::bindLocalChanges() { log_->record(QStringLiteral("art: bindLocalChanges")); }
QCoro::Task<> RecordingSongArtSync::flushPending() {
  log_->record(QStringLiteral("art: flushPending"));
  co_return;
}
QCoro::Task<> RecordingSongArtSync::fetchOwed() {
  log_->record(QStringLiteral("art: fetchOwed"));
  co_return;
}
std::function<QCoro::Task<>()> RecordingSongArtSync::prepareErasureCleanup(QString bandId, QString songId) {
  log_->record(QStringLiteral("art: prepareErasureCleanup") + args({bandId, songId}));
  return [log = log_, bandId, songId]() -> QCoro::Task<> {
    log->record(QStringLiteral("art: cleanup") + args({bandId, songId}));
    co_return;
  };
}
void RecordingSongArtSync::dispose() { log_->record(QStringLiteral("art: dispose")); }

RecordingNeighbours::RecordingNeighbours(std::shared_ptr<SeamLog> seamLog)
    : log(std::move(seamLog)),
      guards(std::make_shared<std::vector<std::shared_ptr<RecordingLaunchGuard>>>()),
      bandManagers(std::make_shared<std::vector<std::shared_ptr<RecordingBandManager>>>()),
      engines(std::make_shared<std::vector<RecordingBandSyncEngines*>>()),
      bandLogoServices(std::make_shared<std::vector<std::shared_ptr<RecordingBandLogoService>>>()),
      songArtSyncs(std::make_shared<std::vector<std::shared_ptr<RecordingSongArtSync>>>()),
      cloudBackups(std::make_shared<std::vector<std::shared_ptr<RecordingCloudBackupService>>>()),
      termsAcceptances(std::make_shared<std::vector<std::shared_ptr<RecordingTermsAcceptance>>>()),
      youtubePlayers(std::make_shared<std::vector<std::shared_ptr<RecordingYoutubePlayer>>>()),
      spotifyPlayers(std::make_shared<std::vector<std::shared_ptr<RecordingSpotifyPlayer>>>()),
      bandScreens(std::make_shared<std::vector<BandScreenInputs>>()),
      tabScreens(std::make_shared<std::vector<TabScreenInputs>>()),
      trashScreens(std::make_shared<std::vector<TrashScreenInputs>>()),
      songEditScreens(std::make_shared<std::vector<SongEditScreenInputs>>()),
      batchImports(std::make_shared<std::vector<QStringList>>()),
      documentReaders(std::make_shared<std::vector<std::pair<QString, std::shared_ptr<ServerDocReader>>>>()) {}

StartupNeighbours RecordingNeighbours::neighbours() const {
  StartupNeighbours n;
  const std::shared_ptr<SeamLog> l = log;
  n.youtubePlayer = [l, list = youtubePlayers] {
    l->record(QStringLiteral("youtube: create"));
    return list->emplace_back(std::make_shared<RecordingYoutubePlayer>(l));
  };
  n.spotifyPlayer = [l, list = spotifyPlayers] {
    l->record(QStringLiteral("spotify: create"));
    return list->emplace_back(std::make_shared<RecordingSpotifyPlayer>(l));
  };
  n.cloudLaunchGuard = [l, list = guards](std::function<QCoro::Task<QString>()>,
                                          std::shared_ptr<const SettingsRepository>,
                                          std::shared_ptr<SyncStatusController>) -> std::shared_ptr<CloudLaunchGuard> {
    l->record(QStringLiteral("guard: create"));
    return list->emplace_back(std::make_shared<RecordingLaunchGuard>(l));
  };
  n.bandSyncEngines = [l, list = engines](BandSyncEngineInputs inputs) -> std::unique_ptr<BandSyncEngines> {
    l->record(QStringLiteral("engines: forBand") + args({inputs.bandId}));
    auto made = std::make_unique<RecordingBandSyncEngines>(l, std::move(inputs));
    list->push_back(made.get());
    return made;
  };
  n.cloudStores.erasureStore = [l](std::shared_ptr<AuthService>) -> std::shared_ptr<RemoteErasureStore> {
    l->record(QStringLiteral("stores: erasure"));
    return std::make_shared<InMemoryErasureStore>();
  };
  n.cloudStores.memberStore = [l](std::shared_ptr<AuthService>) -> std::shared_ptr<RemoteMemberStore> {
    l->record(QStringLiteral("stores: members"));
    return std::make_shared<InMemoryMemberStore>();
  };
  n.cloudStores.documentReader = [l, list = documentReaders](std::shared_ptr<AuthService>,
                                                             QString collection) -> std::shared_ptr<ServerDocReader> {
    l->record(QStringLiteral("stores: reader") + args({collection}));
    return list->emplace_back(collection, std::make_shared<InMemoryRemoteStore>(collection)).second;
  };
  const auto entityStore = [l](QString collection) {
    return [l, collection](std::shared_ptr<AuthService>) -> std::shared_ptr<RemoteEntityStore> {
      l->record(QStringLiteral("stores: ") + collection);
      return std::make_shared<InMemoryRemoteStore>(collection);
    };
  };
  n.cloudStores.songStore = entityStore(QStringLiteral("songs"));
  n.cloudStores.setlistStore = entityStore(QStringLiteral("setlists"));
  n.cloudStores.noteStore =
      [l](std::shared_ptr<AuthService>,
          std::function<QCoro::Task<QStringList>(QString)>) -> std::shared_ptr<RemoteEntityStore> {
    l->record(QStringLiteral("stores: notes"));
    return std::make_shared<InMemoryRemoteStore>(QStringLiteral("notes"));
  };
  n.syncIdentityToAuth = [l](std::shared_ptr<AuthService>, const Repositories&) {
    l->record(QStringLiteral("identity: syncIdentityToAuth"));
  };
  n.bandManager = [l, list = bandManagers](BandManagerInputs inputs) -> std::shared_ptr<BandManager> {
    l->record(QStringLiteral("bands: create"));
    return list->emplace_back(std::make_shared<RecordingBandManager>(l, std::move(inputs)));
  };
  n.bandLogoService = [l, list = bandLogoServices, fails = bandLogoServiceFails](
                          const BandRepository&, std::shared_ptr<RevisionedBlobTransport>,
                          BandLogoPublishGate gate) -> std::shared_ptr<BandLogoService> {
    l->record(QStringLiteral("logos: create"));
    if (fails) throw StateError(QStringLiteral("no logo folder"));
    return list->emplace_back(std::make_shared<RecordingBandLogoService>(l, std::move(gate)));
  };
  n.buildBandLogoFetch = [l](std::shared_ptr<AuthService>) { l->record(QStringLiteral("logos: buildBandLogoFetch")); };
  n.termsAcceptanceRemote = [l](std::shared_ptr<AuthService>) -> std::shared_ptr<TermsAcceptanceRemote> {
    l->record(QStringLiteral("terms: remote"));
    return std::make_shared<FakeTermsRemote>();
  };
  n.marketingConsentStore = [l](std::shared_ptr<AuthService>) -> std::shared_ptr<MarketingConsentStore> {
    l->record(QStringLiteral("consent: create"));
    return std::make_shared<FakeConsentStore>();
  };
  n.termsAcceptance = [l, list = termsAcceptances](std::shared_ptr<TermsAcceptanceRemote> remote,
                                                   PreferencesSource) -> std::shared_ptr<TermsAcceptance> {
    l->record(QStringLiteral("terms: create"));
    return list->emplace_back(std::make_shared<RecordingTermsAcceptance>(l, std::move(remote)));
  };
  n.deviceIdentity = [l,
                      name = deviceName](std::shared_ptr<const SettingsRepository>) -> std::shared_ptr<DeviceIdentity> {
    l->record(QStringLiteral("device: create"));
    return std::make_shared<RecordingDeviceIdentity>(l, name);
  };
  n.snapshotService = [l](AppDatabase&) -> std::shared_ptr<LibrarySnapshotService> {
    l->record(QStringLiteral("snapshots: create"));
    return std::make_shared<FakeSnapshotService>();
  };
  n.buildRestBackupStore =
      [l, builds = backupStoreBuilds](std::shared_ptr<AuthService>) -> std::shared_ptr<CloudBackupStore> {
    l->record(QStringLiteral("backup: buildRestBackupStore"));
    return builds ? std::make_shared<FakeBackupStore>() : nullptr;
  };
  n.blobTransport = [l](std::shared_ptr<AuthService>) -> std::shared_ptr<RevisionedBlobTransport> {
    l->record(QStringLiteral("transport: create"));
    return std::make_shared<FakeBlobTransport>();
  };
  n.songArtSync = [l, list = songArtSyncs](SongArtSyncInputs inputs) -> std::shared_ptr<SongArtSync> {
    l->record(QStringLiteral("art: create"));
    return list->emplace_back(std::make_shared<RecordingSongArtSync>(l, std::move(inputs)));
  };
  n.cloudBackup = [l, list = cloudBackups](CloudBackupInputs inputs) -> std::shared_ptr<CloudBackupService> {
    l->record(QStringLiteral("backup: create"));
    return list->emplace_back(std::make_shared<RecordingCloudBackupService>(l, std::move(inputs)));
  };
  n.bandScreen = [l, list = bandScreens](BandScreenInputs inputs) -> QWidget* {
    l->record(QStringLiteral("band hub: build") + args({inputs.pendingJoinCode.value_or(QStringLiteral("no code"))}));
    list->push_back(inputs);
    return labelledScreen(QStringLiteral("band"));
  };
  const auto tabScreen = [l, list = tabScreens](QString kind) {
    return [l, list, kind](TabScreenInputs inputs) -> TabScreen* {
      l->record(kind + QStringLiteral(": build") + args({inputs.bandId}));
      list->push_back(inputs);
      return new RecordingTabScreen(l, kind);
    };
  };
  n.songListScreen = tabScreen(QStringLiteral("songs"));
  n.setlistListScreen = tabScreen(QStringLiteral("setlists"));
  n.trashScreen = [l, list = trashScreens](TrashScreenInputs inputs) -> QWidget* {
    l->record(QStringLiteral("trash: build") + args({inputs.bandId}));
    list->push_back(inputs);
    return labelledScreen(QStringLiteral("trash"));
  };
  n.songEditScreen = [l, list = songEditScreens](SongEditScreenInputs inputs) -> QWidget* {
    l->record(QStringLiteral("editor: build") + args({inputs.bandId, inputs.importFile.value_or(QString())}));
    list->push_back(inputs);
    return labelledScreen(QStringLiteral("editor"));
  };
  n.batchImport = [l, list = batchImports](QWidget*, QString bandId, QString bandName,
                                           std::shared_ptr<const Repositories>, QString authorId,
                                           QStringList files) -> QCoro::Task<> {
    l->record(QStringLiteral("batch import") + args({bandId, bandName, authorId, files.join(QStringLiteral(", "))}));
    list->push_back(files);
    return done();
  };
  return n;
}

}  // namespace qv::test
