/*
 * Raises an intent whose callback throws, and checks that the dispatch still counts as handled and
 * that the error is first logged to stderr and then passed to the view error handler with its
 * stack.
 */
#include "keyboard/action.h"

#include "core/error_hooks.h"
#include "core/errors.h"

#include <gtest/gtest.h>
#include <QWidget>

namespace qv {
namespace {

TEST(ActionTest, AFailingActionIsLoggedThenReportedAsAViewError) {
  std::string logAtReport;
  QString reported;
  setViewErrorHandler([&](const ViewErrorDetails& details) {
    // Ending the capture inside the handler proves the order: a line logged after the report would
    // be missing here.
    logAtReport = testing::internal::GetCapturedStderr();
    reported = describeException(details.error) + u'|' + details.stack;
  });
  QWidget host;
  ActionScope::on(&host).setAction(
      ConfirmIntent, std::make_shared<CallbackAction>([] { throw StateError(QStringLiteral("save failed")); }));
  testing::internal::CaptureStderr();
  EXPECT_TRUE(dispatchIntent(&host, ConfirmIntent));
  // The handler refers to locals of this test, so it must not outlive them.
  setViewErrorHandler({});
  EXPECT_EQ(logAtReport, "keyboard: ConfirmIntent failed: save failed\n");
  EXPECT_TRUE(reported.startsWith(u"save failed|at ")) << reported.toStdString();
  EXPECT_TRUE(reported.contains(u"(tests/keyboard/action_test.cpp:")) << reported.toStdString();
}

}  // namespace
}  // namespace qv
