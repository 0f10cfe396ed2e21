#include "db/upsert_sql.h"

#include "core/errors.h"

#include <QStringList>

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
  QStringList columns, placeholders, updates;
  for (const auto& [column, value] : values) {
    columns << quoteIdentifier(column);
    placeholders << QStringLiteral("?");
    if (column != keyColumn)
      updates << quoteIdentifier(column) + QStringLiteral(" = excluded.") + quoteIdentifier(column);
  }
  QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (%4) ")
                    .arg(quoteIdentifier(table), columns.join(QStringLiteral(", ")),
                         placeholders.join(QStringLiteral(", ")), quoteIdentifier(keyColumn));
  sql += updates.isEmpty() ? QStringLiteral("DO NOTHING")
                           : QStringLiteral("DO UPDATE SET ") + updates.join(QStringLiteral(", "));
  return sql;
}

}  // namespace qv
