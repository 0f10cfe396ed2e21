#include "db/migration.h"

#include "core/errors.h"
#include "core/log.h"
#include "db/database_messages.h"
#include "db/sqlite_connection.h"

#include <algorithm>
#include <map>

namespace qv {
namespace {

QStringList columnNames(SqliteConnection& connection, const QString& table) {
  QStringList names;
  for (const auto& row :
       connection.select(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {SqlValue(table)})) {
    names << row.values().at(0).toText();
  }
  return names;
}

// The columns of each table of `schema`, as creating it gives them.
std::map<QString, QStringList> declaredColumns(const DatabaseSchema& schema) {
  SqliteConnection scratch;
  scratch.open(QStringLiteral(":memory:"));
  for (const auto& entity : schema.entities) scratch.execute(entity.createSql);
  std::map<QString, QStringList> columns;
  for (const auto& entity : schema.entities) {
    if (entity.kind == SchemaEntity::Kind::Table) columns[entity.name] = columnNames(scratch, entity.name);
  }
  return columns;
}

// A file that was never set up may still hold another program's data: it is
// taken over only when everything in it is an entity of `schema` as the
// schema creates it (an earlier attempt that never committed leaves none).
void refuseForeignContent(SqliteConnection& connection, const DatabaseSchema& schema) {
  const auto rows = connection.select(QStringLiteral(
      "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"));
  if (rows.isEmpty()) return;
  const auto ours = declaredColumns(schema);
  for (const auto& row : rows) {
    const QString type = row.values().at(0).toText();
    const QString name = row.values().at(1).toText();
    const auto declared = ours.find(name);
    QString cause;
    if (type == u"table" && declared != ours.end()) {
      if (columnNames(connection, name) != declared->second)
        cause = QStringLiteral("its table \"%1\" has other columns").arg(name);
    } else if (type != u"index" ||
               std::none_of(schema.entities.begin(), schema.entities.end(), [&](const SchemaEntity& e) {
                 return e.kind == SchemaEntity::Kind::Index && e.name == name;
               })) {
      cause = QStringLiteral("it holds the %1 \"%2\"").arg(type, name);
    }
    if (!cause.isEmpty()) {
      throw RefusedDatabaseError(QStringLiteral("%1 is not a library of this program: %2. It was left unchanged.")
                                     .arg(connection.filePath(), cause));
    }
  }
}

}  // namespace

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
    if (stored > schema.version) {
      // Read with this schema, a newer program's data would be misread, and
      // rewriting the version would hide that from the newer program.
      throw RefusedDatabaseError(QStringLiteral("%1 was written by a newer version of this program (library version "
                                                "%2; this version reads up to %3). It was left unchanged.")
                                     .arg(connection.filePath())
                                     .arg(stored)
                                     .arg(schema.version));
    }
    if (stored == 0) refuseForeignContent(connection, schema);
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
