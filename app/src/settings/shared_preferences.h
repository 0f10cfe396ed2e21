#pragma once

#include "core/plain_value.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class SharedPreferencesStore;

// The fixed text the facility puts before every key in the store and strips
// again when loading.
inline constexpr char16_t kPreferencesKeyPrefix[] = u"qv.";

// The device preferences: typed values by key, loaded once per process from
// the installed store and answered from memory afterwards. A write changes
// the memory copy at once (a read right after it sees the new value) and
// then hands the change to the store; the returned task ends when the store
// has finished, with true when it wrote the value. When the store fails,
// the memory copy keeps the new value for the rest of the run.
//
// Thread: the UI thread.
class SharedPreferences {
 public:
  // The shared instance. The first call loads every preference through the
  // installed store; later calls share that load. A failed load reaches the
  // callers waiting for it, and the next call loads again. Fails with
  // StateError when no store was installed.
  static QCoro::Task<SharedPreferences*> getInstance();

  // Typed reads; none when the key is absent or holds another kind (a double
  // read also takes an integer).
  std::optional<bool> getBool(const QString& key) const;
  std::optional<qint64> getInt(const QString& key) const;
  std::optional<double> getDouble(const QString& key) const;
  std::optional<QString> getString(const QString& key) const;
  std::optional<QStringList> getStringList(const QString& key) const;
  // The value of any kind, or nullptr; valid until the next write.
  const Value* get(const QString& key) const;
  bool containsKey(const QString& key) const;

  QCoro::Task<bool> setBool(const QString& key, bool value);
  QCoro::Task<bool> setInt(const QString& key, qint64 value);
  QCoro::Task<bool> setDouble(const QString& key, double value);
  QCoro::Task<bool> setString(const QString& key, const QString& value);
  QCoro::Task<bool> setStringList(const QString& key, const QStringList& value);
  QCoro::Task<bool> remove(const QString& key);

 private:
  friend struct SharedPreferencesAccess;
  SharedPreferences(std::shared_ptr<SharedPreferencesStore> store, ValueMap values);
  QCoro::Task<bool> set(const QString& key, Value value);

  std::shared_ptr<SharedPreferencesStore> store_;
  ValueMap values_;  // keys without the prefix
};

// How code below app/main reaches the device preferences: it is handed a
// source and awaits it at each read or write, so a failed load reaches that
// caller (and the next await loads again).
using PreferencesSource = std::function<QCoro::Task<SharedPreferences*>()>;

// The process-wide preferences as a source. app/main resolves it and hands
// it down; nothing below app/main calls it.
PreferencesSource processPreferences();

// Installs `store` beneath the facility, before the first getInstance().
// UI thread.
void setSharedPreferencesStore(std::shared_ptr<SharedPreferencesStore> store);

// Creates `dataDirectory` with its missing parents (off the UI thread) and
// installs the file store over "shared_preferences.json" in it. Reads and
// writes nothing else. Fails with the folder's FileSystemError.
QCoro::Task<> configureSharedPreferencesStorage(QString dataDirectory);

// Tests only: forgets the instance and the installed store.
void resetSharedPreferencesForTesting();

}  // namespace qv
