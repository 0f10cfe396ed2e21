#pragma once

// The process-wide objects that code below app/main is handed: they are
// resolved here, once, and passed down as arguments.

namespace qv {

class NavigatorKey;
class ReportsPreference;
class ReviewNavigationObserver;
class ReviewPrompt;
class UnsavedChangesGuard;

// The rating request over the app clock, the system time zone and the
// process's preferences, without a review facility (none is needed where
// the prompt is disabled). Created on first use, never destroyed. UI thread.
ReviewPrompt& processReviewPrompt();

// The review prompt's watch of the app navigator's routes, over
// processReviewPrompt(); the root view attaches it to its navigator.
// Created on first use, never destroyed. UI thread.
ReviewNavigationObserver& processReviewNavigationObserver();

// The reports switch over the process's preferences. Created on first use,
// never destroyed. UI thread.
ReportsPreference& processReportsPreference();

// The key of the root view's navigator, with the debug label "app
// navigator"; the exit question finds the open pages through it. Created
// on first use, never destroyed. UI thread.
NavigatorKey& appNavigatorKey();

// The leave checks of the screens with unsaved changes, which quitting asks
// first. Created on first use, never destroyed; emptied after every test.
// UI thread.
UnsavedChangesGuard& processUnsavedChangesGuard();

}  // namespace qv
