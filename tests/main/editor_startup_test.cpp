// The song editor's imports reached through the real start-up: a chart
// file handed to the program, and the welcome card's chart-file dialog.

#include "core/background_task.h"
#include "db/migrations/library_schema.h"
#include "fakes/fake_file_dialog_facility.h"
#include "fakes/recording_click_engine.h"
#include "fakes/recording_neighbours.h"
#include "import/pending_import_file.h"
#include "main/shell/app_tab_shell.h"
#include "main/shell/quorvella_app.h"
#include "main/startup/artwork_slots.h"
#include "main/startup/player_slots.h"
#include "main/startup/quorvella_startup.h"
#include "main/startup/settings_slots.h"
#include "main/startup/shell_slots.h"
#include "main/startup/startup_context.h"
#include "main_test_support.h"
#include "repositories/drift_repositories.h"
#include "repositories/settings_repository.h"
#include "screens/editor/song_edit_builder.h"
#include "screens/editor/song_edit_screen.h"
#include "screens/songs/song_list_screen.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/file_dialogs.h"
#include "ui/foundation/navigator.h"
#include "ui/onboarding/first_run_welcome.h"
#include "ui/window/app_window.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QByteArray kOnSongChart = "Blue Moon\nThe Band\nKey: G\n\n[G]Words and [C]more\n[D]Two";

class EditorStartup : private RecordingClickEngineInPlace, public StartupFixture {
 protected:
  void SetUp() override {
    neighbours.songListScreen = {};
    neighbours.setlistListScreen = {};
    neighbours.songEditScreen = songEditScreenBuilder();
    installDataFolder();
    installDatabaseProvider();
    window.resize(1000, 700);
    window.show();
    setAppWindowController(&fakeWindow);
  }
  void TearDown() override {
    pumpUntil([] { return runningStartupMaintenances() == 0; });
    startup.reset();
    setFileDialogFacility(nullptr);
    PendingImportFile::resetForTesting();
    setAppWindowController(nullptr);
    restoreDatabaseProvider();
  }
  void start() {
    StartupEnvironment environment = realEnvironment(neighbours);
    environment.hooks.rootView = [build = environment.hooks.rootView](StartupContext& c) {
      return seededBefore(build, &c);
    };
    startup = std::make_unique<QuorvellaStartup>(std::move(environment));
    runTask(startup->run(), 30s);
    ASSERT_EQ(startup->state(), QuorvellaStartup::State::Running);
  }
  // The first view of type T in the window once it shows.
  template <class T>
  T* shown() const {
    T* found = nullptr;
    pumpUntil([&] {
      found = content()->findChild<T*>();
      return found && found->isVisible();
    });
    return found;
  }
  SongListScreen* shownSongs() const { return shown<SongListScreen>(); }
  EmptyBandWelcomeCard* welcome() const { return shown<EmptyBandWelcomeCard>(); }
  // The shown editor once its import has put up the chip.
  SongEditScreen* importedEditor() const {
    QPointer<SongEditScreen> editor;
    pumpUntil([&] {
      editor = content()->findChild<SongEditScreen*>();
      return editor && editor->isVisible() && editor->status().has_value();
    });
    return editor;
  }

  RecordingNeighbours fakes;
  StartupNeighbours neighbours = fakes.neighbours();
  std::unique_ptr<QuorvellaStartup> startup;
};

// A chart file handed to the running program: the editor opens for a new
// song with the chart converted and its chip; Ctrl+Enter writes it.
TEST_F(EditorStartup, AHandedOverChartFileOpensTheEditorWithItsChartConverted) {
  start();
  SongListScreen* tab = shownSongs();
  ASSERT_TRUE(tab);
  welcome();
  const QString file = dir.write(u"Blue Moon.cho"_s, kOnSongChart);
  PendingImportFile::instance().setValue(QList<QUrl>{QUrl::fromLocalFile(file)});
  SongEditScreen* editor = importedEditor();
  ASSERT_TRUE(editor);
  EXPECT_TRUE(editor->isNewSong());
  EXPECT_EQ(editor->status()->message, u"Converted from OnSong"_s);
  EXPECT_TRUE(editor->chartText().contains(u"[G]Words"_s));
  EXPECT_EQ(editor->title(), u"Blue Moon"_s);
  writeTestImage(window.grab().toImage(), u"screens_editor", u"started_program_handed_file");
  editor->titleField()->setFocus();
  QTest::keyClick(editor->titleField(), Qt::Key_Return, Qt::ControlModifier);
  pumpUntil([&] { return !navigator()->canPop(); });
  pumpUntil([&] { return tab->visibleSongs().size() == 1; });
  ASSERT_EQ(tab->visibleSongs().size(), 1);
  EXPECT_EQ(tab->visibleSongs().front().title, u"Blue Moon"_s);
}

// The welcome card's "Start your songbook" row names Ctrl+I: the
// chart-file dialog opens at once; cancelled, the untouched editor closes
// and the card is back; an OnSong file chosen fills the editor.
TEST_F(EditorStartup, TheWelcomeCardsImportKeyOpensTheChartFileDialog) {
  FakeFileDialogFacility files;
  setFileDialogFacility(&files);
  start();
  shownSongs();
  ASSERT_TRUE(welcome());
  files.answer = FakeFileDialogFacility::Answer::cancel;
  QTest::keyClick(window.windowHandle(), Qt::Key_I, Qt::ControlModifier);
  pumpUntil([&] { return files.opened() == 1; });
  EXPECT_EQ(files.lastTitle(), u"Import chart file"_s);
  pumpUntil([&] { return !navigator()->canPop(); });
  EXPECT_FALSE(content()->findChild<SongEditScreen*>());
  ASSERT_TRUE(welcome());

  files.answer = FakeFileDialogFacility::Answer::choose;
  files.pickPath = dir.write(u"set.onsong"_s, kOnSongChart);
  QTest::keyClick(window.windowHandle(), Qt::Key_I, Qt::ControlModifier);
  SongEditScreen* editor = importedEditor();
  ASSERT_TRUE(editor);
  EXPECT_EQ(files.opened(), 2);
  EXPECT_EQ(editor->status()->message, u"Converted from OnSong"_s);
  EXPECT_EQ(editor->title(), u"Blue Moon"_s);
}

}  // namespace
