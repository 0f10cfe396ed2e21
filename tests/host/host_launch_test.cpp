// Starts the real host program on the offscreen platform.
#include "support/child_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QProcessEnvironment>

using namespace qv;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
QString binDir() { return QStringLiteral(QV_TEST_BIN_DIR); }

// Offscreen, with a data folder of the test's own: never the user's library.
QProcessEnvironment offscreen(const test::TempDir& data) {
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
  env.insert(u"QUORVELLA_DATA_DIR"_s, data.path());
  return env;
}
}  // namespace

TEST(HostLaunch, LoadsTheModuleAndQuitsCleanlyWhenAsked) {
  ASSERT_FALSE(binDir().isEmpty());
  test::TempDir data;
  test::ChildProcess host(binDir() + u"/quorvella"_s, {}, offscreen(data));
  host.start();
  host.waitForOutput(u"host: application module loaded"_s, 60s);
  EXPECT_TRUE(host.isRunning());
  EXPECT_EQ(host.stop(30s), 0) << host.standardError().toStdString();
}

TEST(HostLaunch, MissingModuleOrEntryPointExitsWithOne) {
  test::TempDir dir;
  const QString hostCopy = dir.file(u"quorvella"_s);
  ASSERT_TRUE(QFile::copy(binDir() + u"/quorvella"_s, hostCopy));
  QFile::setPermissions(hostCopy, QFile::permissions(hostCopy) | QFileDevice::ExeOwner);

  {
    test::ChildProcess host(hostCopy, {}, offscreen(dir));
    host.start();
    EXPECT_EQ(host.waitForExit(60s), 1);
    const QStringList lines = host.standardError().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << host.standardError().toStdString();
    EXPECT_TRUE(lines[0].contains(u"libapp.so is missing"_s)) << lines[0].toStdString();
  }

  // A library without the entry point: any shared object of the build will do.
  ASSERT_TRUE(QFile::copy(u"/lib/x86_64-linux-gnu/libz.so.1"_s, dir.file(u"libapp.so"_s)));
  test::ChildProcess host(hostCopy, {}, offscreen(dir));
  host.start();
  EXPECT_EQ(host.waitForExit(60s), 1);
  const QStringList lines = host.standardError().split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 1) << host.standardError().toStdString();
  EXPECT_TRUE(lines[0].contains(u"has no entry point quorvella_app_main"_s)) << lines[0].toStdString();
}
