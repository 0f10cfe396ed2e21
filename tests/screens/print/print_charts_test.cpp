// The print entry over a real library database: one run at a time, nothing
// to print, a calling screen gone while loading, the stored chord and
// comment switches, loose songs printed like a setlist, and a failing load.
#include "screens/print/print_charts.h"

#include "art/song_scoped_file_store.h"
#include "fakes/library_fixture.h"
#include "print_preview_fixture.h"
#include "repositories/drift_repositories.h"
#include "support/run_task.h"
#include "support/test_pdf.h"
#include "ui/foundation/navigator.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// The preview's window root, run by the library fixture around it.
class PrintChartsRoot final : public PrintPreviewTest {
 public:
  // GoogleTest leaves TestBody pure virtual, so this empty body is what lets the class be created
  // as a plain object. The using lines after it give PrintChartsTest public access to those
  // members.
  void TestBody() override {}
  using PrintPreviewTest::message;
  using PrintPreviewTest::render;
  using PrintPreviewTest::shownPreview;
};

// Joins two fixtures in one test: the library database by inheritance and the preview's window
// root as a member. GoogleTest runs SetUp and TearDown for the running test, not for the member,
// so both are forwarded by hand.
class PrintChartsTest : public LibraryFixture {
 protected:
  // The base goes first because db() is read on the next line to build the repositories.
  void SetUp() override {
    LibraryFixture::SetUp();
    repositories = std::make_shared<DriftRepositories>(db());
    root = std::make_unique<PrintChartsRoot>();
    root->SetUp();
  }
  // Takes things down in the reverse order of SetUp, so the window and an open preview are gone
  // before the repositories, and the repositories before the database.
  void TearDown() override {
    root->TearDown();
    root.reset();
    repositories.reset();
    LibraryFixture::TearDown();
  }
  void addSong(const QString& id, const QString& title, const QString& body, bool pdf = false) {
    exec(
        u"INSERT INTO songs (id, band_id, title, artist, chordpro_body, chart_is_pdf, deleted, updated_at, "
        u"updated_by) VALUES (?, ?, ?, 'Artist', ?, ?, 0, 1, 'me')"_s,
        {id, kLocalBand, title, body, pdf ? 1 : 0}, {u"songs"_s});
  }
  // Stores both halves of an imported PDF: the pdf_charts row and the file named after the song
  // id. File name and size in the row are fixed, whatever `file` holds. The song's own row must
  // come from addSong with pdf set.
  void addPdf(const QString& id, const QByteArray& file) {
    exec(u"INSERT INTO pdf_charts (song_id, file_name, byte_size, updated_at) VALUES (?, 'a.pdf', 1, 1)"_s, {id},
         {u"pdf_charts"_s});
    const QString dir = runTask(SongScopedFileStore::directory()) + u"/pdf_charts"_s;
    QDir().mkpath(dir);
    QFile out(dir + u'/' + id + u".pdf"_s);
    // A failed assertion leaves this helper, not the calling test, which runs on. The file is
    // flushed and closed when `out` goes out of scope.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file);
  }
  QWidget* context() const { return root->screens[0]; }
  int depth() const { return root->navigator->depth(); }
  // Not a coroutine itself: it calls printCharts at once and hands its task on, so loading has
  // begun before the caller awaits anything.
  QCoro::Task<> print(QStringList ids, QString title = u"Two songs"_s) {
    return printCharts(context(), plainChartEntries(ids), repositories, std::move(title));
  }
  // The text of the preview's finished document.
  QString previewText() {
    // Fires the debounce first, since the document is built by the render, then waits for it. A
    // document without text gives an empty string.
    root->render();
    pumpUntil([this] { return root->shownPreview() && root->shownPreview()->lastDocument(); });
    return root->shownPreview()->lastDocument()->text.value_or(QString());
  }

  std::shared_ptr<DriftRepositories> repositories;
  std::unique_ptr<PrintChartsRoot> root;
};

TEST_F(PrintChartsTest, ASecondPrintWhileTheFirstLoadsOpensOnePreview_OneAfterItOpenedRunsAgain) {
  addSong(u"a"_s, u"Alpha"_s, u"[G]Alpha line"_s);
  addSong(u"b"_s, u"Bravo"_s, u"[C]Bravo line"_s);
  const int before = depth();
  QCoro::Task<> first = print({u"a"_s, u"b"_s});
  // The task runs up to its first suspension when called, so the state can be checked before it is
  // awaited.
  EXPECT_EQ(printChartsRun(), PrintChartsRun::loading);
  QCoro::Task<> second = print({u"a"_s});
  // The second task is awaited first, while the first is still unfinished. Both carry the default
  // title, so it is the depth that shows one preview was opened.
  runTask(std::move(second));
  runTask(std::move(first));
  drainEvents();
  EXPECT_EQ(depth(), before + 1);
  EXPECT_EQ(printChartsRun(), PrintChartsRun::idle);
  ASSERT_NE(root->shownPreview(), nullptr);
  EXPECT_EQ(root->shownPreview()->request().title, u"Two songs"_s);
  EXPECT_TRUE(root->shownPreview()->request().hasText);
  EXPECT_TRUE(root->shownPreview()->rerenders());

  // The first preview is still open here. The guard covers loading, not the time a preview is
  // shown, so this run adds a second one and the depth grows by two in all.
  runTask(print({u"a"_s}, u"Alpha"_s));
  drainEvents();
  EXPECT_EQ(depth(), before + 2);
}

TEST_F(PrintChartsTest, OnlyBreaksAndMissingSongsShowNothingToPrintAndOpenNoPreview) {
  const int before = depth();
  // One id names a break and the other has no row in the songs table, so neither yields a page.
  QList<SetlistEntry> entries = plainChartEntries({u"break:Intermission"_s, u"missing"_s});
  runTask(printCharts(context(), entries, repositories, u"Set"_s));
  drainEvents();
  EXPECT_EQ(root->message(), u"Nothing to print."_s);
  EXPECT_EQ(depth(), before);
  EXPECT_EQ(printChartsRun(), PrintChartsRun::idle);
}

TEST_F(PrintChartsTest, TheCallingScreenClosedWhileLoadingEndsTheRunWithoutAMessage) {
  // The missing song would lead to "Nothing to print." with a live caller, so the empty message
  // below shows that the run stopped because the caller was gone.
  auto* caller = new QWidget(context());
  const int before = depth();
  QCoro::Task<> printing = printCharts(caller, plainChartEntries({u"missing"_s}), repositories, u"Set"_s);
  delete caller;
  runTask(std::move(printing));
  drainEvents();
  EXPECT_EQ(root->message(), QString());
  EXPECT_EQ(depth(), before);
  EXPECT_EQ(printChartsRun(), PrintChartsRun::idle);
}

TEST_F(PrintChartsTest, ChordsAndCommentsPrintUnlessStoredOff_LooseSongsPrintInTheirOrderTwiceOver) {
  // The same song stands at both ends, so a loader that merged duplicates or grouped by id would
  // fail the count or the order checked below.
  const QList<SetlistEntry> entries = plainChartEntries({u"a"_s, u"b"_s, u"a"_s});
  ASSERT_EQ(entries.size(), 3);
  for (int index = 0; index < 3; ++index) EXPECT_EQ(entries[index].order, index);
  EXPECT_EQ(entries[2].songId, u"a"_s);
  EXPECT_FALSE(entries[0].keyOverride || entries[0].tempoOverride || entries[0].capoOverride);

  addSong(u"a"_s, u"Alpha"_s, u"{c: Softly now}\n[G]Alpha line"_s);
  addSong(u"b"_s, u"Bravo"_s, u"[C]Bravo line"_s);
  runTask(printCharts(context(), entries, repositories, u"Three"_s));
  drainEvents();
  ASSERT_NE(root->shownPreview(), nullptr);
  EXPECT_TRUE(root->shownPreview()->chordsShown());
  const QString text = previewText();
  // Counts the lyric rather than "Alpha", which is also the song's title.
  EXPECT_EQ(text.count(u"Alpha line"_s), 2) << text.toStdString();
  EXPECT_LT(text.indexOf(u"Bravo"_s), text.lastIndexOf(u"Alpha line"_s));
  EXPECT_TRUE(text.contains(u"Softly now"_s));
  // No title or lyric here has a capital G, so a match points to the chord.
  EXPECT_TRUE(text.contains(u"G"_s));
  // shownPreview() reads the current route, so without this pop the next checks could be met by
  // the old preview.
  root->navigator->pop();
  drainEvents();

  // The switches are stored before a fresh run because the first preview was opened without them.
  runTask(repositories->settings().setBool(u"show_comments"_s, false));
  runTask(repositories->settings().setBool(u"show_chords"_s, false));
  runTask(printCharts(context(), plainChartEntries({u"a"_s}), repositories, u"Alpha"_s));
  drainEvents();
  ASSERT_NE(root->shownPreview(), nullptr);
  EXPECT_FALSE(root->shownPreview()->chordsShown());
  EXPECT_FALSE(previewText().contains(u"Softly now"_s));
}

TEST_F(PrintChartsTest, AnImportedPdfPrintsAmongTheCharts) {
  addSong(u"a"_s, u"Alpha"_s, u"[G]Alpha line"_s);
  addSong(u"p"_s, u"Scanned"_s, QString(), true);
  addPdf(u"p"_s, writeTestPdf({testPdfPageOfLines({u"scanned page one"_s}), testPdfPageOfLines({u"two"_s})}));
  runTask(print({u"a"_s, u"p"_s}));
  drainEvents();
  ASSERT_NE(root->shownPreview(), nullptr);
  // Called for its wait; the text is dropped. The page count then holds one page for Alpha and two
  // from the PDF.
  previewText();
  EXPECT_EQ(root->shownPreview()->pageCount(), 3);
}

TEST_F(PrintChartsTest, AFailingLoadShowsCouldNotPrintChartsAndClearsTheRun) {
  // Dropping the table after the repositories are built makes the song query itself fail, instead
  // of finding no rows.
  exec(u"DROP TABLE songs"_s, {}, {u"songs"_s});
  const int before = depth();
  runTask(print({u"a"_s}));
  drainEvents();
  EXPECT_TRUE(root->message().startsWith(u"Could not print charts: "_s)) << root->message().toStdString();
  // Longer than the bare prefix means the error's own text follows it.
  EXPECT_GT(root->message().size(), QStringLiteral("Could not print charts: ").size());
  EXPECT_EQ(depth(), before);
  EXPECT_EQ(printChartsRun(), PrintChartsRun::idle);
}

}  // namespace
