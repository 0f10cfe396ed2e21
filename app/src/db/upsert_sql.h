#pragma once

#include "db/sql_value.h"

#include <QString>

namespace qv {

// `name` as an SQL identifier in double quotes, inner quotes doubled.
QString quoteIdentifier(const QString& name);

// INSERT INTO "<table>" ("<c>", …) VALUES (?, …) ON CONFLICT ("<key>")
// DO UPDATE SET "<c>" = excluded."<c>" for every given column but the key
// (DO NOTHING when the key is the only one). The values are bound in the
// order of `values`. Throws ArgumentError when `values` lacks the key.
QString upsertSql(const QString& table, const QString& keyColumn, const ColumnValues& values);

}  // namespace qv
