#pragma once

#include "core/plain_value.h"

#include <QString>
#include <optional>

namespace qv {

// Stored JSON text read leniently, for values that must never fail a read:
// the parsed value, or null for no text, empty text or text that is not
// JSON. Callers then check the kind they expect.
Value parseStoredJsonOrNull(const std::optional<QString>& text);

}  // namespace qv
