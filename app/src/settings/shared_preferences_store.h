#pragma once

#include "core/plain_value.h"

#include <qcoro/qcorotask.h>
#include <QString>

namespace qv {

// Where the preferences facility keeps its values. Keys reach the store with
// the facility's prefix on; values are a bool, an integer, a double, a
// string or a list of strings.
//
// Thread: the UI thread. Every operation is asynchronous and never blocks it.
class SharedPreferencesStore {
 public:
  virtual ~SharedPreferencesStore() = default;

  // Every stored member whose name begins with the facility's prefix, prefix
  // kept, in stored order. Errors other than unreadable content go to the
  // caller.
  virtual QCoro::Task<ValueMap> readAll() = 0;
  // Stores one member, replacing one of the same name; true when it was
  // written, false when writing failed.
  virtual QCoro::Task<bool> setValue(QString key, Value value) = 0;
  // Removes one member (an absent one too); true or false as setValue.
  virtual QCoro::Task<bool> remove(QString key) = 0;
};

}  // namespace qv
