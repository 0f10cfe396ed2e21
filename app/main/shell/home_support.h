#pragma once

// What the parts of the home view share: the settings keys of the first
// run, its log line and the hold on a running operation.
//
// Thread: the UI thread.

#include <qcoro/qcorotask.h>
#include <QPromise>
#include <QString>
#include <exception>
#include <memory>

namespace qv::detail {

// The first-run library has been seeded on this device (absent = false).
inline const QString kTourSeededKey = QStringLiteral("first_run_tour_seeded");
// Written true together with the previous key.
inline const QString kTourPromptDoneKey = QStringLiteral("first_run_tour_prompt_done");
// A cloud band has been shown on this device (absent = false).
inline const QString kWelcomeDoneKey = QStringLiteral("first_run_welcome_done");
// The version of the seeded tour content (absent counts as 1).
inline const QString kTourSeedVersionKey = QStringLiteral("first_run_tour_seed_version");

// Logs `prefix`, the error's message, a line break and its stack.
void logFirstRunFailure(const QString& prefix, std::exception_ptr error);

// Awaits `work` and then finishes `done`, whatever the outcome; the
// failure goes on to the caller.
QCoro::Task<> holdUntilDone(QCoro::Task<> work, std::shared_ptr<QPromise<void>> done);

}  // namespace qv::detail
