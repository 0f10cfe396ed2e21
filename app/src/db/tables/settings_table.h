#pragma once

#include "db/tables/row_support.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace qv {

// The columns of "settings": the string settings by key; a setting never written has no row.
#define QV_SETTINGS_COLUMNS(X)      \
  X(key, "key", QString, NoDefault) \
  X(value, "value", QString, NoDefault)

struct Setting;
struct SettingsCompanion;

// The table definition of "settings" (primary key key); see row_support.h.
class SettingsTable final : public TableDefinition {
  QV_TABLE_MEMBERS(SettingsTable, Setting, "Setting", SettingsCompanion, QV_SETTINGS_COLUMNS)
};

// A write to "settings": one slot per column, absent unless given.
struct SettingsCompanion {
  QV_COMPANION_MEMBERS(SettingsCompanion, SettingsTable, QV_SETTINGS_COLUMNS)

  // The change set of an insert: the columns an insert must give, every
  // other slot absent (assign one to give it).
  static SettingsCompanion insert(QString key, QString value);
};

// One stored setting. Made only by reading a result row.
struct Setting {
  QV_ROW_MEMBERS(Setting, SettingsTable, QV_SETTINGS_COLUMNS)
};

}  // namespace qv
