/*
 * Serves preferences from a file by doing whole-file reads and rewrites on a worker. A set or
 * removal becomes a small change function, which the chain starts in its turn and which is applied
 * to the members just read from the file. Reading filters by the prefix, whereas a rewrite keeps
 * the members outside it.
 */
#include "settings/file_preferences_store.h"

#include "core/errors.h"
#include "core/log.h"
#include "core/worker_run.h"
#include "settings/preferences_file.h"

#include <qcoro/qcorofuture.h>
#include <functional>
#include <optional>

namespace qv {
namespace {

// Reads the file, applies `change` and writes the result. An unreadable file
// is copied aside first, so that the rewrite cannot lose its members; a path
// that is no file is not ours to replace.
bool rewrite(const QString& path, const std::function<void(ValueMap&)>& change) {
  PreferencesRead read = readPreferencesFile(path);
  if (read.notAFile) {
    debugLog(QStringLiteral("Failed to write shared preferences: %1 is not a regular file").arg(path));
    return false;
  }
  // The copy must succeed before anything is written: if it fails, the change is given up with
  // false and the file stays untouched.
  if (read.unreadable) {
    try {
      keepUnreadablePreferencesFile(path);
    } catch (const QvError& error) {
      debugLog(QStringLiteral("Failed to write shared preferences: ") + error.message());
      return false;
    }
  }
  change(read.members);
  return writePreferencesFile(path, read.members);
}

QCoro::Task<bool> rewriteOffThread(QString path, std::function<void(ValueMap&)> change) {
  // The worker gets its own copies of the path and the change, so it refers to nothing of the
  // caller's.
  QFuture<bool> written = runOnWorker([path, change] { return rewrite(path, change); });
  co_return co_await written;
}

QCoro::Task<ValueMap> readOffThread(QString path, QString prefix) {
  QFuture<ValueMap> read = runOnWorker([path, prefix] {
    ValueMap matching;
    for (const auto& [name, value] : readPreferencesFile(path).members) {
      if (name.startsWith(prefix)) matching.set(name, value);
    }
    return matching;
  });
  co_return co_await read;
}

}  // namespace

FileSharedPreferencesStore::FileSharedPreferencesStore(QString path, QString prefix)
    : path_(std::move(path)), prefix_(std::move(prefix)) {}

QCoro::Task<ValueMap> FileSharedPreferencesStore::readAll() { return readOffThread(path_, prefix_); }

QCoro::Task<bool> FileSharedPreferencesStore::setValue(QString key, Value value) {
  std::function<void(ValueMap&)> put = [key, value](ValueMap& members) { members.set(key, value); };
  // The chain is handed a function, not a started task, so the file is read only when this
  // change's turn comes. Reading earlier would write back members without the changes queued
  // before it.
  return chain_.run<bool>([path = path_, put] { return rewriteOffThread(path, put); });
}

QCoro::Task<bool> FileSharedPreferencesStore::remove(QString key) {
  std::function<void(ValueMap&)> drop = [key](ValueMap& members) { members.remove(key); };
  return chain_.run<bool>([path = path_, drop] { return rewriteOffThread(path, drop); });
}

}  // namespace qv
