/*
 * Stamps settings through one insert that yields to an existing row, so repeating it on every
 * opening is harmless.
 */
#include "db/migrations/before_open.h"

#include "db/migrations/migration_steps.h"

namespace qv {
namespace {

void insertSettingIfMissing(MigrationSteps& steps, const char16_t* key, const QString& value) {
  steps.execute(QStringLiteral("INSERT OR IGNORE INTO settings (key, value) VALUES (?, ?)"), {key, value});
}

void stampCloudTrashMigrationCutoff(MigrationSteps& steps, bool isNew) {
  // An existing database reads the clock on every opening, but only the first value is kept: later
  // inserts meet the stored row and are ignored.
  const qint64 cutoff = isNew ? 0 : steps.clock().nowUtc().toMSecsSinceEpoch();
  insertSettingIfMissing(steps, kCloudTrashCutoffKey, QString::number(cutoff));
}

void stampFreshContainerSessionPurgePending(MigrationSteps& steps, bool isNew) {
  if (isNew) insertSettingIfMissing(steps, kFreshContainerSessionPurgeKey, QStringLiteral("1"));
}

}  // namespace

void stampSettingsBeforeOpen(MigrationSteps& steps, const OpeningDetails& details) {
  const bool isNew = details.wasCreated();
  stampCloudTrashMigrationCutoff(steps, isNew);
  stampFreshContainerSessionPurgePending(steps, isNew);
}

}  // namespace qv
