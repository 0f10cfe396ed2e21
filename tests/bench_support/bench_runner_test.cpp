// The benchmarks' runner ends a run as its step ended: a step that throws
// ends the whole program at once with code 1 and one line naming the
// benchmark and the cause, whether it threw before or after the loop
// turned; a run of steps that succeed ends with 0.
#include "support/child_process.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

using namespace qv::test;
using namespace std::chrono_literals;

TEST(BenchRunner, Run_StepSucceedsOrThrows_ExitCodeAndStandardErrorTellWhichAndWhy) {
  struct Ending {
    const char* benchmark;
    int exitCode;
    const char* errorLine;  // null: no failure line at all
  };
  const Ending endings[] = {
      {"BM_StepSucceeds", 0, nullptr},
      {"BM_StepThrowsAtOnce", 1,
       "qv_bench_support_probe: BM_StepThrowsAtOnce: benchmark step failed: the library is locked\n"},
      {"BM_StepThrowsAfterTheLoopTurned", 1,
       "qv_bench_support_probe: BM_StepThrowsAfterTheLoopTurned: benchmark step failed: the worker went away\n"},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.benchmark);
    const QString name = QString::fromLatin1(ending.benchmark);
    ChildProcess probe(testBinDir() + QStringLiteral("/qv_bench_support_probe"),
                       {QStringLiteral("--benchmark_filter=^%1/").arg(name)});
    probe.start();
    EXPECT_EQ(probe.waitForExit(60s), ending.exitCode) << probe.standardError().toStdString();
    const QString err = probe.standardError();
    if (ending.errorLine) {
      EXPECT_TRUE(err.contains(QString::fromUtf8(ending.errorLine))) << err.toStdString();
      EXPECT_EQ(err.count(QStringLiteral("benchmark step failed")), 1) << err.toStdString();
    } else {
      EXPECT_FALSE(err.contains(QStringLiteral("failed"))) << err.toStdString();
      EXPECT_TRUE(probe.standardOutput().contains(name + QStringLiteral("/iterations:3")))
          << probe.standardOutput().toStdString();
    }
  }
}
