#pragma once

#include "fakes/loopback_http_server.h"

#include <QByteArray>
#include <QString>

namespace qv::test {

// The maker's download site on loopback: GET "/latest.json" answers the
// scripted manifest (404 until one is set).
class FakeDownloadSite {
 public:
  // The site's address, as the download-site setting holds it.
  QString baseUrl() const { return server_.url(QString()); }
  // Answers `status` with `body`.
  void answer(int status, QByteArray body);
  // Answers 200 with {"version": version} plus `extraMembers` (JSON members
  // without braces, e.g. "\"minimumVersion\":\"2.3.1\"").
  void publish(const QString& version, const QString& extraMembers = {});
  // Any route of the server's own (a delay, slow chunks, a stall).
  void answer(LoopbackHttpServer::Route route);
  int requestCount() const { return server_.requestCount(QStringLiteral("/latest.json")); }
  LoopbackHttpServer& server() { return server_; }

 private:
  LoopbackHttpServer server_;
};

}  // namespace qv::test
