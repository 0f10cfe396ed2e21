#pragma once

#include "db/tables/row_support.h"

#include <QStringList>

namespace qv {

// The change set that gives `row`'s value for each of `columns` (accessors of
// the row's table, `t.name`) and leaves every other column absent: how a
// write that changes only some columns takes them from the whole row a
// record mapping made, so that the record it gives back is that row's.
// Any thread.
template <class Row, class... Columns>
typename Row::Table::Companion columnsOf(const Row& row, const Columns&... columns) {
  using Companion = typename Row::Table::Companion;
  const QStringList names{columns.column().sqlName()...};
  const Companion all = row.toCompanion();
  Companion out;
  const auto& declarations = Row::Table::declarations();
  size_t i = 0;
  Companion::forEachMember([&](auto slot) {
    if (names.contains(declarations[i++].sqlName())) out.*slot = all.*slot;
  });
  return out;
}

}  // namespace qv
