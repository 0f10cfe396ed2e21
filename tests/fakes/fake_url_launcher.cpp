/*
 * Logs each address, optionally waits for release(), then acts on `answer`. The log entry comes
 * first, so refused, failed and still held launches appear in `opened` too.
 */
#include "fakes/fake_url_launcher.h"

#include "core/errors.h"

#include <qcoro/qcorofuture.h>
#include <QCoreApplication>

namespace qv::test {

QCoro::Task<bool> FakeUrlLauncher::openExternal(QUrl url) {
  opened << url;
  if (hold) {
    held_ = std::make_shared<QPromise<void>>();
    held_->start();
    QFuture<void> releasing = held_->future();
    co_await releasing;
  }
  switch (answer) {
    // The queued call owns copies of `browse` and the address, so later changes to the launcher do
    // not affect it. It runs only once the application's event loop does.
    case Answer::open:
      // Later in the loop, as a browser reacts after the launch returned.
      if (browse)
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [browse = browse, url] { browse(url); }, Qt::QueuedConnection);
      co_return true;
    case Answer::refuse: co_return false;
    case Answer::failPlatform:
      throw UrlLaunchPlatformError(QStringLiteral("launch_failed"), QStringLiteral("No browser."));
    case Answer::failOther: throw StateError(QStringLiteral("Something else failed."));
  }
  co_return false;
}

void FakeUrlLauncher::release() {
  if (!held_) return;
  // Emptying `held_` first makes a repeated release() harmless.
  auto held = std::move(held_);
  held->finish();
}

}  // namespace qv::test
