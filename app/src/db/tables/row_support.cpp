/*
 * Matches declared columns to a result's column names, so that mapRows() can read values by index.
 */
#include "db/tables/row_support.h"

namespace qv::detail {

std::vector<qsizetype> resultPositions(const std::vector<Column>& declarations, const QStringList& resultColumns,
                                       const QString& prefix) {
  std::vector<qsizetype> positions;
  positions.reserve(declarations.size());
  // A missing column gives -1, which mapRows() hands to decodeField() as a null pointer.
  for (const auto& column : declarations) positions.push_back(resultColumns.indexOf(resultKey(column, prefix)));
  return positions;
}

}  // namespace qv::detail
