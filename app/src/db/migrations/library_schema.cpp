/*
 * Ties the table definitions, the upgrade ladder and the settings stamps into one strategy. Each
 * step wraps the Migrator it is given in a short-lived MigrationSteps.
 */
#include "db/migrations/library_schema.h"

#include "db/app_database.h"
#include "db/migrations/before_open.h"
#include "db/migrations/schema_ladder.h"
#include "db/tables/library_tables.h"

namespace qv {

DatabaseSchema quorvellaSchema(MigrationHooks hooks) {
  DatabaseSchema schema;
  schema.version = kSchemaVersion;
  schema.entities = allSchemaEntities();
  // Left empty, this step would fall back to Migrator::createAll, whose statements bypass the
  // hooks. The hooks are captured by copy because the lambdas outlive this call.
  schema.migration.onCreate = [hooks](Migrator& migrator) {
    MigrationSteps steps(migrator, hooks);
    for (const auto& entity : allSchemaEntities()) steps.create(entity);
  };
  schema.migration.onUpgrade = [hooks](Migrator& migrator, int from, int) {
    MigrationSteps steps(migrator, hooks);
    upgradeLibrarySchema(steps, from);
  };
  schema.migration.beforeOpen = [hooks](Migrator& migrator, const OpeningDetails& details) {
    MigrationSteps steps(migrator, hooks);
    stampSettingsBeforeOpen(steps, details);
  };
  return schema;
}

std::unique_ptr<AppDatabase> connectQuorvellaDatabase() { return AppDatabase::connect(quorvellaSchema()); }

}  // namespace qv
