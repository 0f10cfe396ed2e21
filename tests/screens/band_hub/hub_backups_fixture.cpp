/*
 * Stands in for the cloud backup with answers chosen by a case, and surrounds the hub with private
 * files, a private runtime directory and a real snapshot service. A status call either takes a
 * queued outcome or is suspended in a first-in, first-out list until a case answers it. SetUp
 * redirects the environment and the file dialogs before it makes the snapshot service, then adds
 * both services to the hub's inputs. TearDown ends suspended calls first, drops the service, and
 * puts the process-wide settings back last.
 */
#include "hub_backups_fixture.h"

#include "core/errors.h"
#include "db/app_database.h"
#include "fakes/recording_neighbours.h"
#include "menu/commands.h"
#include "support/run_task.h"
#include "ui/dialog_route.h"
#include "ui/foundation/navigator.h"
#include "ui/widgets/message_bar_host.h"

#include <qcoro/qcorofuture.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;

namespace qv::test {

QCoro::Task<> ScriptedCloudBackup::quiesce() { co_return; }

QCoro::Task<CloudBackupStatus> ScriptedCloudBackup::status(QString uid) {
  statusCalls << uid;
  std::optional<Outcome> outcome;
  if (!next.empty()) {
    outcome = next.front();
    next.pop_front();
  } else {
    // Shared between this coroutine and the list: answer() drops the list's reference before it
    // finishes the promise, and the local one keeps the outcome alive for the read below.
    auto held = std::make_shared<Held>();
    held->done.start();
    held_.push_back(held);
    QFuture<void> done = held->done.future();
    co_await done;
    outcome = held->outcome;
  }
  // The exception is rethrown inside the coroutine, so the caller meets it where it awaits the
  // task.
  if (const auto* failure = std::get_if<std::exception_ptr>(&*outcome)) std::rethrow_exception(*failure);
  CloudBackupStatus answered = std::get<CloudBackupStatus>(*outcome);
  co_return answered;
}

QCoro::Task<LibraryBackupSummary> ScriptedCloudBackup::buildSummary() {
  LibraryBackupSummary none;
  co_return none;
}

QCoro::Task<DeviceSnapshotSummary> ScriptedCloudBackup::backUpNow(QString, std::optional<LibraryBackupSummary>,
                                                                  std::optional<DeviceSnapshotSummary>) {
  // The co_return below is not reached, but it makes the body a coroutine: the error is kept in
  // the task and surfaces when that is awaited, not at the call.
  throw StateError(u"backUpNow is not scripted"_s);
  co_return DeviceSnapshotSummary{};
}

QCoro::Task<std::optional<DeviceSnapshotSummary>> ScriptedCloudBackup::backUpAutomatically(QString) {
  co_return std::nullopt;
}

QCoro::Task<LibraryRestoreResult> ScriptedCloudBackup::restore(QString, QString) {
  throw StateError(u"restore is not scripted"_s);
  co_return LibraryRestoreResult{};
}

QCoro::Task<> ScriptedCloudBackup::removeLegacySnapshot(QString, QString) {
  throw StateError(u"removeLegacySnapshot is not scripted"_s);
  co_return;
}

// The first question for a uid fixes its start at the app clock's time; later ones get that same
// start until clearStatusFetchDeadline() removes it.
QDateTime ScriptedCloudBackup::statusFetchDeadlineStart(const QString& uid) {
  auto found = starts.find(uid);
  if (found == starts.end()) found = starts.insert(uid, appClock().nowUtc());
  return *found;
}

// With nobody waiting the outcome is dropped, not queued. To answer ahead of the call, a case puts
// the outcome in `next`.
void ScriptedCloudBackup::answer(Outcome outcome) {
  if (held_.empty()) return;
  std::shared_ptr<Held> held = held_.front();
  held_.pop_front();
  held->outcome = std::move(outcome);
  held->done.finish();
}

void ScriptedCloudBackup::releaseAll() {
  while (!held_.empty()) answer(CloudBackupStatus{});
}

// The slot has the same device id as `thisDeviceId`, which marks it as this device's own. For 90
// minutes the time is 60 * 90 = 5400 seconds before the app clock's, so a case sets its clock
// first.
CloudBackupStatus ScriptedCloudBackup::backedUpHere(qint64 minutesAgo) {
  DeviceSnapshotSummary slot;
  slot.slotId = u"account"_s;
  slot.deviceId = u"this-device"_s;
  slot.deviceName = u"Studio"_s;
  slot.backedUpAt = appClock().nowUtc().addSecs(-60 * minutesAgo);
  CloudBackupStatus status;
  status.thisDeviceId = u"this-device"_s;
  status.account = slot;
  return status;
}

void HubBackupsTest::SetUp() {
  HubSignInTest::SetUp();
  cloud->device = std::make_shared<RecordingDeviceIdentity>(bandCalls, u"Studio"_s);
  // qgetenv() gives an empty array both for an unset and for an empty variable; the flag lets
  // TearDown tell them apart.
  hadRuntimeDir_ = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
  savedRuntimeDir_ = qgetenv("XDG_RUNTIME_DIR");
  scratchRoot = folder.file(u"runtime"_s);
  QDir().mkpath(scratchRoot);
  // The XDG base directory specification wants a runtime directory that its owner alone can access
  // (0700).
  QFile::setPermissions(scratchRoot, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", scratchRoot.toUtf8());
  setFileDialogFacility(&files);
  files.savePath = folder.file(u"saved/library.sqlite"_s);
  QDir().mkpath(QFileInfo(files.savePath).absolutePath());
  snapshots = std::make_shared<LibrarySnapshotService>(database());
  // The earlier hook is copied out because the new one takes its place: calling adjustInputs from
  // inside the lambda would call the lambda itself without end.
  auto signInInputs = adjustInputs;
  adjustInputs = [this, signInInputs](BandScreenInputs& inputs) {
    signInInputs(inputs);
    inputs.snapshots = snapshots;
    inputs.cloudBackup = cloud;
  };
}

void HubBackupsTest::TearDown() {
  // Suspended status calls are resumed and their events run while the database is still open.
  cloud->releaseAll();
  drainEvents();
  // The hub holds the service too; both go before the database closes.
  snapshots.reset();
  HubSignInTest::TearDown();
  setFileDialogFacility(nullptr);
  if (hadRuntimeDir_)
    qputenv("XDG_RUNTIME_DIR", savedRuntimeDir_);
  else
    qunsetenv("XDG_RUNTIME_DIR");
}

void HubBackupsTest::givenSong(const QString& id, const QString& title) {
  runTask(database().customStatement(
      u"INSERT INTO songs (id, band_id, title, artist, updated_at, updated_by, deleted) VALUES (?, 'b1', ?, '', 1, "
      u"'u', 0)"_s,
      {id, title}, {u"songs"_s}));
}

QStringList HubBackupsTest::songTitles() {
  QStringList titles;
  for (const ResultRow& row : runTask(database().select(u"SELECT title FROM songs WHERE deleted = 0"_s, {})))
    titles << row.values().front().toText();
  titles.sort();
  return titles;
}

QString HubBackupsTest::pdfFile(const QString& songId) {
  return runTask(AppDatabase::dataDirectory()) + u"/pdf_charts/"_s + songId + u".pdf"_s;
}

// `byte_size` is 1 whatever the bytes are. Without bytes the path stays free, so a case can put
// something else there.
void HubBackupsTest::givenPdf(const QString& songId, const std::optional<QByteArray>& bytes) {
  if (bytes) {
    const QString path = pdfFile(songId);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*bytes);
  }
  runTask(database().customStatement(
      u"INSERT INTO pdf_charts (song_id, file_name, byte_size, updated_at) VALUES (?, 'c.pdf', 1, 1)"_s, {songId},
      {u"pdf_charts"_s}));
}

QStringList HubBackupsTest::workspaces() const {
  return QDir(scratchRoot + u"/quorvella_scratch"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

Command HubBackupsTest::command(const QString& id) {
  for (const Command& command : hub->commands())
    if (command.id == id) return command;
  ADD_FAILURE() << "no command " << id.toStdString();
  return {};
}

// Returns once the pending events are drained, which can be before the command has finished; cases
// then pump until they see its effect.
void HubBackupsTest::runCommand(const QString& id) {
  const Command found = command(id);
  ASSERT_TRUE(found.isEnabled());
  found.action(hub);
  drainEvents();
}

QString HubBackupsTest::message() const { return bars->currentMessage(); }

QWidget* HubBackupsTest::topDialog() const {
  auto* route = qobject_cast<DialogRoute*>(navigator->currentRoute());
  return route ? route->dialog() : nullptr;
}

// The key goes to the focused widget, so the dialog must have taken the focus before this is
// called.
void HubBackupsTest::pressOnTop(Qt::Key key) {
  QWidget* target = QApplication::focusWidget();
  ASSERT_NE(target, nullptr);
  QTest::keyClick(target, key);
  drainEvents();
}

}  // namespace qv::test
