#pragma once

// The Cloud Backup dialog: what the account's backup protects, what a new
// backup would hold, the backups that can be restored, and this device's
// name.

#include "backup/cloud_backup_service.h"

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace qv {

class IconButton;
class QvDialog;

// The body of the dialog and its state. Loads once when built, and again
// after a backup, a consent race or a removal. Actions run one at a time
// (busy); one still running when the dialog closes completes in the service
// unseen. UI thread.
class CloudBackupDialog final : public QWidget {
  Q_OBJECT
 public:
  // At most this many characters in a device name.
  static constexpr int kNameLimit = 60;

  CloudBackupDialog(std::shared_ptr<CloudBackupService> service, QString uid, QWidget* parent = nullptr);

  // The frame's confirm action: backs this device up (asking first when it
  // replaces another device's backup). Does nothing while no status loaded.
  void backUpNow();
  // Restores or removes a snapshot of the status (after confirming).
  void restoreSnapshot(const DeviceSnapshotSummary& snapshot);
  void removeSnapshot(const DeviceSnapshotSummary& snapshot);
  void startEditingName();
  void saveName();
  void cancelEditingName();

  bool isLoading() const { return loading_; }
  bool isBusy() const { return busy_; }
  bool isEditingName() const { return editingName_; }
  const std::optional<QString>& notice() const { return notice_; }
  QLineEdit* nameField() const { return nameField_; }

  // Told whenever the confirm action's availability may have changed.
  std::function<void()> onStateChanged;
  // Closes the dialog (after a restore).
  std::function<void()> close;

 private:
  QCoro::Task<> load();
  QCoro::Task<> runBackUp();
  QCoro::Task<> runRestore(DeviceSnapshotSummary snapshot);
  QCoro::Task<> runRemove(DeviceSnapshotSummary snapshot);
  QCoro::Task<> runSaveName(QString name);
  void startAction(const QString& progress);
  void endAction();
  void report(const QString& text, std::optional<QString> details = std::nullopt, bool isError = true);
  void rebuild();
  void buildContent(QVBoxLayout* column);
  QWidget* snapshotTile(const DeviceSnapshotSummary& snapshot, bool isAccount);
  void refreshNameRow();

  std::shared_ptr<CloudBackupService> service_;
  QString uid_;
  std::optional<CloudBackupStatus> status_;
  std::optional<LibraryBackupSummary> localSummary_;
  bool loading_ = true;
  bool busy_ = false;
  std::optional<QString> loadError_;
  std::optional<QString> notice_;
  bool noticeIsError_ = false;
  std::optional<QString> noticeDetails_;
  std::optional<QString> progress_;
  std::optional<QString> deviceName_;
  bool editingName_ = false;

  QWidget* nameRow_ = nullptr;
  QLabel* nameLabel_ = nullptr;
  QLineEdit* nameField_ = nullptr;
  IconButton* renameButton_ = nullptr;
  IconButton* saveNameButton_ = nullptr;
  IconButton* cancelNameButton_ = nullptr;
  QWidget* content_ = nullptr;
};

// Opens the dialog over the current screen for `uid`; completes when it
// closes. Throws StateError when no navigator stands above `context`.
QCoro::Task<> showCloudBackupDialog(QWidget* context, std::shared_ptr<CloudBackupService> service, QString uid);

}  // namespace qv
