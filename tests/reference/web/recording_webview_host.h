#pragma once

#include "reference/web/docked_webview_host.h"

#include <QStringList>
#include <exception>
#include <memory>

namespace qv::test {

// What the recording hosts did, kept past their disposal.
struct WebviewHostLog {
  QStringList scripts;
  QStringList urls;
  QStringList pages;
  int made = 0;
  int disposed = 0;
  // Disposal completes on a later turn of the event loop.
  bool slowDispose = false;
  // Serving completes on a later turn; the first serve fails when set.
  bool slowServe = false;
  std::exception_ptr firstServeFailure;
  std::exception_ptr serveFailure;
  std::exception_ptr disposeFailure;
};

// A host that records scripts and loaded addresses and lets the test post
// page messages and URL changes.
class RecordingWebviewHost final : public DockedWebviewHost {
  Q_OBJECT
 public:
  explicit RecordingWebviewHost(std::shared_ptr<WebviewHostLog> log) : log_(std::move(log)) {}

  QCoro::Task<> initialize() override;
  QCoro::Task<QString> servePlayerPage(QString page) override;
  QCoro::Task<> loadUrl(QString url) override;
  QCoro::Task<> runScript(QString script) override;
  QWidget* buildSurface() override { return nullptr; }
  QCoro::Task<int> makeSessionCookiesDurable(QSet<QString> names, std::chrono::seconds lifetime) override;
  QCoro::Task<> dispose() override;

  void post(const QString& text) { Q_EMIT messageReceived(text); }
  void navigate(const QString& url) { Q_EMIT urlChanged(url); }

 private:
  std::shared_ptr<WebviewHostLog> log_;
};

// A factory making recording hosts; `current` is the last one made.
struct RecordingHosts {
  std::shared_ptr<WebviewHostLog> log = std::make_shared<WebviewHostLog>();
  RecordingWebviewHost* current = nullptr;
  DockedWebviewHostFactory factory() {
    return [this]() -> std::unique_ptr<DockedWebviewHost> {
      auto host = std::make_unique<RecordingWebviewHost>(log);
      current = host.get();
      ++log->made;
      return host;
    };
  }
};

}  // namespace qv::test
