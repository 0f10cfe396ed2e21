/*
 * Checks that a callback runs when the application becomes active, but only while watching is
 * switched on. The state changes are sent by emitting the application's own signal.
 */
#include "screens/editor/clipboard_autofill_on_resume.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <memory>

namespace qv {
namespace {

// As the platform reports a change of the application's state.
void applicationBecomes(Qt::ApplicationState state) { emit qGuiApp->applicationStateChanged(state); }

TEST(ClipboardAutofillOnResume, ChecksOnEachResumeBetweenStartAndStopOnly) {
  int checks = 0;
  auto autofill = std::make_unique<ClipboardAutofillOnResume>([&checks] { ++checks; });
  applicationBecomes(Qt::ApplicationActive);
  EXPECT_EQ(checks, 0);
  autofill->startClipboardAutofillOnResume();
  // A second start must not connect twice: the two activations below give 2 checks, not 4.
  autofill->startClipboardAutofillOnResume();
  for (Qt::ApplicationState other : {Qt::ApplicationInactive, Qt::ApplicationHidden, Qt::ApplicationSuspended})
    applicationBecomes(other);
  EXPECT_EQ(checks, 0);
  applicationBecomes(Qt::ApplicationActive);
  applicationBecomes(Qt::ApplicationActive);
  EXPECT_EQ(checks, 2);
  autofill->stopClipboardAutofillOnResume();
  applicationBecomes(Qt::ApplicationActive);
  EXPECT_EQ(checks, 2);
  autofill->startClipboardAutofillOnResume();
  // Destroyed while still started, so the destructor has to end the watching itself.
  autofill.reset();
  applicationBecomes(Qt::ApplicationActive);
  EXPECT_EQ(checks, 2);
}

}  // namespace
}  // namespace qv
