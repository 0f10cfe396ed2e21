#pragma once

// The browser's side of a loopback redirect, over a raw socket so that a
// test sends exactly the bytes it means: a request line and headers, a
// partial or over-long head, or nothing at all.

#include "support/run_task.h"

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <memory>

namespace qv::test {

// One connection to 127.0.0.1:<port> and what came back on it.
class RawVisit : public QObject {
 public:
  // Connects and sends `bytes` once connected (nothing when empty).
  RawVisit(quint16 port, QByteArray bytes);

  void send(const QByteArray& bytes);
  // The server closed the connection (or it never opened).
  bool closed() const { return closed_; }
  bool refused() const { return refused_; }
  const QByteArray& response() const { return response_; }
  // The body of the answer after its blank line.
  QByteArray body() const;

 private:
  QTcpSocket socket_;
  QByteArray pending_;
  QByteArray response_;
  bool closed_ = false;
  bool refused_ = false;
};

// A GET of `target` ("/?code=…") as a browser sends it.
std::unique_ptr<RawVisit> visit(quint16 port, const QByteArray& target);

// A query value of an address the flow opened, decoded.
inline QString queryValue(const QUrl& url, const QString& name) {
  return QUrlQuery(url).queryItemValue(name, QUrl::FullyDecoded);
}

// A sign-in task watched while the test plays the browser.
template <class T>
class Running {
 public:
  explicit Running(QCoro::Task<T> task)
      : out_(std::make_shared<detail::Outcome<T>>()), watcher_(detail::awaitInto(std::move(task), out_)) {}

  bool finished() const { return out_->finished; }
  // Waits for the outcome; rethrows the task's failure.
  T value() {
    pumpUntil([this] { return out_->finished; });
    if (out_->error) std::rethrow_exception(out_->error);
    return *out_->result;
  }

 private:
  std::shared_ptr<detail::Outcome<T>> out_;
  QCoro::Task<> watcher_;
};

// Whether nothing listens on 127.0.0.1:<port> any more: it can be bound
// again.
bool portIsFree(quint16 port);

}  // namespace qv::test
