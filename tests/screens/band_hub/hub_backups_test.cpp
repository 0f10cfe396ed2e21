// The hub's file backup and restore over the real snapshot service: what
// the dialogs are asked, the workspace, the library afterwards and the
// message that closes each way through.

#include "hub_backups_fixture.h"

#include "../../backup/snapshot_test_support.h"
#include "db/app_database.h"
#include "support/captured_stderr.h"
#include "support/run_task.h"
#include "ui/lists/focus_node.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kRestoreTitle = u"Restore library from backup?"_s;
const QString kSecondStep = u"A safety copy of your current library is saved first, so this can be reversed."_s;

// Public, so that case tables can reach in.
class HubFileBackupTest : public HubBackupsTest {
 public:
  // The fixed clock makes the suggested file name predictable: 7 November 2025 gives
  // quorvella-backup-2025-11-07.sqlite. Both songs are in the library before the hub is set up.
  void SetUp() override {
    HubBackupsTest::SetUp();
    clock.set(QDateTime(QDate(2025, 11, 7), QTime(12, 0), Qt::UTC));
    givenSong(u"s1"_s, u"Alpha"_s);
    givenSong(u"s2"_s, u"Beta"_s);
    givenSignInHub();
  }
  // Takes the focus off the list, so that a later listHasFocus() proves the command gave it back
  // and not that it never left.
  void focusAway() {
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    ASSERT_FALSE(hub->listFocus()->hasFocus());
  }
  // Drains events first, because the focus may come back through a queued one.
  bool listHasFocus() {
    drainEvents();
    return hub->listFocus()->hasFocus();
  }
  // Visibility is judged relative to the dialog, so labels in its hidden parts are left out.
  // Without a dialog the list is empty.
  QStringList dialogTexts() const {
    QStringList texts;
    if (QWidget* dialog = topDialog())
      for (auto* label : dialog->findChildren<QLabel*>())
        if (label->isVisibleTo(dialog) && !label->text().isEmpty()) texts << label->text();
    return texts;
  }
  // Safety copies are looked for in the app's data directory, not in the scratch folder that
  // workspaces() lists.
  QStringList safetyCopies() {
    return QDir(runTask(AppDatabase::dataDirectory())).entryList({u"quorvella-pre-restore-*"_s}, QDir::Files);
  }
  // A backup of the library now, in the case's folder.
  QString backupFile() {
    const QString path = folder.file(u"picked/backup.sqlite"_s);
    runTask(snapshots->backupTo(path), 30s);
    return path;
  }
  // Call it after backupFile(): the backup then holds Alpha and Beta while the library holds Alpha
  // and Gamma, so the titles alone tell which of the two is in place.
  void changeLibraryAfterBackup() {
    runTask(database().customStatement(u"DELETE FROM songs WHERE id = 's2'"_s, {}, {u"songs"_s}));
    givenSong(u"s3"_s, u"Gamma"_s);
  }
  // Runs the restore command up to its first confirmation step.
  void restoreUpToTheConfirmation(const QString& picked) {
    // Set before the command runs, since the command is what opens the file dialog.
    files.pickPath = picked;
    runCommand(u"band.restore"_s);
    pumpUntil([&] { return topDialog() && topDialog()->isVisible(); }, 10s);
  }
  // Any message ends the wait, an old one too. A case that runs several commands must remove the
  // previous message first, or this returns at once.
  void waitForMessage() {
    pumpUntil([&] { return !message().isEmpty(); }, 30s);
  }
};

TEST_F(HubFileBackupTest, ABackupOffersItsWorkspaceFileUnderTodaysNameAndNamesTheSavedFile) {
  // The dialog stays open until release(), which gives the test time to look at the workspace
  // while it is in use.
  files.holdOpen = true;
  runCommand(u"band.backup"_s);
  pumpUntil([&] { return files.isOpen(); }, 30s);

  EXPECT_EQ(files.lastTitle(), u"Backup library"_s);
  EXPECT_EQ(files.lastSuggestedName(), u"quorvella-backup-2025-11-07.sqlite"_s);
  // The dialog copies the finished workspace file; no bytes were read up front.
  const QStringList open = workspaces();
  ASSERT_EQ(open.size(), 1);
  EXPECT_TRUE(open.front().startsWith(u"quorvella-local-backup-"_s)) << open.front().toStdString();
  EXPECT_EQ(files.lastSourcePath(), scratchRoot + u"/quorvella_scratch/"_s + open.front() + u"/snapshot.sqlite"_s);
  // Done while the dialog is still open, so the focus check at the end measures what finishing the
  // backup does.
  focusAway();

  files.release();
  waitForMessage();
  EXPECT_EQ(message(), u"Library backup saved to "_s + files.savePath);
  EXPECT_TRUE(workspaces().isEmpty());
  // Counts Alpha and Beta in the saved file itself, so the backup is proved by its contents and
  // not only by the message.
  EXPECT_EQ(scalarOnFile(files.savePath, u"SELECT COUNT(*) FROM songs"_s), 2);
  EXPECT_TRUE(listHasFocus());
}

TEST_F(HubFileBackupTest, EveryOtherEndOfABackupTellsItsOwnWayAndLeavesNoWorkspace) {
  struct Case {
    const char* name;
    std::function<void(HubFileBackupTest&)> given;
    // Empty where no message may appear, as after a cancelled save.
    QString shown;
  };
  const std::vector<Case> cases{
      {"a saved location that is not a file",
       [](HubFileBackupTest& t) { t.files.savedLocation = u"content://documents/backup-17"_s; },
       u"Library backup saved."_s},
      {"a cancelled save", [](HubFileBackupTest& t) { t.files.answer = FakeFileDialogFacility::Answer::cancel; },
       QString()},
      {"a failing save dialog, which tells its own failure",
       [](HubFileBackupTest& t) { t.files.answer = FakeFileDialogFacility::Answer::fail; },
       u"Couldn't save the file (dialog_failed)."_s},
      {"a snapshot that cannot read a chart file",
       [](HubFileBackupTest& t) {
         // A folder where the chart's file should be.
         t.givenPdf(u"s1"_s, std::nullopt);
         // A directory cannot be read as a file, and the chart row makes the snapshot look for one
         // at this path. Neither the row nor the folder is removed afterwards, so this case has to
         // stay last in the table.
         QDir().mkpath(t.pdfFile(u"s1"_s));
       },
       u"Backup failed. Try again in a moment."_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture. Without these resets the location set by the first case, or the
    // message it left, would carry over into the next.
    files.answer = FakeFileDialogFacility::Answer::choose;
    files.savedLocation.reset();
    bars->removeCurrentMessage();
    c.given(*this);
    focusAway();
    // Called directly and not through runCommand(), so that the whole task is awaited. A cancelled
    // save shows no message that could be waited for.
    runTask(hub->backupLibrary(), 30s);
    drainEvents();
    EXPECT_EQ(message(), c.shown);
    EXPECT_TRUE(workspaces().isEmpty());
    EXPECT_TRUE(listHasFocus());
  }
}

TEST_F(HubFileBackupTest, ARestoreConfirmsInTwoStepsThenPutsTheFileInPlaceAndNamesTheSafetyCopy) {
  // The order sets up the proof: the backup is taken with Alpha and Beta, and only then does Gamma
  // replace Beta. Afterwards the library must show Beta again and the safety copy must hold Gamma.
  const QString picked = backupFile();
  changeLibraryAfterBackup();
  restoreUpToTheConfirmation(picked);

  EXPECT_EQ(files.lastTitle(), u"Restore library from backup"_s);
  EXPECT_EQ(files.lastFilter(), FileTypeFilter::custom);
  EXPECT_EQ(files.lastAllowedExtensions(), QStringList{u"sqlite"_s});
  EXPECT_EQ(topDialog()->accessibleName(), kRestoreTitle);
  const QStringList first = dialogTexts();
  for (const QString& point :
       {u"This replaces your current local library with the selected backup."_s,
        u"A safety copy of your current library is saved first."_s, u"This device-only action is not synced."_s})
    EXPECT_TRUE(first.contains(point)) << point.toStdString();
  snapshot(u"restore_confirmation"_s);
  // Both steps are dialogs, so the second is recognised by being another widget than this one.
  // Waiting just for a visible dialog would be satisfied by the first step.
  QWidget* stepOne = topDialog();
  key(Qt::Key_Return);
  pumpUntil([&] { return topDialog() && topDialog() != stepOne && topDialog()->isVisible(); });
  EXPECT_EQ(topDialog()->accessibleName(), u"Are you sure?"_s);
  EXPECT_TRUE(dialogTexts().contains(kSecondStep));
  snapshot(u"restore_are_you_sure"_s);
  // Noted just before the confirming key, so that calls made while the hub and the dialogs opened
  // are not counted as part of the restore.
  const QStringList callsBefore = bandManagerCalls();
  key(Qt::Key_Y);
  waitForMessage();

  ASSERT_EQ(safetyCopies().size(), 1);
  const QString copy = runTask(AppDatabase::dataDirectory()) + u'/' + safetyCopies().front();
  EXPECT_EQ(message(), u"Library restored. Safety copy saved to "_s + copy + u"."_s);
  EXPECT_EQ(songTitles(), (QStringList{u"Alpha"_s, u"Beta"_s}));
  // The copy holds the library as it was before.
  EXPECT_EQ(scalarOnFile(copy, u"SELECT COUNT(*) FROM songs WHERE title = 'Gamma'"_s), 1);
  // Only the active band is reconciled: nothing was stopped or switched
  // (the hub's redraws only ask questions).
  QStringList changes = bandManagerCalls().mid(callsBefore.size());
  // With the isLocalOnly questions removed, the list must equal exactly one reconcile call; a
  // second one, or a call of another kind, fails the comparison.
  changes.removeIf([](const QString& call) { return call.startsWith(u"bands: isLocalOnly"_s); });
  EXPECT_EQ(changes, QStringList{u"bands: reconcileActiveBandAfterRestore"_s});
  EXPECT_TRUE(listHasFocus());
}

// Every case must leave Alpha and Gamma in place, which is also why one picked file and one
// library can serve the whole table.
TEST_F(HubFileBackupTest, ARestoreEndsWithoutChangesAtEveryRefusal) {
  const QString picked = backupFile();
  changeLibraryAfterBackup();
  // The folder's name ends in the allowed extension, so the refusal comes from reading it and not
  // from its ending.
  const QString folderPicked = folder.file(u"a-folder.sqlite"_s);
  QDir().mkpath(folderPicked);
  struct Case {
    const char* name;
    QString pick;
    FakeFileDialogFacility::Answer answer;
    // Keys at the confirmation steps; none: no confirmation opens.
    std::vector<Qt::Key> keys;
    QString shown;
  };
  const std::vector<Case> cases{
      {"a cancelled pick", picked, FakeFileDialogFacility::Answer::cancel, {}, QString()},
      {"a pick that cannot be read",
       folderPicked,
       FakeFileDialogFacility::Answer::choose,
       {},
       u"Import failed: Couldn't read \"a-folder.sqlite\"."_s},
      {"Esc at the first step", picked, FakeFileDialogFacility::Answer::choose, {Qt::Key_Escape}, QString()},
      {"Esc at the second step",
       picked,
       FakeFileDialogFacility::Answer::choose,
       {Qt::Key_Return, Qt::Key_Escape},
       QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bars->removeCurrentMessage();
    files.answer = c.answer;
    files.pickPath = c.pick;
    // The fake dialog can open and close within a single pump, so its opening is detected by the
    // counter going up, say from 2 to 3, and not by catching it open.
    const int opened = files.opened();
    runCommand(u"band.restore"_s);
    pumpUntil([&] { return files.opened() > opened && !files.isOpen(); });
    drainEvents();
    if (c.keys.empty()) {
      // When no message is expected the condition holds at once and nothing is waited for;
      // otherwise the message has to arrive before the missing dialog is checked.
      pumpUntil([&] { return c.shown.isEmpty() || !message().isEmpty(); });
      EXPECT_EQ(topDialog(), nullptr) << "no confirmation";
    }
    // Null at first, so the first dialog counts as new. A QPointer also turns null when its dialog
    // is destroyed, so a second dialog created at the same address is not mistaken for the first.
    QPointer<QWidget> previous;
    for (Qt::Key k : c.keys) {
      pumpUntil([&] { return topDialog() && topDialog() != previous && topDialog()->isVisible(); });
      previous = topDialog();
      key(k);
      drainEvents();
    }
    pumpUntil([&] { return topDialog() == nullptr; });
    drainEvents();
    EXPECT_EQ(message(), c.shown);
    EXPECT_EQ(songTitles(), (QStringList{u"Alpha"_s, u"Gamma"_s}));
    // No copy may exist, since each of these ways out comes before the second confirmation is
    // given.
    EXPECT_TRUE(safetyCopies().isEmpty());
    EXPECT_TRUE(listHasFocus());
  }
}

// The backup still has the chart's row but no longer its bytes. The restore goes through all the
// same, and the message gains a sentence about the files.
TEST_F(HubFileBackupTest, ABackupWithoutItsChartFilesSaysSoAfterTheSafetyCopy) {
  givenPdf(u"s1"_s, QByteArray("%PDF-1.7"));
  const QString picked = backupFile();
  // Removing the table from the finished backup leaves a valid SQLite database, unlike the garbage
  // file of the next test, which fails the restore as a whole.
  execOnFile(picked, u"DROP TABLE snapshot_file_payloads"_s);
  restoreUpToTheConfirmation(picked);
  key(Qt::Key_Return);
  pumpUntil([&] { return topDialog() && topDialog()->accessibleName() == u"Are you sure?"_s; });
  key(Qt::Key_Y);
  waitForMessage();

  ASSERT_EQ(safetyCopies().size(), 1);
  EXPECT_EQ(message(), u"Library restored. Safety copy saved to "_s + runTask(AppDatabase::dataDirectory()) + u'/' +
                           safetyCopies().front() +
                           u". Some PDF charts or artwork attachments could not be restored from this backup."_s);
}

TEST_F(HubFileBackupTest, AFailingRestoreOrReconcileIsReportedAndAFailingLogoBackfillIsOnlyLogged) {
  struct Case {
    const char* name;
    // Arranges the case and returns the path to pick.
    std::function<QString(HubFileBackupTest&)> given;
    QString shown;
    // Alpha and Beta in each case: the valid backups are taken from the unchanged library, and the
    // garbage file must not replace it.
    QStringList titles;
    QString logged;
  };
  const std::vector<Case> cases{
      {"a file that is no database",
       [](HubFileBackupTest& t) { return t.folder.write(u"picked/garbage.sqlite"_s, QByteArray(4096, 'x')); },
       u"Restore failed. Try again in a moment."_s,
       {u"Alpha"_s, u"Beta"_s},
       u"Restore failed: "_s},
      {"a failing reconcile",
       [](HubFileBackupTest& t) {
         // The recorder is shared by the cases and keeps failing this call until the list is
         // cleared.
         t.bandCalls->failing = {u"bands: reconcileActiveBandAfterRestore"_s};
         return t.backupFile();
       },
       u"Restore failed. Try again in a moment."_s,
       {u"Alpha"_s, u"Beta"_s},
       u"Restore failed: "_s},
      {"a sample band whose logo cannot be written",
       [](HubFileBackupTest& t) {
         // Clears the failure set by the case before, so that this restore can succeed and only
         // the logo step fails.
         t.bandCalls->failing.clear();
         // The band is added before the backup is taken, so the restored library has it when the
         // logos are filled in.
         runTask(t.database().customStatement(
             u"INSERT INTO bands (id, name, band_code, created_at, updated_at, updated_by, local_logo_rev) "
             u"VALUES ('no/logo', 'Sample Band', 'S4MPLE', 0, 0, 'u', 1)"_s,
             {}, {u"bands"_s}));
         return t.backupFile();
       },
       QString(),
       {u"Alpha"_s, u"Beta"_s},
       u"backfillBundledBandLogos failed after restore: "_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bars->removeCurrentMessage();
    const QString picked = c.given(*this);
    // Starts only after the case is arranged, so what is logged while making the backup is not
    // captured.
    CapturedStderr log;
    restoreUpToTheConfirmation(picked);
    key(Qt::Key_Return);
    pumpUntil([&] { return topDialog() && topDialog()->accessibleName() == u"Are you sure?"_s; });
    key(Qt::Key_Y);
    waitForMessage();
    // An empty `shown` stands for success here. The message then names a safety copy whose file
    // name is not known beforehand, so only its beginning is compared.
    if (c.shown.isEmpty())
      EXPECT_TRUE(message().startsWith(u"Library restored. Safety copy saved to "_s)) << message().toStdString();
    else
      EXPECT_EQ(message(), c.shown);
    EXPECT_EQ(songTitles(), c.titles);
    EXPECT_TRUE(log.finish().contains(c.logged));
    EXPECT_TRUE(listHasFocus());
  }
}

}  // namespace
