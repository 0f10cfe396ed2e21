#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace qv {

// Serves one page to any request, whatever its method and path, on
// 127.0.0.1 only. A request is read up to its blank line, at most 16 KiB
// within 5 s; at most 8 connections are served at once, further ones are
// refused. UI thread.
class PlayerPageServer : public QObject {
  Q_OBJECT
 public:
  // Binds a system-chosen port; throws when it cannot.
  explicit PlayerPageServer(QByteArray page, QObject* parent = nullptr);
  ~PlayerPageServer() override;

  // "http://127.0.0.1:<port>/player.html".
  QString address() const;
  // Stops listening and drops the open connections.
  virtual void close();

 private:
  void accept();
  void read(QTcpSocket* socket);

  QByteArray page_;
  QTcpServer* server_;
  quint16 port_ = 0;
  int open_ = 0;
};

}  // namespace qv
