/*
 * Describes one table column and renders it as SQL, either as a definition for creating the table
 * or as a name for use in a query. The definition joins name, type, nullability, default and check
 * in that order, with the default written by sqlLiteral because it becomes part of the SQL text
 * and is not bound.
 */
#include "db/tables/column.h"

#include "core/errors.h"
#include "db/upsert_sql.h"

namespace qv {

Column::Column(QString fieldName, QString sqlName, ColumnKind kind, bool nullable, std::optional<SqlValue> defaultValue,
               QStringList enumValues)
    : fieldName_(std::move(fieldName)),
      sqlName_(std::move(sqlName)),
      kind_(kind),
      nullable_(nullable),
      default_(std::move(defaultValue)),
      enumValues_(std::move(enumValues)) {}

Column Column::qualifiedBy(QString qualifier) const {
  Column copy = *this;
  copy.qualifier_ = std::move(qualifier);
  return copy;
}

QString Column::sqlType() const {
  switch (kind_) {
    case ColumnKind::Text:
    case ColumnKind::Enumeration: return QStringLiteral("TEXT");
    case ColumnKind::Integer:
    case ColumnKind::Boolean:
    case ColumnKind::DateTime: return QStringLiteral("INTEGER");
  }
  return {};
}

std::optional<QString> Column::constraint() const {
  if (kind_ != ColumnKind::Boolean) return std::nullopt;
  // A nullable boolean may still hold NULL: SQLite rejects a row only when the check is false, and
  // NULL IN (0, 1) is NULL.
  return QStringLiteral("CHECK (%1 IN (0, 1))").arg(quoteIdentifier(sqlName_));
}

QString Column::definitionSql() const {
  QString sql = quoteIdentifier(sqlName_) + u' ' + sqlType() +
                (nullable_ ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
  // A required boolean with the integer default 0 ends in INTEGER NOT NULL DEFAULT 0, followed by
  // its check.
  if (default_) sql += QStringLiteral(" DEFAULT ") + sqlLiteral(*default_);
  if (const auto check = constraint()) sql += u' ' + *check;
  return sql;
}

QString Column::qualifiedSql() const {
  const QString column = quoteIdentifier(sqlName_);
  // Both parts are quoted separately, so the dot stays a separator.
  return qualifier_.isEmpty() ? column : quoteIdentifier(qualifier_) + u'.' + column;
}

QString sqlLiteral(const SqlValue& value) {
  switch (value.type()) {
    case SqlValue::Type::Text: {
      QString text = value.toText();
      // Doubling the quote keeps it inside the literal: it's becomes 'it''s'.
      text.replace(u'\'', QStringLiteral("''"));
      return u'\'' + text + u'\'';
    }
    case SqlValue::Type::Integer: return QString::number(value.toInt());
    // Reals, blobs and NULL are refused as defaults.
    default: throw ArgumentError(QStringLiteral("No SQL literal for the default %1").arg(value.debugText()));
  }
}

}  // namespace qv
