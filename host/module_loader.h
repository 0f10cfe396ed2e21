#pragma once

#include <QString>

struct QvHostContext;

namespace qv::host {

using AppEntry = int (*)(const QvHostContext*);

struct LoadedModule {
  AppEntry entry = nullptr;  // null when loading failed
  QString path;              // the file that was (or would have been) loaded
  QString error;             // one line naming what is missing, when entry is null
};

// Loads the application module "data/libapp.so" beside the executable in
// `executableFolder` and resolves its entry point. The library stays loaded
// for the life of the process.
LoadedModule loadAppModule(const QString& executableFolder);

}  // namespace qv::host
