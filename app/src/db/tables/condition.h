#pragma once

// Conditions and orderings of the typed operations, built only from column
// accessors (`songs.bandId.equals(id) && songs.deleted.equals(false)`), so
// that the SQL text holds nothing but our own quoted column names and "?"
// placeholders; every value is bound. Values; any thread.

#include "db/sql_value.h"
#include "db/tables/column.h"
#include "db/tables/field_codec.h"

#include <QList>
#include <QString>

namespace qv {

// A WHERE condition: SQL text with "?" placeholders and their values.
class Condition {
 public:
  const QString& sql() const { return sql_; }
  const SqlArgs& args() const { return args_; }

  friend Condition operator&&(const Condition& a, const Condition& b);
  friend Condition operator||(const Condition& a, const Condition& b);
  friend Condition operator!(const Condition& a);

 private:
  template <class T>
  friend class ColumnRef;
  Condition(QString sql, SqlArgs args) : sql_(std::move(sql)), args_(std::move(args)) {}
  // The column compared with one bound value by `op` ("=", "<", …).
  static Condition compare(const Column& column, const char16_t* op, SqlValue value);
  static Condition in(const Column& column, const SqlArgs& values);
  static Condition nullTest(const Column& column, bool isNull);

  QString sql_;
  SqlArgs args_;
};

// One ORDER BY term.
class Ordering {
 public:
  const QString& sql() const { return sql_; }

 private:
  template <class T>
  friend class ColumnRef;
  explicit Ordering(QString sql) : sql_(std::move(sql)) {}
  QString sql_;
};

// The accessor of one column of a table definition, typed by its row field
// (T is a std::optional for a nullable column). Values are encoded as the
// column stores them (a date-time as its whole seconds, an enumeration as its
// value name).
template <class T>
class ColumnRef {
 public:
  using Plain = PlainFieldType<T>;

  explicit ColumnRef(Column column) : column_(std::move(column)) {}
  const Column& column() const { return column_; }

  Condition equals(const Plain& v) const { return Condition::compare(column_, u"=", FieldCodec<Plain>::encode(v)); }
  Condition notEquals(const Plain& v) const { return Condition::compare(column_, u"<>", FieldCodec<Plain>::encode(v)); }
  Condition isLessThan(const Plain& v) const { return Condition::compare(column_, u"<", FieldCodec<Plain>::encode(v)); }
  Condition isAtMost(const Plain& v) const { return Condition::compare(column_, u"<=", FieldCodec<Plain>::encode(v)); }
  Condition isGreaterThan(const Plain& v) const {
    return Condition::compare(column_, u">", FieldCodec<Plain>::encode(v));
  }
  Condition isAtLeast(const Plain& v) const { return Condition::compare(column_, u">=", FieldCodec<Plain>::encode(v)); }
  // An empty list matches no row.
  Condition isIn(const QList<Plain>& values) const {
    SqlArgs encoded;
    encoded.reserve(values.size());
    for (const auto& v : values) encoded.push_back(FieldCodec<Plain>::encode(v));
    return Condition::in(column_, encoded);
  }
  Condition isNull() const { return Condition::nullTest(column_, true); }
  Condition isNotNull() const { return Condition::nullTest(column_, false); }

  Ordering ascending() const { return Ordering(column_.qualifiedSql() + QStringLiteral(" ASC")); }
  Ordering descending() const { return Ordering(column_.qualifiedSql() + QStringLiteral(" DESC")); }

 private:
  Column column_;
};

}  // namespace qv
