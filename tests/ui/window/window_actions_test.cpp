// The maximise toggle of the bar and the full-screen toggle of F11.
#include "ui/window/window_actions.h"

#include "core/errors.h"
#include "fakes/fake_window.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

TEST(WindowActions, ToggleMaximizeMaximisesThenRestores) {
  FakeWindow window;
  runTask(toggleMaximize(window));
  EXPECT_TRUE(window.maximized);
  runTask(toggleMaximize(window));
  EXPECT_FALSE(window.maximized);
  // The state is asked for again on every toggle rather than remembered, so a window maximised by
  // other means would still toggle the right way.
  EXPECT_EQ(window.calls, (QStringList{u"isMaximized"_s, u"maximize"_s, u"isMaximized"_s, u"unmaximize"_s}));
}

TEST(WindowActions, FullScreenFlipsAndSwallowsFailuresWithOneDebugLine) {
  FakeWindow window;
  runTask(toggleWindowsFullScreen(window));
  EXPECT_TRUE(window.fullScreen);
  runTask(toggleWindowsFullScreen(window));
  EXPECT_FALSE(window.fullScreen);

  // The first name fails while the state is read, the second while it is changed. Either way the
  // window stays as it was.
  for (const QString& failing : {u"isFullScreen"_s, u"setFullScreen"_s}) {
    window.failing = {failing};
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(runTask(toggleWindowsFullScreen(window))) << failing.toStdString();
    // Comparing the entire output, not searching in it, is what proves that a failure logs a
    // single line.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Full screen toggle failed: " + failing.toStdString() + " failed\n");
    EXPECT_FALSE(window.fullScreen);
  }
}

}  // namespace
