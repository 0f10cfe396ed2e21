#pragma once

#include <QString>
#include <optional>

namespace qv {

// The user id that owns live sync writes: the signed-in uid, absent before
// sign-in. The default provider of the song repository and the song and note
// sync stores. UI thread.
std::optional<QString> liveSyncOwnerUid();

}  // namespace qv
