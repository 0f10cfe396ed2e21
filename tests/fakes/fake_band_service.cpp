#include "fakes/fake_band_service.h"

namespace qv::test {

FakeBandService::FakeBandService() {
  answer(QStringLiteral("/v1/telemetry"), 200);
  answer(QStringLiteral("/v1/diagnostics"), 202);
}

void FakeBandService::answer(const QString& path, int status, const QString& error) {
  QByteArray body = "{}";
  if (status >= 300 && !error.isEmpty()) {
    ValueMap members;
    members.set(QStringLiteral("error"), error);
    body = writeJson(Value(std::move(members))).toUtf8();
  }
  answer(path, LoopbackHttpServer::answering(status, body, "application/json"));
}

void FakeBandService::answer(const QString& path, LoopbackHttpServer::Route route) {
  server_.route(path, std::move(route));
}

QList<Value> FakeBandService::bodies(const QString& path) const {
  QList<Value> found;
  for (const LoopbackHttpServer::Request& request : server_.requests()) {
    if (request.path == path) found.append(parseJson(QString::fromUtf8(request.body)));
  }
  return found;
}

}  // namespace qv::test
