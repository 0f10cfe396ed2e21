// The one main() of every test binary: a QApplication on the offscreen
// platform, so that widgets, timers and queued deliveries work in tests,
// and every process-wide object put back after each test.
#include "core/process_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <cstdio>

namespace {

// Off every window a test shows.
constexpr QPoint kPointerParking(-30000, -30000);

// Runs once the test's fixture is gone.
class ProcessStateResetter final : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    qv::resetProcessStateForTesting();
    // The platform's pointer stays where the last test left it, perhaps
    // over the next test's window, which would see it enter at once.
    QCursor::setPos(kPointerParking);
    QCoreApplication::processEvents();
  }
};

// A case that passes alone but fails after another one has found state the
// other left behind; the seed replays that order.
class ShuffleSeedReporter final : public ::testing::EmptyTestEventListener {
 public:
  explicit ShuffleSeedReporter(const char* program) : program_(program) {}

 private:
  // Read as the cases start: gtest moves on to the next seed once they end.
  void OnTestIterationStart(const ::testing::UnitTest& unit, int) override { seed_ = unit.random_seed(); }
  void OnTestProgramEnd(const ::testing::UnitTest& unit) override {
    if (unit.Passed() || !GTEST_FLAG_GET(shuffle)) return;
    QByteArray shard;
    if (qEnvironmentVariableIsSet("GTEST_TOTAL_SHARDS")) {
      shard = "GTEST_TOTAL_SHARDS=" + qgetenv("GTEST_TOTAL_SHARDS") +
              " GTEST_SHARD_INDEX=" + qgetenv("GTEST_SHARD_INDEX") + " ";
    }
    std::fprintf(stderr,
                 "test: the cases ran shuffled with seed %d; replay this order with: %s%s --gtest_shuffle "
                 "--gtest_random_seed=%d\n",
                 seed_, shard.constData(), program_, seed_);
  }

  const char* program_;
  int seed_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    // Qt warns on every start without one; give tests a private folder.
    const QByteArray dir = QDir::tempPath().toLocal8Bit() + "/qvtest-runtime-" + QByteArray::number(getuid());
    ::mkdir(dir.constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", dir);
  }
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
  listeners.Append(new ProcessStateResetter);  // gtest owns both
  listeners.Append(new ShuffleSeedReporter(argv[0]));
  return RUN_ALL_TESTS();
}
