/*
 * Keeps one in-memory copy of the device preferences for the process and passes changes on to an
 * installed store. A store has to be installed before getInstance() first runs; that call starts
 * the load, and callers arriving meanwhile wait on the same future. Keys carry the prefix only on
 * the store's side: load strips it, and set and remove put it back. Reads afterwards touch memory
 * alone.
 */
#include "settings/shared_preferences.h"

#include "core/errors.h"
#include "core/file_system.h"
#include "core/process_state.h"
#include "core/worker_run.h"
#include "db/private_files.h"
#include "settings/file_preferences_store.h"
#include "settings/preferences_file.h"

#include <qcoro/qcorofuture.h>
#include <QFuture>
#include <QPromise>

namespace qv {

// The constructor is private and the loading code is a free function in an unnamed namespace, so
// this friend is its way to build the instance.
struct SharedPreferencesAccess {
  static SharedPreferences* make(std::shared_ptr<SharedPreferencesStore> store, ValueMap values) {
    return new SharedPreferences(std::move(store), std::move(values));
  }
};

namespace {

QString prefix() { return QStringView(kPreferencesKeyPrefix).toString(); }

struct FacilityState {
  std::shared_ptr<SharedPreferencesStore> store;
  std::unique_ptr<SharedPreferences> instance;
  // Holds a value only while a load is running; instance takes over after a success, and both are
  // empty after a failure.
  std::optional<QFuture<SharedPreferences*>> loading;
};

FacilityState& state() {
  static FacilityState s;
  return s;
}

// Takes both pointers by value so that the coroutine's frame keeps the store and the promise
// alive, whatever happens to the shared state during the read. An exception goes into the promise,
// and from there to every waiter.
QCoro::Task<> load(std::shared_ptr<SharedPreferencesStore> store, std::shared_ptr<QPromise<SharedPreferences*>> done) {
  try {
    const ValueMap stored = co_await store->readAll();
    ValueMap values;
    for (const auto& [name, value] : stored) {
      // With the prefix "qv.", "qv.theme_mode" is kept as "theme_mode"; a name without the prefix
      // is dropped.
      if (name.startsWith(prefix())) values.set(name.mid(prefix().size()), value);
    }
    // The state owns the instance before its address is handed out; callers receive a plain
    // pointer and must not delete it.
    state().instance.reset(SharedPreferencesAccess::make(store, std::move(values)));
    done->addResult(state().instance.get());
  } catch (...) {
    done->setException(std::current_exception());
  }
  // Cleared before the waiters resume, so a failed load is tried again.
  state().loading.reset();
  done->finish();
}

}  // namespace

SharedPreferences::SharedPreferences(std::shared_ptr<SharedPreferencesStore> store, ValueMap values)
    : store_(std::move(store)), values_(std::move(values)) {}

QCoro::Task<SharedPreferences*> SharedPreferences::getInstance() {
  auto& s = state();
  if (s.instance) co_return s.instance.get();
  if (!s.store) throw StateError(QStringLiteral("The preferences storage is not configured"));
  if (s.loading) {
    // Copied out of the state, because load empties that member before the waiters resume.
    QFuture<SharedPreferences*> pending = *s.loading;
    co_return co_await pending;
  }
  auto done = std::make_shared<QPromise<SharedPreferences*>>();
  done->start();
  QFuture<SharedPreferences*> pending = done->future();
  // Must be set before load starts. A load that finishes at once clears it again; setting it
  // afterwards would leave a finished future here, and after a failure each later call would get
  // the old error.
  s.loading = pending;
  (void)load(s.store, done);  // the frame frees itself when done; it may finish at once
  co_return co_await pending;
}

PreferencesSource processPreferences() {
  return [] { return SharedPreferences::getInstance(); };
}

const Value* SharedPreferences::get(const QString& key) const { return values_.get(key); }

bool SharedPreferences::containsKey(const QString& key) const { return values_.contains(key); }

std::optional<bool> SharedPreferences::getBool(const QString& key) const {
  const Value* v = get(key);
  return v && v->isBool() ? std::optional<bool>(v->toBool()) : std::nullopt;
}

std::optional<qint64> SharedPreferences::getInt(const QString& key) const {
  const Value* v = get(key);
  return v && v->isInt() ? std::optional<qint64>(v->toInt()) : std::nullopt;
}

std::optional<double> SharedPreferences::getDouble(const QString& key) const {
  const Value* v = get(key);
  // Accepts integers too, so a stored 3 reads as 3.0, while getInt accepts nothing but an integer.
  return v && v->isNumber() ? std::optional<double>(v->toDouble()) : std::nullopt;
}

std::optional<QString> SharedPreferences::getString(const QString& key) const {
  const Value* v = get(key);
  return v && v->isString() ? std::optional<QString>(v->toString()) : std::nullopt;
}

std::optional<QStringList> SharedPreferences::getStringList(const QString& key) const {
  const Value* v = get(key);
  if (!v || !v->isList()) return std::nullopt;
  QStringList list;
  for (const Value& element : v->toList()) {
    // One element of another kind makes the whole read none, not a shortened list. An empty list
    // is still a value and comes back empty.
    if (!element.isString()) return std::nullopt;
    list << element.toString();
  }
  return list;
}

// An ordinary function, not a coroutine: memory changes during the call itself, even if the
// returned task is not awaited. The value is copied into memory first, since the store call then
// moves it away.
QCoro::Task<bool> SharedPreferences::set(const QString& key, Value value) {
  values_.set(key, value);
  return store_->setValue(prefix() + key, std::move(value));
}

QCoro::Task<bool> SharedPreferences::setBool(const QString& key, bool value) { return set(key, Value(value)); }

QCoro::Task<bool> SharedPreferences::setInt(const QString& key, qint64 value) { return set(key, Value(value)); }

QCoro::Task<bool> SharedPreferences::setDouble(const QString& key, double value) { return set(key, Value(value)); }

QCoro::Task<bool> SharedPreferences::setString(const QString& key, const QString& value) {
  return set(key, Value(value));
}

QCoro::Task<bool> SharedPreferences::setStringList(const QString& key, const QStringList& value) {
  ValueList list;
  for (const QString& element : value) list.emplace_back(element);
  return set(key, Value(std::move(list)));
}

// Follows the same order as set: the key is gone from memory before the store is asked to remove
// it.
QCoro::Task<bool> SharedPreferences::remove(const QString& key) {
  values_.remove(key);
  return store_->remove(prefix() + key);
}

void setSharedPreferencesStore(std::shared_ptr<SharedPreferencesStore> store) { state().store = std::move(store); }

QCoro::Task<> configureSharedPreferencesStorage(QString dataDirectory) {
  // Made in a statement of its own, not in the co_await: docs/coroutines.md.
  const QString file = joinPath(dataDirectory, QStringView(kPreferencesFileName).toString());
  QFuture<void> created = runOnWorker([dataDirectory, file] {
    createFolder(dataDirectory);
    keepToOwner(file);
  });
  // A failure here leaves the function before the store is installed, so whatever was installed
  // earlier remains.
  co_await created;
  setSharedPreferencesStore(std::make_shared<FileSharedPreferencesStore>(file, prefix()));
}

void resetSharedPreferencesForTesting() {
  auto& s = state();
  s.instance.reset();
  s.loading.reset();
  s.store.reset();
}

// Put back after every test (core/process_state.h).
const ProcessStateReset kSharedPreferencesReset(&resetSharedPreferencesForTesting);

}  // namespace qv
