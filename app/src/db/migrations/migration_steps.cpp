/*
 * Funnels every migration statement through select or execute, which show it to the optional hook
 * before running it. The table and column helpers build on these two, so the hook sees their SQL
 * as well.
 */
#include "db/migrations/migration_steps.h"

#include "db/upsert_sql.h"

namespace qv {

QList<ResultRow> MigrationSteps::select(const QString& sql, const SqlArgs& args) {
  // The hook runs first, so it also sees a statement that then fails.
  if (hooks_.onStatement) hooks_.onStatement(sql, args);
  return migrator_.select(sql, args);
}

StatementResult MigrationSteps::execute(const QString& sql, const SqlArgs& args) {
  if (hooks_.onStatement) hooks_.onStatement(sql, args);
  return migrator_.execute(sql, args);
}

void MigrationSteps::createTable(const TableDefinition& table) { execute(table.createSql()); }

void MigrationSteps::create(const SchemaEntity& entity) { execute(entity.createSql); }

void MigrationSteps::addColumnIfMissing(const TableDefinition& table, QStringView sqlName) {
  const Column& column = table.column(sqlName);
  // Names only from our own definitions: PRAGMA takes no placeholder.
  const auto existing = select(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(table.sqlName())));
  // SQLite rejects adding a column that exists, and that error would roll back the whole opening.
  for (const auto& row : existing) {
    if (row.at(QStringLiteral("name")).toText() == column.sqlName()) return;
  }
  execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quoteIdentifier(table.sqlName()), column.definitionSql()));
}

}  // namespace qv
