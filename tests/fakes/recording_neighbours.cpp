/*
 * Test doubles that turn start-up's calls into an ordered list of strings, plus the factories that
 * build them. RecordingNeighbours::neighbours() fills a StartupNeighbours with lambdas; each logs
 * its own call, builds a fake or a real service, and in many cases adds it to a shared list the
 * test can read. The fakes hold the same SeamLog, so entries from different services interleave in
 * call order. SeamLog::record is also where failures are injected: in a plain function its
 * StateError leaves at the call, while in a coroutine it is kept in the task and surfaces when
 * that task is awaited. Flags on RecordingNeighbours are copied when neighbours() runs, so set
 * them first; the log's failing set is read at each call and can change later.
 */
#include "fakes/recording_neighbours.h"

#include "core/errors.h"
#include "fakes/in_memory_remote_stores.h"

#include <qcoro/qcorofuture.h>
#include <QFile>
#include <QLabel>
#include <QVBoxLayout>

namespace qv::test {
namespace {

// Gives a lambda a finished task to return without being a coroutine itself. Captures of a
// coroutine lambda live in the lambda object, not in the coroutine frame, so they could be gone by
// the time it resumes.
QCoro::Task<> done() { co_return; }

// A screen of `kind`: a label named "<kind>-screen".
QWidget* labelledScreen(const QString& kind) {
  // Made without a parent, so whoever receives the pointer has to put it into a widget tree or
  // delete it.
  auto* screen = new QLabel(kind);
  // The object name lets a test find the screen with findChild, whatever its place in the tree.
  screen->setObjectName(kind + QStringLiteral("-screen"));
  return screen;
}

// Formats arguments as the tail of a log entry: args({"u1", "2"}) gives " (u1, 2)", and a single
// empty value gives " ()". The leading " (" is the separator SeamLog::record cuts at to get the
// call's name, so the two must change together.
QString args(std::initializer_list<QString> values) {
  QStringList list(values);
  return QStringLiteral(" (") + list.join(QStringLiteral(", ")) + QStringLiteral(")");
}

}  // namespace

void SeamLog::record(const QString& call) {
  // Appended before the failure test, so a call that is set to fail still shows up in the log.
  calls << call;
  // Only the text before the first " (" is matched: "terms: write (u1, 2)" is looked up as "terms:
  // write", so one entry fails that call for any arguments. A call without " (" is matched whole.
  // The error text carries the full call, arguments included.
  if (failing.contains(call.section(QStringLiteral(" ("), 0, 0))) throw StateError(call + QStringLiteral(" failed"));
}

RecordingTabScreen::RecordingTabScreen(std::shared_ptr<SeamLog> log, QString kind)
    : log_(std::move(log)), kind_(std::move(kind)) {
  // Reads the member because the parameter `kind` has already been moved from in the initialiser
  // list.
  setObjectName(kind_ + QStringLiteral("-screen"));
  (new QVBoxLayout(this))->addWidget(new QLabel(kind_));
}

// Logs the chip instead of drawing it. For kind "songs", a band "Foo" and signedOut false, the
// entry is "songs: band chip (Foo, signed in)".
void RecordingTabScreen::setBandChip(BandChipData chip) {
  const QString state = chip.signedOut ? QStringLiteral("signed out") : QStringLiteral("signed in");
  log_->record(kind_ + QStringLiteral(": band chip") + args({chip.bandName, state}));
}

void RecordingTabScreen::setSelectedTab(int tab) {
  log_->record(kind_ + QStringLiteral(": selected tab") + args({QString::number(tab)}));
}

// A write set to fail throws inside the coroutine, so the caller meets the StateError when
// awaiting the task, as with a remote that refuses.
QCoro::Task<> FakeTermsRemote::write(QString uid, QString version) {
  log_->record(QStringLiteral("terms: write") + args({uid, version}));
  co_return;
}

// Keeps "never asked" apart from "no": a missing document or a document without the field gives
// nullopt, a stored false gives false. Reads are not logged, so they add nothing to the order a
// test checks.
QCoro::Task<std::optional<bool>> FakeConsentStore::readOptIn(QString uid) {
  // Looked up in place: value() would hand back a copy that dies before
  // the pointer into it is read.
  const auto document = documents_.constFind(uid);
  // The end test has to come first, since dereferencing the end iterator of a hash is undefined.
  const Value* optIn = document == documents_.constEnd() ? nullptr : document->get(QStringLiteral("marketingOptIn"));
  std::optional<bool> answer = optIn ? std::optional<bool>(optIn->toBool()) : std::nullopt;
  co_return answer;
}

// A uid without a document counts as no consent, and marketingOffersConsent is then not called.
// Like readOptIn, this leaves no log entry.
QCoro::Task<bool> FakeConsentStore::readOffersConsent(QString uid) {
  const bool consent = documents_.contains(uid) && marketingOffersConsent(documents_.value(uid));
  co_return consent;
}

// The log entry stands in for the remote write. When it is set to fail, the StateError stops here:
// the caller sees a normal completion, the entry stays in the log, and the stored document is
// unchanged, so a later readOptIn still gives the former answer.
QCoro::Task<> FakeConsentStore::recordOptIn(bool optIn, QString uid) {
  try {
    log_->record(QStringLiteral("consent: recordOptIn") +
                 args({uid, optIn ? QStringLiteral("yes") : QStringLiteral("no")}));
  } catch (const StateError&) {
    co_return;
  }
  // operator[] creates an empty document at a uid's first answer. For a known uid the fields are
  // set one by one over the existing document rather than replacing it.
  ValueMap& document = documents_[uid];
  for (const auto& [key, value] : marketingConsentFields(QDateTime::currentMSecsSinceEpoch(), optIn)) {
    document.set(key, value);
  }
}

// Both flags are stored before changed() is emitted, so a directly connected slot reads the new
// pair and not a mix. The paused flag is left alone: while it is set, state() keeps answering
// paused whatever `armed` says.
void RecordingLaunchGuard::setStates(bool attended, bool armed) {
  attended_ = attended;
  armed_ = armed;
  Q_EMIT changed();
}

// Pausing covers the armed flag without clearing it. After setStates(false, true), setPaused(true)
// makes state() answer paused, and setPaused(false) brings back armed.
void RecordingLaunchGuard::setPaused(bool paused) {
  paused_ = paused;
  Q_EMIT changed();
}

// Logs at once and answers later if a gate is set, so a test can act while the decision is still
// open, then finish the promise to let the caller go on.
QCoro::Task<bool> RecordingLaunchGuard::mayRunUnattended(QString uid) {
  log_->record(QStringLiteral("guard: mayRunUnattended") + args({uid}));
  // The local copy keeps the promise alive across the wait even if the test resets decisionGate.
  // Destroying an unfinished QPromise cancels its future, which would end the wait early.
  if (const std::shared_ptr<QPromise<void>> gate = decisionGate) {
    QFuture<void> released = gate->future();
    co_await released;
  }
  // Read after the wait, so a change to mayRun made while the gate is closed decides the answer.
  co_return mayRun;
}
void RecordingLaunchGuard::reportBootstrapSettled() { log_->record(QStringLiteral("guard: reportBootstrapSettled")); }
void RecordingLaunchGuard::reportBackupSettled() { log_->record(QStringLiteral("guard: reportBackupSettled")); }
void RecordingLaunchGuard::reportLeftResumed() { log_->record(QStringLiteral("guard: reportLeftResumed")); }
// Completes without suspending and leaves the attended, armed and paused flags as they were; a
// test that needs them reset calls setStates or setPaused.
QCoro::Task<> RecordingLaunchGuard::clearForSignOut() {
  log_->record(QStringLiteral("guard: clearForSignOut"));
  co_return;
}
QCoro::Task<> RecordingLaunchGuard::settleForExit() {
  log_->record(QStringLiteral("guard: settleForExit"));
  co_return;
}
// Logged even when no pass is installed, in which case the task just completes. It does not touch
// the attended flag: a test that needs inAttendedPhase() to be true around the pass sets it
// through setStates.
QCoro::Task<> RecordingLaunchGuard::runAttendedPhase() {
  log_->record(QStringLiteral("guard: runAttendedPhase"));
  if (!pass_) co_return;
  QCoro::Task<> running = pass_();
  // Awaiting the pass makes this task finish after it and hands on an error thrown inside it.
  co_await std::move(running);
}

// The AuthService is ignored. The hold test is kept only after the entry is recorded, so a
// bindAuth set to fail leaves hold() as it was. Entries of the engines carry the band id, which
// tells the engines of different bands apart in the one log.
void RecordingBandSyncEngines::bindAuth(std::shared_ptr<AuthService>, std::function<bool()> hold) {
  log_->record(QStringLiteral("engines: bindAuth") + args({inputs_.bandId}));
  hold_ = std::move(hold);
}
void RecordingBandSyncEngines::start() { log_->record(QStringLiteral("engines: start") + args({inputs_.bandId})); }
void RecordingBandSyncEngines::stop() { log_->record(QStringLiteral("engines: stop") + args({inputs_.bandId})); }
// The entry marks when the stop was asked for, not when it finished. With cancelsGate set, the
// task stays open until the test finishes that promise, which shows whether the caller really
// waits before its next step.
QCoro::Task<> RecordingBandSyncEngines::stopAndAwaitCancels() {
  log_->record(QStringLiteral("engines: stopAndAwaitCancels") + args({inputs_.bandId}));
  // Copied for the same reason as the guard's gate: resetting the member during the wait must not
  // destroy the promise being waited on.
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

// No suspension point here, and a QCoro task starts running when called, so the entry is written
// during the call itself even if the result is awaited later. The other ungated coroutines behave
// the same way.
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
// True for whichever band is asked about; to see how a caller handles an error, list the call's
// name in the log's failing set.
QCoro::Task<bool> RecordingBandManager::reconcileBandFateBeforeRemovals(QString bandId) {
  log_->record(QStringLiteral("bands: reconcileBandFateBeforeRemovals") + args({bandId}));
  co_return true;
}

QCoro::Task<> RecordingBandManager::bootstrapWithRecovery() {
  log_->record(QStringLiteral("bands: bootstrapWithRecovery"));
  co_return;
}
// Although const, it appends to the log: constness covers the pointer, not the SeamLog behind it.
// Each query therefore shows up in the order a test compares. The answer comes from the
// deletionPending set, which a test may change between calls.
bool RecordingBandManager::isDeletionPendingFor(const QString& uid) const {
  log_->record(QStringLiteral("bands: isDeletionPendingFor") + args({uid}));
  return deletionPending.contains(uid);
}
QCoro::Task<> RecordingBandManager::switchTo(QString bandId) {
  log_->record(QStringLiteral("bands: switchTo") + args({bandId}));
  co_return;
}
QCoro::Task<> RecordingBandManager::validateBandForCloud(Band band) {
  log_->record(QStringLiteral("bands: validateBandForCloud") + args({band.id}));
  co_return;
}
QCoro::Task<Band> RecordingBandManager::createBand(Band band, QString displayName, QString name) {
  log_->record(QStringLiteral("bands: createBand") + args({band.id, displayName, name}));
  throw StateError(QStringLiteral("not recorded"));
  // Not reached, but it makes this function a coroutine. Without it the throw would leave at the
  // call rather than when the task is awaited. The same line serves the same end in the other
  // operations that throw "not recorded".
  co_return {};
}
QCoro::Task<Band> RecordingBandManager::joinBand(QString code, QString displayName) {
  log_->record(QStringLiteral("bands: joinBand") + args({code, displayName}));
  throw StateError(QStringLiteral("not recorded"));
  co_return {};
}
QCoro::Task<> RecordingBandManager::leaveBand(Band band, std::shared_ptr<RemoteMemberStore>) {
  log_->record(QStringLiteral("bands: leaveBand") + args({band.id}));
  co_return;
}
QCoro::Task<> RecordingBandManager::deleteBand(Band band) {
  log_->record(QStringLiteral("bands: deleteBand") + args({band.id}));
  co_return;
}
QCoro::Task<> RecordingBandManager::renameBand(Band band, QString name) {
  log_->record(QStringLiteral("bands: renameBand") + args({band.id, name}));
  co_return;
}
QCoro::Task<QString> RecordingBandManager::rotateCode(Band band) {
  log_->record(QStringLiteral("bands: rotateCode") + args({band.id}));
  throw StateError(QStringLiteral("not recorded"));
  co_return {};
}
QCoro::Task<> RecordingBandManager::renameOwnMember(Band band, QString name, std::shared_ptr<RemoteMemberStore>) {
  log_->record(QStringLiteral("bands: renameOwnMember") + args({band.id, name}));
  co_return;
}
QCoro::Task<Band> RecordingBandManager::createLocalBand(QString name) {
  log_->record(QStringLiteral("bands: createLocalBand") + args({name}));
  throw StateError(QStringLiteral("not recorded"));
  co_return {};
}
// Each band counts as not local-only, so callers that branch on this take their other path. The
// query is logged despite being const.
bool RecordingBandManager::isLocalOnly(const Band& band) const {
  log_->record(QStringLiteral("bands: isLocalOnly") + args({band.id}));
  return false;
}
QCoro::Task<> RecordingBandManager::renameLocalBand(Band band, QString name) {
  log_->record(QStringLiteral("bands: renameLocalBand") + args({band.id, name}));
  co_return;
}
QCoro::Task<BandMergeResult> RecordingBandManager::mergeLocalBandInto(Band source, Band target) {
  log_->record(QStringLiteral("bands: mergeLocalBandInto") + args({source.id, target.id}));
  throw StateError(QStringLiteral("not recorded"));
  co_return {};
}
// Hands out a copy: the member keeps its value, so repeated calls get the same token until the
// test changes it.
QCoro::Task<std::optional<QString>> RecordingBandManager::captureCarryOverToken() {
  log_->record(QStringLiteral("bands: captureCarryOverToken"));
  co_return carryOverToken;
}
// The log entry names only the uid; the token itself is found in carriedOverToken. Since that
// member also starts as nullopt, a call without a token can be told from no call only by the log.
QCoro::Task<> RecordingBandManager::carryOverMemberships(std::optional<QString> previousIdToken, QString previousUid) {
  log_->record(QStringLiteral("bands: carryOverMemberships") + args({previousUid}));
  carriedOverToken = std::move(previousIdToken);
  co_return;
}
QCoro::Task<QStringList> RecordingBandManager::forgetAccountLinkedBands(QString ownerUid) {
  log_->record(QStringLiteral("bands: forgetAccountLinkedBands") + args({ownerUid}));
  throw StateError(QStringLiteral("not recorded"));
  co_return {};
}
QCoro::Task<bool> RecordingBandManager::probeBandFate(QString bandId) {
  log_->record(QStringLiteral("bands: probeBandFate") + args({bandId}));
  throw StateError(QStringLiteral("not recorded"));
  co_return {};
}

// The picture's bytes are dropped and only the band id is logged.
QCoro::Task<BandLogoSetResult> RecordingBandLogoService::setLogo(Band band, QByteArray) {
  log_->record(QStringLiteral("logos: setLogo") + args({band.id}));
  co_return BandLogoSetResult::deviceOnly;
}

QCoro::Task<BandLogoRemoveResult> RecordingBandLogoService::removeLogo(Band band) {
  log_->record(QStringLiteral("logos: removeLogo") + args({band.id}));
  co_return BandLogoRemoveResult::deviceOnly;
}

QCoro::Task<> RecordingBandLogoService::flushPending() {
  log_->record(QStringLiteral("logos: flushPending"));
  co_return;
}

// Can fail in two ways: listed as "device: name" in the failing set, or with an empty stored name.
// In both cases the entry is logged first, and the messages differ.
QCoro::Task<QString> RecordingDeviceIdentity::name() {
  log_->record(QStringLiteral("device: name"));
  if (name_.isEmpty()) throw StateError(QStringLiteral("no device name"));
  const QString name = name_;
  co_return name;
}
// A constant, so identities built by separate factory calls count as the same device.
QCoro::Task<QString> RecordingDeviceIdentity::id() {
  log_->record(QStringLiteral("device: id"));
  co_return QStringLiteral("device-1");
}

// Logs the name as given but stores it trimmed: "  Stage PC " is kept as "Stage PC". A name made
// of blanks is stored empty, and the next name() then throws.
QCoro::Task<> RecordingDeviceIdentity::setName(QString name) {
  log_->record(QStringLiteral("device: setName") + args({name}));
  name_ = name.trimmed();
  co_return;
}

// The callbacks are dropped, so this fake asks no permission, runs no bootstrap and reports
// nothing as settled. A test sees only that binding took place and when.
void RecordingCloudBackupService::bindAuth(std::shared_ptr<AuthService>, std::function<QCoro::Task<bool>(QString)>,
                                           std::function<QCoro::Task<>()>, std::function<void()>) {
  log_->record(QStringLiteral("backup: bindAuth"));
}
// nullopt stands for no snapshot made; nothing is sent to the automaticBackupCompleted stream
// either.
QCoro::Task<std::optional<DeviceSnapshotSummary>> RecordingCloudBackupService::backUpAutomatically(QString uid) {
  log_->record(QStringLiteral("backup: backUpAutomatically") + args({uid}));
  co_return std::nullopt;
}
QCoro::Task<> RecordingCloudBackupService::quiesce() {
  log_->record(QStringLiteral("backup: quiesce"));
  co_return;
}
void RecordingCloudBackupService::resume() { log_->record(QStringLiteral("backup: resume")); }
QCoro::Task<CloudBackupStatus> RecordingCloudBackupService::status(QString uid) {
  log_->record(QStringLiteral("backup: status") + args({uid}));
  // Left at its defaults, also after backUpNow, because this fake keeps no record of backups.
  CloudBackupStatus none;
  co_return none;
}
QCoro::Task<LibraryBackupSummary> RecordingCloudBackupService::buildSummary() {
  log_->record(QStringLiteral("backup: buildSummary"));
  LibraryBackupSummary empty;
  co_return empty;
}
QCoro::Task<DeviceSnapshotSummary> RecordingCloudBackupService::backUpNow(QString uid,
                                                                          std::optional<LibraryBackupSummary>,
                                                                          std::optional<DeviceSnapshotSummary>) {
  log_->record(QStringLiteral("backup: backUpNow") + args({uid}));
  // Only the slot id is set; the other fields keep their defaults. Nothing is uploaded to a backup
  // store, so a FakeBackupStore does not list this snapshot.
  DeviceSnapshotSummary made{.slotId = QString::fromLatin1(kAccountSlotId)};
  co_return made;
}
QCoro::Task<LibraryRestoreResult> RecordingCloudBackupService::restore(QString uid, QString slotId) {
  log_->record(QStringLiteral("backup: restore") + args({uid, slotId}));
  LibraryRestoreResult result;
  co_return result;
}
QCoro::Task<> RecordingCloudBackupService::removeLegacySnapshot(QString uid, QString slotId) {
  log_->record(QStringLiteral("backup: removeLegacySnapshot") + args({uid, slotId}));
  co_return;
}
// A fixed instant, 1970-01-01 00:00 UTC, for any uid. clearStatusFetchDeadline logs its call but
// does not alter what is returned here.
QDateTime RecordingCloudBackupService::statusFetchDeadlineStart(const QString& uid) {
  log_->record(QStringLiteral("backup: statusFetchDeadlineStart") + args({uid}));
  return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
}
void RecordingCloudBackupService::clearStatusFetchDeadline(const QString& uid) {
  log_->record(QStringLiteral("backup: clearStatusFetchDeadline") + args({uid}));
}

// Keeps one object and one summary for each uid and slot. The file is opened before anything is
// stored, so an unreadable file throws and leaves the earlier snapshot in place. This store has no
// log, so its calls do not appear there.
QCoro::Task<> FakeBackupStore::upload(QString compressedFile, DeviceSnapshotSummary summary, QString uid) {
  QFile file(compressedFile);
  if (!file.open(QIODevice::ReadOnly)) throw StateError(QStringLiteral("no file to upload"));
  // Objects are keyed "<uid>/<slotId>", the form download and deleteSlot build too; all three must
  // agree.
  objects_.insert(uid + u'/' + summary.slotId, file.readAll());
  QList<DeviceSnapshotSummary>& listed = summaries_[uid];
  // Drops the slot's old summary so that it is not listed twice. The new one goes to the end: with
  // s1 and s2 listed, uploading s1 again gives s2, s1.
  listed.removeIf([&](const DeviceSnapshotSummary& s) { return s.slotId == summary.slotId; });
  listed << summary;
  co_return;
}
QCoro::Task<> FakeBackupStore::download(QString targetFile, QString slotId, QString uid) {
  const auto found = objects_.constFind(uid + u'/' + slotId);
  // Checked before the target is opened, because WriteOnly creates or truncates the file. An
  // unknown slot thus leaves an existing target untouched.
  if (found == objects_.constEnd()) throw StateError(QStringLiteral("No snapshot at that slot"));
  QFile file(targetFile);
  if (!file.open(QIODevice::WriteOnly)) throw StateError(QStringLiteral("cannot write the download"));
  file.write(*found);
  co_return;
}
QCoro::Task<> FakeBackupStore::deleteSlot(QString slotId, QString uid) {
  // Comes first so that a slot it rejects by throwing keeps both its bytes and its summary.
  guardDeletableSlot(slotId);
  objects_.remove(uid + u'/' + slotId);
  // Bytes and summary are removed together, so listSnapshots does not offer a slot that download
  // cannot find. A slot that does not exist is no error: both removals then do nothing.
  summaries_[uid].removeIf([&](const DeviceSnapshotSummary& s) { return s.slotId == slotId; });
  co_return;
}
// Returns a copy in order of upload, the latest last; a uid without uploads gets an empty list.
QCoro::Task<QList<DeviceSnapshotSummary>> FakeBackupStore::listSnapshots(QString uid) {
  QList<DeviceSnapshotSummary> listed = summaries_.value(uid);
  co_return listed;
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
namespace {
// A free coroutine with parameters taken by value, which are copied into its frame. The running
// clean-up therefore does not depend on the std::function that started it.
QCoro::Task<> recordCleanup(std::shared_ptr<SeamLog> log, QString bandId, QString songId) {
  log->record(QStringLiteral("art: cleanup") + args({bandId, songId}));
  co_return;
}
}  // namespace

QCoro::Task<std::function<QCoro::Task<>()>> RecordingSongArtSync::prepareErasureCleanup(QString bandId,
                                                                                        QString songId) {
  log_->record(QStringLiteral("art: prepareErasureCleanup") + args({bandId, songId}));
  // Captures the log rather than `this`, so the clean-up can still run after the sync object is
  // gone. Preparing and running are separate entries: "art: prepareErasureCleanup (b1, s1)" now,
  // "art: cleanup (b1, s1)" each time the function is called.
  std::function<QCoro::Task<>()> cleanup = [log = log_, bandId, songId] { return recordCleanup(log, bandId, songId); };
  co_return cleanup;
}
void RecordingSongArtSync::dispose() { log_->record(QStringLiteral("art: dispose")); }

// The lists are allocated here and held by shared_ptr so that the factories can own a share of
// them. They stay valid beyond this struct, and a copy of the struct reads and fills the same
// lists. The log must not be null, since the factories use it unchecked.
RecordingNeighbours::RecordingNeighbours(std::shared_ptr<SeamLog> seamLog)
    : log(std::move(seamLog)),
      guards(std::make_shared<std::vector<std::shared_ptr<RecordingLaunchGuard>>>()),
      bandManagers(std::make_shared<std::vector<std::shared_ptr<RecordingBandManager>>>()),
      engines(std::make_shared<std::vector<RecordingBandSyncEngines*>>()),
      bandLogoServices(std::make_shared<std::vector<std::shared_ptr<RecordingBandLogoService>>>()),
      songArtSyncs(std::make_shared<std::vector<std::shared_ptr<RecordingSongArtSync>>>()),
      cloudBackups(std::make_shared<std::vector<std::shared_ptr<RecordingCloudBackupService>>>()),
      termsRemotes(std::make_shared<std::vector<std::shared_ptr<TermsAcceptanceRemote>>>()),
      youtubePlayers(std::make_shared<std::vector<std::shared_ptr<RecordingYoutubePlayer>>>()),
      spotifyPlayers(std::make_shared<std::vector<std::shared_ptr<RecordingSpotifyPlayer>>>()),
      bandScreens(std::make_shared<std::vector<BandScreenInputs>>()),
      tabScreens(std::make_shared<std::vector<TabScreenInputs>>()),
      trashScreens(std::make_shared<std::vector<TrashScreenInputs>>()),
      songEditScreens(std::make_shared<std::vector<SongEditScreenInputs>>()),
      batchImports(std::make_shared<std::vector<QStringList>>()),
      documentReaders(std::make_shared<std::vector<std::pair<QString, std::shared_ptr<ServerDocReader>>>>()) {}

// Builds the factories; no service is made until one of them is called. They are plain lambdas, so
// a failure throws at the call. Each logs before it builds, which means that a creation listed as
// failing leaves no object in its list.
StartupNeighbours RecordingNeighbours::neighbours() const {
  StartupNeighbours n;
  // A local copy lets the lambdas capture the pointer by value instead of `this`, so they outlive
  // the RecordingNeighbours they came from.
  const std::shared_ptr<SeamLog> l = log;
  n.youtubePlayer = [l, list = youtubePlayers] {
    l->record(QStringLiteral("youtube: create"));
    // emplace_back returns a reference to the new element, and returning it copies the shared_ptr:
    // caller and list then own the same player.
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
    // Reads the band id before `inputs` is moved into the engines below.
    l->record(QStringLiteral("engines: forBand") + args({inputs.bandId}));
    auto made = std::make_unique<RecordingBandSyncEngines>(l, std::move(inputs));
    // The caller alone owns the engines; the list holds a plain pointer. A test may follow it only
    // while that owner keeps the object alive.
    list->push_back(made.get());
    return made;
  };
  n.cloudStores.erasureStore = [l](std::shared_ptr<AuthService>) -> std::shared_ptr<RemoteErasureStore> {
    l->record(QStringLiteral("stores: erasure"));
    // Not kept in a list, so a test sees the creation in the log but has no handle on the store
    // from here.
    return std::make_shared<InMemoryErasureStore>();
  };
  n.cloudStores.memberStore = [l](std::shared_ptr<AuthService>) -> std::shared_ptr<RemoteMemberStore> {
    l->record(QStringLiteral("stores: members"));
    return std::make_shared<InMemoryMemberStore>();
  };
  n.cloudStores.documentReader = [l, list = documentReaders](std::shared_ptr<AuthService>,
                                                             QString collection) -> std::shared_ptr<ServerDocReader> {
    l->record(QStringLiteral("stores: reader") + args({collection}));
    // Stores the collection name beside the reader and returns the reader half of the new pair, so
    // a test can pick a reader by collection.
    return list->emplace_back(collection, std::make_shared<InMemoryRemoteStore>(collection)).second;
  };
  // Makes a factory for one collection. The inner lambda holds its own copy of the name because it
  // runs long after this call has returned. The entry has no parentheses, so to fail the songs
  // store alone, list "stores: songs".
  const auto entityStore = [l](QString collection) {
    return [l, collection](std::shared_ptr<AuthService>) -> std::shared_ptr<RemoteEntityStore> {
      l->record(QStringLiteral("stores: ") + collection);
      return std::make_shared<InMemoryRemoteStore>(collection);
    };
  };
  n.cloudStores.songStore = entityStore(QStringLiteral("songs"));
  n.cloudStores.setlistStore = entityStore(QStringLiteral("setlists"));
  // Written out rather than made by entityStore because its signature has a further callback,
  // which is ignored here.
  n.cloudStores.noteStore =
      [l](std::shared_ptr<AuthService>,
          std::function<QCoro::Task<QStringList>(QString)>) -> std::shared_ptr<RemoteEntityStore> {
    l->record(QStringLiteral("stores: notes"));
    return std::make_shared<InMemoryRemoteStore>(QStringLiteral("notes"));
  };
  n.syncIdentityToAuth = [l](std::shared_ptr<AuthService>, std::shared_ptr<const Repositories>) {
    l->record(QStringLiteral("identity: syncIdentityToAuth"));
    // The callback puts its own entry in the log when the subscription runs it, so a test can
    // place the end of the mirror among the other calls.
    return Subscription([l] { l->record(QStringLiteral("identity: mirror ended")); });
  };
  n.bandManager = [l, list = bandManagers](BandManagerInputs inputs) -> std::shared_ptr<BandManager> {
    l->record(QStringLiteral("bands: create"));
    return list->emplace_back(std::make_shared<RecordingBandManager>(l, std::move(inputs)));
  };
  // `fails` is a copy taken when neighbours() ran; setting bandLogoServiceFails afterwards has no
  // effect on this factory.
  n.bandLogoService = [l, list = bandLogoServices, fails = bandLogoServiceFails](
                          const BandRepository&, std::shared_ptr<RevisionedBlobTransport>,
                          BandLogoPublishGate gate) -> std::shared_ptr<BandLogoService> {
    l->record(QStringLiteral("logos: create"));
    // Thrown after the entry and before the list is touched. The message is "no logo folder",
    // whereas listing "logos: create" in the failing set gives "logos: create failed".
    if (fails) throw StateError(QStringLiteral("no logo folder"));
    return list->emplace_back(std::make_shared<RecordingBandLogoService>(l, std::move(gate)));
  };
  n.buildBandLogoFetch = [l](std::shared_ptr<AuthService>) { l->record(QStringLiteral("logos: buildBandLogoFetch")); };
  n.termsAcceptanceRemote = [l](std::shared_ptr<AuthService>) -> std::shared_ptr<TermsAcceptanceRemote> {
    l->record(QStringLiteral("terms: remote"));
    return std::make_shared<FakeTermsRemote>(l);
  };
  n.marketingConsentStore = [l](std::shared_ptr<AuthService>) -> std::shared_ptr<MarketingConsentStore> {
    l->record(QStringLiteral("consent: create"));
    return std::make_shared<FakeConsentStore>(l);
  };
  n.termsAcceptance = [l, list = termsRemotes](std::shared_ptr<TermsAcceptanceRemote> remote,
                                               PreferencesSource preferences) -> std::shared_ptr<TermsAcceptance> {
    l->record(QStringLiteral("terms: create"));
    // Copied into the list before the move below empties `remote`. A null remote is listed too,
    // keeping one element for each acceptance asked for.
    list->push_back(remote);
    return std::make_shared<TermsAcceptance>(std::move(remote), std::move(preferences));
  };
  // Each identity starts from the name copied when neighbours() ran; a setName on one does not
  // carry over to the next one built.
  n.deviceIdentity = [l,
                      name = deviceName](std::shared_ptr<const SettingsRepository>) -> std::shared_ptr<DeviceIdentity> {
    l->record(QStringLiteral("device: create"));
    return std::make_shared<RecordingDeviceIdentity>(l, name);
  };
  n.snapshotService = [l](AppDatabase& database) -> std::shared_ptr<LibrarySnapshotService> {
    l->record(QStringLiteral("snapshots: create"));
    return std::make_shared<LibrarySnapshotService>(database);
  };
  n.buildRestBackupStore =
      [l, builds = backupStoreBuilds](std::shared_ptr<AuthService>) -> std::shared_ptr<RemoteBackupStore> {
    l->record(QStringLiteral("backup: buildRestBackupStore"));
    // With backupStoreBuilds false the attempt is still logged, but the caller gets a null store
    // and has to cope with that.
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
    // Without a pending code the entry reads "band hub: build (no code)", so opening the hub
    // plainly and opening it with a code differ in the log.
    l->record(QStringLiteral("band hub: build") + args({inputs.pendingJoinCode.value_or(QStringLiteral("no code"))}));
    list->push_back(inputs);
    return labelledScreen(QStringLiteral("band"));
  };
  // Shared by both library screens, and both kinds add to the one tabScreens list in build order.
  // The log entry, such as "songs: build (b1)", tells which kind was built.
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
    // Without an import file the second argument is empty, and the entry reads "editor: build (b1,
    // )".
    l->record(QStringLiteral("editor: build") + args({inputs.bandId, inputs.importFile.value_or(QString())}));
    list->push_back(inputs);
    return labelledScreen(QStringLiteral("editor"));
  };
  // Logs the files joined into the same argument list: two files give "batch import (b1, Foo, u1,
  // a.pdf, b.pdf)". Names containing commas would blur there, so the list keeps the files as
  // handed over. A failure throws at the call, not from the returned task.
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
