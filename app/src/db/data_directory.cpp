/*
 * Picks the folder for the user's files on a pool thread and shares the one result through a
 * future. The first request copies the providers, stores the future and starts the work; later
 * requests get the stored future. The providers and the memo are process-wide statics without a
 * lock, so they are touched on the UI thread, while the pool thread works from its copy.
 */
#include "db/data_directory.h"

#include "core/file_system.h"
#include "core/process_state.h"
#include "db/legacy_dev_database.h"
#include "db/private_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QPromise>
#include <QStandardPaths>
#include <QThreadPool>
#include <optional>

namespace qv {
namespace {

QString text(const char16_t* s) { return QStringView(s).toString(); }

// The chosen folder, made when missing and user-only either way.
QString privateFolder(const QString& folder) {
  createFolder(folder);
  keepToOwner(folder);
  return folder;
}

std::optional<QString> portableDataDirectory(const DataDirectoryProviders& providers) {
  const QString folder = QFileInfo(providers.resolvedExecutableProvider()).path();
  // The marker must be a regular file; a folder of that name does not count. With the executable
  // at /opt/q/app, the file /opt/q/portable.txt selects /opt/q/qvdata.
  if (!QFileInfo(joinPath(folder, text(kPortableMarkerName))).isFile()) return std::nullopt;
  return privateFolder(joinPath(folder, text(kPortableFolderName)));
}

DataDirectoryResolution resolveDataDirectory(const DataDirectoryProviders& providers) {
  // A missing key yields an empty string, so an unset variable and an empty one both fall through
  // to the next rule.
  const QString fromEnvironment = providers.environmentProvider().value(text(kDataDirectoryVariable));
  if (!fromEnvironment.isEmpty()) return {privateFolder(fromEnvironment), false};
  if (auto portable = portableDataDirectory(providers)) return {*portable, true};

  const QString support = providers.appSupportDirectoryProvider();
  const bool dev = providers.envProvider() == Env::Dev;
  const bool windows = providers.isWindowsProvider();
  // Done before the folder is returned, so no caller has the path yet and none can open a database
  // there during the move.
  if (dev && windows) migrateLegacyDevDatabase(support, providers);
  return {privateFolder(support), false};
}

DataDirectoryProviders& currentProviders() {
  static DataDirectoryProviders providers = defaultDataDirectoryProviders();
  return providers;
}

std::optional<QFuture<DataDirectoryResolution>>& memo() {
  static std::optional<QFuture<DataDirectoryResolution>> resolution;
  return resolution;
}

}  // namespace

DataDirectoryProviders defaultDataDirectoryProviders() {
  DataDirectoryProviders p;
  p.environmentProvider = [] {
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QHash<QString, QString> map;
    for (const QString& key : environment.keys()) map.insert(key, environment.value(key));
    return map;
  };
  p.resolvedExecutableProvider = [] { return QCoreApplication::applicationFilePath(); };
  // With this default the legacy move is skipped even in a development build; a replaced provider
  // has to return true for it to run.
  p.isWindowsProvider = [] { return false; };
  p.envProvider = [] { return buildEnv(); };
  // The generic location leaves out the application and organisation names set in the running
  // process. On Linux with default settings the result is ~/.local/share/Quorvella/Quorvella.
  p.appSupportDirectoryProvider = [] {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Quorvella/Quorvella");
  };
  p.renameFileProvider = [](const QString& source, const QString& target) {
    // QFile::rename refuses an existing target, so that one has to go first.
    if (QFileInfo::exists(target) && !QFile::remove(target)) {
      throw FileSystemError(QStringLiteral("Could not delete %1").arg(target));
    }
    if (!QFile::rename(source, target)) {
      throw FileSystemError(QStringLiteral("Could not rename %1 to %2").arg(source, target));
    }
  };
  p.copyFileProvider = [](const QString& source, const QString& target) {
    // QFile::copy does not overwrite, so an existing target ends in this error too.
    if (!QFile::copy(source, target)) {
      throw FileSystemError(QStringLiteral("Could not copy %1 to %2").arg(source, target));
    }
  };
  return p;
}

DataDirectoryProviders& dataDirectoryProviders() { return currentProviders(); }

QFuture<DataDirectoryResolution> resolvedDataDirectory() {
  auto& resolution = memo();
  if (resolution) return *resolution;
  // QPromise can only be moved, while a pool task held in a std::function must be copyable; the
  // shared pointer bridges the two.
  auto promise = std::make_shared<QPromise<DataDirectoryResolution>>();
  promise->start();
  resolution = promise->future();
  // The memo is set before anything runs, so concurrent callers share it.
  QThreadPool::globalInstance()->start([promise, providers = currentProviders()] {
    try {
      promise->addResult(resolveDataDirectory(providers));
    } catch (...) {
      promise->setException(std::current_exception());
    }
    // Reached after a result and after an exception alike; without it those awaiting the future
    // would never resume.
    promise->finish();
  });
  return *resolution;
}

void resetDataDirectoryForTesting() {
  // A resolution still running is not cancelled: it keeps its own promise and providers and
  // completes for those who hold its future.
  memo().reset();
  currentProviders() = defaultDataDirectoryProviders();
}

// Put back after every test (core/process_state.h).
const ProcessStateReset kDataDirectoryReset(&resetDataDirectoryForTesting);

}  // namespace qv
