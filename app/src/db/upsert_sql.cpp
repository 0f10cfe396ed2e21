#include "db/upsert_sql.h"

#include "core/errors.h"

#include <algorithm>
#include <deque>

namespace qv {
namespace {

QString buildUpsertSql(const QString& table, const QString& keyColumn, const ColumnValues& values) {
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

// The statement of one shape of upsert: table, key and columns in order.
struct UpsertShape {
  QString table;
  QString keyColumn;
  QStringList columns;
  QString sql;

  bool fits(const QString& otherTable, const QString& otherKey, const ColumnValues& values) const {
    if (columns.size() != values.size() || table != otherTable || keyColumn != otherKey) return false;
    auto column = columns.begin();
    return std::all_of(values.begin(), values.end(), [&](const auto& entry) { return entry.first == *column++; });
  }
};

// A batch write sends thousands of upserts of a few shapes: building each
// statement anew was a tenth of the UI thread's work in a sync. Per thread,
// so no lock; the few shapes a program writes stay.
constexpr std::size_t kUpsertShapesKept = 32;

}  // namespace

QString quoteIdentifier(const QString& name) {
  QString escaped = name;
  escaped.replace(u'"', QStringLiteral("\"\""));
  return u'"' + escaped + u'"';
}

QString upsertSql(const QString& table, const QString& keyColumn, const ColumnValues& values) {
  thread_local std::deque<UpsertShape> shapes;
  for (const UpsertShape& shape : shapes) {
    if (shape.fits(table, keyColumn, values)) return shape.sql;
  }
  if (!values.contains(keyColumn)) {
    throw ArgumentError(QStringLiteral("An upsert into %1 needs a value for its key column %2")
                            .arg(quoteIdentifier(table), quoteIdentifier(keyColumn)));
  }
  UpsertShape shape{
      .table = table, .keyColumn = keyColumn, .columns = {}, .sql = buildUpsertSql(table, keyColumn, values)};
  shape.columns.reserve(values.size());
  for (const auto& [column, value] : values) shape.columns << column;
  if (shapes.size() == kUpsertShapesKept) shapes.pop_back();
  shapes.push_front(std::move(shape));
  return shapes.front().sql;
}

}  // namespace qv
