#pragma once

// The machinery behind the typed tables. Each table declares its columns
// once, as an X-macro list of entries
//
//   X(fieldName, "sql_name", FieldType, sqlDefault)
//
// in declaration order: FieldType is QString, qint64, bool, QDateTime or a
// stored enumeration, wrapped in std::optional for a nullable column;
// sqlDefault is NoDefault or a constant (u"[]", 0, false). From that one list
// the macros below make the row type's fields, the change set's slots, the
// table definition's column declarations and accessors, and every operation
// that walks the columns (column maps, validation, reading, printing, JSON,
// equality, hash), so that none of them can drift from the others.

#include "core/plain_value.h"
#include "db/sql_value.h"
#include "db/tables/condition.h"
#include "db/tables/field_codec.h"
#include "db/tables/slot.h"
#include "db/tables/table_definition.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace qv::detail {

// Calls f(column declaration, field) for every field of a row or slot of a
// change set, in column order.
template <class R, class F>
void forEachColumn(const R& values, F&& f) {
  const auto& declarations = R::Table::declarations();
  size_t i = 0;
  R::forEachMember([&](auto member) { f(declarations[i++], values.*member); });
}

template <class R>
ColumnValues rowColumns(const R& row) {
  ColumnValues out;
  forEachColumn(row, [&](const Column& column, const auto& field) {
    if constexpr (IsOptional<std::remove_cvref_t<decltype(field)>>::value) {
      if (!field) return;
    }
    out.set(column.sqlName(), encodeField(field));
  });
  return out;
}

template <class R>
ValueMap rowJson(const R& row) {
  ValueMap out;
  forEachColumn(row, [&](const Column& column, const auto& field) { out.set(column.fieldName(), jsonField(field)); });
  return out;
}

template <class R>
QString rowText(const R& row) {
  QStringList fields;
  forEachColumn(row, [&](const Column& column, const auto& field) {
    fields << column.fieldName() + QStringLiteral(": ") + printField(field);
  });
  return QStringView(R::Table::rowTypeName).toString() + u'(' + fields.join(QStringLiteral(", ")) + u')';
}

template <class R>
bool rowsEqual(const R& a, const R& b) {
  bool equal = true;
  R::forEachMember([&](auto member) { equal = equal && fieldsEqual(a.*member, b.*member); });
  return equal;
}

template <class R>
size_t rowHash(const R& row, size_t seed) {
  R::forEachMember([&](auto member) { seed = hashField(row.*member, seed * 31 + 7); });
  return seed;
}

template <class C>
ColumnValues companionColumns(const C& changes) {
  ColumnValues out;
  forEachColumn(changes, [&](const Column& column, const auto& slot) {
    if (slot.isGiven()) out.set(column.sqlName(), encodeField(slot.value()));
  });
  return out;
}

// An absent slot prints "absent", a given one "given(value)".
template <class T>
QString slotText(const Slot<T>& slot) {
  return slot.isGiven() ? QStringLiteral("given(") + printField(slot.value()) + u')' : QStringLiteral("absent");
}

template <class C>
QString companionText(const C& changes) {
  QStringList parts;
  forEachColumn(changes, [&](const Column& column, const auto& slot) {
    parts << column.fieldName() + QStringLiteral(": ") + slotText(slot);
  });
  parts << QStringLiteral("rowid: ") + slotText(changes.rowid);
  return QStringView(C::Table::companionTypeName).toString() + u'(' + parts.join(QStringLiteral(", ")) + u')';
}

// Where each column stands in a result row read with `prefix` (-1: missing).
std::vector<qsizetype> resultPositions(const std::vector<Column>& declarations, const QStringList& resultColumns,
                                       const QString& prefix);

// Reads every row of one query; the positions are looked up once per column
// list (the rows of one result share theirs). Throws on the first row that
// cannot be read (NullValueError, ArgumentError, StateError).
template <class R>
QList<R> mapRows(const QList<ResultRow>& rows, const QString& prefix) {
  const auto& declarations = R::Table::declarations();
  QList<R> out;
  out.reserve(rows.size());
  const QStringList* positionsOf = nullptr;
  std::vector<qsizetype> positions;
  for (const auto& row : rows) {
    if (&row.columns() != positionsOf) {
      positionsOf = &row.columns();
      positions = resultPositions(declarations, row.columns(), prefix);
    }
    R mapped;
    size_t i = 0;
    R::forEachMember([&](auto member) {
      using Field = std::remove_cvref_t<decltype(mapped.*member)>;
      const qsizetype at = positions[i];
      mapped.*member = decodeField<Field>(at < 0 ? nullptr : &row.values()[at], declarations[i]);
      ++i;
    });
    out.push_back(std::move(mapped));
  }
  return out;
}

}  // namespace qv::detail

#define QV_DECLARE_FIELD(name, sql, Type, def) Type name{};
#define QV_DECLARE_SLOT(name, sql, Type, def) ::qv::Slot<Type> name{};
#define QV_VISIT_MEMBER(name, sql, Type, def) f(&Self::name);
#define QV_COPY_TO_SLOT(name, sql, Type, def) out.name = name;
#define QV_COLUMN_DECLARATION(name, sql, Type, def) ::qv::columnOf<Type>(u"" #name, u"" sql, def),
#define QV_COLUMN_ACCESSOR(name, sql, Type, def) ::qv::ColumnRef<Type> name{column(u"" sql)};

// Inside the table definition class (declared before its row type and
// change set); `rowName` is the text name of the row's printed form. Defined
// in its source file by QV_TABLE_DEFINITIONS.
#define QV_TABLE_MEMBERS(TableType, RowType, rowName, CompanionType, COLUMNS)                  \
 public:                                                                                       \
  using Row = RowType;                                                                         \
  using Companion = CompanionType;                                                             \
  /* The printed forms begin with these names and "(". */                                      \
  static constexpr const char16_t* rowTypeName = u"" rowName;                                  \
  static constexpr const char16_t* companionTypeName = u"" #CompanionType;                     \
  /* Without an alias the name in queries is the SQL name. */                                  \
  explicit TableType(std::optional<QString> alias = std::nullopt);                             \
  /* The same columns qualified by `alias` ("excluded", or a join's prefix). */                \
  TableType createAlias(QString alias) const { return TableType(std::move(alias)); }           \
  /* The unqualified column declarations, in declaration order. */                             \
  static const std::vector<::qv::Column>& declarations();                                      \
  /* One result row, each value under `prefix` + "." + the column name (the bare */            \
  /* column name without a prefix). Throws NullValueError for a NOT NULL column */             \
  /* without a value, ArgumentError for an unknown enumeration text. */                        \
  RowType map(const ::qv::ResultRow& row, const QString& prefix = {}) const;                   \
  /* Every row of a result, as map() reads one. */                                             \
  QList<RowType> mapAll(const QList<::qv::ResultRow>& rows, const QString& prefix = {}) const; \
  COLUMNS(QV_COLUMN_ACCESSOR)

#define QV_TABLE_DEFINITIONS(TableType, sqlName, keySqlName, COLUMNS)                                        \
  const std::vector<::qv::Column>& TableType::declarations() {                                               \
    static const std::vector<::qv::Column> columns{COLUMNS(QV_COLUMN_DECLARATION)};                          \
    return columns;                                                                                          \
  }                                                                                                          \
  TableType::TableType(std::optional<QString> alias)                                                         \
      : ::qv::TableDefinition(QStringLiteral(sqlName), declarations(), u"" keySqlName, std::move(alias)) {}  \
  TableType::Row TableType::map(const ::qv::ResultRow& row, const QString& prefix) const {                   \
    return ::qv::detail::mapRows<Row>({row}, prefix).front();                                                \
  }                                                                                                          \
  QList<TableType::Row> TableType::mapAll(const QList<::qv::ResultRow>& rows, const QString& prefix) const { \
    return ::qv::detail::mapRows<Row>(rows, prefix);                                                         \
  }

// Inside the change set struct: one slot per column and the rowid slot
// (never given by the application), the column map of the given slots (a
// given null as NULL), the printed form and equality by column maps.
#define QV_COMPANION_MEMBERS(CompanionType, TableType, COLUMNS)                          \
  COLUMNS(QV_DECLARE_SLOT)                                                               \
  ::qv::Slot<qint64> rowid{};                                                            \
  using Self = CompanionType;                                                            \
  using Table = TableType;                                                               \
  template <class F>                                                                     \
  static void forEachMember(F&& f) {                                                     \
    COLUMNS(QV_VISIT_MEMBER)                                                             \
  }                                                                                      \
  ::qv::ColumnValues toColumns() const { return ::qv::detail::companionColumns(*this); } \
  QString toString() const { return ::qv::detail::companionText(*this); }                \
  friend bool operator==(const CompanionType& a, const CompanionType& b) { return a.toColumns() == b.toColumns(); }

// Inside the row struct: one field per column, the column map (null
// nullable fields left out), the JSON map, the printed form, equality over
// every field, the hash and the change set that gives every column.
#define QV_ROW_MEMBERS(RowType, TableType, COLUMNS)                                                    \
  COLUMNS(QV_DECLARE_FIELD)                                                                            \
  using Self = RowType;                                                                                \
  using Table = TableType;                                                                             \
  template <class F>                                                                                   \
  static void forEachMember(F&& f) {                                                                   \
    COLUMNS(QV_VISIT_MEMBER)                                                                           \
  }                                                                                                    \
  ::qv::ColumnValues toColumns() const { return ::qv::detail::rowColumns(*this); }                     \
  ::qv::ValueMap toJson() const { return ::qv::detail::rowJson(*this); }                               \
  QString toString() const { return ::qv::detail::rowText(*this); }                                    \
  Table::Companion toCompanion() const {                                                               \
    Table::Companion out;                                                                              \
    COLUMNS(QV_COPY_TO_SLOT)                                                                           \
    return out;                                                                                        \
  }                                                                                                    \
  friend bool operator==(const RowType& a, const RowType& b) { return ::qv::detail::rowsEqual(a, b); } \
  friend size_t qHash(const RowType& row, size_t seed = 0) { return ::qv::detail::rowHash(row, seed); }
