#pragma once

#include "core/plain_value.h"

#include <QString>
#include <optional>

namespace qv {

// A stored sync base decoded for the migrations: empty when the text is not
// valid JSON, which they skip; any other decoding failure propagates and
// fails the migration. Any thread.
std::optional<Value> parseSyncBase(const QString& text);

}  // namespace qv
