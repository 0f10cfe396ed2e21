#pragma once

#include "db/sql_value.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace qv {
class SqliteConnection;

// One entry of a database schema, created by its own statement.
struct SchemaEntity {
  enum class Kind { Table, Index };
  QString name;  // the SQL name ("songs", "idx_notes_song")
  Kind kind = Kind::Table;
  QString createSql;  // the complete creating statement
};

// What before-open is told: the stored version before this opening (none for
// a new database, whose user_version was 0) and the version being opened.
struct OpeningDetails {
  std::optional<int> versionBefore;
  int versionNow = 0;
  bool wasCreated() const { return !versionBefore.has_value(); }
};

// The statements a migration step may run. Exists only on the database
// worker while the opening migration runs; everything it does belongs to the
// opening's one transaction.
class Migrator {
 public:
  Migrator(SqliteConnection& connection, const std::vector<SchemaEntity>& entities);

  QList<ResultRow> select(const QString& sql, const SqlArgs& args = {});
  StatementResult execute(const QString& sql, const SqlArgs& args = {});
  // Creates every entity of the schema, in the schema's order.
  void createAll();

 private:
  SqliteConnection& connection_;
  const std::vector<SchemaEntity>& entities_;
};

// The three steps of opening a database. Each runs on the database worker,
// synchronously, and must touch nothing of the UI thread. A step fails by
// throwing; the opening then fails with that error.
struct MigrationStrategy {
  // A new database (user_version 0). Empty: create every schema entity.
  std::function<void(Migrator&)> onCreate;
  // A stored version between 0 and the target. Empty: nothing.
  std::function<void(Migrator&, int from, int to)> onUpgrade;
  // Every opening, after on-create or on-upgrade. Empty: nothing.
  std::function<void(Migrator&, const OpeningDetails&)> beforeOpen;
};

// Everything the query layer needs to open a database: the version kept in
// user_version, the schema in creation order and the migration strategy.
struct DatabaseSchema {
  int version = 1;  // at least 1: 0 marks a database that was never set up
  std::vector<SchemaEntity> entities;
  MigrationStrategy migration;
};

// On the worker, before any statement of the application: reads
// user_version, runs on-create (0) or on-upgrade (an older version than the
// target), then before-open, then writes the target version when it
// differs. All of it is one transaction: a failing step leaves the schema,
// the rows and user_version exactly as they were, and rethrows its error.
// Refused with RefusedDatabaseError, before any step and changing nothing: a
// version above the target (a newer program's file), and at version 0 a
// file holding anything but entities of the schema with their own columns
// (another program's file).
void runOpeningMigration(SqliteConnection& connection, const DatabaseSchema& schema);

}  // namespace qv
