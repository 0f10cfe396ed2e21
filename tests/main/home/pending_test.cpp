// What the home view hands on once revealed: opened files, join links, and
// the file-dialog probe.

#include "band/active_band_controller.h"
#include "band/pending_join_code.h"
#include "fakes/fake_file_dialog_facility.h"
#include "home_test_support.h"
#include "import/pending_import_file.h"
#include "keyboard/unsaved_changes_guard.h"
#include "main/process_objects.h"
#include "menu/menu_states.h"
#include "repositories/drift_repositories.h"
#include "screens/import/batch_import_dialog.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "ui/dialog_route.h"
#include "ui/foundation/band_scope.h"
#include "ui/foundation/navigator.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/onboarding/first_run_welcome.h"
#include "ui/qv_dialog.h"
#include "ui/widgets/message_bar_host.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QFile>
#include <QRegularExpression>

namespace qv::test {
namespace {

using Phase = qv::detail::AppHome::Phase;

struct BatchCall {
  QString bandId;
  QString bandName;
  QString authorId;
  QStringList files;
};

// The parameters are taken by value because a coroutine keeps its own copies in its frame;
// references could outlive what they name.
QCoro::Task<> recordBatch(std::shared_ptr<QList<BatchCall>> calls, BatchCall call) {
  calls->append(std::move(call));
  co_return;
}

// Gives a fixed answer in the form of a task, as the leave check below has to return one.
QCoro::Task<bool> answer(bool allow) { co_return allow; }

// Regular files of these names in one folder for the whole program: only
// those are handed on.
const test::TempDir& chartsFolder() {
  // Made on first use and never deleted, so a path handed to the view stays good after the test
  // that wrote the file.
  static const auto* folder = new test::TempDir;
  return *folder;
}

QString chartPath(const QString& name) { return chartsFolder().file(name); }

// Really writes each file before giving its URL, because a URL without a file behind it would be
// dropped by the view. The same name gives the same path each time, which chartPath relies on.
QList<QUrl> filesNamed(const QStringList& names) {
  QList<QUrl> files;
  for (const QString& name : names) files << QUrl::fromLocalFile(chartsFolder().write(name, "{title: x}"));
  return files;
}

class PendingTest : public HomeTest {
 protected:
  // Replaces the editor and the batch import with recorders. This has to be done before startHome,
  // when inputs() copies the seams.
  void SetUp() override {
    HomeTest::SetUp();
    // The closures capture the shared lists and not the fixture, so a late call still has a list
    // to write to.
    seams.songEditScreen = [edits = edits](SongEditScreenInputs in) -> QWidget* {
      edits->append(in);
      auto* page = new QWidget;
      page->setObjectName(QStringLiteral("song-editor-fake"));
      return page;
    };
    // The window and the repositories are left out of the record; the tests compare only the band,
    // the author and the files.
    seams.batchImport = [calls = batches](QWidget*, QString bandId, QString bandName,
                                          std::shared_ptr<const Repositories>, QString authorId, QStringList files) {
      return recordBatch(calls, BatchCall{bandId, bandName, authorId, files});
    };
  }
  // A revealed library of `band`, active, on a device past its first run.
  void startRevealed(const QString& activeId) {
    setSetting(QStringLiteral("first_run_welcome_done"), QStringLiteral("true"));
    activeBand->setValue(activeId);
    startHome();
    pumpUntilPhase(Phase::revealed);
    drainEvents();
  }

  std::shared_ptr<QList<SongEditScreenInputs>> edits = std::make_shared<QList<SongEditScreenInputs>>();
  std::shared_ptr<QList<BatchCall>> batches = std::make_shared<QList<BatchCall>>();
};

// One file opens one editor as the second route. A file handed over while that editor is open
// waits in PendingImportFile until the editor is popped.
TEST_F(PendingTest, OneFileOpensTheEditor_FilesHandedOverMeanwhileOpenAfterItCloses) {
  const Band band = addBand(QStringLiteral("Band"), QStringLiteral("LOCAL1"));
  startRevealed(band.id);
  PendingImportFile::instance().setValue(filesNamed({QStringLiteral("a.cho")}));
  // Depth 2 is the home view plus the editor over it.
  pumpUntil([&] { return navigator().depth() == 2; });
  ASSERT_EQ(edits->size(), 1);
  EXPECT_EQ(edits->at(0).bandId, band.id);
  EXPECT_EQ(edits->at(0).importFile, chartPath(QStringLiteral("a.cho")));
  EXPECT_FALSE(edits->at(0).openFilePicker);
  EXPECT_EQ(edits->at(0).repositories, repositories);
  // The view takes the value as it opens the editor; if it stayed, the same file would open again
  // after the pop.
  EXPECT_FALSE(PendingImportFile::instance().value());

  PendingImportFile::instance().setValue(filesNamed({QStringLiteral("b.cho")}));
  drainEvents();
  EXPECT_EQ(edits->size(), 1);
  // The value still being there is what keeps b.cho from getting lost: it has not been taken, only
  // put off.
  EXPECT_TRUE(PendingImportFile::instance().value());
  navigator().pop();
  pumpUntil([&] { return edits->size() == 2; });
  ASSERT_EQ(edits->size(), 2);
  EXPECT_EQ(edits->at(1).importFile, chartPath(QStringLiteral("b.cho")));
}

// Only a file: URI naming a regular local file is handed on: a folder, a
// FIFO, a missing file and another scheme are dropped.
TEST_F(PendingTest, OnlyRegularLocalFilesAreHandedOn) {
  const Band band = addBand(QStringLiteral("Band"), QStringLiteral("LOCAL1"));
  startRevealed(band.id);
  const test::TempDir folder;
  // A FIFO exists and has a path like a file, but opening one for reading can block until a writer
  // comes, so a check for existence alone would not be enough.
  const QString fifo = folder.file(QStringLiteral("pipe"));
  ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  // Four URLs and not one usable file: neither the editor nor the batch import may open, although
  // the list itself is not empty.
  PendingImportFile::instance().setValue(QList<QUrl>{QUrl::fromLocalFile(folder.path()), QUrl::fromLocalFile(fifo),
                                                     QUrl::fromLocalFile(folder.file(QStringLiteral("gone.cho"))),
                                                     QUrl(QStringLiteral("https://example.com/a.cho"))});
  drainEvents();
  EXPECT_TRUE(edits->isEmpty());
  EXPECT_TRUE(batches->isEmpty());
  EXPECT_EQ(navigator().depth(), 1);
  // One good file among dropped ones opens the editor for it alone.
  PendingImportFile::instance().setValue(
      QList<QUrl>{QUrl(QStringLiteral("https://example.com/a.cho")), filesNamed({QStringLiteral("good.cho")}).first()});
  pumpUntil([&] { return edits->size() == 1; });
  EXPECT_EQ(edits->at(0).importFile, chartPath(QStringLiteral("good.cho")));
  EXPECT_FALSE(edits->at(0).song);
}

struct BatchCase {
  const char* name;
  // When false, the active id is "gone", which no row has, so the look-up of the band's name finds
  // nothing.
  bool activeNamesABand;
  bool mayEdit;
  std::optional<QString> bandName;  // none: no batch import
};

class SeveralOpenedFiles : public PendingTest, public ::testing::WithParamInterface<BatchCase> {};

// Three regular files go to the batch import in the order given, provided that the rights on the
// window allow editing.
TEST_P(SeveralOpenedFiles, OpenTheBatchImportWhenTheUserMayEdit) {
  const BatchCase& c = GetParam();
  const Band band = addBand(QStringLiteral("The Band"), QStringLiteral("LOCAL1"));
  startRevealed(c.activeNamesABand ? band.id : QStringLiteral("gone"));
  BandRights rights;
  rights.canEdit = c.mayEdit;
  // The rights are attached to the window after the reveal and before the files arrive, so they
  // are in place when the view decides about the import.
  new BandScope(&window(), rights);
  PendingImportFile::instance().setValue(
      filesNamed({QStringLiteral("a.cho"), QStringLiteral("b.pdf"), QStringLiteral("c.txt")}));
  // A refusal gives nothing to wait for, so that case relies on the drained events and the
  // database round trip below.
  if (c.bandName) pumpUntil([&] { return !batches->isEmpty(); });
  drainEvents();
  // A round trip through the database: a band look-up started for the
  // import has answered by now.
  runTask(repositories->bands().getById(band.id));
  drainEvents();
  // The files are taken in the refused case too, so they do not turn up later when the rights
  // change.
  EXPECT_FALSE(PendingImportFile::instance().value());
  if (!c.bandName) {
    EXPECT_TRUE(batches->isEmpty());
    return;
  }
  ASSERT_EQ(batches->size(), 1);
  EXPECT_EQ(batches->at(0).bandName, *c.bandName);
  // The active id is passed on as it stands even when no band has it; only the name falls back, to
  // "this band".
  EXPECT_EQ(batches->at(0).bandId, c.activeNamesABand ? band.id : QStringLiteral("gone"));
  EXPECT_EQ(batches->at(0).authorId, QStringLiteral("local-user"));
  EXPECT_EQ(batches->at(0).files, QStringList({chartPath(QStringLiteral("a.cho")), chartPath(QStringLiteral("b.pdf")),
                                               chartPath(QStringLiteral("c.txt"))}));
}

INSTANTIATE_TEST_SUITE_P(Home, SeveralOpenedFiles,
                         ::testing::Values(BatchCase{"NamedBand", true, true, QStringLiteral("The Band")},
                                           BatchCase{"MissingBand", false, true, QStringLiteral("this band")},
                                           BatchCase{"MayNotEdit", true, false, std::nullopt}),
                         [](const ::testing::TestParamInfo<BatchCase>& info) { return std::string(info.param.name); });

// The running program's seam over the library database: the review of the
// handed files, and their import.
TEST_F(PendingTest, SeveralOpenedFilesReachTheReviewAndImportIntoTheActiveBand) {
  // Puts the real import in place of the recorder from SetUp, and does so before startRevealed
  // copies the seams.
  seams.batchImport = batchImportOfOpenedFiles();
  const Band band = addBand(QStringLiteral("The Band"), QStringLiteral("LOCAL1"));
  TempDir folder;
  QList<QUrl> files;
  for (const QString& name : {QStringLiteral("a.cho"), QStringLiteral("b.cho"), QStringLiteral("c.txt")}) {
    QFile file(folder.file(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Each file gets its own title, such as "Song a.cho", and one line with a chord. The QFile
    // closes at the end of each pass, so the contents are on disk before the files are handed
    // over.
    file.write(QByteArray("{title: Song ") + name.toUtf8() + "}\n[C]la\n");
    files << QUrl::fromLocalFile(folder.file(name));
  }
  startRevealed(band.id);
  auto* messages = new MessageBarHost(&window());
  PendingImportFile::instance().setValue(files);
  QvDialog* review = nullptr;
  // `review` is set anew on each turn and stays null while the current route is not a dialog.
  // Waiting for the title makes sure that this is the review and not some other dialog shown
  // before it.
  pumpUntil([&] {
    auto* route = qobject_cast<DialogRoute*>(navigator().currentRoute());
    review = route ? qobject_cast<QvDialog*>(route->dialog()) : nullptr;
    return review && review->spec().title == QStringLiteral("Import into The Band");
  });
  EXPECT_EQ(review->spec().confirmLabel, QStringLiteral("Import 3 songs"));
  review->confirm();
  // The message comes after the import has finished, so the rows can be counted right after it.
  pumpUntil([&] { return messages->currentMessage() == QStringLiteral("Imported 3 songs"); });
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM songs WHERE band_id = ? AND deleted = 0"), {band.id}), 3);
}

// The file is there before the view starts on a fresh install. It must wait through seeding and
// the welcome dialog, and then win over the tour that the start button asks for.
TEST_F(PendingTest, OpenedFilesWaitForTheRevealAndTheTourYieldsToThem) {
  PendingImportFile::instance().setValue(filesNamed({QStringLiteral("a.cho")}));
  startHome();
  pumpUntilPhase(Phase::warming);
  pumpUntil([&] { return shownShell() != nullptr; });
  drainEvents();
  // The shell exists by now but the view is still warming: a library being built is not enough for
  // the file to open.
  EXPECT_TRUE(edits->isEmpty());
  // Six is the number of songs HomeTest::seed makes; the report stands in for a real library view,
  // which the recording shell does not have.
  FirstRunRevealGate::markLibraryRendered(shownShell(), 6);
  startTour();
  pumpUntilPhase(Phase::revealed);
  pumpUntil([&] { return edits->size() == 1; });
  drainEvents();
  // The editor is opened for the seeded sample band, which is the active one after the first run.
  EXPECT_EQ(edits->at(0).bandId, sampleBand->id);
  EXPECT_FALSE(FirstRunCoachTour::instance().isRunning());
}

struct JoinCase {
  const char* name;
  bool allowLeave;
};

class PendingJoinLink : public PendingTest, public ::testing::WithParamInterface<JoinCase> {};

// Starts with the tour running and a second route on top, then hands over a join code. If leaving
// is allowed, both must be gone when the hub opens; if not, the code is dropped and the route
// stays.
TEST_P(PendingJoinLink, OpensTheBandHubOverTheFirstRouteOrIsDropped) {
  const Band band = addBand(QStringLiteral("Band"), QStringLiteral("LOCAL1"));
  startRevealed(band.id);
  // The pointer shares ownership of the repositories while pointing at the settings inside them,
  // so whoever holds it keeps the whole object alive.
  runTask(FirstRunCoachTour::instance().maybeStart(
      std::shared_ptr<const SettingsRepository>(repositories, &repositories->settings())));
  ASSERT_TRUE(FirstRunCoachTour::instance().isRunning());
  navigator().push(new QWidget);
  drainEvents();
  const bool allow = GetParam().allowLeave;
  // `allow` is captured by value, so the check does not depend on the local variable.
  const LeaveCheck check = makeLeaveCheck([allow](QWidget*) { return answer(allow); });
  processUnsavedChangesGuard().bind(check);
  QStringList opened;
  int depthAtOpen = 0;
  // The depth is noted inside the opener, because the order matters: the upper route has to be
  // gone before the hub opens, not just by the end of the test.
  BandMenuState::instance().bindOpener([&](QWidget*) {
    depthAtOpen = navigator().depth();
    opened << PendingJoinCode::instance().take().value_or(QString());
  });
  PendingJoinCode::instance().setValue(QStringLiteral("JOIN7"));
  drainEvents();
  // Holds for both cases: the opener takes the code when leaving is allowed, and the view drops it
  // on a refusal so that it cannot come back later.
  EXPECT_FALSE(PendingJoinCode::instance().value());
  if (allow) {
    EXPECT_EQ(opened, QStringList{QStringLiteral("JOIN7")});
    EXPECT_EQ(depthAtOpen, 1);
    EXPECT_FALSE(FirstRunCoachTour::instance().isRunning());
  } else {
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(navigator().depth(), 2);
  }
  // The guard belongs to the process, so the check must be taken off again or it would go on
  // answering in later tests.
  processUnsavedChangesGuard().unbind(check);
}

INSTANTIATE_TEST_SUITE_P(Home, PendingJoinLink,
                         ::testing::Values(JoinCase{"Allowed", true}, JoinCase{"Refused", false}),
                         [](const ::testing::TestParamInfo<JoinCase>& info) { return std::string(info.param.name); });

// The probe switched on over a cancelling fake dialog, its standard output
// captured; all of it is put back however the test ends.
class ProbeOn {
 public:
  // Must be constructed before the view starts, so that the variable, the fake dialog and the
  // capture are in place when the probe runs.
  ProbeOn() {
    qputenv("QV_FILE_DIALOG_PROBE", "1");
    dialogs.answer = FakeFileDialogFacility::Answer::cancel;
    setFileDialogFacility(&dialogs);
    testing::internal::CaptureStdout();
  }
  ~ProbeOn() {
    // GoogleTest allows one capture of standard output at a time, so a capture left open by a
    // failed assertion would break the next test that starts one.
    if (capturing_) output();
    qunsetenv("QV_FILE_DIALOG_PROBE");
    setFileDialogFacility(nullptr);
  }
  // A copy would undo the process-wide settings a second time and end the same capture twice.
  ProbeOn(const ProbeOn&) = delete;
  ProbeOn& operator=(const ProbeOn&) = delete;
  // Ends the capture and answers what it caught.
  QString output() {
    // Cleared so that the destructor does not end the capture again; for the same reason a test
    // may call output() just once.
    capturing_ = false;
    return QString::fromStdString(testing::internal::GetCapturedStdout());
  }

  FakeFileDialogFacility dialogs;

 private:
  bool capturing_ = true;
};

// With the window still hidden the library is built but no dialog may open. Showing the window
// sets the probe off, and draining the events afterwards would bring out a second run.
TEST_F(PendingTest, TheProbeRunsOnceAfterTheFirstFrameOfAWindowShownOnlyOverTheLibrary) {
  ProbeOn probe;
  setSetting(QStringLiteral("first_run_welcome_done"), QStringLiteral("true"));
  startHome(false);
  pumpUntil([&] { return shownShell() != nullptr; });
  drainEvents();
  EXPECT_EQ(probe.dialogs.opened(), 0);
  showWindow();
  pumpUntil([&] { return probe.dialogs.opened() > 0; });
  drainEvents();
  EXPECT_EQ(probe.dialogs.opened(), 1);
}

TEST_F(PendingTest, TheFileDialogProbeWritesItsThreeLines) {
  ProbeOn probe;
  FakeFileDialogFacility& dialogs = probe.dialogs;
  // Keeps the fake dialog open until release(), so that the probe can look at it while it is up
  // and write its middle line.
  dialogs.holdOpen = true;
  startRevealed(addBand(QStringLiteral("Band"), QStringLiteral("LOCAL1")).id);
  pumpUntil([&] { return dialogs.isOpen(); });
  dialogs.release();
  drainEvents();
  const QString out = probe.output();
  EXPECT_EQ(dialogs.opened(), 1);
  EXPECT_EQ(dialogs.lastTitle(), QStringLiteral("Open file dialog probe"));
  // Other output may be mixed in, so only the lines naming the probe are kept before they are
  // counted.
  const QStringList lines =
      out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).filter(QStringLiteral("QV_FILE_DIALOG_PROBE"));
  ASSERT_EQ(lines.size(), 3) << out.toStdString();
  EXPECT_EQ(lines[0], QStringLiteral("QV_FILE_DIALOG_PROBE: launching"));
  // The elapsed time differs from run to run, so the pattern accepts any number of milliseconds
  // and fixes the rest of the line.
  EXPECT_TRUE(QRegularExpression(
                  QStringLiteral("^QV_FILE_DIALOG_PROBE: native-sheet-open=false via not-macos \\(after \\d+ms\\)$"))
                  .match(lines[1])
                  .hasMatch())
      << lines[1].toStdString();
  EXPECT_EQ(lines[2], QStringLiteral("QV_FILE_DIALOG_PROBE: returned"));
}

}  // namespace
}  // namespace qv::test
