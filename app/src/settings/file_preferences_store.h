#pragma once

#include "core/serial_chain.h"
#include "settings/shared_preferences_store.h"

#include <QString>

namespace qv {

// The store beneath the preferences facility: the preferences file in the
// data directory (see preferences_file.h). It keeps no copy of the values:
// every operation reads the file afresh. Sets and removals are queued on one
// chain, so they reach the file strictly in call order and never interleave;
// a failed one does not hold up the next. The file work runs on a worker
// thread.
//
// Thread: create and call on the UI thread.
class FileSharedPreferencesStore final : public SharedPreferencesStore {
 public:
  // `prefix`: the facility's key prefix; readAll gives only members that
  // begin with it.
  FileSharedPreferencesStore(QString path, QString prefix);

  QCoro::Task<ValueMap> readAll() override;
  QCoro::Task<bool> setValue(QString key, Value value) override;
  QCoro::Task<bool> remove(QString key) override;

  const QString& path() const { return path_; }

 private:
  QString path_;
  QString prefix_;
  SerialChain chain_;
};

}  // namespace qv
