/*
 * Turns each request on a loopback HTTP server into a route, the description of an answer. A
 * request first takes any answer queued for its path, then passes the body check, the two routes
 * open to signed-out callers and the token check, and ends in the operations that read or change
 * the in-memory bands. Those operations work on the same list that tests fill and inspect, so a
 * test sees what a request did and a request sees what the test set up. Accepted deletions and
 * erased ids are kept apart from the bands.
 */
#include "fakes/fake_band_service.h"

#include "core/errors.h"

#include <QUrl>
#include <QUrlQuery>

namespace qv::test {
namespace {

using Route = LoopbackHttpServer::Route;

// The "user_id" of an unsigned token's payload; empty when unreadable.
QString uidOfToken(const QByteArray& authorization) {
  // The seven characters of "Bearer " are cut off below. A token made by testToken ends in a dot,
  // so splitting it gives three parts, the last one empty; the third part is not looked at.
  if (!authorization.startsWith("Bearer ")) return {};
  const QList<QByteArray> parts = authorization.mid(7).split('.');
  if (parts.size() != 3) return {};
  const QByteArray payload =
      QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  try {
    const Value decoded = parseJson(QString::fromUtf8(payload));
    const Value* uid = decoded.member(QStringLiteral("user_id"));
    // A "user_id" that is absent or not a string counts as unreadable, which the callers see as an
    // empty uid.
    if (uid && uid->isString()) return uid->toString();
  } catch (const FormatError&) {
  }
  return {};
}

// Gives an empty string both for a missing key and for a value of another type, so callers test
// for both with isEmpty().
QString textOf(const ValueMap& body, const QString& key) {
  const Value* value = body.get(key);
  return value && value->isString() ? value->toString() : QString();
}

// A query value as form encoding writes it: "+" for a space.
QString formValue(const QUrlQuery& query, const QString& name) {
  QByteArray encoded = query.queryItemValue(name, QUrl::FullyEncoded).toUtf8();
  // A literal plus is still "%2B" at this point, so only pluses that stand for spaces are
  // replaced: "a+b%2Bc" becomes "a%20b%2Bc" and decodes to "a b+c". Decoding first would make the
  // two alike.
  encoded.replace('+', "%20");
  return QUrl::fromPercentEncoding(encoded);
}

Route ok(ValueMap members = {}) { return FakeBandService::json(200, members); }

}  // namespace

FakeBandService::FakeBandService() {
  // The handler keeps this pointer, so the fake has to stay at one address while the server can
  // still call it.
  server_.respondWith([this](const LoopbackHttpServer::Request& request) { return respond(request); });
}

QString FakeBandService::testToken(const QString& uid) {
  ValueMap payload;
  payload.set(QStringLiteral("user_id"), uid);
  payload.set(QStringLiteral("sub"), uid);
  const auto encode = [](const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  };
  // The closing dot leaves an empty signature part; without it uidOfToken would count two parts
  // and read no uid.
  return QString::fromLatin1(encode(R"({"alg":"none","typ":"JWT"})") + '.' +
                             encode(writeJson(Value(payload)).toUtf8()) + '.');
}

FakeBandService::Band& FakeBandService::addBand(const QString& id, const QString& name, const QString& code,
                                                const QString& leaderUid, std::optional<qint64> logoRev) {
  bands_.append(Band{id, name, code, logoRev, {}});
  // An empty leaderUid adds a band with no members. The create route uses this to append the
  // leader itself, with a display name.
  if (!leaderUid.isEmpty()) bands_.back().members.append({leaderUid, QStringLiteral("leader"), QString()});
  // The reference points into bands_, so use it before another band is added or removed.
  return bands_.back();
}

void FakeBandService::addMember(const QString& bandId, const QString& uid, const QString& role,
                                const QString& displayName) {
  // An unknown band id is ignored. A uid added twice gets two entries: memberOf finds the first,
  // and both count towards the member limit.
  if (Band* found = band(bandId)) found->members.append({uid, role, displayName});
}

FakeBandService::Band* FakeBandService::band(const QString& id) {
  for (Band& b : bands_) {
    if (b.id == id) return &b;
  }
  return nullptr;
}

void FakeBandService::erase(const QString& id) {
  bands_.removeIf([&](const Band& b) { return b.id == id; });
  // The id is remembered even if no band had it. From then on creating it answers 409 and the
  // manager's operations answer 410.
  erased_.insert(id);
}

void FakeBandService::answer(const QString& path, int status, const QString& error) {
  // An error code is sent only with a status of 300 or more: 409 with "band_full" gives
  // {"error":"band_full"}, while 500 without a code gives a plain "{}".
  if (status >= 300 && !error.isEmpty()) {
    answer(path, refusal(status, error));
  } else {
    answer(path, LoopbackHttpServer::answering(status, "{}", "application/json"));
  }
}

void FakeBandService::answer(const QString& path, Route route) { server_.route(path, std::move(route)); }

void FakeBandService::answerNext(const QString& path, Route route) { next_[path].append(std::move(route)); }

void FakeBandService::answerNext(const QString& path, int status, const QString& error) {
  answerNext(path, status >= 300 && !error.isEmpty() ? refusal(status, error) : json(status, {}));
}

Route FakeBandService::json(int status, const ValueMap& members) {
  return LoopbackHttpServer::answering(status, writeJson(Value(members)).toUtf8(), "application/json");
}

Route FakeBandService::refusal(int status, const QString& error, ValueMap extra) {
  ValueMap members;
  members.set(QStringLiteral("error"), error);
  // The extra members stand beside "error" at the top level, as "bandName" and "memberLimit" do
  // for a full band.
  for (const auto& [key, value] : extra) members.set(key, value);
  return json(status, members);
}

QList<Value> FakeBandService::bodies(const QString& path) const {
  QList<Value> found;
  for (const LoopbackHttpServer::Request& request : requests(path)) {
    // A recorded body that is not JSON makes parseJson throw a FormatError, which goes on to the
    // calling test.
    found.append(parseJson(QString::fromUtf8(request.body)));
  }
  return found;
}

QList<LoopbackHttpServer::Request> FakeBandService::requests(const QString& path) const {
  QList<LoopbackHttpServer::Request> found;
  for (const LoopbackHttpServer::Request& request : server_.requests()) {
    if (QUrl(request.path).path() == path) found.append(request);
  }
  return found;
}

Route FakeBandService::respond(const LoopbackHttpServer::Request& request) {
  const QUrl address(request.path);
  const QString path = address.path();
  // Queued answers come before every check, so they need neither a token nor a readable body, and
  // the request they answer changes no band. Each is removed as it is used.
  if (QList<Route>& queued = next_[path]; !queued.isEmpty()) return queued.takeFirst();
  // Both report routes answer before the body is parsed and without a token, so even a malformed
  // report is accepted here.
  if (path == u"/v1/telemetry") return ok();
  if (path == u"/v1/diagnostics") return json(202, {});
  ValueMap body;
  // A request without a body goes on with an empty map, and textOf then reads each field as empty.
  if (!request.body.isEmpty()) {
    try {
      const Value decoded = parseJson(QString::fromUtf8(request.body));
      // Valid JSON that is not an object, such as a list, is refused just like a body that cannot
      // be parsed.
      if (!decoded.isMap()) return refusal(400, QStringLiteral("bad_request"));
      body = decoded.toMap();
    } catch (const FormatError&) {
      return refusal(400, QStringLiteral("bad_request"));
    }
  }
  // The two routes a signed-out caller may use.
  if (path == u"/v1/auth/apple/token") {
    const QString code = textOf(body, QStringLiteral("code"));
    if (code.isEmpty() || textOf(body, QStringLiteral("redirectUri")).isEmpty()) {
      return refusal(400, QStringLiteral("bad_request"));
    }
    ValueMap answer;
    answer.set(QStringLiteral("idToken"), QStringLiteral("apple-id-token-for-") + code);
    return ok(answer);
  }
  if (path == u"/v1/me/delete-account/status") {
    const QUrlQuery query(address);
    const QString operationId = formValue(query, QStringLiteral("operationId"));
    const QString receipt = formValue(query, QStringLiteral("receipt"));
    // The contains check matters: value() gives an empty string for an unknown operation, which
    // would equal a receipt left out of the query.
    if (!deletions_.contains(operationId) || deletions_.value(operationId) != receipt) {
      return refusal(404, QStringLiteral("not_found"));
    }
    ValueMap answer;
    // One status is shared by all operations and read when asked for, so a test can change it
    // between two polls.
    answer.set(QStringLiteral("status"), deletionStatus_);
    return ok(answer);
  }
  const QString uid = uidOfToken(request.headers.value("authorization"));
  if (uid.isEmpty()) return refusal(401, QStringLiteral("unauthenticated"));
  return serve(path, uid, body);
}

Route FakeBandService::serve(const QString& path, const QString& uid, const ValueMap& body) {
  const QString bandId = textOf(body, QStringLiteral("bandId"));
  if (path == u"/v1/me/bands") {
    // A pending deletion blocks only this listing; the other routes still serve the uid.
    if (deletionPending_.contains(uid)) return refusal(409, QStringLiteral("account_deletion_pending"));
    ValueList list;
    for (const Band& b : bands_) {
      const Member* own = memberOf(b, uid);
      if (!own) continue;
      ValueMap entry;
      entry.set(QStringLiteral("bandId"), b.id);
      entry.set(QStringLiteral("name"), b.name);
      entry.set(QStringLiteral("role"), own->role);
      entry.set(QStringLiteral("bandCode"), b.code);
      if (b.logoRev) entry.set(QStringLiteral("logoRev"), *b.logoRev);
      list.push_back(Value(entry));
    }
    ValueMap answer;
    answer.set(QStringLiteral("bands"), Value(list));
    return ok(answer);
  }
  if (path == u"/v1/bands") {
    if (bandId.isEmpty()) return refusal(400, QStringLiteral("bad_request"));
    // An erased id stays taken, while the id of a band removed through the delete route can be
    // used again.
    if (band(bandId) || erased_.contains(bandId)) return refusal(409, QStringLiteral("band_exists"));
    // No leader is passed because addBand would store one without a display name. Nothing is added
    // to bands_ after this, so the reference stays valid to the end of the branch.
    Band& made = addBand(bandId, textOf(body, QStringLiteral("name")), newCode(), QString());
    made.members.append({uid, QStringLiteral("leader"), textOf(body, QStringLiteral("displayName"))});
    ValueMap answer;
    answer.set(QStringLiteral("bandId"), bandId);
    answer.set(QStringLiteral("code"), made.code);
    return ok(answer);
  }
  if (path == u"/v1/join") {
    // Only the typed code is normalised, so " rhjaaa " finds "RHJAAA". bandByCode compares
    // exactly, so a band that a test adds with a lower-case code cannot be joined.
    const QString code = textOf(body, QStringLiteral("code")).trimmed().toUpper();
    Band* joined = bandByCode(code);
    if (!joined) return refusal(400, QStringLiteral("invalid_code"));
    QString role = joinRole_;
    std::optional<QString> carried;
    // The prefix lets uidOfToken read a token that comes in the body. A missing one leaves just
    // "Bearer ", which has too few parts and gives an empty uid.
    const QString previousUid = uidOfToken("Bearer " + textOf(body, QStringLiteral("previousIdToken")).toUtf8());
    // Joining again keeps the present role and adds nothing. This case goes first, so a previous
    // account is not carried over when the caller is already a member.
    if (const Member* own = memberOf(*joined, uid)) {
      role = own->role;
    } else if (const Member* previous = previousUid.isEmpty() ? nullptr : memberOf(*joined, previousUid)) {
      // The role is copied before the removal below, since previous points into the list that
      // removeIf changes.
      role = previous->role;
      carried = previousUid;
      joined->members.removeIf([&](const Member& m) { return m.uid == previousUid; });
      // One entry replaces the other, so no limit check is needed: a band with 8 of 8 members
      // still has 8 after a carry-over.
      joined->members.append({uid, role, textOf(body, QStringLiteral("displayName"))});
    } else {
      // Only real newcomers are counted against the limit. With a limit of 8, the eighth member
      // gets in at size 7 and the ninth is refused at size 8.
      if (joined->members.size() >= memberLimit_) {
        ValueMap extra;
        extra.set(QStringLiteral("bandName"), joined->name);
        extra.set(QStringLiteral("memberLimit"), memberLimit_);
        return refusal(409, QStringLiteral("band_full"), extra);
      }
      joined->members.append({uid, role, textOf(body, QStringLiteral("displayName"))});
    }
    ValueMap answer;
    answer.set(QStringLiteral("bandId"), joined->id);
    answer.set(QStringLiteral("name"), joined->name);
    answer.set(QStringLiteral("role"), role);
    if (carried) answer.set(QStringLiteral("carriedOverUid"), *carried);
    return ok(answer);
  }
  if (path == u"/v1/me/delete-account/preview") {
    ValueList owned;
    for (const Band& b : bands_) {
      const Member* own = memberOf(b, uid);
      if (!own || own->role != u"leader") continue;
      ValueMap entry;
      entry.set(QStringLiteral("bandId"), b.id);
      entry.set(QStringLiteral("name"), b.name);
      // The count includes the caller, so a band with nobody else in it reports 1.
      entry.set(QStringLiteral("memberCount"), qint64(b.members.size()));
      owned.push_back(Value(entry));
    }
    ValueMap answer;
    answer.set(QStringLiteral("identity"), Value(deletionIdentity_));
    answer.set(QStringLiteral("ownedBands"), Value(owned));
    answer.set(QStringLiteral("guest"), deletionGuest_);
    return ok(answer);
  }
  if (path == u"/v1/me/delete-account") {
    const QString operationId = textOf(body, QStringLiteral("operationId"));
    const QString receipt = textOf(body, QStringLiteral("receipt"));
    if (operationId.isEmpty() || receipt.isEmpty()) return refusal(400, QStringLiteral("bad_request"));
    // Repeating an operation id replaces its receipt, and status requests must then carry the new
    // one. The caller's bands and memberships are left as they are.
    deletions_.insert(operationId, receipt);
    ValueMap answer;
    answer.set(QStringLiteral("operationId"), textOf(body, QStringLiteral("operationId")));
    answer.set(QStringLiteral("status"), QStringLiteral("pending"));
    return json(202, answer);
  }
  // The manager's operations on one band.
  const bool bandRoute = path == u"/v1/bands/delete" || path == u"/v1/bands/rename" || path == u"/v1/rotate";
  if (!bandRoute) return refusal(404, QStringLiteral("not_found"));
  // Has to come before the lookup: an erased band is no longer in bands_ and would otherwise
  // answer 404 instead of 410.
  if (erased_.contains(bandId)) return refusal(410, QStringLiteral("band_erased"));
  Band* target = band(bandId);
  if (!target) return refusal(404, QStringLiteral("not_found"));
  const Member* own = memberOf(*target, uid);
  // An outsider and an ordinary member get the same 403.
  if (!own || own->role != u"leader") return refusal(403, QStringLiteral("not_leader"));
  if (path == u"/v1/bands/delete") {
    // target and own point into what is removed here and must not be used afterwards. The id is
    // not marked as erased, so a second delete answers 404.
    bands_.removeIf([&](const Band& b) { return b.id == bandId; });
    return ok();
  }
  if (path == u"/v1/bands/rename") {
    target->name = textOf(body, QStringLiteral("name"));
    return ok();
  }
  // The old code stops working at once, as a band holds a single code.
  target->code = newCode();
  ValueMap answer;
  answer.set(QStringLiteral("code"), target->code);
  return ok(answer);
}

QString FakeBandService::newCode() {
  // Six characters of the codes' alphabet, different every time.
  static constexpr char kAlphabet[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
  // The number is written in base 31, the alphabet's length, lowest digit first. The first call
  // has 7919, whose digits 14, 7 and 8 give "RHJ", padded to "RHJAAA"; the second has 15838 and
  // gives "7RTAAA". Codes stay distinct while the number is below 31 to the sixth power.
  int n = ++codes_ * 7919;
  QString code;
  for (int i = 0; i < 6; ++i) {
    code.append(QLatin1Char(kAlphabet[n % 31]));
    n /= 31;
  }
  return code;
}

// When bands share a code, the one added first is found.
FakeBandService::Band* FakeBandService::bandByCode(const QString& code) {
  for (Band& b : bands_) {
    if (b.code == code) return &b;
  }
  return nullptr;
}

// The pointer is good only until the band's member list changes.
const FakeBandService::Member* FakeBandService::memberOf(const Band& band, const QString& uid) const {
  for (const Member& m : band.members) {
    if (m.uid == uid) return &m;
  }
  return nullptr;
}

}  // namespace qv::test
