/*
 * Checks the store and repository of PDF charts over a test database and files on disk: the path a
 * chart gets, the stream of song ids that have a row, and attaching and removing. Two tests point
 * the data folder at a temporary one. A chart's row and its file are separate things that can come
 * apart, so the tests look at each on its own.
 */
#include "art/pdf_chart_store.h"
#include "fakes/library_database_fixture.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

using PdfChartStoreTest = LibraryDatabaseTest;

TEST_F(PdfChartStoreTest, ASongsChartIsItsIdWithPdfInThePdfChartsFolder) {
  const PdfChartStore store{DriftPdfChartRepository(db())};
  const QString dataDir = runTask(SongScopedFileStore::directory());

  EXPECT_EQ(runTask(store.fileFor(QStringLiteral("s"))), dataDir + QStringLiteral("/pdf_charts/s.pdf"));
  // Compares addresses: the repository must work on this very database object, not on another one
  // like it.
  EXPECT_EQ(&store.repository().database(), &db());
}

TEST_F(PdfChartStoreTest, WatchAllSongIdsFollowsEveryWriteOfTheRows) {
  const DriftPdfChartRepository charts(db());
  QList<QSet<QString>> seen;
  auto sub = charts.watchAllSongIds().listen([&](const QSet<QString>& ids) { seen << ids; });
  // The waits let one emission arrive before the next write, so the list gets one set per write.
  // Writes made back to back might show up in a single set.
  pumpUntil([&] { return seen.size() == 1; });
  const auto insert = [this](const char16_t* id) {
    exec(QStringLiteral("INSERT INTO pdf_charts (song_id, file_name, byte_size, updated_at) VALUES (?, 'a.pdf', 1, 1)"),
         {QString::fromUtf16(id)}, {QStringLiteral("pdf_charts")});
  };
  insert(u"s1");
  pumpUntil([&] { return seen.size() == 2; });
  insert(u"s2");
  pumpUntil([&] { return seen.size() == 3; });
  runTask(charts.deleteRows(db(), {QStringLiteral("s1")}));
  pumpUntil([&] { return seen.size() == 4; });

  const QList<QSet<QString>> expected{
      {}, {QStringLiteral("s1")}, {QStringLiteral("s1"), QStringLiteral("s2")}, {QStringLiteral("s2")}};
  EXPECT_EQ(seen, expected);
}

// The store finds its folder through the provider, asked at each call.
TEST_F(PdfChartStoreTest, AttachingTwiceKeepsOneRowStampedInWholeSecondsUnderTheProvidersFolder) {
  const TempDir folder;
  // The path is copied into the closure, so the provider does not refer to the local folder
  // object.
  pdfChartDataDirectoryProvider() = [path = folder.path()]() -> QCoro::Task<QString> { co_return path; };
  const PdfChartStore store{DriftPdfChartRepository(db())};
  // The 750 ms are there to be dropped: the stamp expected below is 09:30:05 exactly.
  clock.set(QDateTime(QDate(2024, 3, 1), QTime(9, 30, 5, 750), Qt::UTC));

  runTask(store.attach("%PDF-1 first", QStringLiteral("a.pdf"), QStringLiteral("s")));
  const PdfChartRef ref = runTask(store.attach("%PDF-1 second!", QStringLiteral("b.pdf"), QStringLiteral("s")));

  EXPECT_EQ(runTask(store.fileFor(QStringLiteral("s"))), folder.file(QStringLiteral("pdf_charts/s.pdf")));
  EXPECT_TRUE(QFile::exists(folder.file(QStringLiteral("pdf_charts/s.pdf"))));
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM pdf_charts WHERE song_id = 's'")), 1);
  EXPECT_EQ(ref.fileName, QStringLiteral("b.pdf"));
  // The size is that of the second content, 6 + 1 + 7 = 14 bytes, and not the 12 of the first.
  EXPECT_EQ(ref.byteSize, 14);
  EXPECT_EQ(ref.updatedAt, QDateTime(QDate(2024, 3, 1), QTime(9, 30, 5), Qt::UTC));
}

TEST_F(PdfChartStoreTest, RemovingDeletesTheRowWhenTheFileIsAlreadyGone) {
  const TempDir folder;
  pdfChartDataDirectoryProvider() = [path = folder.path()]() -> QCoro::Task<QString> { co_return path; };
  const PdfChartStore store{DriftPdfChartRepository(db())};
  runTask(store.attach("%PDF-1", QStringLiteral("a.pdf"), QStringLiteral("s")));
  // Only the file goes; the row written by attach stays, which is the state that remove has to
  // cope with.
  ASSERT_TRUE(QFile::remove(folder.file(QStringLiteral("pdf_charts/s.pdf"))));

  runTask(store.remove(QStringLiteral("s")));

  EXPECT_FALSE(runTask(store.repository().getForSong(QStringLiteral("s"))).has_value());
}

}  // namespace
