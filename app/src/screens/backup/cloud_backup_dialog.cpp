/*
 * Shows the state of an account's cloud backup and lets the user back up, restore, remove old
 * backups and rename the device. Loads and actions write their results into member fields, and
 * rebuild() then discards the content and builds it anew from those fields. Backup, restore and
 * removal share one course: confirm, startAction, call the service, record the outcome, endAction.
 * These are coroutines, and the dialog can close while one is suspended, so they ask `here` before
 * they touch a member again. showCloudBackupDialog puts the widget into a frame whose confirm
 * action follows loading_ and busy_.
 */
#include "screens/backup/cloud_backup_dialog.h"

#include "backup/device_identity.h"
#include "core/background_task.h"
#include "core/errors.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "menu/keyboard_dialogs.h"
#include "screens/backup/cloud_backup_texts.h"
#include "ui/dialog_route.h"
#include "ui/foundation/plain_text.h"
#include "ui/qv_dialog.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/busy_indicator.h"
#include "ui/widgets/error_details_expander.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/message_bar_host.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

QString quoted(const QString& name) { return u'"' + name + u'"'; }

// The object name is set only when one is given. The points of the confirmation dialogs are built
// with a null parent, because they are moved into showDestructiveConfirmDialog and do not belong
// to this widget's content.
QLabel* wrappedLabel(const QString& text, QWidget* parent, const QString& name = {}) {
  QLabel* label = plainLabel(text, parent);
  label->setWordWrap(true);
  if (!name.isEmpty()) label->setObjectName(name);
  return label;
}

// One line cut with an ellipsis at the label's width.
class ElidedLabel final : public QLabel {
 public:
  ElidedLabel(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text)) {
    setTextFormat(Qt::PlainText);
    setMinimumWidth(40);
    // With an ignored horizontal size hint, a long name cannot widen the row, and the shorter text
    // set on a resize does not change the width in turn.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QLabel::setText(full_);
  }
  const QString& fullText() const { return full_; }
  // Keeps the full text and cuts a copy of it to the current width. At width 0 there is nothing to
  // measure against, so the whole text is set and the next resize cuts it.
  void setFullText(const QString& text) {
    full_ = text;
    QLabel::setText(width() > 0 ? fontMetrics().elidedText(full_, Qt::ElideRight, width()) : full_);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    // Cuts from full_ and not from the text on show, so a label that grows again gets back the
    // characters it lost when it was narrow.
    QLabel::setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
    QLabel::resizeEvent(event);
  }

 private:
  QString full_;
};

// A tinted box of rounded corners around its lines: a colour of the theme
// above it, taken at each paint, at 40 %.
class TintedBox final : public QWidget {
 public:
  TintedBox(QColor ColorScheme::*tint, QWidget* parent) : QWidget(parent), tint_(tint) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    // The member pointer names a colour slot, not a colour, so a repaint after a theme change
    // picks up the new value without the box being rebuilt.
    QColor tint = themeForPainting(this).scheme.*tint_;
    tint.setAlphaF(0.4);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
  }

 private:
  QColor ColorScheme::*tint_;
};

QWidget* tintedBox(QColor ColorScheme::*tint, QWidget* parent, const QString& name) {
  auto* box = new TintedBox(tint, parent);
  box->setObjectName(name);
  return box;
}

// Makes the row the layout of `box`, which must not have a layout yet, and returns it so that the
// caller can add the text beside the icon. The top alignment keeps the icon at the first line when
// the text wraps.
QHBoxLayout* iconRow(QWidget* box, ViewIcon icon, std::optional<QColor> color) {
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(10, 8, 10, 8);
  row->setSpacing(8);
  row->addWidget(new IconView(icon, 18, color, box), 0, Qt::AlignTop);
  return row;
}

}  // namespace

CloudBackupDialog::CloudBackupDialog(std::shared_ptr<CloudBackupService> service, QString uid, QWidget* parent)
    : QWidget(parent), service_(std::move(service)), uid_(std::move(uid)) {
  setObjectName(u"cloud-backup-dialog"_s);
  // Lets the body itself hold the keyboard focus, which cancelEditingName needs when it takes the
  // focus back from the name field.
  setFocusPolicy(Qt::StrongFocus);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  // The name row stands outside content_, so a rebuild does not delete it. Text being typed into
  // the field therefore survives a reload or a change of busy_.
  nameRow_ = new QWidget(this);
  nameRow_->setObjectName(u"device-name-row"_s);
  auto* row = new QHBoxLayout(nameRow_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addWidget(new IconView(ViewIcon::smartphone, 18, std::nullopt, nameRow_));
  nameLabel_ = new ElidedLabel(u"This device: ..."_s, nameRow_);
  nameLabel_->setObjectName(u"device-name"_s);
  // The label and the field both have stretch 1 and share one place in the row: refreshNameRow
  // shows one of the two.
  row->addWidget(nameLabel_, 1);
  nameField_ = new QLineEdit(nameRow_);
  nameField_->setObjectName(u"device-name-field"_s);
  nameField_->setMaxLength(kNameLimit);
  row->addWidget(nameField_, 1);
  renameButton_ = new IconButton(ViewIcon::editOutlined, 18, 4, std::nullopt, nameRow_);
  renameButton_->setObjectName(u"rename-device"_s);
  setShortcutTooltip(renameButton_, {.message = u"Rename this device"_s});
  QObject::connect(renameButton_, &QAbstractButton::clicked, this, [this] { startEditingName(); });
  row->addWidget(renameButton_);
  saveNameButton_ = new IconButton(ViewIcon::check, 18, 4, std::nullopt, nameRow_);
  saveNameButton_->setObjectName(u"save-device-name"_s);
  setShortcutTooltip(saveNameButton_, {.message = u"Save device name"_s, .shortcut = u"Enter"_s});
  QObject::connect(saveNameButton_, &QAbstractButton::clicked, this, [this] { saveName(); });
  row->addWidget(saveNameButton_);
  cancelNameButton_ = new IconButton(ViewIcon::close, 18, 4, std::nullopt, nameRow_);
  cancelNameButton_->setObjectName(u"cancel-rename"_s);
  setShortcutTooltip(cancelNameButton_, {.message = u"Cancel rename"_s, .shortcut = u"Esc"_s});
  QObject::connect(cancelNameButton_, &QAbstractButton::clicked, this, [this] { cancelEditingName(); });
  row->addWidget(cancelNameButton_);
  column->addWidget(nameRow_);

  content_ = new QWidget(this);
  content_->setObjectName(u"cloud-backup-content"_s);
  new QVBoxLayout(content_);
  content_->layout()->setContentsMargins(0, 0, 0, 0);
  column->addWidget(content_);
  column->addStretch(1);
  // loading_ starts out true, so this first rebuild shows the busy indicator. onStateChanged is
  // still empty here, as the creator can set it only after the constructor has returned.
  rebuild();
  runDetached(this, u"Cloud backup status"_s, load());
}

// Reads the status, the local summary and the device name, and stores them together or not at all.
// After a failure the fields keep what an earlier load put there, while loadError_ makes
// buildContent show the error in their place.
QCoro::Task<> CloudBackupDialog::load() {
  loading_ = true;
  loadError_.reset();
  rebuild();
  const StillThere here(this);
  // The three reads run at once.
  auto reading = service_->status(uid_);
  auto summarising = service_->buildSummary();
  auto naming = service_->identity().name();
  std::optional<CloudBackupStatus> status;
  std::optional<LibraryBackupSummary> summary;
  std::optional<QString> name;
  // Each read is awaited in its own try, so a failed one does not skip the wait for the others.
  // The first failure in the order status, summary, name is kept: if the summary and the name both
  // fail, the summary's error is shown.
  std::exception_ptr failure;
  try {
    status = co_await std::move(reading);
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    summary = co_await std::move(summarising);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  try {
    name = co_await std::move(naming);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  // The results are held in locals up to this point, so nothing has been written to the dialog if
  // it closed during the reads.
  if (!here) co_return;
  if (failure) {
    loadError_ = describeException(failure);
  } else {
    status_ = status;
    localSummary_ = summary;
    deviceName_ = name;
  }
  loading_ = false;
  rebuild();
}

// Marks the dialog busy and drops the notice of the previous action. The rebuild disables the tile
// and name buttons and, through onStateChanged, the frame's confirm action.
void CloudBackupDialog::startAction(const QString& progress) {
  busy_ = true;
  progress_ = progress;
  notice_.reset();
  noticeDetails_.reset();
  rebuild();
}

// Leaves notice_ alone, so an outcome passed to report just before stays on show. Each path that
// called startAction must end here while the dialog exists, or its buttons stay disabled.
void CloudBackupDialog::endAction() {
  busy_ = false;
  progress_.reset();
  rebuild();
}

// Replaces text, details and error flag together, so details from an earlier failure cannot remain
// under a new text. busy_ is not changed; that is left to endAction.
void CloudBackupDialog::report(const QString& text, std::optional<QString> details, bool isError) {
  notice_ = text;
  noticeDetails_ = std::move(details);
  noticeIsError_ = isError;
  rebuild();
}

void CloudBackupDialog::backUpNow() {
  // The check of status_ matters even though the confirm action is disabled during a load: it is
  // enabled again after a failed one, when there may be no status, and runBackUp dereferences
  // status_ without asking.
  if (!status_ || loading_ || busy_) return;
  runDetached(this, u"Cloud backup"_s, runBackUp());
}

QCoro::Task<> CloudBackupDialog::runBackUp() {
  const StillThere here(this);
  // A copy, because status_ can be replaced while the coroutine is suspended. The same value is
  // shown in the question and later passed to the service as the snapshot the user agreed to
  // replace.
  const std::optional<DeviceSnapshotSummary> replaced = status_->replacedOnBackup();
  if (replaced) {
    std::vector<QWidget*> points{
        wrappedLabel(u"Your backup currently protects "_s + quoted(replaced->deviceName) + u" - "_s +
                         countOf(replaced->library.songCount, u"song"_s) + u", backed up "_s +
                         formatRelativeTime(replaced->backedUpAt) + u'.',
                     nullptr),
        wrappedLabel(u"Backing up this device replaces that snapshot - only one device is protected at a time."_s,
                     nullptr)};
    auto asking = showDestructiveConfirmDialog(this, std::move(points), u"Replace"_s,
                                               u"Replace the backup for "_s + quoted(replaced->deviceName) + u'?');
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !here) co_return;
  }
  // Comes after the confirmation, so a user who declines leaves the dialog as it was, with the
  // earlier notice still on show.
  startAction(u"Backing up this device..."_s);
  std::optional<QString> outcome;
  // The starting values fit a consent race: load again and show an error. Success clears `failed`;
  // the other failures clear `reload`, so the status already loaded stays on screen.
  bool reload = true;
  bool failed = true;
  try {
    auto backingUp = service_->backUpNow(uid_, std::nullopt, replaced);
    co_await std::move(backingUp);
    outcome = u"Backup saved to the cloud."_s;
    failed = false;
  } catch (const CloudBackupConsentRequired&) {
    // Another device took the slot since the status was loaded.
    outcome = u"Another device took the backup over - reopen to see the current state."_s;
  } catch (const CloudBackupSignInRequired& e) {
    outcome = e.message();
    reload = false;
  } catch (const CloudBackupTooLarge& e) {
    outcome = e.message();
    reload = false;
  } catch (...) {
    outcome = u"Backup failed: "_s + describeException(std::current_exception());
    reload = false;
  }
  // C++ does not allow co_await inside a catch handler, so the handlers above choose a text and
  // flags and the reload waits until here. busy_ is still set meanwhile, which keeps the confirm
  // action disabled until endAction.
  if (here && reload) {
    auto loading = load();
    co_await std::move(loading);
  }
  // Asks again because the dialog can close during the reload. `outcome` has a value by now on
  // each path, from the end of the try or from one of the handlers.
  if (here) {
    report(*outcome, std::nullopt, failed);
    endAction();
  }
}

void CloudBackupDialog::restoreSnapshot(const DeviceSnapshotSummary& snapshot) {
  if (busy_) return;
  runDetached(this, u"Cloud restore"_s, runRestore(snapshot));
}

// Takes the snapshot by value: the caller's reference may point into a tile's click handler or
// into status_, and a rebuild or a load can destroy either while the coroutine waits.
QCoro::Task<> CloudBackupDialog::runRestore(DeviceSnapshotSummary snapshot) {
  const StillThere here(this);
  std::vector<QWidget*> points{
      wrappedLabel(u"Every band on this device is replaced by the contents of the backup from "_s +
                       quoted(snapshot.deviceName) + u" ("_s + formatRelativeTime(snapshot.backedUpAt) + u")."_s,
                   nullptr),
      wrappedLabel(u"A safety copy of your current local library is saved first."_s, nullptr),
      wrappedLabel(u"Bands you sync with a band code re-download automatically afterwards."_s, nullptr)};
  DestructiveConfirmOptions options;
  // Text for a second confirmation, which the backup and removal questions do not set. A restore
  // replaces the whole local library, so it asks for more.
  options.secondConfirmBody = u"A safety copy of your current local library is saved first, so this can be reversed."_s;
  auto asking = showDestructiveConfirmDialog(this, std::move(points), u"Restore"_s,
                                             u"Restore from "_s + quoted(snapshot.deviceName) + u'?', options);
  const bool confirmed = co_await std::move(asking);
  if (!confirmed || !here) co_return;
  // The message area current when the restore began.
  const QPointer<MessageBarHost> messages = MessageBarHost::of(this);
  startAction(u"Restoring from "_s + quoted(snapshot.deviceName) + u"..."_s);
  try {
    auto restoring = service_->restore(uid_, snapshot.slotId);
    // From here the dialog may be gone although the restore succeeded. The success message
    // therefore goes to the message area found beforehand and appears even if the user closed the
    // dialog in the meantime; the QPointer is null if that area has been destroyed.
    const LibraryRestoreResult result = co_await std::move(restoring);
    if (here && close) close();
    if (messages) messages->showMessage(u"Library restored. Safety copy saved to "_s + result.safetyCopyPath);
  } catch (const CloudBackupSignInRequired& e) {
    if (here) report(e.message());
  } catch (const CloudSnapshotDownloadFailed& e) {
    // The message becomes the notice and the cause goes into the expandable details below it. The
    // other two handlers have no separate cause to show.
    if (here) report(u"Restore failed: "_s + e.message(), e.cause());
  } catch (...) {
    if (here) report(u"Restore failed: "_s + describeException(std::current_exception()));
  }
  // Reached after success too: if the widget outlives the call to close, it is left in the idle
  // state.
  if (here) endAction();
}

void CloudBackupDialog::removeSnapshot(const DeviceSnapshotSummary& snapshot) {
  if (busy_) return;
  runDetached(this, u"Cloud backup removal"_s, runRemove(snapshot));
}

QCoro::Task<> CloudBackupDialog::runRemove(DeviceSnapshotSummary snapshot) {
  const StillThere here(this);
  std::vector<QWidget*> points{
      wrappedLabel(u"This backup ("_s + formatRelativeTime(snapshot.backedUpAt) + u", "_s +
                       countOf(snapshot.library.songCount, u"song"_s) + u") is permanently deleted."_s,
                   nullptr),
      wrappedLabel(u"It is an older per-device backup - removing it does not affect your current backup."_s, nullptr)};
  auto asking = showDestructiveConfirmDialog(this, std::move(points), u"Remove"_s,
                                             u"Remove the old backup from "_s + quoted(snapshot.deviceName) + u'?');
  const bool confirmed = co_await std::move(asking);
  if (!confirmed || !here) co_return;
  startAction(u"Removing the backup from "_s + quoted(snapshot.deviceName) + u"..."_s);
  try {
    auto removing = service_->removeLegacySnapshot(uid_, snapshot.slotId);
    co_await std::move(removing);
    // Reloads so that the removed tile disappears; the shorter list is the sign of success, with
    // no notice. load() turns failed reads into loadError_ itself, so the handler below is mainly
    // for the removal.
    if (here) {
      auto loading = load();
      co_await std::move(loading);
    }
  } catch (...) {
    if (here) report(u"Remove failed: "_s + describeException(std::current_exception()));
  }
  if (here) endAction();
}

// editingName_ does more than swap the widgets: the frame's keyboard handlers read it to decide
// whether Enter and Esc belong to the editor or to the dialog. The field is filled and shown
// first, then selected and focused, so typing replaces the old name.
void CloudBackupDialog::startEditingName() {
  if (busy_) return;
  editingName_ = true;
  nameField_->setText(deviceName_.value_or(QString()));
  refreshNameRow();
  nameField_->selectAll();
  nameField_->setFocus();
}

// Also ends a successful save, after deviceName_ has been set. The focus goes to the body, because
// the field that held it is now hidden.
void CloudBackupDialog::cancelEditingName() {
  editingName_ = false;
  refreshNameRow();
  setFocus();
}

void CloudBackupDialog::saveName() {
  if (busy_) return;
  // Surrounding spaces do not count: "  Stage  " is saved as "Stage", and a field of spaces is
  // treated as a cancel, leaving the old name in place.
  const QString name = nameField_->text().trimmed();
  if (name.isEmpty()) {
    cancelEditingName();
    return;
  }
  runDetached(this, u"Device rename"_s, runSaveName(name));
}

QCoro::Task<> CloudBackupDialog::runSaveName(QString name) {
  const StillThere here(this);
  auto renaming = service_->identity().setName(name);
  co_await std::move(renaming);
  if (!here) co_return;
  // Set only once the identity has stored the name. If setName throws, this line is not reached,
  // so the row keeps the old name and the editor stays open with the typed text.
  deviceName_ = name;
  cancelEditingName();
}

void CloudBackupDialog::refreshNameRow() {
  // The cast holds because the constructor creates nameLabel_ as an ElidedLabel; the header knows
  // it only as a QLabel. Until a name is loaded, dots stand in its place.
  static_cast<ElidedLabel*>(nameLabel_)->setFullText(u"This device: "_s + deviceName_.value_or(u"..."_s));
  nameLabel_->setVisible(!editingName_);
  nameField_->setVisible(editingName_);
  renameButton_->setVisible(!editingName_);
  saveNameButton_->setVisible(editingName_);
  cancelNameButton_->setVisible(editingName_);
  renameButton_->setEnabled(!busy_);
  saveNameButton_->setEnabled(!busy_);
  cancelNameButton_->setEnabled(!busy_);
}

void CloudBackupDialog::rebuild() {
  auto* column = static_cast<QVBoxLayout*>(content_->layout());
  // Handles items that are widgets, which is what buildContent adds to this column. A nested
  // layout added directly would be deleted without its widgets, so put a new row inside a widget
  // of its own. deleteLater keeps a button alive until its click handler has returned.
  while (QLayoutItem* item = column->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  buildContent(column);
  nameRow_->setVisible(!loading_ && !loadError_);
  refreshNameRow();
  // Comes last, so the listener sees the final loading_ and busy_. It is called on each rebuild,
  // whether or not those two changed.
  if (onStateChanged) onStateChanged();
}

// Works from the most pressing state down: loading, then a load error, each of which replaces
// everything else, then progress and notice above the regular content. During the reload after a
// backup, the busy indicator therefore stands alone and the progress line is hidden.
void CloudBackupDialog::buildContent(QVBoxLayout* column) {
  const AppTheme& theme = themeForPainting(this);
  QWidget* area = content_;
  if (loading_) {
    auto* box = new QWidget(area);
    box->setObjectName(u"cloud-backup-loading"_s);
    box->setFixedHeight(80);
    auto* center = new QHBoxLayout(box);
    center->addWidget(new BusyIndicator(28, 3, theme.scheme.primary, box), 0, Qt::AlignCenter);
    column->addWidget(box);
    return;
  }
  if (loadError_) {
    column->addWidget(
        wrappedLabel(u"Could not load backup status. Check your connection and try again."_s, area, u"load-failed"_s));
    column->addWidget(new ErrorDetailsExpander(*loadError_, true, area));
    return;
  }
  if (progress_) {
    auto* line = new QWidget(area);
    line->setObjectName(u"progress-line"_s);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new BusyIndicator(14, 2, theme.scheme.primary, line));
    row->addWidget(plainLabel(*progress_, line), 1);
    column->addWidget(line);
  }
  if (notice_) {
    auto* line = new QWidget(area);
    line->setObjectName(u"notice-line"_s);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    // Taken from the theme at build time, unlike the tinted boxes, so these colours last until the
    // next rebuild.
    const QColor color = noticeIsError_ ? theme.scheme.error : theme.accent();
    row->addWidget(new IconView(noticeIsError_ ? ViewIcon::errorOutline : ViewIcon::checkCircle, 16, color, line), 0,
                   Qt::AlignTop);
    QLabel* text = wrappedLabel(*notice_, line, u"notice"_s);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, color);
    text->setPalette(palette);
    row->addWidget(text, 1);
    column->addWidget(line);
    if (noticeDetails_) column->addWidget(new ErrorDetailsExpander(*noticeDetails_, true, area));
  }
  // Both are set together by a successful load, and the rest of the method dereferences them.
  if (!status_ || !localSummary_) return;
  const CloudBackupStatus& status = *status_;
  const LibraryBackupSummary& local = *localSummary_;
  // Three cases: a snapshot that a new backup would replace, with the warning panel; a snapshot of
  // this device, with its age; or neither, with the text that there has been no backup.
  if (const std::optional<DeviceSnapshotSummary> replaced = status.replacedOnBackup()) {
    QWidget* panel = tintedBox(&ColorScheme::primaryContainer, area, u"other-device-panel"_s);
    QHBoxLayout* row = iconRow(panel, ViewIcon::devices, std::nullopt);
    auto* lines = new QVBoxLayout();
    // The second argument is the number of local-only bands: with 5 bands of which 2 are synced,
    // it is 3.
    for (const QString& line : otherDevicePanelLines(*replaced, local.bandNames.size() - local.syncedBandCount))
      lines->addWidget(wrappedLabel(line, panel));
    row->addLayout(lines, 1);
    column->addWidget(panel);
  } else if (const std::optional<DeviceSnapshotSummary> own = status.thisDeviceSnapshot()) {
    column->addWidget(wrappedLabel(u"Last backup from this device: "_s + formatRelativeTime(own->backedUpAt) + u'.',
                                   area, u"last-backup"_s));
  } else {
    column->addWidget(wrappedLabel(u"This device has never been backed up."_s, area, u"last-backup"_s));
  }
  // When the account's backup is this device's, the lines describe what that backup holds;
  // otherwise they describe the local library, which a new backup would take. The first case
  // relies on `account` being set whenever protection() answers thisDevice.
  const LibraryBackupSummary& counted =
      status.protection() == CloudBackupProtection::thisDevice ? status.account->library : local;
  for (const QString& line : backupContentsLines(counted)) column->addWidget(wrappedLabel(line, area, u"contents"_s));
  // Counted from the local library in both cases, since these are files on this device that a
  // backup leaves out.
  const QString excluded = excludedFilesText(local.pdfChartCount, local.songArtCount);
  if (excluded.isEmpty()) {
    column->addWidget(wrappedLabel(QString::fromLatin1(kNothingExcludedText), area, u"nothing-excluded"_s));
  } else {
    QWidget* banner = tintedBox(&ColorScheme::errorContainer, area, u"excluded-files-banner"_s);
    // One icon for both kinds together, else the one for the kind present: 2 PDF charts and no
    // artwork give pictureAsPdf.
    const ViewIcon icon = local.pdfChartCount > 0 && local.songArtCount > 0 ? ViewIcon::block
                          : local.pdfChartCount > 0                         ? ViewIcon::pictureAsPdf
                                                                            : ViewIcon::autoAwesomeOutlined;
    QHBoxLayout* row = iconRow(banner, icon, theme.scheme.error);
    row->addWidget(wrappedLabel(excluded, banner, u"excluded-files"_s), 1);
    column->addWidget(banner);
  }
  auto* divider = new QFrame(area);
  divider->setFrameShape(QFrame::HLine);
  column->addWidget(divider);
  QLabel* heading = plainLabel(u"Restore from a backup"_s, area);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  column->addWidget(heading);
  if (status.restorable().isEmpty()) {
    column->addWidget(wrappedLabel(u"No cloud backups yet."_s, area, u"no-backups"_s));
    return;
  }
  // The flag marks the account's current backup; the legacy tiles below pass false, which gives
  // them a remove button.
  if (status.account) column->addWidget(snapshotTile(*status.account, true));
  if (!status.legacy.isEmpty()) {
    column->addWidget(wrappedLabel(
        u"Older device backups - restore or remove them; new backups no longer add to this list."_s, area));
    for (const DeviceSnapshotSummary& snapshot : status.legacy) column->addWidget(snapshotTile(snapshot, false));
  }
}

// Builds one row for a backup, for example "Stage - current backup" over its age and "2 bands, 14
// songs". The slot id in the object name tells the tiles apart, while the button names repeat from
// tile to tile.
QWidget* CloudBackupDialog::snapshotTile(const DeviceSnapshotSummary& snapshot, bool isAccount) {
  auto* tile = new QWidget(content_);
  tile->setObjectName(u"snapshot-tile-"_s + snapshot.slotId);
  auto* row = new QHBoxLayout(tile);
  row->setContentsMargins(0, 0, 0, 0);
  const bool own = status_ && snapshot.deviceId == status_->thisDeviceId;
  row->addWidget(new IconView(own ? ViewIcon::smartphone : ViewIcon::devices, 18, std::nullopt, tile));
  auto* texts = new QVBoxLayout();
  texts->setSpacing(0);
  texts->addWidget(new ElidedLabel(snapshot.deviceName + (isAccount ? u" - current backup"_s : QString()), tile));
  texts->addWidget(new ElidedLabel(formatRelativeTime(snapshot.backedUpAt) + u" - "_s +
                                       countOf(snapshot.library.bandNames.size(), u"band"_s) + u", "_s +
                                       countOf(snapshot.library.songCount, u"song"_s),
                                   tile));
  row->addLayout(texts, 1);
  if (!isAccount) {
    auto* remove = new IconButton(ViewIcon::deleteOutlined, 18, 4, std::nullopt, tile);
    remove->setObjectName(u"remove-snapshot"_s);
    setShortcutTooltip(remove, {.message = u"Remove this old backup"_s});
    remove->setEnabled(!busy_);
    // The handler holds its own copy of the snapshot, as the reference passed in belongs to
    // status_, which a later load replaces.
    QObject::connect(remove, &QAbstractButton::clicked, this, [this, snapshot] { removeSnapshot(snapshot); });
    row->addWidget(remove);
  }
  auto* restore = new IconButton(ViewIcon::restartAlt, 18, 4, std::nullopt, tile);
  restore->setObjectName(u"restore-snapshot"_s);
  setShortcutTooltip(restore, {.message = u"Restore this backup"_s});
  restore->setEnabled(!busy_);
  QObject::connect(restore, &QAbstractButton::clicked, this, [this, snapshot] { restoreSnapshot(snapshot); });
  row->addWidget(restore);
  return tile;
}

// Builds the body and its frame inside the route and connects them both ways: the frame's keys and
// confirm action call the body, and the body closes the frame and updates its confirm action.
QCoro::Task<> showCloudBackupDialog(QWidget* context, std::shared_ptr<CloudBackupService> service, QString uid) {
  // The confirm action is a filled button: its label is on-primary.
  const QColor onPrimary = themeForPainting(context).scheme.onPrimary;
  auto shown = showDialogRoute<bool>(context, [service, uid, onPrimary](DialogCloser<bool> closer) -> QWidget* {
    auto* body = new CloudBackupDialog(service, uid);
    QvDialogSpec spec;
    spec.title = u"Cloud Backup"_s;
    spec.content = body;
    spec.width = QvDialogWidth::form;
    spec.confirmLabel = u"Back up this device"_s;
    spec.confirmIcon = viewIconOf(ViewIcon::cloudUpload, 18, onPrimary, 1);
    spec.confirmKey = DialogConfirmKey::enter;
    spec.cancelLabel = u"Close"_s;
    spec.cancelShortcut = u"Esc"_s;
    // The Close button dismisses at once, even while the name is being edited. Only the keyboard's
    // cancel goes through the editor first.
    spec.onCancel = [closer] { closer.dismiss(); };
    // While the name is edited, Enter saves it and Esc leaves the editor.
    spec.onKeyboardCancel = [closer, body = QPointer<CloudBackupDialog>(body)] {
      if (body && body->isEditingName()) {
        body->cancelEditingName();
      } else {
        closer.dismiss();
      }
    };
    // Set for the whole life of the dialog, also while onConfirm is empty, so Enter can arrive
    // during a load or an action. saveName and backUpNow then return by their own checks.
    spec.onKeyboardConfirm = [body = QPointer<CloudBackupDialog>(body)] {
      if (!body) return;
      if (body->isEditingName()) {
        body->saveName();
      } else {
        body->backUpNow();
      }
    };
    auto* dialog = new QvDialog(spec);
    body->close = [closer] { closer.dismiss(); };
    // The body owns this function, so the plain pointer to it stays valid for as long as the
    // function can be called; the frame is watched by a QPointer because it can go first.
    body->onStateChanged = [dialog = QPointer<QvDialog>(dialog), body] {
      if (!dialog) return;
      QvDialogSpec next = dialog->spec();
      next.content = nullptr;
      const bool enabled = !body->isLoading() && !body->isBusy();
      // Rebuilds are frequent, and this lets through only a real change. The spec starts without
      // onConfirm, so nothing happens while the first load runs; when it ends, `enabled` turns
      // true and the action is set. startAction removes it, report changes nothing, endAction
      // restores it.
      if (bool(next.onConfirm) == enabled) return;
      next.onConfirm = enabled ? std::function<void()>([body] { body->backUpNow(); }) : nullptr;
      dialog->setSpec(std::move(next));
    };
    // A load that finished while the body was built is shown at once.
    body->onStateChanged();
    return dialog;
  });
  co_await std::move(shown);
}

}  // namespace qv
