/*
 * Each scripted reply, JSON text or a ready route, ends up as the server's single "/latest.json"
 * route.
 */
#include "fakes/fake_download_site.h"

namespace qv::test {

void FakeDownloadSite::answer(int status, QByteArray body) {
  answer(LoopbackHttpServer::answering(status, std::move(body), "application/json"));
}

void FakeDownloadSite::publish(const QString& version, const QString& extraMembers) {
  // publish("2.4.0", "\"a\":1") answers {"version":"2.4.0","a":1}; the closing brace is added
  // last.
  QString body = QStringLiteral("{\"version\":\"%1\"").arg(version);
  if (!extraMembers.isEmpty()) body += u',' + extraMembers;
  answer(200, (body + u'}').toUtf8());
}

void FakeDownloadSite::answer(LoopbackHttpServer::Route route) {
  server_.route(QStringLiteral("/latest.json"), std::move(route));
}

}  // namespace qv::test
