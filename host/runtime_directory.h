#pragma once

#include <QString>
#include <optional>

namespace qv::host {

// The private folder of this user's login for the lock and the socket:
// "quorvella" inside `xdgRuntimeDir` when that is set, else
// "quorvella-<uid>" inside `tempDir`. Created with mode 0700 and accepted
// only when it is a real folder (no link) owned by this user with no access
// for others; none otherwise.
std::optional<QString> privateRuntimeDirectory(const QString& xdgRuntimeDir, const QString& tempDir);

}  // namespace qv::host
