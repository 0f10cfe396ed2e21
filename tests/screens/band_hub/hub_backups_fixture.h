#pragma once

// The band hub's backups over the real library database and snapshot
// service, with file dialogs on real files in a folder of the case, the
// snapshot workspaces in a private folder of the case, and a cloud backup
// whose status answers are scripted.

#include "hub_sign_in_fixture.h"

#include "backup/cloud_backup_service.h"
#include "backup/library_snapshot_service.h"
#include "fakes/fake_file_dialog_facility.h"
#include "support/temp_dir.h"

#include <QPromise>
#include <deque>
#include <memory>
#include <variant>

namespace qv::test {

// Status calls answer the front of `next` at once, else wait for answer().
// The fetch starts are kept per uid as the real service keeps them.
class ScriptedCloudBackup final : public CloudBackupService {
 public:
  using Outcome = std::variant<CloudBackupStatus, std::exception_ptr>;

  void bindAuth(std::shared_ptr<AuthService>, std::function<QCoro::Task<bool>(QString)>, std::function<QCoro::Task<>()>,
                std::function<void()>) override {}
  QCoro::Task<> quiesce() override;
  void resume() override {}
  QCoro::Task<CloudBackupStatus> status(QString uid) override;
  QCoro::Task<LibraryBackupSummary> buildSummary() override;
  // The rest is not scripted: it fails.
  QCoro::Task<DeviceSnapshotSummary> backUpNow(QString, std::optional<LibraryBackupSummary>,
                                               std::optional<DeviceSnapshotSummary>) override;
  QCoro::Task<std::optional<DeviceSnapshotSummary>> backUpAutomatically(QString) override;
  QCoro::Task<LibraryRestoreResult> restore(QString, QString) override;
  QCoro::Task<> removeLegacySnapshot(QString, QString) override;
  QDateTime statusFetchDeadlineStart(const QString& uid) override;
  void clearStatusFetchDeadline(const QString& uid) override { starts.remove(uid); }
  Stream<QString> automaticBackupCompleted() const override { return completed.stream(); }
  DeviceIdentity& identity() const override { return *device; }

  // Ends the oldest waiting status call.
  void answer(Outcome outcome);
  int waiting() const { return int(held_.size()); }
  // Ends every waiting call with an empty status.
  void releaseAll();

  // A status of the account backed up from this device `minutesAgo`.
  static CloudBackupStatus backedUpHere(qint64 minutesAgo);

  std::deque<Outcome> next;
  // The uid of each status call, in order.
  QStringList statusCalls;
  QHash<QString, QDateTime> starts;
  StreamController<QString> completed;
  std::shared_ptr<DeviceIdentity> device;

 private:
  struct Held {
    QPromise<void> done;
    std::optional<Outcome> outcome;
  };
  std::deque<std::shared_ptr<Held>> held_;
};

class HubBackupsTest : public HubSignInTest {
 public:
  void SetUp() override;
  void TearDown() override;

  void givenSong(const QString& id, const QString& title);
  // The live songs' titles, sorted.
  QStringList songTitles();
  // A PDF chart row for the song; with bytes, its file too.
  void givenPdf(const QString& songId, const std::optional<QByteArray>& bytes);
  QString pdfFile(const QString& songId);
  // The workspaces left in the scratch folder.
  QStringList workspaces() const;
  // Runs the command of the hub's list with `id`.
  void runCommand(const QString& id);
  Command command(const QString& id);
  QString message() const;
  // The dialog route's frame on top, or null.
  QWidget* topDialog() const;
  void pressOnTop(Qt::Key key);

  TempDir folder;
  QString scratchRoot;
  FakeFileDialogFacility files;
  std::shared_ptr<LibrarySnapshotService> snapshots;
  std::shared_ptr<ScriptedCloudBackup> cloud = std::make_shared<ScriptedCloudBackup>();

 private:
  QByteArray savedRuntimeDir_;
  bool hadRuntimeDir_ = false;
};

}  // namespace qv::test
