// The one main() of every test binary: a QApplication on the offscreen
// platform, so that widgets, timers and queued deliveries work in tests,
// and every process-wide object put back after each test.
#include "core/process_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QDir>

namespace {

// Runs once the test's fixture is gone.
class ProcessStateResetter final : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override { qv::resetProcessStateForTesting(); }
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
  ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateResetter);  // gtest owns it
  return RUN_ALL_TESTS();
}
