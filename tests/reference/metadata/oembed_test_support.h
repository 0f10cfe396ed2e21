#pragma once

#include "fakes/fake_timers.h"
#include "fakes/loopback_http_server.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <QPromise>
#include <QUrlQuery>
#include <chrono>
#include <memory>
#include <vector>

namespace qv::test {

// The query value `name` of a recorded request.
inline QString queryValue(const LoopbackHttpServer::Request& request, const QString& name) {
  return QUrlQuery(QUrl(request.path)).queryItemValue(name, QUrl::FullyDecoded);
}

// A delay that ends when the test moves its fake timers on; records each
// delay asked for.
struct HeldDelays {
  FakeTimers timers;
  std::vector<std::chrono::milliseconds> asked;

  QCoro::Task<> delay(std::chrono::milliseconds duration) {
    asked.push_back(duration);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    const std::unique_ptr<OneShotTimer> timer = timers.start(duration, [promise] { promise->finish(); });
    co_await done;
  }
};

}  // namespace qv::test
