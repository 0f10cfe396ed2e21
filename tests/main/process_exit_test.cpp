// The real programs: the host with this module, and the small program that
// clicks "Quit" while the library is held.
#include "main_test_support.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QProcessEnvironment>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Starts from the system environment so that the child still finds its libraries, then sets the
// offscreen platform, which needs no display, and a data folder of the test's own.
QProcessEnvironment offscreenWithData(const QString& dataDir) {
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
  env.insert(u"QUORVELLA_DATA_DIR"_s, dataDir);
  return env;
}

QString bin(const char* name) { return testBinDir() + u'/' + QString::fromLatin1(name); }

}  // namespace

TEST(ProcessExit, SigtermEndsTheHostThroughTheTeardownWithCodeZero) {
  TempDir dir;
  ChildProcess host(bin("quorvella"), {}, offscreenWithData(dir.path()));
  host.start();
  // The signal must come after the start-up has finished, or the exit would take another path than
  // the one checked.
  host.waitForOutput(u"startup: running"_s, 60s);
  EXPECT_EQ(host.stop(30s), 0) << host.standardError().toStdString();
  const QStringList exits = exitLines(host.standardError().toStdString());
  ASSERT_FALSE(exits.isEmpty()) << host.standardError().toStdString();
  // The first and last exit lines together show that the teardown began with the exit request and
  // got as far as closing the database.
  EXPECT_EQ(exits.first(), u"exit: teardown started via app exit request"_s);
  EXPECT_TRUE(exits.last().startsWith(u"exit: database closed in "_s)) << exits.join(u'\n').toStdString();
}

TEST(ProcessExit, QuitOnTheAlreadyOpenScreenEndsAtOnceWithCodeZero) {
  TempDir dir;
  ASSERT_TRUE(QDir().mkpath(dir.path()));
  ChildProcess holder(bin("qv_db_lock_tool"), {u"hold"_s, dir.file(u"quorvella.sqlite"_s)});
  holder.start();
  // The probe may start only once the lock is held; otherwise it could open the library itself and
  // never show the screen.
  holder.waitForOutput(u"locked"_s);

  ChildProcess probe(bin("qv_startup_quit_probe"), {}, offscreenWithData(dir.path()));
  probe.start();
  EXPECT_EQ(probe.waitForExit(60s), 0) << probe.standardError().toStdString();
  EXPECT_EQ(probe.standardOutput(), u"already open\n"_s);  // flushed before the end
  EXPECT_FALSE(probe.standardError().contains(u"still running after Quit"_s));
  // No library was opened here, so quitting must not report any teardown.
  EXPECT_TRUE(exitLines(probe.standardError().toStdString()).isEmpty()) << probe.standardError().toStdString();
}
