#pragma once

#include <QFuture>
#include <optional>

namespace qv {

// The running first-run library seeding, set by the home view when it starts
// one; the exit teardown waits for it. None when no seeding runs. UI thread.
std::optional<QFuture<void>> firstRunSeeding();
void setFirstRunSeeding(QFuture<void> seeding);

// Tests only.
void resetFirstRunSeedingForTesting();

}  // namespace qv
