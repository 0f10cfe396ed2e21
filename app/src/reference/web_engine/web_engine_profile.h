#pragma once

#include <QString>
#include <optional>

class QWebEngineProfile;

namespace qv {

// Makes the one persistent profile of the process over `folder`, at most
// once (later calls change nothing): no folder, or a failure, which is
// logged, leaves the default profile. UI thread.
void ensurePersistentWebviewEnvironment(const std::optional<QString>& folder);
// The profile every web view host uses: the persistent one when it was
// made, else the default one.
QWebEngineProfile* webviewProfile();

}  // namespace qv
