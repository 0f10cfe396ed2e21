/*
 * Holds the date-time conversions and the throwing helpers that the codec templates call for
 * unreadable values.
 */
#include "db/tables/field_codec.h"

#include "core/errors.h"
#include "db/tables/table_errors.h"

namespace qv {

// The stored number has no fraction, so a time written at .750 seconds reads back at .000.
QDateTime FieldCodec<QDateTime>::decode(const SqlValue& stored, const Column&) {
  return QDateTime::fromSecsSinceEpoch(stored.toInt(), Qt::LocalTime);
}

QString FieldCodec<QDateTime>::print(const QDateTime& v) {
  return v.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

void failUnknownEnumValue(const Column& column, const QString& stored) {
  // A single arg() call fills the three markers in one pass, so a "%1" inside the stored text is
  // not expanded.
  throw ArgumentError(QStringLiteral("The column %1 holds \"%2\", which is none of %3")
                          .arg(column.sqlName(), stored, column.enumValues().join(QStringLiteral(", "))));
}

void failNullValue(const Column& column) {
  throw NullValueError(QStringLiteral("The NOT NULL column %1 has no value in the result row").arg(column.sqlName()));
}

}  // namespace qv
