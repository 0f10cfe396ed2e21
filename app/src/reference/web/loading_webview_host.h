#pragma once

#include "reference/web/docked_webview_host.h"

#include <optional>

namespace qv {

class RuntimeModule;

// The web view module's entry, `extern "C" DockedWebviewHost*
// quorvella_web_webview_host(const std::optional<QString>& profileFolder)`:
// a new host on Qt WebEngine the caller owns, whose profile lives in
// `profileFolder` (none: the default profile).
inline constexpr char kWebviewHostEntry[] = "quorvella_web_webview_host";

// The host the docked players are given: its initialize loads the web view
// module, makes the module's host over the profile folder the application
// resolves (webviewUserDataPathResolver) and forwards to it from then on,
// relaying its signals. A module that cannot be loaded fails that
// initialize with RuntimeModuleError "Couldn't load the web view module:
// <reason>" (also logged); the next initialize tries again. `module` must
// outlive the host. UI thread.
class LoadingWebviewHost final : public DockedWebviewHost {
  Q_OBJECT
 public:
  explicit LoadingWebviewHost(RuntimeModule& module);
  ~LoadingWebviewHost() override;

  QCoro::Task<> initialize() override;
  QCoro::Task<QString> servePlayerPage(QString page) override;
  QCoro::Task<> loadUrl(QString url) override;
  QCoro::Task<> runScript(QString script) override;
  QWidget* buildSurface() override;
  QCoro::Task<int> makeSessionCookiesDurable(QSet<QString> names, std::chrono::seconds lifetime) override;
  QCoro::Task<> dispose() override;

 private:
  // Loads the module and makes its host; throws the load's failure.
  void load();
  DockedWebviewHost& loaded();

  RuntimeModule& module_;
  std::unique_ptr<DockedWebviewHost> loaded_;
};

}  // namespace qv
