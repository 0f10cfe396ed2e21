#pragma once

#include "settings/shared_preferences.h"
#include "settings/shared_preferences_store.h"

#include <QSet>
#include <QString>

namespace qv::test {

// The preferences store held in memory, to the file store's contract:
// members under the prefix in the order first written, a replaced member
// keeping its place. Every operation completes at once.
class InMemoryPreferencesStore : public SharedPreferencesStore {
 public:
  // `prefix`: the facility's key prefix; readAll gives only members that
  // begin with it.
  explicit InMemoryPreferencesStore(QString prefix = QStringView(kPreferencesKeyPrefix).toString());

  QCoro::Task<ValueMap> readAll() override;
  QCoro::Task<bool> setValue(QString key, Value value) override;
  QCoro::Task<bool> remove(QString key) override;

  // Every member held, prefix on: tests plant values and read them here.
  ValueMap members;
  // setValue of these keys (prefix on) stores nothing and answers false.
  QSet<QString> refusedKeys;

 private:
  QString prefix_;
};

}  // namespace qv::test
