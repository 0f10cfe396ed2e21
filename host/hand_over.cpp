/*
 * Carries one start's request to the instance that already runs: it connects to that instance's
 * local socket, sends a ping byte, waits for the pong, writes one frame and waits for the
 * acknowledgement. The two public hand-over functions only build the frame's first part;
 * handOverFrame runs the exchange and gives up at the first step that fails. The ping must come
 * first, because the receiver aborts a connection that opens with another byte. Each step blocks
 * on the socket, so no event loop is needed.
 */
#include "hand_over.h"

#include "instance_gate.h"
#include "launch_link.h"

#include <QGuiApplication>
#include <QLocalSocket>
#include <QMessageBox>
#include <QThread>
#include <cstdio>

namespace qv::host {
namespace {

// With the default limits and connections that fail at once, the pauses add up to 200 x 50 ms = 10
// s.
bool connectPolling(QLocalSocket& socket, const QString& serverPath, const HandOverLimits& limits) {
  for (int poll = 0; poll < limits.maxPolls; ++poll) {
    socket.connectToServer(serverPath);
    if (socket.waitForConnected(limits.stepMs)) return true;
    // Puts the socket back to unconnected, so that the next round may connect again.
    socket.abort();
    QThread::msleep(static_cast<unsigned long>(limits.pollIntervalMs));
  }
  return false;
}

bool awaitByte(QLocalSocket& socket, char expected, int limitMs) {
  // waitForReadyRead waits for new data, so a byte that is already buffered has to be noticed
  // first.
  if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(limitMs)) return false;
  char received = 0;
  return socket.getChar(&received) && received == expected;
}

bool send(QLocalSocket& socket, const QByteArray& bytes, int limitMs) {
  if (socket.write(bytes) != bytes.size()) return false;
  // The limit applies to each wait and not to the whole transfer, so a large frame may take
  // longer.
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(limitMs)) return false;
  }
  return true;
}

}  // namespace

namespace {

// Connects, pings, sends `part` and the token, each with its NUL, and waits
// for the acknowledgement.
bool handOverFrame(const QString& serverPath, QByteArray part, const std::optional<QByteArray>& activationToken,
                   const HandOverLimits& limits) {
  QLocalSocket socket;
  if (!connectPolling(socket, serverPath, limits)) return false;
  if (!send(socket, QByteArray(1, kPing), limits.stepMs) || !awaitByte(socket, kPong, limits.stepMs)) return false;
  QByteArray frame = std::move(part);
  // Both terminators are sent even around empty parts: no link and no token still make a frame of
  // two NULs.
  frame.append(kFrameEnd);
  frame.append(activationToken.value_or(QByteArray()));
  frame.append(kFrameEnd);
  if (!send(socket, frame, limits.stepMs)) return false;
  // The receiver also acknowledges a link or file list it refused, so true means the frame was
  // read, not that something was opened.
  return awaitByte(socket, kAck, limits.stepMs);
}

}  // namespace

bool handOverToRunningInstance(const QString& serverPath, const std::optional<QByteArray>& link,
                               const std::optional<QByteArray>& activationToken, const HandOverLimits& limits) {
  return handOverFrame(serverPath, link.value_or(QByteArray()), activationToken, limits);
}

bool handOverFilesToRunningInstance(const QString& serverPath, const QList<QByteArray>& fileUris,
                                    const std::optional<QByteArray>& activationToken, const HandOverLimits& limits) {
  QByteArray part(1, kOpenedFilesKind);
  // A line feed can separate the URIs because encoding turns one inside a file name into %0A.
  part.append(fileUris.join('\n'));
  return handOverFrame(serverPath, std::move(part), activationToken, limits);
}

void showNotRespondingWarning() {
  const QString caption = QStringView(kNotRespondingCaption).toString();
  const QString text = QStringView(kNotRespondingText).toString();
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
    std::fprintf(stderr, "%s: %s\n", caption.toUtf8().constData(), text.toUtf8().constData());
    std::fflush(stderr);
    return;
  }
  QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.exec();
}

}  // namespace qv::host
