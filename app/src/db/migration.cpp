#include "db/migration.h"

#include "core/errors.h"
#include "core/log.h"
#include "db/sqlite_connection.h"

namespace qv {

Migrator::Migrator(SqliteConnection& connection, const std::vector<SchemaEntity>& entities)
    : connection_(connection), entities_(entities) {}

QList<ResultRow> Migrator::select(const QString& sql, const SqlArgs& args) { return connection_.select(sql, args); }

StatementResult Migrator::execute(const QString& sql, const SqlArgs& args) { return connection_.execute(sql, args); }

void Migrator::createAll() {
  for (const auto& entity : entities_) connection_.execute(entity.createSql);
}

void runOpeningMigration(SqliteConnection& connection, const DatabaseSchema& schema) {
  const MigrationStrategy& strategy = schema.migration;
  connection.executeScript(QStringLiteral("BEGIN"));
  try {
    const int stored =
        static_cast<int>(connection.select(QStringLiteral("PRAGMA user_version")).at(0).values().at(0).toInt());
    Migrator migrator(connection, schema.entities);
    if (stored == 0) {
      if (strategy.onCreate) {
        strategy.onCreate(migrator);
      } else {
        migrator.createAll();
      }
    } else if (stored != schema.version && strategy.onUpgrade) {
      strategy.onUpgrade(migrator, stored, schema.version);
    }
    const OpeningDetails details{stored == 0 ? std::nullopt : std::optional<int>(stored), schema.version};
    if (strategy.beforeOpen) strategy.beforeOpen(migrator, details);
    // PRAGMA takes no placeholder; the version is our own integer.
    if (stored != schema.version) connection.execute(QStringLiteral("PRAGMA user_version = %1").arg(schema.version));
    connection.executeScript(QStringLiteral("COMMIT"));
  } catch (...) {
    if (connection.inTransaction()) {
      try {
        connection.executeScript(QStringLiteral("ROLLBACK"));
      } catch (...) {
        // The step's own error is the one to report.
        debugLog(QStringLiteral("Migration rollback failed: ") + describeException(std::current_exception()));
      }
    }
    throw;
  }
}

}  // namespace qv
