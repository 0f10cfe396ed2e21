#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace qv {

// Yields the web view's profile folder, or none for the default profile.
using WebviewUserDataPathResolver = std::function<std::optional<QString>()>;
// Replaceable before the first web view host initialises; by default the
// folder "webview" in the application-support folder, whatever the data
// directory override says. Read by the application, never by the web view
// module, which is handed the folder.
WebviewUserDataPathResolver& webviewUserDataPathResolver();

}  // namespace qv
