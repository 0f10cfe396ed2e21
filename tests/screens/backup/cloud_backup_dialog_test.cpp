/*
 * Drives the cloud backup dialog with simulated keys and clicks against a scripted service, and
 * checks the texts, notices and service calls that result. A test sets the fake's status, failures
 * and gates first, then open() shows the dialog and waits for its load. The service's operations
 * are coroutines, so later checks pump the event loop until the effect is visible. Two tests at
 * the front check the text functions alone, and several others also write an image of the window.
 */
#include "screens/backup/cloud_backup_dialog.h"
#include "backup/device_identity.h"
#include "menu/menu_test_support.h"
#include "screens/backup/cloud_backup_texts.h"
#include "support/test_image.h"
#include "ui/theme/button_style.h"
#include "ui/widgets/error_details_expander.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/message_bar_host.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kUid = u"user-1"_s;

// The dialog's task as an answer that tells when the dialog closed.
QCoro::Task<bool> closedDialog(QWidget* context, std::shared_ptr<CloudBackupService> service) {
  auto showing = showCloudBackupDialog(context, std::move(service), kUid);
  co_await std::move(showing);
  // The value itself says nothing; having it means the dialog's task has ended.
  co_return true;
}

// Answers a gate's waiters once opened.
struct Gate {
  // Started at once, so that its future counts as running until release() finishes it.
  std::shared_ptr<QPromise<void>> promise = [] {
    auto p = std::make_shared<QPromise<void>>();
    p->start();
    return p;
  }();
  bool open = true;
  QCoro::Task<> pass() const {
    // The gate is read once, on entry: a caller that finds it open never waits, whatever happens
    // to it later.
    if (open) co_return;
    QFuture<void> future = promise->future();
    co_await future;
  }
  void release() {
    // Opens the gate for later callers, then wakes those waiting. A finished promise stays
    // finished, so a gate holds once and each pass of a loop needs a new one.
    open = true;
    promise->finish();
  }
};

// An identity whose name can be changed and whose id is "me", the id the scripted status gives as
// this device's.
class FakeIdentity final : public DeviceIdentity {
 public:
  QCoro::Task<QString> name() override {
    QString n = deviceName;
    co_return n;
  }
  QCoro::Task<QString> id() override { co_return u"me"_s; }
  QCoro::Task<> setName(QString name) override {
    ++renames;
    // The trimming that the rename test expects happens here: " Gig rig " is kept as "Gig rig".
    deviceName = name.trimmed();
    co_return;
  }
  QString deviceName = u"Studio"_s;
  int renames = 0;
};

// The service as the dialog sees it: a scripted status, summary and
// outcomes, and gates that hold a load or a backup.
class FakeCloudBackup final : public CloudBackupService {
 public:
  void bindAuth(std::shared_ptr<AuthService>, std::function<QCoro::Task<bool>(QString)>, std::function<QCoro::Task<>()>,
                std::function<void()>) override {}
  QCoro::Task<> quiesce() override { co_return; }
  void resume() override {}
  QCoro::Task<CloudBackupStatus> status(QString) override {
    // Counted before the gate, so a held load already counts. The failure and the status are read
    // after it, so a test can change both while the load is held.
    ++statusCalls;
    co_await loadGate.pass();
    if (statusFailure) throw StateError(*statusFailure);
    CloudBackupStatus s = current;
    co_return s;
  }
  QCoro::Task<LibraryBackupSummary> buildSummary() override {
    LibraryBackupSummary s = local;
    co_return s;
  }
  // `backups` counts starts and `backupsCompleted` those that passed the gate without a failure;
  // between the two a backup is running. A success becomes the account's backup, so the next
  // status reports it. The given summary is ignored.
  QCoro::Task<DeviceSnapshotSummary> backUpNow(QString, std::optional<LibraryBackupSummary>,
                                               std::optional<DeviceSnapshotSummary> replacing) override {
    ++backups;
    replacingGiven = replacing;
    co_await backupGate.pass();
    // The failure stays set, so later backups fail as well until a test replaces it.
    if (backupFailure) std::rethrow_exception(backupFailure);
    DeviceSnapshotSummary made = ownBackup();
    current.account = made;
    ++backupsCompleted;
    co_return made;
  }
  QCoro::Task<std::optional<DeviceSnapshotSummary>> backUpAutomatically(QString) override { co_return std::nullopt; }
  QCoro::Task<LibraryRestoreResult> restore(QString, QString slotId) override {
    restored << slotId;
    if (restoreFailure) std::rethrow_exception(restoreFailure);
    co_return LibraryRestoreResult{.safetyCopyPath = u"/data/quorvella-pre-restore-x.sqlite"_s};
  }
  QCoro::Task<> removeLegacySnapshot(QString, QString slotId) override {
    removed << slotId;
    // Empties the whole list whatever the slot, which fits tests that hold one older backup.
    current.legacy.clear();
    co_return;
  }
  QDateTime statusFetchDeadlineStart(const QString&) override { return {}; }
  void clearStatusFetchDeadline(const QString&) override {}
  Stream<QString> automaticBackupCompleted() const override { return completed.stream(); }
  DeviceIdentity& identity() const override { return *device; }

  static DeviceSnapshotSummary snapshotOf(const QString& slot, const QString& deviceId, const QString& name,
                                          qint64 songs) {
    DeviceSnapshotSummary s;
    s.slotId = slot;
    s.deviceId = deviceId;
    s.deviceName = name;
    // Three hours back, which the dialog words as "3h ago".
    s.backedUpAt = QDateTime::currentDateTimeUtc().addSecs(-3 * 3600);
    s.library.bandNames = {u"Band"_s};
    s.library.songCount = songs;
    return s;
  }
  static DeviceSnapshotSummary ownBackup() { return snapshotOf(u"account"_s, u"me"_s, u"Studio"_s, 5); }

  CloudBackupStatus current{.thisDeviceId = u"me"_s, .account = std::nullopt, .legacy = {}};
  // The counts behind the expected line "Includes 5 songs, 1 setlist, and 0 notes across 2 bands";
  // both bands are local-only, as syncedBandCount is 0.
  LibraryBackupSummary local{.bandNames = {u"Covers"_s, u"Originals"_s},
                             .songCount = 5,
                             .setlistCount = 1,
                             .noteCount = 0,
                             .syncedBandCount = 0,
                             .localOnlySongCount = 5,
                             .pdfChartCount = 0,
                             .songArtCount = 0};
  std::optional<QString> statusFailure;
  std::exception_ptr backupFailure;
  std::exception_ptr restoreFailure;
  std::optional<DeviceSnapshotSummary> replacingGiven;
  Gate loadGate;
  Gate backupGate;
  int statusCalls = 0;
  int backups = 0;
  int backupsCompleted = 0;
  QStringList restored;
  QStringList removed;
  std::shared_ptr<FakeIdentity> device = std::make_shared<FakeIdentity>();
  StreamController<QString> completed;
};

// Runs the dialog over the menu tests' window. `service` must be set up, or replaced, before
// open(), because the dialog is given it there; `answer_` holds the running dialog task and is
// what tests read to wait for the close.
class CloudBackupDialogTest : public MenuWindow {
 protected:
  void SetUp() override {
    MenuWindow::SetUp();
    resizeWindow(760, 720);
  }
  // Opens the dialog; waits for its load unless the load is held.
  void open() {
    answer_.emplace(closedDialog(home, service));
    shownDialog();
    // With the gate closed the load cannot end, so waiting here would be in vain; such a test
    // releases the gate and waits itself.
    if (service->loadGate.open) pumpUntil([&] { return body() && !body()->isLoading(); });
  }
  CloudBackupDialog* body() const {
    QvDialog* dialog = topDialog();
    // Null while no dialog is up or another one, such as a confirm step, is on top; waits that
    // span such a step test body() first.
    return dialog ? dialog->findChild<CloudBackupDialog*>() : nullptr;
  }
  // Widgets a layout took show on the next turn of the loop.
  QStringList shownTexts() const {
    drainEvents();
    QStringList out;
    for (auto* label : body()->findChildren<QLabel*>()) {
      // Visibility is judged relative to the body, so labels hidden inside it are left out.
      if (label->isVisibleTo(body()) && !label->text().isEmpty()) out << label->text();
    }
    return out;
  }
  // Compares whole label texts: a part of a longer line does not match.
  bool shows(const QString& text) const { return shownTexts().contains(text); }
  // Presses `button` on the tile of `slot` and confirms both steps; yields
  // the first step's title.
  QString confirmTileAction(const QString& slot, const QString& button) {
    auto* tile = body()->findChild<QWidget*>(u"snapshot-tile-"_s + slot);
    auto* pressed = tile ? tile->findChild<QAbstractButton*>(button) : nullptr;
    // An ASSERT macro returns without a value and would not compile here, so the failure is added
    // by hand and an empty title returned.
    if (!pressed) {
      ADD_FAILURE() << "no " << button.toStdString() << " on " << slot.toStdString();
      return {};
    }
    QvDialog* frame = topDialog();
    QTest::mouseClick(pressed, Qt::LeftButton);
    // The action opens a dialog over this one; a changed top dialog tells that it is there.
    pumpUntil([&] { return topDialog() && topDialog() != frame; });
    const QString title = shownDialog()->accessibleName();
    key(kEnter);
    pumpUntil([&] { return topDialog() && topDialog()->accessibleName() == u"Are you sure?"_s; });
    shownDialog();
    // The helper returns right after this key press, when the restore or removal may still have to
    // run, so callers wait for its effect themselves.
    key(kY);
    return title;
  }
  void image(const QString& name) {
    drainEvents();
    writeTestImage(grab(), u"backup", name);
  }

  std::shared_ptr<FakeCloudBackup> service = std::make_shared<FakeCloudBackup>();
  std::optional<Answer<bool>> answer_;
};

TEST(CloudBackupTexts, ContentsLineForEachShareOfSyncedBands) {
  // The arguments are bands, synced bands, songs and songs in local-only bands: 3, 1, 10 and 6
  // leave 3 - 1 = 2 bands and 6 of 10 songs to the snapshot. With no synced band the line turns
  // into a plain inventory.
  const auto summary = [](int bands, int synced, qint64 songs, qint64 localSongs) {
    LibraryBackupSummary s;
    for (int i = 0; i < bands; ++i) s.bandNames << u"B"_s;
    s.syncedBandCount = synced;
    s.songCount = songs;
    s.localOnlySongCount = localSongs;
    s.setlistCount = 1;
    s.noteCount = 2;
    return s;
  };
  const struct {
    LibraryBackupSummary summary;
    QStringList lines;
  } cases[] = {
      {summary(1, 1, 4, 0), {u"Sync already protects your band."_s}},
      {summary(2, 2, 4, 0), {u"Sync already protects all 2 of your bands."_s}},
      {summary(3, 1, 10, 6),
       {u"Sync already protects 1 of your 3 bands."_s,
        u"Only your 2 local-only bands (6 of 10 songs) depend on this snapshot."_s}},
      {summary(2, 1, 1, 1),
       {u"Sync already protects 1 of your 2 bands."_s,
        u"Only your local-only band (1 of 1 song) depends on this snapshot."_s}},
      {summary(1, 0, 1, 1), {u"Includes 1 song, 1 setlist, and 2 notes across 1 band on this device."_s}},
  };
  for (const auto& c : cases) EXPECT_EQ(backupContentsLines(c.summary), c.lines) << c.lines.join(u' ').toStdString();
}

TEST(CloudBackupTexts, ExcludedFilesBannerForms) {
  // Expected whenever songs have artwork; charts alone go without it, and with nothing excluded
  // the text is empty.
  const QString keep = u" Artwork is never in a backup, so keep your original image files."_s;
  EXPECT_EQ(excludedFilesText(2, 1), u"Not included: 2 PDF charts and artwork on 1 song."_s + keep);
  EXPECT_EQ(excludedFilesText(1, 0), u"Not included: 1 PDF chart."_s);
  EXPECT_EQ(excludedFilesText(0, 3), u"Not included: artwork on 3 songs."_s + keep);
  EXPECT_EQ(excludedFilesText(0, 0), QString());
}

TEST_F(CloudBackupDialogTest, NeverBackedUp_ShowsTheLocalContentsAndNoBackups) {
  // Has to be closed before open(), or the load could end before the loading state is checked.
  service->loadGate.open = false;
  open();
  EXPECT_TRUE(body()->isLoading());
  image(u"cloud_backup_loading"_s);
  service->loadGate.release();
  pumpUntil([&] { return !body()->isLoading(); });

  EXPECT_EQ(topDialog()->accessibleName(), u"Cloud Backup"_s);
  EXPECT_TRUE(shows(u"This device: Studio"_s));
  EXPECT_TRUE(shows(u"This device has never been backed up."_s));
  EXPECT_TRUE(shows(u"Includes 5 songs, 1 setlist, and 0 notes across 2 bands on this device."_s));
  EXPECT_TRUE(shows(QString::fromLatin1(kNothingExcludedText)));
  EXPECT_TRUE(shows(u"Restore from a backup"_s));
  EXPECT_TRUE(shows(u"No cloud backups yet."_s));
  EXPECT_EQ(texts(buttons(topDialog())), (QStringList{u"Close"_s, u"Back up this device"_s}));
  image(u"cloud_backup_never_backed_up"_s);
}

TEST_F(CloudBackupDialogTest, AFailedLoad_ShowsItsTextAndDetails) {
  service->statusFailure = u"network-request-failed: no route"_s;
  open();
  EXPECT_TRUE(shows(u"Could not load backup status. Check your connection and try again."_s));
  EXPECT_NE(body()->findChild<ErrorDetailsExpander*>(), nullptr);
  // A failed load must not pass for an empty list of backups.
  EXPECT_FALSE(shows(u"No cloud backups yet."_s));
  image(u"cloud_backup_load_failed"_s);
  // Without a loaded status the confirm action does nothing.
  key(kEnter);
  drainEvents();
  EXPECT_EQ(service->backups, 0);
}

TEST_F(CloudBackupDialogTest, AnotherDevicesBackup_ShowsThePanel_AndAsksBeforeReplacing) {
  service->current.account = FakeCloudBackup::snapshotOf(u"account"_s, u"laptop"_s, u"Tour laptop"_s, 12);
  service->current.legacy = {FakeCloudBackup::snapshotOf(u"old-1"_s, u"old"_s, u"Old desktop"_s, 3)};
  // One of the two local bands is synced, which leaves the one local-only band the text names.
  service->local.syncedBandCount = 1;
  service->local.pdfChartCount = 2;
  service->local.songArtCount = 1;
  open();
  EXPECT_TRUE(shows(u"Your backup currently protects \"Tour laptop\" - 12 songs."_s));
  EXPECT_TRUE(shows(u"Backing up this device replaces that snapshot - only one device is protected at a time."_s));
  EXPECT_TRUE(
      shows(u"1 local-only band on this device is not backed up anywhere - back it up here, or make it a cloud "
            u"band to sync it everywhere."_s));
  EXPECT_FALSE(shows(u"This device has never been backed up."_s));
  EXPECT_TRUE(
      shows(u"Not included: 2 PDF charts and artwork on 1 song. Artwork is never in a backup, so keep your "
            u"original image files."_s));
  EXPECT_TRUE(shows(u"Tour laptop - current backup"_s));
  EXPECT_TRUE(shows(u"Older device backups - restore or remove them; new backups no longer add to this list."_s));
  image(u"cloud_backup_other_device"_s);
  EXPECT_TRUE(button(topDialog(), u"Back up this device"_s)->isEnabled());

  QvDialog* frame = topDialog();
  key(kEnter);
  pumpUntil([&] { return topDialog() && topDialog() != frame; });
  EXPECT_EQ(shownDialog()->accessibleName(), u"Replace the backup for \"Tour laptop\"?"_s);
  key(kEnter);
  pumpUntil([&] { return topDialog() && topDialog()->accessibleName() == u"Are you sure?"_s; });
  shownDialog();
  key(kY);
  // The fake counts the backup before the dialog has taken the result, so the wait also asks for
  // the dialog to be back on top and idle.
  pumpUntil([&] { return service->backupsCompleted == 1 && body() && !body()->isBusy(); });
  ASSERT_TRUE(service->replacingGiven);
  // The snapshot the question named goes along with the backup as the one being replaced.
  EXPECT_EQ(service->replacingGiven->deviceId, u"laptop"_s);
  EXPECT_EQ(body()->notice(), u"Backup saved to the cloud."_s);
  image(u"cloud_backup_success"_s);
}

// This device shows a phone, other devices a screen and a phone, in a dark
// and a light theme.
TEST_F(CloudBackupDialogTest, TheIconsTellThisDeviceFromOthers_InADarkAndALightTheme) {
  const auto iconIn = [this](const QString& name) {
    auto* holder = body()->findChild<QWidget*>(name);
    auto* icon = holder ? holder->findChild<IconView*>() : nullptr;
    // A missing holder or icon gives an empty optional, which fails the comparison instead of
    // crashing.
    return icon ? std::optional<ViewIcon>(icon->icon()) : std::nullopt;
  };
  for (const auto& [choice, name] :
       {std::pair{AppThemeChoice::backstage, u"dark"_s}, std::pair{AppThemeChoice::warmUp, u"light"_s}}) {
    SCOPED_TRACE(name.toStdString());
    // The application's look of push buttons: the confirm action filled.
    installThemeButtonStyle();
    build(choice);
    resizeWindow(760, 720);
    service = std::make_shared<FakeCloudBackup>();
    service->current.account = FakeCloudBackup::snapshotOf(u"account"_s, u"laptop"_s, u"Tour laptop"_s, 12);
    // The current slot belongs to another device and the older one to "me", so the icons must
    // follow the device id, not the slot.
    service->current.legacy = {FakeCloudBackup::snapshotOf(u"old-1"_s, u"me"_s, u"Studio"_s, 3)};
    open();
    EXPECT_EQ(iconIn(u"device-name-row"_s), ViewIcon::smartphone);
    EXPECT_EQ(iconIn(u"other-device-panel"_s), ViewIcon::devices);
    EXPECT_EQ(iconIn(u"snapshot-tile-account"_s), ViewIcon::devices);
    EXPECT_EQ(iconIn(u"snapshot-tile-old-1"_s), ViewIcon::smartphone);
    EXPECT_FALSE(button(topDialog(), u"Back up this device"_s)->icon().isNull());
    image(u"cloud_backup_icons_"_s + name);
    key(kEsc);
    // Waits for the close before the next pass replaces the window, service and answer.
    answer_->value();
  }
}

TEST_F(CloudBackupDialogTest, AConsentRace_ReloadsAndSaysAnotherDeviceTookOver) {
  // The loaded status has no backup, so Enter starts without a replace question and the service
  // itself refuses.
  service->backupFailure =
      std::make_exception_ptr(CloudBackupConsentRequired(FakeCloudBackup::snapshotOf(u"account"_s, u"c"_s, u"C"_s, 1)));
  open();
  // Taken after the first load, so the check below counts reloads alone.
  const int loads = service->statusCalls;
  key(kEnter);
  pumpUntil([&] { return body()->notice().has_value() && !body()->isBusy(); });
  EXPECT_EQ(body()->notice(), u"Another device took the backup over - reopen to see the current state."_s);
  EXPECT_EQ(service->statusCalls, loads + 1);
}

TEST_F(CloudBackupDialogTest, BackupAndRemovalFailures_SayWhatFailed) {
  service->backupFailure = std::make_exception_ptr(StateError(u"disk full"_s));
  service->current.legacy = {FakeCloudBackup::snapshotOf(u"old-1"_s, u"old"_s, u"Old desktop"_s, 3)};
  open();
  key(kEnter);
  pumpUntil([&] { return body()->notice().has_value() && !body()->isBusy(); });
  EXPECT_EQ(body()->notice(), u"Backup failed: disk full"_s);

  service->backupFailure = std::make_exception_ptr(CloudBackupSignInRequired());
  key(kEnter);
  // A notice is already up from the first failure, so this waits for a different one, not for any.
  pumpUntil([&] { return body()->notice() != u"Backup failed: disk full"_s && !body()->isBusy(); });
  EXPECT_EQ(body()->notice(),
            u"Cloud backup needs a fresh sign-in on this device. Sign out and back in, then try again."_s);

  EXPECT_EQ(confirmTileAction(u"old-1"_s, u"remove-snapshot"_s), u"Remove the old backup from \"Old desktop\"?"_s);
  pumpUntil([&] { return service->removed.size() == 1 && body() && !body()->isBusy(); });
  EXPECT_EQ(service->removed, QStringList{u"old-1"_s});
  EXPECT_FALSE(shows(u"Old desktop"_s)) << "the content reloads";
}

TEST_F(CloudBackupDialogTest, ARestoreFailure_ShowsItsTextWithTheCauseAsDetails) {
  service->current.account = FakeCloudBackup::ownBackup();
  // The notice shows the first text with a full stop and a closing sentence added; the second is
  // the cause that the details show.
  service->restoreFailure = std::make_exception_ptr(
      CloudSnapshotDownloadFailed(u"The backup could not be downloaded. Check your connection and try again"_s,
                                  u"StorageRestException(unknown: HTTP 500)"_s));
  open();
  EXPECT_TRUE(shows(u"Last backup from this device: 3h ago."_s));
  EXPECT_EQ(confirmTileAction(u"account"_s, u"restore-snapshot"_s), u"Restore from \"Studio\"?"_s);
  pumpUntil([&] { return body() && body()->notice().has_value() && !body()->isBusy(); });
  EXPECT_EQ(body()->notice(),
            u"Restore failed: The backup could not be downloaded. Check your connection and try "
            u"again. Nothing on this device was changed."_s);
  auto* details = body()->findChild<ErrorDetailsExpander*>();
  ASSERT_NE(details, nullptr);
  QTest::mouseClick(details->toggleButton(), Qt::LeftButton);
  EXPECT_EQ(details->detailsLabel()->text(), u"StorageRestException(unknown: HTTP 500)"_s);
  image(u"cloud_backup_error_details"_s);
}

TEST_F(CloudBackupDialogTest, Renaming_KeepsTheOldNameForSpaces_AndStopsAtSixtyCharacters) {
  open();
  QTest::mouseClick(body()->findChild<QAbstractButton*>(u"rename-device"_s), Qt::LeftButton);
  // The pointer is used again after the first edit has ended, so the dialog has to keep the same
  // field for later edits.
  QLineEdit* field = body()->nameField();
  ASSERT_TRUE(body()->isEditingName());
  EXPECT_EQ(field->text(), u"Studio"_s);
  EXPECT_EQ(field->selectedText(), u"Studio"_s);
  EXPECT_TRUE(field->hasFocus());
  image(u"cloud_backup_renaming"_s);

  // The whole name is selected, so typing replaces it; of 61 characters the last is refused.
  QTest::keyClicks(field, QString(61, u'n'));
  EXPECT_EQ(field->text().size(), 60);
  field->setText(u"   "_s);
  key(kEnter);
  drainEvents();
  EXPECT_FALSE(body()->isEditingName());
  // Zero shows that the blank name is dropped before it reaches the identity.
  EXPECT_EQ(service->device->renames, 0);
  EXPECT_TRUE(shows(u"This device: Studio"_s));
  EXPECT_TRUE(topDialog()) << "Enter in the editor saves, never closes";

  body()->startEditingName();
  field->setText(u" Gig rig "_s);
  key(kEnter);
  pumpUntil([&] { return !body()->isEditingName(); });
  EXPECT_EQ(service->device->deviceName, u"Gig rig"_s);
  EXPECT_TRUE(shows(u"This device: Gig rig"_s));
  body()->startEditingName();
  key(kEsc);
  drainEvents();
  EXPECT_FALSE(body()->isEditingName());
  EXPECT_TRUE(topDialog()) << "Esc in the editor leaves the editor only";
}

TEST_F(CloudBackupDialogTest, ARestore_ClosesTheDialog_AndTellsWhereTheSafetyCopyIs) {
  // Owned by the window, so it outlives the dialog and can show the message after the close.
  auto* messages = new MessageBarHost(window.get());
  service->current.account = FakeCloudBackup::ownBackup();
  open();
  confirmTileAction(u"account"_s, u"restore-snapshot"_s);
  answer_->value();
  EXPECT_EQ(service->restored, QStringList{u"account"_s});
  EXPECT_EQ(topDialog(), nullptr);
  EXPECT_EQ(messages->currentMessage(),
            u"Library restored. Safety copy saved to /data/quorvella-pre-restore-x.sqlite"_s);
  image(u"cloud_backup_restored"_s);
}

// Close is always there: Esc or a click beside the dialog closes it while a
// backup runs, and the backup still completes, unseen.
TEST_F(CloudBackupDialogTest, LeavingWhileABackupRuns_ClosesTheDialog_AndTheBackupCompletes) {
  const struct {
    const char* how;
    std::function<void()> leave;
  } ways[] = {
      {"Esc", [this] { key(kEsc); }},
      {"a click outside", [this] { clickOutside(); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    service = std::make_shared<FakeCloudBackup>();
    // Closed before the backup starts, so Enter leaves it running for as long as the pass needs.
    service->backupGate.open = false;
    open();
    key(kEnter);
    pumpUntil([&] { return body()->isBusy(); });
    EXPECT_TRUE(shows(u"Backing up this device..."_s));
    image(u"cloud_backup_busy"_s);
    way.leave();
    answer_->value();
    // The dialog is gone while the backup is still held at the gate.
    EXPECT_EQ(service->backupsCompleted, 0);
    service->backupGate.release();
    pumpUntil([&] { return service->backupsCompleted == 1; });
    drainEvents();
    EXPECT_EQ(topDialog(), nullptr) << "the dialog does not come back";
  }
}

}  // namespace
