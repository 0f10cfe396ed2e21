#include "band/band_logo_file_store.h"
#include "fakes/library_database_fixture.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QFile>

using namespace qv;
using namespace qv::test;

namespace {

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using BandLogoFileStoreTest = LibraryDatabaseTest;

TEST_F(BandLogoFileStoreTest, ALocalLogoIsFoundOnlyForAWrittenRevisionOfOneOrMore) {
  const BandLogoFileStore& logos = bandLogoFileStore();
  EXPECT_EQ(runTask(logos.localLogoFile(QStringLiteral("b1"), 1)), std::nullopt);

  const QString path = runTask(logos.writeLocalLogo(QStringLiteral("b1"), 1, QByteArray("\x89PNG bytes")));

  EXPECT_TRUE(path.endsWith(QStringLiteral("/band_logo/b1-local-1.png")));
  EXPECT_EQ(fileBytes(path), QByteArray("\x89PNG bytes"));
  EXPECT_EQ(runTask(logos.localLogoFile(QStringLiteral("b1"), 1)), path);
  runTask(logos.writeLocalLogo(QStringLiteral("b1"), 0, QByteArray("x")));
  EXPECT_EQ(runTask(logos.localLogoFile(QStringLiteral("b1"), 0)), std::nullopt);
  EXPECT_EQ(runTask(logos.localLogoFile(QStringLiteral("b1"), 2)), std::nullopt);
}

}  // namespace
