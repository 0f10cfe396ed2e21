/*
 * Wraps parseJson so that a FormatError becomes null; other exceptions still reach the caller.
 */
#include "records/stored_json.h"

#include "core/errors.h"

namespace qv {

Value parseStoredJsonOrNull(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return {};
  try {
    return parseJson(*text);
  } catch (const FormatError&) {
    return {};
  }
}

}  // namespace qv
