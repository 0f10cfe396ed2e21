/*
 * Talks to the local page server over real sockets, sending raw bytes and reading until the server
 * hangs up. The client and the server share one thread, so each wait pumps the event loop instead
 * of blocking; a blocking wait would keep the server from answering.
 */
#include "reference/web/player_page_server.h"

#include "support/qt_printers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

// Sends `request` to the server and returns all it answered before closing.
QByteArray exchangeWithPageServer(const PlayerPageServer& server, const QByteArray& request) {
  QTcpSocket socket;
  socket.connectToHost(QStringLiteral("127.0.0.1"), QUrl(server.address()).port());
  pumpUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; });
  socket.write(request);
  QByteArray answer;
  // The answer may come in pieces, so it is gathered until the server closes the connection, which
  // marks its end.
  pumpUntil([&] {
    answer += socket.readAll();
    return socket.state() == QAbstractSocket::UnconnectedState;
  });
  // Bytes that arrived together with the close can still be read from the socket afterwards.
  answer += socket.readAll();
  return answer;
}

}  // namespace

TEST(PlayerPageServer, AnswersEveryRequestWithThePageAndCloses) {
  const PlayerPageServer server("<html>first</html>");
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^http://127\.0\.0\.1:\d+/player\.html$)"))
                  .match(server.address())
                  .hasMatch())
      << server.address().toStdString();
  // Neither the path nor the method matters: a request for an icon and a POST with a body both get
  // the page.
  for (const QByteArray& request : {QByteArray("GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"),
                                    QByteArray("POST /x HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc")}) {
    const QByteArray answer = exchangeWithPageServer(server, request);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n")) << answer.toStdString();
    EXPECT_TRUE(answer.contains("\r\nContent-Type: text/html; charset=utf-8\r\n")) << answer.toStdString();
    EXPECT_TRUE(answer.endsWith("\r\n\r\n<html>first</html>")) << answer.toStdString();
  }
}

TEST(PlayerPageServer, ARequestOverTheLimitIsDroppedUnanswered) {
  const PlayerPageServer server("<html>page</html>");
  // The path alone is 17,408 bytes and the headers never end, so the server has to give up by
  // size.
  const QByteArray answer = exchangeWithPageServer(server, "GET /" + QByteArray(17 * 1024, 'a'));
  EXPECT_TRUE(answer.isEmpty()) << answer.left(100).toStdString();
}

TEST(PlayerPageServer, CloseDropsOpenConnectionsAndStopsListening) {
  PlayerPageServer server("<html>page</html>");
  QTcpSocket waiting;
  waiting.connectToHost(QStringLiteral("127.0.0.1"), QUrl(server.address()).port());
  pumpUntil([&] { return waiting.state() == QAbstractSocket::ConnectedState; });
  // A client can be connected before the server has accepted it. Draining lets the server take the
  // connection, so close() has one to drop.
  drainEvents();
  server.close();
  pumpUntil([&] { return waiting.state() == QAbstractSocket::UnconnectedState; });
  QTcpSocket late;
  late.connectToHost(QStringLiteral("127.0.0.1"), QUrl(server.address()).port());
  pumpUntil([&] { return late.state() == QAbstractSocket::UnconnectedState; });
  // A refusal shows that the port is no longer listened on.
  EXPECT_EQ(late.error(), QAbstractSocket::ConnectionRefusedError);
}
