#pragma once

#include <optional>

namespace qv {

// A copy-with parameter that may clear its field. Three cases stay apart:
// std::nullopt (left out) keeps the field, std::optional<T>() clears it, and a
// value sets it. Plain parameters are std::optional<T>: absent keeps.
template <class T>
using Clearable = std::optional<std::optional<T>>;

// Applies one copy-with parameter, plain or clearable, to its field.
template <class Field, class Change>
void applyChange(Field& field, const std::optional<Change>& change) {
  if (change) field = *change;
}

}  // namespace qv
