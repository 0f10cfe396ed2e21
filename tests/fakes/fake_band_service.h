#pragma once

#include "core/plain_value.h"
#include "fakes/loopback_http_server.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace qv::test {

// The maker's band service on loopback, following its wire table: the
// user's band list, creating, deleting and renaming bands, joining by code
// (with the carry-over of a previous account's membership), new codes, the
// Apple code exchange and account deletion, plus the desktop reports
// (POST "/v1/telemetry" answers 200, "/v1/diagnostics" 202). It answers by
// the uid of the bearer token, an unsigned test token (testToken) whose
// payload names "user_id"; a request without one is refused 401
// "unauthenticated". A test scripts other answers per path, either for
// good (answer) or for the next requests only (answerNext), which are used
// first and in order. Error bodies are {"error": code, …}.
class FakeBandService {
 public:
  struct Member {
    QString uid;
    QString role;  // "leader", "member" or "contributor"
    QString displayName;
  };
  struct Band {
    QString id;
    QString name;
    QString code;
    std::optional<qint64> logoRev;
    QList<Member> members;
  };

  FakeBandService();

  // An unsigned token (header.payload. with no signature) for `uid`.
  static QString testToken(const QString& uid);

  // The service's base address, without a trailing "/".
  QString baseUrl() const { return server_.url(QString()); }

  // State. A band added here has `leaderUid` as its manager.
  Band& addBand(const QString& id, const QString& name, const QString& code, const QString& leaderUid,
                std::optional<qint64> logoRev = std::nullopt);
  void addMember(const QString& bandId, const QString& uid, const QString& role, const QString& displayName = {});
  // The band, or null once deleted or erased.
  Band* band(const QString& id);
  // The band's erasure: it is gone, and deleting it answers 410 "band_erased".
  void erase(const QString& id);
  // "/v1/me/bands" for this uid answers 409 "account_deletion_pending".
  void setDeletionPending(const QString& uid) { deletionPending_.insert(uid); }
  // The role a join by code gives a newcomer ("member" by default).
  void setJoinRole(const QString& role) { joinRole_ = role; }
  // The most members of one band (8 by default).
  void setMemberLimit(int limit) { memberLimit_ = limit; }
  // The status an accepted deletion reports; an operation never accepted,
  // or asked for with another receipt, answers 404 "not_found".
  void setDeletionStatus(const QString& status) { deletionStatus_ = status; }
  // The "identity" and "guest" of the deletion preview, whose "ownedBands"
  // are the bands the caller manages here ({} and false by default).
  void setDeletionIdentity(const ValueMap& identity, bool guest = false) {
    deletionIdentity_ = identity;
    deletionGuest_ = guest;
  }

  // The next answers of a path: `status`, with {"error": error} unless the
  // status is a success or `error` is empty.
  void answer(const QString& path, int status, const QString& error = {});
  // Any route of the server's own (a delay, a stall, a raw body).
  void answer(const QString& path, LoopbackHttpServer::Route route);
  // Answers the next request of `path` so, once; queued in order.
  void answerNext(const QString& path, LoopbackHttpServer::Route route);
  void answerNext(const QString& path, int status, const QString& error = {});
  // Closes the port: later connections are refused.
  void stop() { server_.stop(); }

  // The JSON bodies received on `path`, in order.
  QList<Value> bodies(const QString& path) const;
  QList<Value> pings() const { return bodies(QStringLiteral("/v1/telemetry")); }
  QList<Value> reports() const { return bodies(QStringLiteral("/v1/diagnostics")); }
  // The requests whose path (query left out) is `path`.
  QList<LoopbackHttpServer::Request> requests(const QString& path) const;
  int requestCount(const QString& path) const { return static_cast<int>(requests(path).size()); }
  LoopbackHttpServer& server() { return server_; }

  // A route answering `status` with `members` as its JSON body.
  static LoopbackHttpServer::Route json(int status, const ValueMap& members);
  static LoopbackHttpServer::Route refusal(int status, const QString& error, ValueMap extra = {});

 private:
  LoopbackHttpServer::Route respond(const LoopbackHttpServer::Request& request);
  LoopbackHttpServer::Route serve(const QString& path, const QString& uid, const ValueMap& body);
  QString newCode();
  Band* bandByCode(const QString& code);
  const Member* memberOf(const Band& band, const QString& uid) const;

  LoopbackHttpServer server_;
  QHash<QString, QList<LoopbackHttpServer::Route>> next_;
  QList<Band> bands_;
  QSet<QString> erased_;
  QSet<QString> deletionPending_;
  QString joinRole_ = QStringLiteral("member");
  int memberLimit_ = 8;
  QString deletionStatus_ = QStringLiteral("pending");
  ValueMap deletionIdentity_;
  bool deletionGuest_ = false;
  // The receipt of each accepted deletion, by operation id.
  QHash<QString, QString> deletions_;
  int codes_ = 0;
};

}  // namespace qv::test
