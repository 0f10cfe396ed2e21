#include "db/upsert_sql.h"

#include "core/errors.h"

namespace qv {

QString quoteIdentifier(const QString& name) {
  QString escaped = name;
  escaped.replace(u'"', QStringLiteral("\"\""));
  return u'"' + escaped + u'"';
}

QString upsertSql(const QString& table, const QString& keyColumn, const ColumnValues& values) {
  if (!values.contains(keyColumn)) {
    throw ArgumentError(QStringLiteral("An upsert into %1 needs a value for its key column %2")
                            .arg(quoteIdentifier(table), quoteIdentifier(keyColumn)));
  }
  // Built in one string: a sync writes one upsert per row.
  const QString quotedKey = quoteIdentifier(keyColumn);
  QString columns, placeholders, updates;
  for (const auto& [column, value] : values) {
    const QString quoted = quoteIdentifier(column);
    if (!columns.isEmpty()) {
      columns += QLatin1StringView(", ");
      placeholders += QLatin1StringView(", ");
    }
    columns += quoted;
    placeholders += u'?';
    if (column == keyColumn) continue;
    if (!updates.isEmpty()) updates += QLatin1StringView(", ");
    updates += quoted + QLatin1StringView(" = excluded.") + quoted;
  }
  QString sql = QLatin1StringView("INSERT INTO ") + quoteIdentifier(table) + QLatin1StringView(" (") + columns +
                QLatin1StringView(") VALUES (") + placeholders + QLatin1StringView(") ON CONFLICT (") + quotedKey +
                QLatin1StringView(") ");
  sql += updates.isEmpty() ? QLatin1StringView("DO NOTHING") : QLatin1StringView("DO UPDATE SET ");
  sql += updates;
  return sql;
}

}  // namespace qv
