/*
 * Stands in front of a host that lives in a runtime module and forwards each operation to it once
 * initialize has made it. Before that, serving, loading and scripts raise StateError through
 * loaded(), while buildSurface, the cookie call and dispose settle for null, 0 and nothing.
 */
#include "reference/web/loading_webview_host.h"

#include "core/errors.h"
#include "core/runtime_module.h"
#include "reference/web/webview_profile_folder.h"

namespace qv {

namespace {
using HostEntry = DockedWebviewHost* (*)(const std::optional<QString>& profileFolder);
}  // namespace

LoadingWebviewHost::LoadingWebviewHost(RuntimeModule& module) : module_(module) {}

LoadingWebviewHost::~LoadingWebviewHost() = default;

DockedWebviewHost& LoadingWebviewHost::loaded() {
  if (!loaded_) throw StateError(QStringLiteral("The web view host was not initialised"));
  return *loaded_;
}

void LoadingWebviewHost::load() {
  HostEntry entry = nullptr;
  try {
    // The cast checks nothing: HostEntry must match the signature the module exports.
    entry = reinterpret_cast<HostEntry>(module_.entry(kWebviewHostEntry));
  } catch (const RuntimeModuleError& e) {
    throw RuntimeModuleError(moduleLoadFailure(QStringLiteral("web view"), e));
  }
  const WebviewUserDataPathResolver& folder = webviewUserDataPathResolver();
  // Takes ownership of the new host. An unset resolver counts as no profile folder.
  loaded_.reset(entry(folder ? folder() : std::nullopt));
  // Connected before the inner initialize runs, so signals sent during it are relayed too.
  connect(loaded_.get(), &DockedWebviewHost::messageReceived, this, &DockedWebviewHost::messageReceived);
  connect(loaded_.get(), &DockedWebviewHost::urlChanged, this, &DockedWebviewHost::urlChanged);
}

QCoro::Task<> LoadingWebviewHost::initialize() {
  // If the module's host was made but its initialize failed, the next attempt reuses that host and
  // does not load again.
  if (!loaded_) load();
  QCoro::Task<> initializing = loaded_->initialize();
  co_await std::move(initializing);
}

QCoro::Task<QString> LoadingWebviewHost::servePlayerPage(QString page) {
  QCoro::Task<QString> serving = loaded().servePlayerPage(std::move(page));
  QString address = co_await std::move(serving);
  co_return address;
}

QCoro::Task<> LoadingWebviewHost::loadUrl(QString url) {
  QCoro::Task<> loading = loaded().loadUrl(std::move(url));
  co_await std::move(loading);
}

QCoro::Task<> LoadingWebviewHost::runScript(QString script) {
  QCoro::Task<> running = loaded().runScript(std::move(script));
  co_await std::move(running);
}

QWidget* LoadingWebviewHost::buildSurface() { return loaded_ ? loaded_->buildSurface() : nullptr; }

QCoro::Task<int> LoadingWebviewHost::makeSessionCookiesDurable(QSet<QString> names, std::chrono::seconds lifetime) {
  if (!loaded_) co_return 0;
  QCoro::Task<int> promoting = loaded_->makeSessionCookiesDurable(std::move(names), lifetime);
  const int promoted = co_await std::move(promoting);
  co_return promoted;
}

QCoro::Task<> LoadingWebviewHost::dispose() {
  if (!loaded_) co_return;
  // loaded_ is kept after the disposal; the inner host is destroyed with this object.
  QCoro::Task<> disposing = loaded_->dispose();
  co_await std::move(disposing);
}

}  // namespace qv
