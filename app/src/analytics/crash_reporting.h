#pragma once

#include <QString>
#include <exception>
#include <optional>

namespace qv {

// The crash-report entry points that the rest of the application calls.
// This build offers no crash-report service, so they accept their calls and
// do nothing: errors reach the maker only as scrubbed diagnostics, which
// install their own error hooks.

// Start-up, when the cloud app started and reports are allowed.
void initCrashReporting();
// Start-up and the reports switch.
void setCrashReportingEnabled(bool enabled);
// An error the caller has handled (file dialogs, the band join flow).
void recordNonFatalError(std::exception_ptr error, const QString& stack);

// Called on every sign-in state change: whether a user is signed in.
void updateCrashReportingSignedIn(bool signedIn);
// Whether a user is signed in, as last told; none before the first change.
std::optional<bool> crashReportingSignedIn();

}  // namespace qv
