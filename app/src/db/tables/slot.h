#pragma once

#include "core/errors.h"

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

namespace qv {

template <class T>
class Slot;

namespace detail {
// What may be assigned to a slot of type T: a value that converts to T
// implicitly, other than a slot.
template <class U, class T>
concept GivenValueOf = std::convertible_to<U&&, T> && !std::same_as<std::remove_cvref_t<U>, Slot<T>>;
}  // namespace detail

// One slot of a change set: absent (the write leaves the column alone, an
// insert takes the SQL default) or given. For a nullable column T is a
// std::optional, and a given std::nullopt writes NULL. Assign a value to give
// it: `changes.songKey = std::optional<QString>();`.
template <class T>
class Slot {
 public:
  // Absent.
  Slot() = default;
  // Given.
  template <detail::GivenValueOf<T> U>
  Slot(U&& value) : value_(T(std::forward<U>(value))) {}

  bool isGiven() const { return value_.has_value(); }
  // The given value; throws StateError when absent.
  const T& value() const {
    if (!value_) throw StateError(QStringLiteral("The change-set slot is absent"));
    return *value_;
  }

 private:
  std::optional<T> value_;
};

}  // namespace qv
