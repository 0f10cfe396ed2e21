#include "main/process_objects.h"

#include "analytics/reports_preference.h"
#include "core/clock.h"
#include "core/process_state.h"
#include "keyboard/unsaved_changes_guard.h"
#include "review/review_navigation_observer.h"
#include "review/review_prompt.h"
#include "settings/shared_preferences.h"
#include "ui/foundation/navigator.h"

#include <QTimeZone>

namespace qv {

ReviewPrompt& processReviewPrompt() {
  static ReviewPrompt prompt(appClock(), QTimeZone::systemTimeZone(), nullptr, ReviewPrompt::enabledOnThisPlatform(),
                             processPreferences());
  return prompt;
}

ReviewNavigationObserver& processReviewNavigationObserver() {
  static auto* observer = new ReviewNavigationObserver(processReviewPrompt());
  return *observer;
}

ReportsPreference& processReportsPreference() {
  static ReportsPreference* preference = new ReportsPreference(processPreferences());  // lives as long as the process
  return *preference;
}

NavigatorKey& appNavigatorKey() {
  static auto* key = new NavigatorKey(QStringLiteral("app navigator"));
  return *key;
}

UnsavedChangesGuard& processUnsavedChangesGuard() {
  static auto* guard = new UnsavedChangesGuard;
  return *guard;
}

// Put back after every test (core/process_state.h).
const ProcessStateReset kResetGuardAfterEachTest([] { processUnsavedChangesGuard().resetForTesting(); });

}  // namespace qv
