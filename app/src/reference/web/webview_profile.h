#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWebEngineProfile;

namespace qv {

// Yields the web view's profile folder, or none for the default profile.
using WebviewUserDataPathResolver = std::function<std::optional<QString>()>;
// Replaceable before the first web view host initialises; by default the
// folder "webview" in the application-support folder, whatever the data
// directory override says.
WebviewUserDataPathResolver& webviewUserDataPathResolver();

// Makes the one persistent profile of the process, at most once: a
// failure is logged and the default profile used. UI thread.
void ensurePersistentWebviewEnvironment();
// The profile every web view host uses: the persistent one when it was
// made, else the default one.
QWebEngineProfile* webviewProfile();

}  // namespace qv
