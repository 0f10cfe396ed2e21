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

}  // namespace
