/*
 * Holds the process-wide, replaceable function that names the web view's profile folder. Its
 * default asks the application-support provider anew on each call and yields none when that is
 * unset or answers empty.
 */
#include "reference/web/webview_profile_folder.h"

#include "db/data_directory.h"

#include <QDir>

namespace qv {

WebviewUserDataPathResolver& webviewUserDataPathResolver() {
  static WebviewUserDataPathResolver resolver = []() -> std::optional<QString> {
    const auto& provider = dataDirectoryProviders().appSupportDirectoryProvider;
    if (!provider) return std::nullopt;
    const QString support = provider();
    if (support.isEmpty()) return std::nullopt;
    return QDir(support).filePath(QStringLiteral("webview"));
  };
  return resolver;
}

}  // namespace qv
