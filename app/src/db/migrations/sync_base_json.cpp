/*
 * Turns a FormatError from parseJson into an empty result; other exceptions pass through.
 */
#include "db/migrations/sync_base_json.h"

#include "core/errors.h"

namespace qv {

std::optional<Value> parseSyncBase(const QString& text) {
  try {
    return parseJson(text);
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

}  // namespace qv
