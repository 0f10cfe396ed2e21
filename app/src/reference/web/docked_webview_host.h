#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class QWidget;

namespace qv {

// One web view that a docked player drives: it serves the player page,
// runs the page's script functions and relays what the page posts. Made,
// initialised and disposed by one player; never reused after dispose. UI
// thread.
class DockedWebviewHost : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // Must complete before any other operation but dispose.
  virtual QCoro::Task<> initialize() = 0;
  // The address at which the web view loads `page`; the first page served
  // stays the one served.
  virtual QCoro::Task<QString> servePlayerPage(QString page) = 0;
  virtual QCoro::Task<> loadUrl(QString url) = 0;
  virtual QCoro::Task<> runScript(QString script) = 0;
  // The view showing the page, owned by the caller's layout; null when the
  // host has no surface (the test fakes).
  virtual QWidget* buildSurface() = 0;
  // How many of the session cookies named were made persistent for
  // `lifetime`; 0 when none or on failure, never raises.
  virtual QCoro::Task<int> makeSessionCookiesDurable(QSet<QString> names, std::chrono::seconds lifetime) = 0;
  // Releases the view and the page server; raises the first failure after
  // trying both.
  virtual QCoro::Task<> dispose() = 0;

 Q_SIGNALS:
  // The JSON text of one message object the page posted: untrusted.
  void messageReceived(const QString& text);
  void urlChanged(const QString& url);
};

using DockedWebviewHostFactory = std::function<std::unique_ptr<DockedWebviewHost>()>;

}  // namespace qv
