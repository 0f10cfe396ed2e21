/*
 * Turns a list of column declarations into a table's SQL text and its write checks. The
 * constructor qualifies each column by the alias or table name, and everything else walks that one
 * list, so declaration order decides the order of created columns, selected columns and reported
 * problems. Validation collects problems first; requireValid then throws them together.
 */
#include "db/tables/table_definition.h"

#include "core/errors.h"
#include "db/upsert_sql.h"

#include <QStringList>

namespace qv {

TableDefinition::TableDefinition(QString sqlName, const std::vector<Column>& declarations, QStringView keySqlName,
                                 std::optional<QString> alias)
    : sqlName_(std::move(sqlName)), alias_(std::move(alias)) {
  columns_.reserve(declarations.size());
  for (const auto& declared : declarations) columns_.push_back(declared.qualifiedBy(aliasedName()));
  // Must follow the loop, since column() searches columns_; a key name missing from the
  // declarations throws ArgumentError here.
  primaryKey_.push_back(column(keySqlName));
}

const Column& TableDefinition::column(QStringView sqlName) const {
  for (const auto& c : columns_) {
    if (c.sqlName() == sqlName) return c;
  }
  throw ArgumentError(QStringLiteral("The table %1 has no column %2").arg(sqlName_, sqlName));
}

QString TableDefinition::createSql() const {
  QStringList definitions;
  for (const auto& c : columns_) definitions << c.definitionSql();
  // The multi-argument arg() substitutes in one pass, so a "%1" inside a column definition stays
  // as written.
  return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2, PRIMARY KEY (%3));")
      .arg(quoteIdentifier(sqlName_), definitions.join(QStringLiteral(", ")),
           quoteIdentifier(primaryKey_.front().sqlName()));
}

SchemaEntity TableDefinition::schemaEntity() const { return {sqlName_, SchemaEntity::Kind::Table, createSql()}; }

QList<ValidationProblem> TableDefinition::validateColumns(const ColumnValues& values, bool isInsert) const {
  QList<ValidationProblem> problems;
  for (const auto& c : columns_) {
    if (c.kind() == ColumnKind::Enumeration) continue;
    // A null pointer means the column was not given, which differs from a given SQL NULL: an
    // update may omit a NOT NULL column but not set it to NULL.
    if (const SqlValue* given = values.get(c.sqlName())) {
      if (given->isNull() && !c.isNullable())
        problems.push_back({c.fieldName(), ValidationProblem::Reason::NotNullable});
    } else if (isInsert && c.isRequiredOnInsert()) {
      problems.push_back({c.fieldName(), ValidationProblem::Reason::RequiredMissing});
    }
  }
  return problems;
}

void TableDefinition::requireValid(const ColumnValues& values, bool isInsert, const QString& printedForm) const {
  auto problems = validateColumns(values, isInsert);
  if (!problems.isEmpty()) throw InvalidDataError(printedForm, std::move(problems));
}

QString TableDefinition::columnsSql(const QString& prefix) const {
  QStringList selected;
  for (const auto& c : columns_)
    selected << c.qualifiedSql() + QStringLiteral(" AS ") + quoteIdentifier(resultKey(c, prefix));
  return selected.join(QStringLiteral(", "));
}

QString resultKey(const Column& column, const QString& prefix) {
  return prefix.isEmpty() ? column.sqlName() : prefix + u'.' + column.sqlName();
}

}  // namespace qv
