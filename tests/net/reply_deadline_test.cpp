/*
 * Checks how awaitReplyWithin ends against a loopback server that answers, stalls, trickles or
 * sends too much. Each case gets its own server and network manager, waits through waitFor, then
 * looks at the reply itself to see whether it was aborted.
 */
#include "net/reply_deadline.h"

#include "fakes/loopback_http_server.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <memory>
#include <optional>

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::LoopbackHttpServer;

// The reply is held by reference while the task is suspended, so the caller must keep it alive
// until the task ends.
QCoro::Task<ReplyWaitEnd> waitFor(QNetworkReply& reply, std::chrono::milliseconds limit, qint64 bodyLimit) {
  QCoro::Task<ReplyWaitEnd> waiting = awaitReplyWithin(reply, limit, bodyLimit);
  co_return co_await std::move(waiting);
}

TEST(ReplyDeadline, EndsAsTheExchangeDoesAndAbortsWhatRunsOn) {
  struct Case {
    const char* name;
    LoopbackHttpServer::Route route;
    std::chrono::milliseconds limit;
    qint64 bodyLimit;
    ReplyWaitEnd end;
    std::optional<bool> aborted;  // none: either, by timing
  };
  LoopbackHttpServer::Route trickle = LoopbackHttpServer::answering(200, QByteArray(400, 'x'));
  trickle.chunkBytes = 10;
  trickle.chunkInterval = 20ms;  // 800 ms in all, each silence short
  LoopbackHttpServer::Route large = trickle;
  // 40 chunks 5 ms apart take about 200 ms, far below the 5 s limit, and the eleventh chunk brings
  // the body to 110 bytes, so size and not time ends this case.
  large.chunkInterval = 5ms;
  // A body limit of -1 sets no bound. A 500 status still ends as finished, since the wait tells
  // how the exchange ended and not what the server answered.
  const Case cases[] = {
      {"an answer in time", LoopbackHttpServer::answering(200, "ok"), 2s, -1, ReplyWaitEnd::finished, false},
      {"a failed answer in time", LoopbackHttpServer::answering(500, "no"), 2s, -1, ReplyWaitEnd::finished, false},
      {"no answer", LoopbackHttpServer::stalling(), 100ms, -1, ReplyWaitEnd::timedOut, true},
      {"a body trickling past the limit", trickle, 200ms, -1, ReplyWaitEnd::timedOut, true},
      {"a body growing past its limit", large, 5s, 100, ReplyWaitEnd::bodyTooLarge, true},
      {"a whole body over its limit", LoopbackHttpServer::answering(200, QByteArray(300, 'x')), 2s, 100,
       ReplyWaitEnd::bodyTooLarge, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server;
    server.route(QStringLiteral("/r"), c.route);
    QNetworkAccessManager network;
    // Declared after the manager, so the reply is deleted first, while its parent still exists.
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(server.url(QStringLiteral("/r"))))));
    EXPECT_EQ(test::runTask(waitFor(*reply, c.limit, c.bodyLimit)), c.end);
    EXPECT_TRUE(reply->isFinished());
    if (c.aborted) {
      // QNetworkReply reports OperationCanceledError after abort(), which is how an abort shows
      // here.
      EXPECT_EQ(reply->error() == QNetworkReply::OperationCanceledError, *c.aborted);
    }
  }
}

}  // namespace
}  // namespace qv
