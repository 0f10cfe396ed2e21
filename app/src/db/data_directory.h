#pragma once

// Which folder holds the user's files, decided once per process.
//
// First match wins: the environment variable QUORVELLA_DATA_DIR when set and
// not empty (used as given); else the folder "qvdata" beside the executable
// when a file "portable.txt" lies there (portable mode); else the per-user
// application-support folder. The chosen folder is created with its parents
// and is user-only (0700): an existing one with wider modes is narrowed.
// There is no fallback: a folder that cannot be created fails the
// resolution. The host program resolves the same folder from the same rule.

#include "core/build_env.h"

#include <QFuture>
#include <QHash>
#include <QString>
#include <functional>

namespace qv {

inline constexpr char16_t kDataDirectoryVariable[] = u"QUORVELLA_DATA_DIR";
inline constexpr char16_t kDatabaseFileName[] = u"quorvella.sqlite";
inline constexpr char16_t kPortableMarkerName[] = u"portable.txt";
inline constexpr char16_t kPortableFolderName[] = u"qvdata";

// The environmental inputs of the resolution, each replaceable so that tests
// (and another platform) can put their own in place. They are called on a
// background thread, at most once per process.
struct DataDirectoryProviders {
  // The process environment variables.
  std::function<QHash<QString, QString>()> environmentProvider;
  // The full path of the running executable (the host program).
  std::function<QString()> resolvedExecutableProvider;
  // Whether this is Windows; the development-build move runs only there.
  std::function<bool()> isWindowsProvider;
  // The build environment.
  std::function<Env()> envProvider;
  // The per-user application-support folder: the generic data folder, then
  // "Quorvella" (company), then "Quorvella" (product). Built from fixed names
  // so that the host program computes the same folder.
  std::function<QString()> appSupportDirectoryProvider;
  // Moves a file to `target`, deleting an existing target first. Throws
  // FileSystemError.
  std::function<void(const QString& source, const QString& target)> renameFileProvider;
  // Copies a file to `target` (QFile::copy). Throws FileSystemError.
  std::function<void(const QString& source, const QString& target)> copyFileProvider;
};

struct DataDirectoryResolution {
  QString directory;
  bool portable = false;  // the folder came from the portable marker
};

// The providers in force. Replace members before the first resolution, on
// the UI thread.
DataDirectoryProviders& dataDirectoryProviders();
DataDirectoryProviders defaultDataDirectoryProviders();

// The one resolution of the process, started by the first call (on the UI
// thread) and shared by every later one, a failure included. The work runs
// off the UI thread; await the future with co_await (qcorofuture.h).
QFuture<DataDirectoryResolution> resolvedDataDirectory();

// Tests only: forgets the resolution and puts the default providers back.
void resetDataDirectoryForTesting();

}  // namespace qv
