#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <variant>

#include "core/ordered_map.h"

namespace qv {

// One value as SQLite stores it: NULL, INTEGER, REAL, TEXT or BLOB. A bool is
// written as the integer 1 or 0. Values always travel to SQLite bound to "?"
// placeholders, never spliced into SQL text.
class SqlValue {
 public:
  enum class Type { Null, Integer, Real, Text, Blob };

  SqlValue() = default;
  SqlValue(std::nullptr_t) {}
  SqlValue(bool b) : data_(static_cast<qint64>(b ? 1 : 0)) {}
  SqlValue(int i) : data_(static_cast<qint64>(i)) {}
  SqlValue(qint64 i) : data_(i) {}
  SqlValue(double d) : data_(d) {}
  SqlValue(QString text) : data_(std::move(text)) {}
  SqlValue(const char16_t* text) : data_(QStringView(text).toString()) {}
  SqlValue(const char* text) = delete;  // say u"" or QStringLiteral: no silent Latin-1
  SqlValue(QByteArray blob) : data_(std::move(blob)) {}

  Type type() const { return static_cast<Type>(data_.index()); }
  bool isNull() const { return type() == Type::Null; }

  // Typed reads; each throws StateError when the value has another storage
  // class (toDouble also accepts an integer).
  qint64 toInt() const;
  double toDouble() const;
  const QString& toText() const;
  const QByteArray& toBlob() const;

  // A short diagnostic form: NULL, 42, 2.5, 'text', x'0a1b'.
  QString debugText() const;

  // Same storage class and same value (the integer 1 differs from the real 1.0).
  friend bool operator==(const SqlValue&, const SqlValue&) = default;

 private:
  std::variant<std::monostate, qint64, double, QString, QByteArray> data_;
};

// The values bound to a statement's "?" placeholders, in order.
using SqlArgs = QList<SqlValue>;

// Column name to value, in the order the columns are written (upserts).
using ColumnValues = OrderedMap<QString, SqlValue>;

// One result row: the stored values by column name, in the statement's
// column order. Rows of one result share their column list.
class ResultRow {
 public:
  ResultRow(std::shared_ptr<const QStringList> columns, QList<SqlValue> values);

  const QStringList& columns() const { return *columns_; }
  const QList<SqlValue>& values() const { return values_; }
  // The value of `column`, or nullptr when the row has no such column.
  const SqlValue* get(const QString& column) const;
  // The value of `column`; throws ArgumentError when the row has no such column.
  const SqlValue& at(const QString& column) const;

  // Same column names and values in the same order.
  friend bool operator==(const ResultRow& a, const ResultRow& b);

 private:
  std::shared_ptr<const QStringList> columns_;
  QList<SqlValue> values_;
};

// What a statement that returns no rows reports.
struct StatementResult {
  qint64 changes = 0;          // rows inserted, updated or deleted
  qint64 lastInsertRowId = 0;  // SQLite's last insert rowid of the connection
};

}  // namespace qv
