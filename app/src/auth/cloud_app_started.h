#pragma once

namespace qv {

// Whether the cloud app of the build environment started: set once by the
// cloud sign-in service's start and never cleared. Every choice between the
// cloud-backed and the local-only variant of a service reads it. Any thread.
bool cloudAppStarted();
void setCloudAppStarted();

// Tests only.
void resetCloudAppStartedForTesting();

}  // namespace qv
