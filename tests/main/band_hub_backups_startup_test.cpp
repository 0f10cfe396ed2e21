// The hub's file backup and restore in the running program: Ctrl+B on the
// library, the global menu's "Backup library..." into a file of the case,
// a change, then "Restore from backup..." of that file, after which the
// library shows the backed-up songs again.

#include "band/active_band_controller.h"
#include "db/app_database.h"
#include "fakes/fake_file_dialog_facility.h"
#include "keyboard/early_key_handlers.h"
#include "main/shell/app_tab_shell.h"
#include "main/startup/launch.h"
#include "main/startup/quorvella_startup.h"
#include "main/startup/startup_context.h"
#include "main_test_support.h"
#include "menu/global_menu_controller.h"
#include "screens/band_hub/band_screen.h"
#include "screens/songs/song_list_screen.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "support/test_image.h"
#include "ui/dialog_route.h"
#include "ui/foundation/navigator.h"
#include "ui/window/app_window.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Drives backup and restore through keys, menu rows and dialogs, while the songs themselves are
// written straight into the database. SetUp keeps the StartupContext from the root view hook, and
// the SQL helpers reach the database and the active band through it. The helpers that look for a
// screen or menu row poll with pumpUntil, because the interface changes only as events are
// processed. The fake dialog facility supplies the file paths, and the status messages tell the
// test when a backup or restore has finished.
class BandHubBackupsStartup : public StartupFixture {
 protected:
  void SetUp() override {
    installEarlyKeyDispatcher();
    installDataFolder();
    installDatabaseProvider();
    // The variable holds for the whole process, so TearDown unsets it. The scratch directory keeps
    // runtime files of this run apart from those of the desktop session.
    qputenv("XDG_RUNTIME_DIR", scratch.path().toUtf8());
    setFileDialogFacility(&files);
    window.resize(1024, 700);
    window.show();
    setAppWindowController(&fakeWindow);
    StartupNeighbours neighbours = landedNeighbours();
    neighbours.youtubePlayer = {};
    neighbours.spotifyPlayer = {};
    StartupEnvironment environment = realEnvironment(std::move(neighbours));
    environment.hooks.rootView = [this, build = environment.hooks.rootView](StartupContext& c) {
      context = &c;
      return seededBefore(build, &c);
    };
    startup = std::make_unique<QuorvellaStartup>(std::move(environment));
    runTask(startup->run(), 60s);
    ASSERT_EQ(startup->state(), QuorvellaStartup::State::Running);
    // Running alone does not mean the library is on screen, and the key presses in the test need
    // it shown.
    pumpUntil([this] { return songs() && songs()->isVisible(); });
  }
  void TearDown() override {
    pumpUntil([] { return runningStartupMaintenances() == 0; });
    delete window.takeCentralWidget();
    startup.reset();
    drainEvents();
    setAppWindowController(nullptr);
    restoreDatabaseProvider();
    // The facility is a member of this fixture, so the global pointer to it is cleared before the
    // member is destroyed.
    setFileDialogFacility(nullptr);
    qunsetenv("XDG_RUNTIME_DIR");
  }
  // Several song lists can exist under the content, so the first visible one counts. The result is
  // null while another route covers the library.
  SongListScreen* songs() const {
    for (auto* list : content()->findChildren<SongListScreen*>())
      if (list->isVisible()) return list;
    return nullptr;
  }
  // Titles are sorted so that comparisons do not depend on the list's own order. With no visible
  // list the result is empty.
  QStringList shownTitles() const {
    QStringList titles;
    if (SongListScreen* list = songs())
      for (const SongSummary& song : list->visibleSongs()) titles << song.title;
    titles.sort();
    return titles;
  }
  void exec(const QString& sql, SqlArgs args = {}) {
    runTask(context->database->customStatement(sql, std::move(args), {u"songs"_s}));
  }
  // Dereferences the active band's id, so the band must have arrived first; the test waits for
  // that before its first call.
  void givenSong(const QString& id, const QString& title) {
    exec(
        u"INSERT INTO songs (id, band_id, title, artist, updated_at, updated_by, deleted) "
        u"VALUES (?, ?, ?, '', 1, 'u', 0)"_s,
        {id, *context->activeBand->value(), title});
  }
  // Ctrl+B on the shown library.
  void openHub() {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_B,
                    Qt::ControlModifier);
    ASSERT_NE(shownHub(), nullptr);
  }
  // Waits for the hub to be the top route, visible, and to have its bands. The cast gives null
  // while some other route is on top.
  BandScreen* shownHub() const {
    BandScreen* hub = nullptr;
    pumpUntil([&] {
      hub = navigator() ? qobject_cast<BandScreen*>(navigator()->currentRoute()) : nullptr;
      return hub && hub->isVisible() && hub->state().bandsArrived;
    });
    return hub;
  }
  // Null when the top route is not a dialog, so callers can poll it while a dialog is still on its
  // way.
  QWidget* topDialog() const {
    auto* route = qobject_cast<DialogRoute*>(navigator()->currentRoute());
    return route ? route->dialog() : nullptr;
  }
  // Opens the global menu with F2 and clicks the row labelled `label`.
  void chooseFromMenu(const QString& label) {
    QTest::keyClick(window.windowHandle(), Qt::Key_F2);
    QWidget* row = nullptr;
    pumpUntil([&] {
      // Cleared on each poll so that a row found earlier, which may be gone by now, is not kept.
      row = nullptr;
      for (QWidget* candidate : window.findChildren<QWidget*>())
        if (candidate->accessibleName() == label && candidate->isVisible()) row = candidate;
      return row != nullptr;
    });
    QTest::mouseClick(row, Qt::LeftButton);
    drainEvents();
  }
  // Sends the key to whichever widget has focus, so the dialog meant to receive it must already be
  // shown.
  void press(Qt::Key key) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key);
    drainEvents();
  }

  TempDir scratch;
  TempDir saved;
  FakeFileDialogFacility files;
  StartupContext* context = nullptr;
  std::unique_ptr<QuorvellaStartup> startup;
};

TEST_F(BandHubBackupsStartup, TheMenusBackupAndRestoreRoundTripTheLibraryThroughAFile) {
  ASSERT_NE(context, nullptr);
  pumpUntil([&] { return context->activeBand->value().has_value(); });
  givenSong(u"s1"_s, u"Alpha"_s);
  givenSong(u"s2"_s, u"Beta"_s);
  pumpUntil([&] { return shownTitles() == QStringList{u"Alpha"_s, u"Beta"_s}; });

  openHub();
  // Set before the menu row is clicked, because the fake answers the save dialog with this path.
  files.savePath = saved.file(u"library-backup.sqlite"_s);
  chooseFromMenu(u"Backup library..."_s);
  pumpUntil([&] { return messages.currentMessage().startsWith(u"Library backup saved"_s); }, 60s);
  EXPECT_EQ(messages.currentMessage(), u"Library backup saved to "_s + files.savePath);
  // Closes the hub so the library is visible again; shownTitles reads only a visible list.
  navigator()->pop();

  // One song goes and one comes, so the restore has to do both: bring Beta back and remove Gamma.
  // Merging the file into the library would leave Alpha, Beta and Gamma.
  exec(u"DELETE FROM songs WHERE id = 's2'"_s);
  givenSong(u"s3"_s, u"Gamma"_s);
  pumpUntil([&] { return shownTitles() == QStringList{u"Alpha"_s, u"Gamma"_s}; });
  openHub();
  files.pickPath = files.savePath;
  chooseFromMenu(u"Restore from backup..."_s);
  pumpUntil([&] { return topDialog() && topDialog()->isVisible(); });
  writeTestImage(window.grab().toImage(), u"band_hub", u"started_program_restore_confirmation");
  QWidget* stepOne = topDialog();
  press(Qt::Key_Return);
  // The second confirmation is told from the first by its address. stepOne is only compared here,
  // never dereferenced, as the first dialog may already be destroyed.
  pumpUntil([&] { return topDialog() && topDialog() != stepOne && topDialog()->isVisible(); });
  press(Qt::Key_Y);
  pumpUntil([&] { return messages.currentMessage().startsWith(u"Library restored. Safety copy saved to "_s); }, 60s);

  navigator()->pop();
  pumpUntil([&] { return shownTitles() == QStringList{u"Alpha"_s, u"Beta"_s}; }, 30s);
  EXPECT_EQ(shownTitles(), (QStringList{u"Alpha"_s, u"Beta"_s}));
}

}  // namespace
