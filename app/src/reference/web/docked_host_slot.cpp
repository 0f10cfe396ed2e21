/*
 * Keeps a player's web view host through creation, initialisation, use and removal. The first
 * caller of ensureReady runs the initialisation while later ones wait on a shared completion.
 * Taking the host away may happen during any of those waits, so the code after them compares
 * pointers before touching the slot.
 */
#include "reference/web/docked_host_slot.h"

#include "core/background_task.h"
#include "core/errors.h"
#include "core/log.h"
#include "reference/web/pending_completion.h"

namespace qv {

DockedHostSlot::DockedHostSlot(QObject* owner, QString name, DockedWebviewHostFactory make, Handlers handlers)
    : owner_(owner), name_(std::move(name)), make_(std::move(make)), handlers_(std::move(handlers)) {}

DockedHostSlot::~DockedHostSlot() { unwire(); }

DockedWebviewHost& DockedHostSlot::hold() {
  if (!host_) host_ = make_();
  return *host_;
}

QCoro::Task<> DockedHostSlot::ensureReady() {
  if (ready()) co_return;
  if (readiness_) {
    // The local copy keeps the completion alive while waiting, since take() may reset readiness_
    // meanwhile.
    const std::shared_ptr<PendingCompletion> running = readiness_;
    QCoro::Task<> waiting = running->wait();
    co_await std::move(waiting);
    co_return;
  }
  const std::shared_ptr<PendingCompletion> readiness = std::make_shared<PendingCompletion>();
  readiness_ = readiness;
  DockedWebviewHost* host = &hold();
  StillThere guard(owner_);
  std::exception_ptr failure;
  try {
    QCoro::Task<> initializing = host->initialize();
    co_await std::move(initializing);
  } catch (...) {
    failure = std::current_exception();
  }
  // After a take(), readiness_ may be empty or belong to a newer initialisation, which must not be
  // cleared here.
  if (guard && readiness_ == readiness) readiness_.reset();
  if (guard && !failure && host_.get() == host) {
    messages_ = QObject::connect(host, &DockedWebviewHost::messageReceived, owner_, handlers_.message);
    urlChanges_ = QObject::connect(host, &DockedWebviewHost::urlChanged, owner_, handlers_.urlChanged);
    ready_ = true;
  }
  // Runs even when the owner is gone or the host was taken, because the waiting callers resume
  // only through this.
  readiness->finish(failure);
  if (failure) std::rethrow_exception(failure);
}

QWidget* DockedHostSlot::surface() const { return ready() ? host_->buildSurface() : nullptr; }

void DockedHostSlot::runScriptDetached(const QString& script) {
  if (!ready()) return;
  runDetached(owner_, name_ + QStringLiteral(" script ") + script, host_->runScript(script));
}

void DockedHostSlot::loadDetached(const QString& url) {
  if (!ready()) return;
  runDetached(owner_, name_ + QStringLiteral(" page reload"), host_->loadUrl(url));
}

void DockedHostSlot::unwire() {
  QObject::disconnect(messages_);
  QObject::disconnect(urlChanges_);
}

std::unique_ptr<DockedWebviewHost> DockedHostSlot::take() {
  readiness_.reset();
  unwire();
  ready_ = false;
  // Moving out leaves host_ null, so the next hold() calls the factory again.
  return std::move(host_);
}

QCoro::Task<> DockedHostSlot::dispose(std::unique_ptr<DockedWebviewHost> host) const {
  if (!host) co_return;
  // Copied before the wait, as the slot may be gone when a failure is logged.
  const QString name = name_;
  try {
    QCoro::Task<> disposing = host->dispose();
    co_await std::move(disposing);
  } catch (...) {
    debugLog(name + QStringLiteral(" webview dispose failed: ") + describeException(std::current_exception()));
  }
}

}  // namespace qv
