/*
 * Runs the batch import from choosing a folder to the closing message, against a test database and
 * real files in a temporary directory. A flow takes its folder from a fake file dialog or from the
 * caller, scans it, shows the review dialog, writes the songs and ends in a message or a failures
 * dialog. The fixture starts it as a coroutine and keeps its answer in `done`; a test presses keys
 * in between and calls finish() before it checks songs and messages. Gated sources hold the scan
 * at a chosen file, so that the busy dialog and cancelling can be observed.
 */
#include "screens/import/batch_import_dialog.h"

#include "core/errors.h"
#include "core/file_system.h"
#include "fakes/fake_file_dialog_facility.h"
#include "fakes/library_fixture.h"
#include "import_test_support.h"
#include "keyboard/pending_undo.h"
#include "pdf/pdf_engine.h"
#include "records/entity_limits.h"
#include "repositories/drift_repositories.h"
#include "repositories/song_repository.h"
#include "support/temp_dir.h"
#include "support/test_image.h"
#include "ui/file_dialogs.h"
#include "ui/search/search_list_picker_dialog.h"
#include "ui/widgets/message_bar_host.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>
#include <QDir>
#include <QFile>
#include <QStackedWidget>

namespace qv {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::drainEvents;
using test::pumpUntil;

TEST(BatchImportMessages, SummaryAndFailureTitles) {
  // Only the new title is filled in, as that is what the summary quotes.
  auto replacement = [](const QString& title) {
    ImportReplacement r;
    r.after.title = title;
    return r;
  };
  struct Case {
    int imported;
    QList<QString> replaced;
    std::optional<QString> setlist;
    int german;
    QString expected;
  };
  // The imported count includes the replaced songs: 3 imported with 1 replaced reads "Imported 2
  // songs · replaced 1". When all were replaced, the import part drops out, and a single one is
  // named by its title.
  const QList<Case> cases = {
      {3, {}, std::nullopt, 0, u"Imported 3 songs"_s},
      {1, {}, std::nullopt, 0, u"Imported 1 song"_s},
      {1, {u"T"_s}, std::nullopt, 0, u"Replaced \"T\""_s},
      {3, {u"T"_s}, std::nullopt, 0, u"Imported 2 songs · replaced 1"_s},
      {2, {u"A"_s, u"B"_s}, std::nullopt, 0, u"Replaced 2 songs"_s},
      {3, {}, u"Gig"_s, 0, u"Imported 3 songs · created setlist \"Gig\""_s},
      {3, {}, std::nullopt, 2, u"Imported 3 songs\n2 charts read as German notation"_s},
      {3, {}, std::nullopt, 1, u"Imported 3 songs\n1 chart read as German notation"_s},
  };
  for (const Case& c : cases) {
    BatchImportCommitResult result;
    result.importedCount = c.imported;
    for (const QString& title : c.replaced) result.replacements << replacement(title);
    result.setlistName = c.setlist;
    result.germanCount = c.german;
    EXPECT_EQ(batchImportSummaryMessage(result), c.expected);
  }
  BatchImportCommitResult failed;
  // Refusals by the song limit count as skipped, other errors as failed. With A and B over the
  // limit and C not, the title below reads 2 skipped and 1 failed.
  failed.failures << BatchImportFailure{.label = u"A"_s, .error = {}, .isSongLimit = true};
  EXPECT_EQ(batchImportFailuresTitle(failed), u"Imported 0 songs · 1 skipped"_s);
  failed.importedCount = 40;
  failed.failures << BatchImportFailure{.label = u"B"_s, .error = {}, .isSongLimit = true};
  failed.failures << BatchImportFailure{.label = u"C"_s, .error = {}, .isSongLimit = false};
  EXPECT_EQ(batchImportFailuresTitle(failed), u"Imported 40 songs · 2 skipped · 1 failed"_s);
  EXPECT_EQ(noChartFilesMessage(),
            u"This folder has no files Quorvella can import. Supported: .cho, .chopro, .chordpro, .crd, .pro, "
            ".onsong, .txt, .pdf.\n\nQuorvella only reads files directly inside the folder you pick, not in "
            "subfolders."_s);
}

// A source whose listing and reads wait for the test: the listing until the
// gate is at 1, file i until it is at i + 2.
struct Gate {
  // Raised by the test, and only compared by the sources. At 4, the listing and the files with
  // index 0, 1 and 2 may pass.
  int opened = 0;
  // Counts reads that were asked for, including one still waiting at the gate.
  int started = 0;
  // Counts reads that got through. One less than `started` means that a file is being read right
  // now.
  int reads = 0;
};

class GatedEntry final : public ImportFolderEntry {
 public:
  GatedEntry(std::shared_ptr<Gate> gate, int index) : gate_(std::move(gate)), index_(index) {}
  // The first number is padded to two digits: index 0 gives "01 - Song 1.cho".
  QString name() const override { return u"%1 - Song %2.cho"_s.arg(index_ + 1, 2, 10, QChar(u'0')).arg(index_ + 1); }
  QCoro::Task<QByteArray> readBytes(std::optional<qint64>) const override {
    // The gate and the index are copied into the coroutine frame, so nothing after a suspension
    // needs this entry to be still alive.
    std::shared_ptr<Gate> gate = gate_;
    const int index = index_;
    ++gate->started;
    while (gate->opened < index + 2) co_await QCoro::sleepFor(2ms);
    ++gate->reads;
    co_return QByteArray("{title: Song ") + QByteArray::number(index + 1) + "}\n[C]la\n";
  }

 private:
  std::shared_ptr<Gate> gate_;
  int index_;
};

class GatedFolder final : public ImportFolder {
 public:
  explicit GatedFolder(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
  QCoro::Task<ImportFolderListing> list() const override {
    // Copied into the frame for the same reason as in the entries.
    std::shared_ptr<Gate> gate = gate_;
    while (gate->opened < 1) co_await QCoro::sleepFor(2ms);
    ImportFolderListing listing;
    listing.listedAnything = true;
    // All 40 entries share the one gate, so a single number steers the whole scan.
    for (int i = 0; i < 40; ++i) listing.entries << std::make_shared<GatedEntry>(gate, i);
    co_return listing;
  }

 private:
  std::shared_ptr<Gate> gate_;
};

class BatchImportFlow : public test::LibraryFixture {
 protected:
  void SetUp() override {
    // The library comes first because the repositories are built on its database.
    LibraryFixture::SetUp();
    root.SetUp();
    repositories = std::make_shared<DriftRepositories>(db());
    setFileDialogFacility(&files);
  }
  void TearDown() override {
    // The facility is a pointer to a member of this fixture, so it is taken back before the
    // fixture is destroyed.
    setFileDialogFacility(nullptr);
    root.TearDown();
    LibraryFixture::TearDown();
  }

  // Writes small files and returns the folder's path. The folder name matters to tests with
  // numbered files, where it is offered as the setlist name.
  QString folderWith(const QStringList& names, const QString& folderName = u"Charts"_s) {
    const QString path = QDir(area.path()).filePath(folderName);
    QDir().mkpath(path);
    for (const QString& name : names) {
      QFile file(QDir(path).filePath(name));
      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
      if (name.endsWith(u".png"_s)) {
        // Just the 8 bytes of the PNG signature, not a whole picture.
        file.write(QByteArray("\x89PNG\r\n\x1a\n", 8));
      } else {
        // The title is the part after the last " - ": "01 - Intro.cho" gets "Intro", and
        // "Alpha.cho" keeps "Alpha". The word Hello in the body later tells an imported song from
        // a seeded one.
        file.write(("{title: " + QFileInfo(name).completeBaseName().section(u" - "_s, -1) + "}\n[C]Hello [G]world\n")
                       .toUtf8());
      }
    }
    return path;
  }

  // Runs the flow over `folder` (none: the picker).
  void start(std::shared_ptr<const ImportFolder> folder = {}) {
    // The flow is given plain pointers to the engine and the timers, so both must live until it
    // has ended.
    QCoro::Task<> flow =
        showBatchImportDialog(root.navigator, test::kLocalBand, u"Local Band"_s, repositories, u"local-user"_s,
                              std::move(folder), BatchImportServices{.pdfEngine = &engine, .timers = &root.timers});
    done.emplace(test::finishedTask(std::move(flow)));
  }
  // Call this once the test has made its last input, and before looking at what the flow wrote or
  // said.
  void finish() { EXPECT_TRUE(done->value()); }
  QString message() const { return root.bars->currentMessage(); }
  // Counts the local band's songs that are not marked deleted; other bands are left out.
  int songCount() {
    return static_cast<int>(
        scalar(u"SELECT COUNT(*) FROM songs WHERE band_id = ? AND deleted = 0"_s, {test::kLocalBand}));
  }

  test::ImportTestRoot root;
  std::shared_ptr<DriftRepositories> repositories;
  test::FakeFileDialogFacility files;
  test::TempDir area;
  PdfEngine engine;
  // Declared last and so destroyed first, before the engine, the timers and the repositories that
  // the flow uses.
  std::optional<test::Answer<bool>> done;
};

// The tests that write pictures run in a dark and a light theme.
class BatchImportFlowThemed : public BatchImportFlow, public ::testing::WithParamInterface<const char*> {
 protected:
  // The window must exist before its theme can change, so the base runs first. "dark" changes
  // nothing.
  void SetUp() override {
    BatchImportFlow::SetUp();
    if (std::string(GetParam()) == "light") test::useLightTheme(root.window.get());
  }
};

// The parameter itself becomes the test name's suffix, dark or light.
INSTANTIATE_TEST_SUITE_P(Themes, BatchImportFlowThemed, ::testing::Values("dark", "light"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_F(BatchImportFlow, APickedFolderImportsItsSongsWithoutABusyDialogWhenQuick) {
  // A .txt file counts as a chart too, so all three are imported.
  files.directory = folderWith({u"Alpha.cho"_s, u"Beta.cho"_s, u"Gamma.txt"_s});
  start();
  QvDialog* review = test::dialogTitled(root.navigator, u"Import into Local Band"_s);
  ASSERT_NE(review, nullptr);
  EXPECT_EQ(files.lastTitle(), u"Import folder of songs"_s);
  // The scan ended before the delay: its timer never showed a dialog.
  root.timers.advance(kScanBusyDialogDelay);
  EXPECT_EQ(test::topDialog(root.navigator), review);
  // No numbered folder: no setlist pane.
  EXPECT_EQ(review->spec().width, QvDialogWidth::wide);
  root.key(Qt::Key_Return, Qt::ControlModifier);
  finish();
  EXPECT_EQ(songCount(), 3);
  EXPECT_EQ(message(), u"Imported 3 songs"_s);
  // Nothing was replaced, so there is nothing to undo. The button may be missing or just hidden,
  // and both pass.
  EXPECT_EQ(root.bars->actionButton() ? root.bars->actionButton()->isVisible() : false, false);
}

TEST_F(BatchImportFlow, ACancelledPickerEndsSilentlyAndTheWindowStaysWhileItIsOpen) {
  files.answer = test::FakeFileDialogFacility::Answer::cancel;
  // The fake keeps its dialog open until release(), which gives the test a moment to look at the
  // flow while it waits.
  files.holdOpen = true;
  start();
  pumpUntil([&] { return files.isOpen(); });
  EXPECT_TRUE(fileDialogInFlight());
  files.release();
  finish();
  EXPECT_EQ(message(), QString());
  EXPECT_EQ(test::topDialog(root.navigator), nullptr);
}

TEST_F(BatchImportFlow, ANumberedFolderOffersItsNameAsTheSetlist) {
  files.directory = folderWith({u"01 - Intro.cho"_s, u"02 - Song.txt"_s, u"03 - Outro.cho"_s}, u"Gig"_s);
  start();
  auto* review =
      dynamic_cast<SearchListPickerDialog<int>*>(test::dialogTitled(root.navigator, u"Import into Local Band"_s));
  ASSERT_NE(review, nullptr);
  // Numbered names bring the second pane with the setlist name; without them the review has the
  // wide, single-pane width.
  EXPECT_EQ(review->spec().width, QvDialogWidth::twoPane);
  auto* name = review->findChild<QLineEdit*>(u"batch-import-setlist-name"_s);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), u"Gig"_s);
  root.key(Qt::Key_Return, Qt::ControlModifier);
  finish();
  EXPECT_EQ(message(), u"Imported 3 songs · created setlist \"Gig\""_s);
}

TEST_P(BatchImportFlowThemed, OnlyImagesGiveTheNoChartsDialog) {
  files.directory = folderWith({u"cover.png"_s, u"back.png"_s});
  start();
  QvDialog* notice = test::dialogTitled(root.navigator, u"No chart files found"_s);
  ASSERT_NE(notice, nullptr);
  // Compared with the function's own text, whose exact wording BatchImportMessages pins down.
  EXPECT_EQ(test::labelText(notice, u"no-charts-text"_s), noChartFilesMessage());
  test::writeThemedImage(root.window.get(), u"no-charts"_s);
  root.key(Qt::Key_Return);
  finish();
  EXPECT_EQ(test::topDialog(root.navigator), nullptr);
  EXPECT_EQ(message(), QString());
}

TEST_F(BatchImportFlow, OpenedFilesNeedNoPickerAndOfferNoSetlist) {
  const QString path = folderWith({u"01 - One.cho"_s, u"02 - Two.cho"_s});
  start(openedFilesImportFolder({QDir(path).filePath(u"01 - One.cho"_s), QDir(path).filePath(u"02 - Two.cho"_s)}));
  QvDialog* review = test::dialogTitled(root.navigator, u"Import into Local Band"_s);
  ASSERT_NE(review, nullptr);
  // The folder was handed in, so the file dialog is never opened. The names are numbered, yet
  // files opened this way offer no setlist, hence the wide review below.
  EXPECT_EQ(files.opened(), 0);
  EXPECT_EQ(review->spec().width, QvDialogWidth::wide);
  root.key(Qt::Key_Escape);
  finish();
  EXPECT_EQ(message(), QString());
  EXPECT_EQ(songCount(), 0);
}

TEST_P(BatchImportFlowThemed, ASlowScanShowsItsBusyDialogAndCancelStopsAfterTheFileBeingRead) {
  auto gate = std::make_shared<Gate>();
  start(std::make_shared<GatedFolder>(gate));
  drainEvents();
  // The gate is still at 0, so the listing hangs, but the delay has not passed yet and no dialog
  // may show.
  EXPECT_EQ(test::topDialog(root.navigator), nullptr);
  root.timers.advance(kScanBusyDialogDelay);
  QvDialog* busy = test::dialogTitled(root.navigator, u"Looking for charts"_s);
  ASSERT_NE(busy, nullptr);
  EXPECT_EQ(busy->spec().width, QvDialogWidth::hero);
  EXPECT_EQ(test::labelText(busy, u"scan-busy-text"_s), u"Looking for charts..."_s);
  test::writeThemedImage(root.window.get(), u"busy-before-report"_s);
  // Lets the listing and three files through; the fourth waits, so the count stays at 3 of 40
  // while the picture is taken.
  gate->opened = 4;
  pumpUntil([&] { return test::labelText(busy, u"scan-busy-text"_s) == u"Reading 3 of 40..."_s; });
  test::writeThemedImage(root.window.get(), u"busy-reading"_s);
  EXPECT_NE(test::dialogButton(busy, u"Cancel"_s), nullptr);
  // A click on the barrier leaves it open.
  QTest::mouseClick(root.navigator->currentRoute(), Qt::LeftButton, {}, QPoint(2, 2));
  drainEvents();
  EXPECT_EQ(test::topDialog(root.navigator), busy);

  // The fifth file is being read when Esc cancels.
  gate->opened = 5;
  // At 5 the file with index 3 passes and index 4, which needs 6, waits. That makes five reads
  // started and four finished.
  pumpUntil([&] { return gate->started == 5; });
  EXPECT_EQ(gate->reads, 4);
  root.key(Qt::Key_Escape);
  // Opened wide after the cancel, so only the flow itself can stop the remaining 35 files from
  // being read.
  gate->opened = 100;
  finish();
  // The read that was under way still completes, and no sixth one begins.
  EXPECT_EQ(gate->reads, 5);
  EXPECT_EQ(test::topDialog(root.navigator), nullptr);
  EXPECT_EQ(message(), QString());
}

TEST_P(BatchImportFlowThemed, AReplacementGivesTheUndoToastWhoseUndoPutsTheSongBack) {
  seedSongs(test::kLocalBand, 1);
  const QString songId = u"seed-band-local-1"_s;
  // "Seed 1" matches the seeded song and can replace it, while "Fresh" is new. This gives one
  // import and one replacement.
  files.directory = folderWith({u"Seed 1.cho"_s, u"Fresh.cho"_s});
  start();
  QvDialog* review = test::dialogTitled(root.navigator, u"Import into Local Band"_s);
  ASSERT_NE(review, nullptr);
  QTest::mouseClick(review->findChild<QPushButton*>(u"batch-import-replace-all"_s), Qt::LeftButton);
  drainEvents();
  test::writeThemedImage(root.window.get(), u"review-replace"_s);
  root.key(Qt::Key_Return, Qt::ControlModifier);
  finish();
  EXPECT_EQ(message(), u"Imported 1 song · replaced 1"_s);
  test::writeThemedImage(root.window.get(), u"undo-toast"_s);
  // Asks the database whether the seeded song now has the body that folderWith writes.
  auto replacedNow = [&] {
    return scalar(u"SELECT COUNT(*) FROM songs WHERE id = ? AND chordpro_body LIKE '%Hello%'"_s, {songId}) == 1;
  };
  EXPECT_TRUE(replacedNow());
  EXPECT_TRUE(PendingUndo::instance().isArmed());
  ASSERT_NE(root.bars->actionButton(), nullptr);
  QTest::mouseClick(root.bars->actionButton(), Qt::LeftButton);
  // The undo runs asynchronously after the click, so the old body has to be waited for.
  pumpUntil([&] { return !replacedNow(); });
  // Undo restores the replaced song but leaves the newly imported one: two songs remain.
  EXPECT_EQ(songCount(), 2);
  EXPECT_FALSE(PendingUndo::instance().isArmed());
  // The undo holds the repositories until its last step; the database
  // closes only after it.
  pumpUntil([&] { return repositories.use_count() == 1; });
  EXPECT_EQ(repositories.use_count(), 1);
}

TEST_F(BatchImportFlow, ClosingTheBusyDialogByAPopCancels) {
  auto gate = std::make_shared<Gate>();
  // The listing and two files may pass, so the scan is stuck at the third when the dialog is
  // popped.
  gate->opened = 3;
  start(std::make_shared<GatedFolder>(gate));
  root.timers.advance(kScanBusyDialogDelay);
  ASSERT_NE(test::dialogTitled(root.navigator, u"Looking for charts"_s), nullptr);
  // Pops the route directly, without the Cancel button or a key, and must cancel all the same.
  EXPECT_TRUE(root.navigator->pop());
  gate->opened = 100;
  finish();
  // The point is only that the scan stopped early, so no exact number of reads is required.
  EXPECT_LT(gate->reads, 40);
  EXPECT_EQ(test::topDialog(root.navigator), nullptr);
  EXPECT_EQ(message(), QString());
}

TEST_F(BatchImportFlow, AViewGoneWhileThePickerIsOpenEndsTheFlowSilently) {
  files.directory = folderWith({u"Alpha.cho"_s});
  files.holdOpen = true;
  // This widget is the view the flow starts from, kept apart from the navigator so that it can be
  // deleted alone.
  auto* view = new QWidget(root.tabs->widget(0));
  QCoro::Task<> flow = showBatchImportDialog(view, test::kLocalBand, u"Local Band"_s, repositories, u"local-user"_s, {},
                                             BatchImportServices{.pdfEngine = &engine, .timers = &root.timers});
  done.emplace(test::finishedTask(std::move(flow)));
  pumpUntil([&] { return files.isOpen(); });
  // It goes before the file dialog answers, so the flow resumes with a chosen folder but no view.
  delete view;
  files.release();
  finish();
  EXPECT_EQ(test::topDialog(root.navigator), nullptr);
  EXPECT_EQ(songCount(), 0);
}

TEST_F(BatchImportFlow, AMessageBarGoneBeforeTheResultEndsTheFlowWithTheSongsWritten) {
  files.directory = folderWith({u"Alpha.cho"_s, u"Beta.cho"_s});
  start();
  ASSERT_NE(test::dialogTitled(root.navigator, u"Import into Local Band"_s), nullptr);
  delete root.bars;
  // Cleared so that the test root does not keep a dangling pointer. message() reads through it and
  // cannot be used after this.
  root.bars = nullptr;
  root.key(Qt::Key_Return, Qt::ControlModifier);
  finish();
  EXPECT_EQ(songCount(), 2);
}

// A source whose listing fails, for the path on which the scan ends in an error.
class UnlistableFolder final : public ImportFolder {
 public:
  QCoro::Task<ImportFolderListing> list() const override {
    throw FileSystemError(u"Cannot list /gone: No such file or directory"_s);
    // Never reached, but co_return makes this function a coroutine. The exception is thereby kept
    // in the task and raised where it is awaited, not at the call.
    co_return ImportFolderListing{};
  }
};

TEST_F(BatchImportFlow, AFailedScanSaysImportFailedWithTheError) {
  start(std::make_shared<UnlistableFolder>());
  finish();
  EXPECT_EQ(message(), u"Import failed: Cannot list /gone: No such file or directory"_s);
  EXPECT_EQ(test::topDialog(root.navigator), nullptr);
}

TEST_P(BatchImportFlowThemed, ASongLimitRefusalAloneShowsTheFailuresDialogAndNoMessage) {
  // Fills the synced band exactly to its limit, so that even one more song is refused.
  seedSongs(test::kSyncedBand, static_cast<int>(kCloudBandSongLimit));
  files.directory = folderWith({u"Over <b>the limit.cho"_s});
  // Called directly because start() is tied to the local band.
  QCoro::Task<> flow =
      showBatchImportDialog(root.navigator, test::kSyncedBand, u"Cloud Band"_s, repositories, u"local-user"_s, {},
                            BatchImportServices{.pdfEngine = &engine, .timers = &root.timers});
  done.emplace(test::finishedTask(std::move(flow)));
  ASSERT_NE(test::dialogTitled(root.navigator, u"Import into Cloud Band"_s), nullptr);
  root.key(Qt::Key_Return, Qt::ControlModifier);
  QvDialog* failures = test::dialogTitled(root.navigator, u"Imported 0 songs · 1 skipped"_s);
  ASSERT_NE(failures, nullptr);
  // The label comes from the file, shown as plain text.
  auto* label = failures->findChild<QLabel*>(u"import-failure-label"_s);
  ASSERT_NE(label, nullptr);
  // The file name contains "<b>", which a label set to rich text could take as markup and not
  // show.
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(label->text(), u"Over <b>the limit"_s);
  auto* error = failures->findChild<QLabel*>(u"import-failure-error"_s);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->textFormat(), Qt::PlainText);
  // The error only has to be there; its wording is left open.
  EXPECT_FALSE(error->text().isEmpty());
  test::writeThemedImage(root.window.get(), u"failures"_s);
  root.key(Qt::Key_Return);
  finish();
  // Nothing was imported, so the failures dialog is the whole report and no message follows it.
  EXPECT_EQ(message(), QString());
}

}  // namespace
}  // namespace qv
