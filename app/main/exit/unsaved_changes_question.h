#pragma once

#include <qcoro/qcorotask.h>

namespace qv {

class NavigatorKey;
class UnsavedChangesGuard;

// The exit's unsaved-changes question (true to leave): leave without
// asking while `key` has no navigator or its navigator is not shown, else
// the answer of `guard`'s leave checks with the navigator as context. A
// failing check fails the question. UI thread only.
QCoro::Task<bool> confirmExitWithUnsavedChanges(const NavigatorKey& key, UnsavedChangesGuard& guard);

}  // namespace qv
