#pragma once

#include "core/plain_value.h"
#include "fakes/loopback_http_server.h"

#include <QList>
#include <QString>

namespace qv::test {

// The maker's band service on loopback, as far as the desktop reports use
// it: POST "/v1/telemetry" answers 200 and POST "/v1/diagnostics" 202,
// unless a test scripts another answer. Error bodies are {"error": code}.
class FakeBandService {
 public:
  FakeBandService();

  // The service's base address, without a trailing "/".
  QString baseUrl() const { return server_.url(QString()); }
  // The next answers of a path: `status`, with {"error": error} unless the
  // status is a success or `error` is empty.
  void answer(const QString& path, int status, const QString& error = {});
  // Any route of the server's own (a delay, a stall, a raw body).
  void answer(const QString& path, LoopbackHttpServer::Route route);
  // Closes the port: later connections are refused.
  void stop() { server_.stop(); }

  // The JSON bodies received on `path`, in order.
  QList<Value> bodies(const QString& path) const;
  QList<Value> pings() const { return bodies(QStringLiteral("/v1/telemetry")); }
  QList<Value> reports() const { return bodies(QStringLiteral("/v1/diagnostics")); }
  LoopbackHttpServer& server() { return server_; }

 private:
  LoopbackHttpServer server_;
};

}  // namespace qv::test
