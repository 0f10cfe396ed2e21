/*
 * Builds WHERE fragments by joining SQL text and bound values in step. The column tests make the
 * leaves, and the operators combine them into larger conditions. Each result keeps its arguments
 * in the left-to-right order of its placeholders.
 */
#include "db/tables/condition.h"

#include <QStringList>

namespace qv {

// Both sides are parenthesised so that an OR inside one keeps its grouping under the AND.
Condition operator&&(const Condition& a, const Condition& b) {
  return Condition(u'(' + a.sql_ + QStringLiteral(") AND (") + b.sql_ + u')', a.args_ + b.args_);
}

Condition operator||(const Condition& a, const Condition& b) {
  return Condition(u'(' + a.sql_ + QStringLiteral(") OR (") + b.sql_ + u')', a.args_ + b.args_);
}

Condition operator!(const Condition& a) { return Condition(QStringLiteral("NOT (") + a.sql_ + u')', a.args_); }

Condition Condition::compare(const Column& column, const char16_t* op, SqlValue value) {
  return Condition(column.qualifiedSql() + u' ' + QStringView(op).toString() + QStringLiteral(" ?"),
                   SqlArgs{std::move(value)});
}

// Writes one placeholder per value; no values give IN (), which SQLite accepts as false.
Condition Condition::in(const Column& column, const SqlArgs& values) {
  QStringList placeholders;
  for (qsizetype i = 0; i < values.size(); ++i) placeholders << QStringLiteral("?");
  return Condition(column.qualifiedSql() + QStringLiteral(" IN (") + placeholders.join(QStringLiteral(", ")) + u')',
                   values);
}

Condition Condition::nullTest(const Column& column, bool isNull) {
  return Condition(column.qualifiedSql() + (isNull ? QStringLiteral(" IS NULL") : QStringLiteral(" IS NOT NULL")), {});
}

}  // namespace qv
