/*
 * Loads the application module from the data folder beside the executable and resolves its entry
 * point; each failure returns a null entry with a message.
 */
#include "module_loader.h"

#include "main/app_entry.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace qv::host {

LoadedModule loadAppModule(const QString& executableFolder) {
  LoadedModule result;
  result.path = QDir(executableFolder).filePath(QStringLiteral("data/libapp.so"));
  // Tested apart from load() so that an absent file gets its own message; the path is already set,
  // so failures carry it too.
  if (!QFileInfo::exists(result.path)) {
    result.error = QStringLiteral("the application module %1 is missing").arg(result.path);
    return result;
  }
  // Deliberately leaked: the module must outlive every object it created.
  auto* library = new QLibrary(result.path);
  if (!library->load()) {
    result.error =
        QStringLiteral("the application module %1 cannot be loaded: %2").arg(result.path, library->errorString());
    // errorString() belongs to this object, so the message has to be built before the deletion.
    delete library;
    return result;
  }
  result.entry = reinterpret_cast<AppEntry>(library->resolve(QV_APP_ENTRY_SYMBOL));
  if (!result.entry) {
    result.error = QStringLiteral("the application module %1 has no entry point %2")
                       .arg(result.path, QStringLiteral(QV_APP_ENTRY_SYMBOL));
    delete library;
  }
  return result;
}

}  // namespace qv::host
