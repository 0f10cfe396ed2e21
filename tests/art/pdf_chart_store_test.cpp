#include "art/pdf_chart_store.h"
#include "fakes/library_database_fixture.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

using PdfChartStoreTest = LibraryDatabaseTest;

TEST_F(PdfChartStoreTest, ASongsChartIsItsIdWithPdfInThePdfChartsFolder) {
  const PdfChartStore store{DriftPdfChartRepository(db())};
  const QString dataDir = runTask(SongScopedFileStore::directory());

  EXPECT_EQ(runTask(store.fileFor(QStringLiteral("s"))), dataDir + QStringLiteral("/pdf_charts/s.pdf"));
  EXPECT_EQ(&store.repository().database(), &db());
}

TEST_F(PdfChartStoreTest, WatchAllSongIdsFollowsEveryWriteOfTheRows) {
  const DriftPdfChartRepository charts(db());
  QList<QSet<QString>> seen;
  auto sub = charts.watchAllSongIds().listen([&](const QSet<QString>& ids) { seen << ids; });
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

}  // namespace
