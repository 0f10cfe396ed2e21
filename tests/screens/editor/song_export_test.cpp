/*
 * Exports songs into a temporary folder and checks the resulting files and the closing message. A
 * fake file dialog supplies the folder, a loader coroutine supplies the entries, and the
 * repositories supply attached images and PDFs. The helpers store a song, attach files to it and
 * run one export to its end; the later tests call exportSongs() directly to cancel, fail or
 * interrupt it.
 */
#include "editor_test_support.h"

#include "art/pdf_chart_store.h"
#include "art/song_art_store.h"
#include "core/errors.h"
#include "screens/editor/song_export.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "ui/widgets/message_bar_host.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

namespace qv {
namespace {

using test::runTask;
using namespace std::chrono_literals;

class SongExportTest : public test::EditorTest {
 protected:
  // Encodes the same picture on each call, so an exported image can be compared byte for byte with
  // a fresh one.
  static QByteArray jpeg() {
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG");
    return bytes;
  }
  // A stored song exported under `title` and `artist`.
  SongExportEntry entry(const QString& title, const QString& artist, const QString& prefix = QString()) {
    Song song = givenSong(u"Stored"_qs, u"[G]la"_qs);
    // The title and artist are changed only in the copy that is exported. Unusual names such as
    // ".." never go through the repository, while the id still belongs to a stored song that files
    // can be attached to.
    song.title = title;
    song.artist = artist;
    return SongExportEntry{prefix, song};
  }
  void withArt(const SongExportEntry& e) {
    runTask(repositories->songArtStore().attach(jpeg(), u"art.jpg"_qs, e.song.id, true));
  }
  void withPdf(const SongExportEntry& e) {
    runTask(repositories->pdfChartStore().attach("%PDF-1.4 chart", u"chart.pdf"_qs, e.song.id));
  }
  // Exports `entries` into the folder and waits for the closing message.
  QString exportAll(QList<SongExportEntry> entries, std::optional<QString> folderName = std::nullopt) {
    files.answer = test::FakeFileDialogFacility::Answer::choose;
    files.directory = out.path();
    // Clears the message of an earlier export, so that the text returned below belongs to this
    // one.
    root.bars->removeCurrentMessage();
    // The entries are copied into the loader, and the loader itself outlives the export because
    // runTask() returns only when that has finished.
    auto loader = [entries]() -> QCoro::Task<QList<SongExportEntry>> { co_return entries; };
    runTask(exportSongs(root.window.get(), u"Export all songs in Lib to folder"_qs, loader, *repositories, u"Lib"_qs,
                        std::move(folderName)));
    return message();
  }
  QStringList written(const QString& sub = QString()) const {
    // Hidden files are included because a name such as ".._.._x.cho" starts with a dot. Folders
    // are left out. Sorting goes by character code, so capitals come before small letters.
    QStringList names = QDir(sub.isEmpty() ? out.path() : out.file(sub)).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
  }
  QByteArray contentOf(const QString& name) const {
    QFile file(out.file(name));
    // A file that can't be opened reads as empty, which makes the comparison in the test fail.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // Fresh for each test, since GoogleTest builds a new fixture object every time.
  test::TempDir out;
};

TEST_F(SongExportTest, FileNames_UniqueIgnoringCaseSanitisedAndKeptInsideTheFolder) {
  // The number goes by the name without regard to case: "Intro", "Intro (2)", then "intro (3)", as
  // some file systems treat these as one name. The missing title, ".." and "." all become
  // "Untitled". Slashes, colons and question marks turn into underscores, and a blank artist adds
  // no " - " part.
  QList<SongExportEntry> entries{
      entry(u"Intro"_qs, u""_qs),  entry(u"Intro"_qs, u" "_qs),       entry(u"intro"_qs, QString()),
      entry(QString(), QString()), entry(u"AC/DC: Live?"_qs, u""_qs), entry(u"../../x"_qs, u""_qs),
      entry(u"a/b"_qs, u""_qs),    entry(u".."_qs, u""_qs),           entry(u"."_qs, u""_qs)};
  EXPECT_EQ(exportAll(entries), u"Exported 9 songs from Lib"_qs);
  EXPECT_EQ(written(), (QStringList{u".._.._x.cho"_qs, u"AC_DC_ Live_.cho"_qs, u"Intro (2).cho"_qs, u"Intro.cho"_qs,
                                    u"Untitled (2).cho"_qs, u"Untitled (3).cho"_qs, u"Untitled.cho"_qs, u"a_b.cho"_qs,
                                    u"intro (3).cho"_qs}));
  // No title with a slash in it may have made a folder.
  EXPECT_TRUE(QDir(out.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
  EXPECT_TRUE(contentOf(u"Intro.cho"_qs).startsWith("{title: Intro}\n"));
}

// A ChordPro song after a PDF song of the same name must not take, nor
// overwrite, the first song's image.
TEST_F(SongExportTest, PdfSongWithArtwork_TwoFilesOfOneName_AndTheNextSongKeepsOffItsImage) {
  const SongExportEntry pdfSong = entry(u"X"_qs, u"Y"_qs);
  withPdf(pdfSong);
  withArt(pdfSong);
  const SongExportEntry choSong = entry(u"X"_qs, u"Y"_qs);
  withArt(choSong);
  const SongExportEntry plain = entry(u"X"_qs, u"Y"_qs);
  // A song's chart and image share one name. X - Y.jpg is taken by the PDF song, so the second
  // song uses "(2)" for both its files. The third has no image and X - Y.cho is still free, so it
  // needs no number.
  EXPECT_EQ(exportAll({pdfSong, choSong, plain}), u"Exported 3 songs from Lib"_qs);
  EXPECT_EQ(written(),
            (QStringList{u"X - Y (2).cho"_qs, u"X - Y (2).jpg"_qs, u"X - Y.cho"_qs, u"X - Y.jpg"_qs, u"X - Y.pdf"_qs}));
  EXPECT_EQ(contentOf(u"X - Y.pdf"_qs), QByteArray("%PDF-1.4 chart"));
  EXPECT_EQ(contentOf(u"X - Y.jpg"_qs), jpeg());
}

TEST_F(SongExportTest, Setlist_GoesIntoAFreshSubfolderWithTheRunningOrder) {
  // The folder exists beforehand, so the export has to choose "Gig (2)" and leave this one empty.
  ASSERT_TRUE(QDir(out.path()).mkdir(u"Gig"_qs));
  QList<SongExportEntry> entries;
  // The prefix is padded to two digits, so that "02 - " sorts before "10 - " and the file list
  // keeps the running order.
  for (int i = 1; i <= 12; ++i) entries << entry(u"Song %1"_qs.arg(i), u""_qs, u"%1 - "_qs.arg(i, 2, 10, QChar(u'0')));
  EXPECT_EQ(exportAll(entries, u"Gig"_qs), u"Exported 12 songs from Lib"_qs);
  const QStringList names = written(u"Gig (2)"_qs);
  ASSERT_EQ(names.size(), 12);
  EXPECT_EQ(names.first(), u"01 - Song 1.cho"_qs);
  EXPECT_EQ(names.last(), u"12 - Song 12.cho"_qs);
  EXPECT_TRUE(written(u"Gig"_qs).isEmpty());
}

TEST_F(SongExportTest, TheSameLibraryTwice_ReplacesTheFiles) {
  SongExportEntry song = entry(u"Intro"_qs, u""_qs);
  exportAll({song});
  // Changes only the entry, not the stored song: the exporter writes the body it is handed.
  // Numbers keep names apart within one export, while files of an earlier export are overwritten.
  song.song.chordproBody = u"[A]second"_qs;
  EXPECT_EQ(exportAll({song}), u"Exported 1 song from Lib"_qs);
  EXPECT_EQ(written(), QStringList{u"Intro.cho"_qs});
  EXPECT_TRUE(contentOf(u"Intro.cho"_qs).endsWith("[A]second"));
}

TEST_F(SongExportTest, MissingFiles_ImageCountedAndAMissingPdfGivesTheChart) {
  const SongExportEntry vanished = entry(u"A"_qs, u""_qs);
  withArt(vanished);
  // Removes the file but leaves its record, so the export expects an image and can't find it.
  ASSERT_TRUE(QFile::remove(runTask(repositories->songArtStore().fileFor(vanished.song.id))));
  const SongExportEntry pdfGone = entry(u"B"_qs, u""_qs);
  withPdf(pdfGone);
  ASSERT_TRUE(QFile::remove(runTask(repositories->pdfChartStore().fileFor(pdfGone.song.id))));
  // Only the lost image is counted in the message. The song whose PDF is gone is exported as its
  // text chart instead and isn't mentioned.
  EXPECT_EQ(exportAll({vanished, pdfGone, entry(u"C"_qs, u""_qs)}),
            u"Exported 3 songs from Lib (1 image couldn't be included)"_qs);
  EXPECT_EQ(written(), (QStringList{u"A.cho"_qs, u"B.cho"_qs, u"C.cho"_qs}));
  EXPECT_TRUE(contentOf(u"B.cho"_qs).endsWith("[G]la"));
  EXPECT_EQ(exportedSongsMessage(2, 2, u"Lib"_qs), u"Exported 2 songs from Lib (2 images couldn't be included)"_qs);
}

TEST_F(SongExportTest, AWriteFailure_IsToldAndEarlierFilesStay) {
  // A folder by the name of the second song's file makes writing that file fail.
  ASSERT_TRUE(QDir(out.path()).mkpath(u"B.cho/inside"_qs));
  const QString text = exportAll({entry(u"A"_qs, u""_qs), entry(u"B"_qs, u""_qs), entry(u"C"_qs, u""_qs)});
  // Only the beginning is compared, as further text may follow the file name.
  EXPECT_TRUE(text.startsWith(u"Export failed: Couldn't write \"B.cho\""_qs)) << text.toStdString();
  // The export stops at the first failure: A stays, and C is not written.
  EXPECT_EQ(written(), QStringList{u"A.cho"_qs});
}

TEST_F(SongExportTest, ACancelledFolderDialog_WritesAndTellsNothing_AndNeverLoads) {
  files.answer = test::FakeFileDialogFacility::Answer::cancel;
  bool loaded = false;
  auto loader = [&loaded]() -> QCoro::Task<QList<SongExportEntry>> {
    loaded = true;
    co_return QList<SongExportEntry>{};
  };
  runTask(exportSongs(root.window.get(), u"Export"_qs, loader, *repositories, u"Lib"_qs));
  // The songs are loaded only after a folder has been chosen, so cancelling costs no loading.
  EXPECT_FALSE(loaded);
  EXPECT_TRUE(message().isEmpty());
  EXPECT_TRUE(written().isEmpty());
}

// Told rather than ending the export without a word.
TEST_F(SongExportTest, AFailingLoader_IsAnExportFailure) {
  files.directory = out.path();
  auto loader = []() -> QCoro::Task<QList<SongExportEntry>> {
    // Thrown inside a coroutine, so the error reaches the export when it awaits the loader.
    throw StateError(u"database closed"_qs);
    co_return QList<SongExportEntry>{};
  };
  runTask(exportSongs(root.window.get(), u"Export"_qs, loader, *repositories, u"Lib"_qs));
  EXPECT_EQ(message(), u"Export failed: database closed"_qs);
  EXPECT_TRUE(written().isEmpty());
}

TEST_F(SongExportTest, AWindowGoneBeforeTheEnd_StopsWithoutAMessage) {
  files.directory = out.path();
  // Keeps the fake dialog open until release(), which gives the test time to act in the middle of
  // an export.
  files.holdOpen = true;
  QList<SongExportEntry> entries{entry(u"A"_qs, u""_qs), entry(u"B"_qs, u""_qs)};
  auto loader = [entries]() -> QCoro::Task<QList<SongExportEntry>> { co_return entries; };
  auto* context = new QWidget(root.window.get());
  bool done = false;
  // Awaits the export in the background and notes its end. Both values are passed as parameters
  // and not captured, because parameters live in the coroutine's frame while the captures would go
  // with the temporary lambda.
  [](bool& finished, QCoro::Task<> exporting) -> QCoro::Task<> {
    co_await exporting;
    finished = true;
  }(done, exportSongs(context, u"Export"_qs, loader, *repositories, u"Lib"_qs));
  ASSERT_TRUE(files.isOpen());
  // Takes away the message bar while the dialog is open; draining the events lets the deferred
  // deletion happen before the export goes on.
  root.bars->deleteLater();
  test::drainEvents();
  files.release();
  test::pumpUntil([&] { return done; }, 10s);
  // The first file is written, then the export ends before the second.
  EXPECT_EQ(written(), QStringList{u"A.cho"_qs});
  // The bar has been deleted, so the fixture must not keep its address.
  root.bars = nullptr;
}

}  // namespace
}  // namespace qv
