#pragma once

#include "core/stream.h"
#include "db/database.h"
#include "db/tables/condition.h"
#include "db/tables/table_definition.h"

#include <QDateTime>
#include <optional>

namespace qv {

// Watched aggregates over the rows of one table that match `where`,
// computed in SQL so that nobody loads the rows to count them. Each listen
// runs the query at once and again after each commit that wrote the table.
// UI thread; reads the database itself.

// COUNT of `counted` (0 for no rows); every run passes its count on, an
// unchanged one too.
Stream<qint64> watchRowCount(const Database& database, const TableDefinition& table, const Column& counted,
                             const Condition& where);

// MAX of the date-time column `stamped`, absent for no rows; a value equal
// to the one passed on before is not passed on again.
Stream<std::optional<QDateTime>> watchLatestTime(const Database& database, const TableDefinition& table,
                                                 const Column& stamped, const Condition& where);

}  // namespace qv
