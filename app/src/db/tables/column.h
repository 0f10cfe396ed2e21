#pragma once

#include "db/sql_value.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace qv {

// How a column's values are stored and converted (see field_codec.h).
enum class ColumnKind { Text, Integer, Boolean, DateTime, Enumeration };

// One column of a table definition: immutable once made, shared freely
// between threads (the migrations read the definitions on the database
// worker).
class Column {
 public:
  // `defaultValue` is the SQL default as a constant (a text, an integer, or a
  // boolean as the integer 0 or 1); empty for a column without one.
  // `enumValues` lists the stored names of an enumeration column, else empty.
  Column(QString fieldName, QString sqlName, ColumnKind kind, bool nullable, std::optional<SqlValue> defaultValue,
         QStringList enumValues = {});

  // The row field name in lower camel case ("bandId").
  const QString& fieldName() const { return fieldName_; }
  // The SQL column name in snake case ("band_id").
  const QString& sqlName() const { return sqlName_; }
  ColumnKind kind() const { return kind_; }
  bool isNullable() const { return nullable_; }
  const std::optional<SqlValue>& defaultValue() const { return default_; }
  const QStringList& enumValues() const { return enumValues_; }

  // The table name or alias that qualifies the column in queries; empty for
  // the bare declarations of a table type.
  const QString& qualifier() const { return qualifier_; }
  Column qualifiedBy(QString qualifier) const;

  // "TEXT" for texts and enumerations, "INTEGER" for the rest.
  QString sqlType() const;
  // Exactly the NOT NULL columns without an SQL default.
  bool isRequiredOnInsert() const { return !nullable_ && !default_; }
  // The check constraint of a boolean column: CHECK ("deleted" IN (0, 1)).
  std::optional<QString> constraint() const;
  // The column as CREATE TABLE and ADD COLUMN write it:
  // "tags_json" TEXT NOT NULL DEFAULT '[]'.
  QString definitionSql() const;
  // "songs"."band_id" (the bare quoted name without a qualifier).
  QString qualifiedSql() const;

 private:
  QString fieldName_;
  QString sqlName_;
  ColumnKind kind_;
  bool nullable_;
  std::optional<SqlValue> default_;
  QStringList enumValues_;
  QString qualifier_;
};

// A constant as an SQL literal: text in single quotes with inner quotes
// doubled, integers in decimal. Throws ArgumentError for other values.
QString sqlLiteral(const SqlValue& value);

}  // namespace qv
