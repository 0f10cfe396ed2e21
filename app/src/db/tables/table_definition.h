#pragma once

#include "db/migration.h"
#include "db/sql_value.h"
#include "db/tables/column.h"
#include "db/tables/table_errors.h"

#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace qv {

// What every table definition has (the typed ones of this area derive from
// it): the SQL name, the optional alias, the columns in declaration order,
// the single-column primary key, the created statement and the validation
// of a write. Immutable; may be copied and shared between threads.
class TableDefinition {
 public:
  // The SQL name ("songs").
  const QString& sqlName() const { return sqlName_; }
  // The name in queries: the alias when one is set, else the SQL name.
  const QString& aliasedName() const { return alias_ ? *alias_ : sqlName_; }
  const std::optional<QString>& alias() const { return alias_; }
  // In declaration order, each qualified by aliasedName().
  const std::vector<Column>& columns() const { return columns_; }
  // The key columns: one in every table of the schema.
  const std::vector<Column>& primaryKey() const { return primaryKey_; }
  // The column named `sqlName`; throws ArgumentError when there is none.
  const Column& column(QStringView sqlName) const;

  // CREATE TABLE IF NOT EXISTS "songs" ("id" TEXT NOT NULL, …, PRIMARY KEY ("id"));
  QString createSql() const;
  // The table's schema entry, created by createSql().
  SchemaEntity schemaEntity() const;

  // The problems of writing `values` (a row's or a change set's column map):
  // a NOT NULL column given as NULL, and on an insert each required column
  // not given, in declaration order, at most one per column, under the row
  // field name. Enumeration columns are never checked.
  QList<ValidationProblem> validateColumns(const ColumnValues& values, bool isInsert) const;
  // The same for a row or change set of this table.
  template <class Values>
  QList<ValidationProblem> validateIntegrity(const Values& values, bool isInsert) const {
    return validateColumns(values.toColumns(), isInsert);
  }
  // Throws InvalidDataError naming `printedForm` when validation finds problems.
  void requireValid(const ColumnValues& values, bool isInsert, const QString& printedForm) const;

  // The selected-column list of a query that maps rows with `prefix`:
  // "s"."id" AS "s.id", … (without a prefix: "songs"."id" AS "id", …).
  QString columnsSql(const QString& prefix = {}) const;

 protected:
  TableDefinition(QString sqlName, const std::vector<Column>& declarations, QStringView keySqlName,
                  std::optional<QString> alias);

 private:
  QString sqlName_;
  std::optional<QString> alias_;
  std::vector<Column> columns_;
  std::vector<Column> primaryKey_;
};

// The key under which a column's value stands in a result row read with
// `prefix`: "s.band_id", or "band_id" without a prefix.
QString resultKey(const Column& column, const QString& prefix);

}  // namespace qv
