/*
 * Implements a web view host that shows nothing: calls are noted in a shared log, whose flags make
 * serving or disposing slow or failing.
 */
#include "recording_webview_host.h"

#include <qcoro/qcorotimer.h>

namespace qv::test {

QCoro::Task<> RecordingWebviewHost::initialize() { co_return; }

QCoro::Task<QString> RecordingWebviewHost::servePlayerPage(QString page) {
  log_->pages << page;
  if (log_->slowServe) {
    // Taken out before the sleep, so the failure belongs to the first call even if a second one
    // starts meanwhile and finds none.
    const std::exception_ptr failure = std::exchange(log_->firstServeFailure, nullptr);
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (failure) std::rethrow_exception(failure);
  }
  if (log_->serveFailure) std::rethrow_exception(log_->serveFailure);
  QString address = QStringLiteral("http://127.0.0.1:4000/player.html");
  co_return address;
}

QCoro::Task<> RecordingWebviewHost::loadUrl(QString url) {
  log_->urls << url;
  co_return;
}

QCoro::Task<> RecordingWebviewHost::runScript(QString script) {
  log_->scripts << script;
  co_return;
}

QCoro::Task<int> RecordingWebviewHost::makeSessionCookiesDurable(QSet<QString>, std::chrono::seconds) {
  int none = 0;
  co_return none;
}

QCoro::Task<> RecordingWebviewHost::dispose() {
  // Counted before the sleep and the throw, so slow and failed disposals show up in the log too.
  ++log_->disposed;
  if (log_->slowDispose) co_await QCoro::sleepFor(std::chrono::milliseconds(1));
  if (log_->disposeFailure) std::rethrow_exception(log_->disposeFailure);
  co_return;
}

}  // namespace qv::test
