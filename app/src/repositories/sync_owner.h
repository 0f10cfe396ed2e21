#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace qv {

// The user id that owns live sync writes: the signed-in uid, absent before
// sign-in. The default provider of the song repository and the song and note
// sync stores. UI thread.
std::optional<QString> liveSyncOwnerUid();

// Where a repository or store asks for that user id, each time it needs it.
using SyncOwnerSource = std::function<std::optional<QString>()>;

}  // namespace qv
