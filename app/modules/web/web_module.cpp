// The web view module: the docked players' web view host on Qt WebEngine
// behind the one entry the application resolves at a player's first load.

#include "reference/web_engine/web_engine_webview_host.h"

extern "C" __attribute__((visibility("default"))) qv::DockedWebviewHost* quorvella_web_webview_host(
    const std::optional<QString>& profileFolder) {
  return new qv::WebEngineWebviewHost(profileFolder);
}
