#pragma once

// Lookups in a table that lists every value of an enumeration once, in
// declaration order, each entry with at least `value` and `name` (the text
// the value is stored as). Pure; any thread.

#include <QString>
#include <QStringView>
#include <array>
#include <cstddef>
#include <optional>

namespace qv {

// The entry of `value`.
template <class Entry, std::size_t N>
const Entry& entryOf(const std::array<Entry, N>& table, decltype(Entry::value) value) {
  return table[static_cast<std::size_t>(value)];
}

// The first value whose name equals `text` exactly; none for no text or an
// unknown one.
template <class Entry, std::size_t N>
std::optional<decltype(Entry::value)> valueNamed(const std::array<Entry, N>& table,
                                                 const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  for (const Entry& entry : table) {
    if (*text == QStringView(entry.name)) return entry.value;
  }
  return std::nullopt;
}

}  // namespace qv
