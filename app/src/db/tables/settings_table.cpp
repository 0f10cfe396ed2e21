/*
 * Defines the settings table keyed by key; its insert change set fills both columns, leaving none
 * absent.
 */
#include "db/tables/settings_table.h"

namespace qv {

QV_TABLE_DEFINITIONS(SettingsTable, "settings", "key", QV_SETTINGS_COLUMNS)

SettingsCompanion SettingsCompanion::insert(QString key, QString value) {
  SettingsCompanion out;
  out.key = std::move(key);
  out.value = std::move(value);
  return out;
}

}  // namespace qv
