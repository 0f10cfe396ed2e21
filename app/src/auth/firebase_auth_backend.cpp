/*
 * Turns the answers of the sign-in services into one session held in memory, copies it to the
 * vault as JSON and reports changes on two streams. A sign-in goes through call or signInWithIdp,
 * then settle reads tokens and profile into a BackendSession, and adopt installs, stores and
 * announces it. getIdToken reaches the same adopt by way of the secure token service, and end
 * undoes what adopt did. Other work may run while a request is awaited, so several methods note
 * the uid first and compare it again before they touch the session.
 */
#include "auth/firebase_auth_backend.h"

#include "auth/token_claims.h"
#include "core/log.h"
#include "core/plain_value.h"

#include <QDateTime>
#include <QNetworkAccessManager>

namespace qv {

namespace {

// The answer's text member, or a malformed-answer error: hostile or broken
// answers fail as the SDK's "internal-error", never as a crash.
QString requiredText(const ValueMap& answer, const QString& key) {
  // Absent, not text and empty end the same way, so callers can use the result without testing it
  // for emptiness.
  const Value* member = answer.get(key);
  if (!member || !member->isString() || member->toString().isEmpty()) {
    throw FirebaseAuthError(QStringLiteral("internal-error"),
                            QStringLiteral("The sign-in service's answer has no \"%1\"").arg(key));
  }
  return member->toString();
}

// Milder than requiredText: a member of the wrong type counts as absent, while an empty text is
// handed through, so callers must cope with both nullopt and "".
std::optional<QString> optionalText(const ValueMap& map, const QString& key) {
  const Value* member = map.get(key);
  if (!member || !member->isString()) return std::nullopt;
  return member->toString();
}

// The uid an answer signs in: its "localId", or for the answers that carry
// none (a custom-token sign-in) the "user_id" of its ID token.
QString uidOfAnswer(const ValueMap& answer) {
  // An empty or non-text "localId" is no error yet; the ID token below gets its chance first.
  if (const Value* localId = answer.get(QStringLiteral("localId")); localId && localId->isString()) {
    if (!localId->toString().isEmpty()) return localId->toString();
  }
  const ValueMap claims = decodeClaims(requiredText(answer, QStringLiteral("idToken")));
  const Value* userId = claims.get(QStringLiteral("user_id"));
  if (!userId || !userId->isString() || userId->toString().isEmpty()) {
    throw FirebaseAuthError(QStringLiteral("internal-error"),
                            QStringLiteral("The sign-in service's answer names no user"));
  }
  return userId->toString();
}

// Whether a refused refresh means the session is over for good.
bool endsSession(const QString& restCode) {
  // Codes outside these three, such as "network-request-failed", give false: getIdToken then keeps
  // the session, and a later call can try again with the same refresh token.
  return restCode == u"INVALID_REFRESH_TOKEN" || restCode == u"TOKEN_EXPIRED" || restCode == u"USER_DISABLED";
}

// The code is translated but the service's message is passed on untouched. For a code the table
// does not know, which becomes "internal-error", that message is what still tells the cause.
FirebaseAuthError asFirebaseError(const IdentityToolkitException& e) {
  return FirebaseAuthError(firebaseCodeForRestCode(e.code()), e.serviceMessage());
}

FirebaseAuthError noCurrentUser() {
  return FirebaseAuthError(QStringLiteral("no-current-user"), QStringLiteral("No user is signed in."));
}

}  // namespace

// Percent-encoding keeps a "+", "&" or "=" inside a value from being read as form syntax. A token
// "a+b" for google.com without a nonce gives "id_token=a%2Bb&providerId=google.com"; the nonce
// pair is left out whole, not sent empty.
QString IdpCredential::postBody() const {
  QString body = QStringLiteral("id_token=") + QString::fromLatin1(QUrl::toPercentEncoding(idToken));
  if (rawNonce) body += QStringLiteral("&nonce=") + QString::fromLatin1(QUrl::toPercentEncoding(*rawNonce));
  return body + QStringLiteral("&providerId=") + QString::fromLatin1(QUrl::toPercentEncoding(providerId));
}

FirebaseAuthError::FirebaseAuthError(QString code, QString message, std::optional<IdpCredential> pendingCredential,
                                     std::source_location where)
    : QvError(std::move(message), where), code_(std::move(code)), pending_(std::move(pendingCredential)) {}

// Matches the whole code, case included. Several REST codes share one SDK code, so the result
// cannot be turned back: INVALID_REFRESH_TOKEN and INVALID_ID_TOKEN both become
// "invalid-user-token". Code that must tell them apart, like endsSession, has to look at the REST
// code before this runs.
QString firebaseCodeForRestCode(const QString& restCode) {
  // The first row maps a code to itself. Without it a lost connection would fall through to
  // "internal-error", and callers could not tell it from a broken answer.
  static const std::pair<const char16_t*, const char16_t*> kCodes[] = {
      {u"network-request-failed", u"network-request-failed"},
      {u"FEDERATED_USER_ID_ALREADY_LINKED", u"credential-already-in-use"},
      {u"CREDENTIAL_TOO_OLD_LOGIN_AGAIN", u"requires-recent-login"},
      {u"EMAIL_EXISTS", u"email-already-in-use"},
      {u"INVALID_IDP_RESPONSE", u"invalid-credential"},
      {u"INVALID_PENDING_TOKEN", u"invalid-credential"},
      {u"INVALID_CREDENTIAL_OR_PROVIDER_ID", u"invalid-credential-or-provider-id"},
      {u"MISSING_OR_INVALID_NONCE", u"missing-or-invalid-nonce"},
      {u"INVALID_CUSTOM_TOKEN", u"invalid-custom-token"},
      {u"CREDENTIAL_MISMATCH", u"custom-token-mismatch"},
      {u"USER_NOT_FOUND", u"user-not-found"},
      {u"USER_DISABLED", u"user-disabled"},
      {u"TOKEN_EXPIRED", u"user-token-expired"},
      {u"INVALID_REFRESH_TOKEN", u"invalid-user-token"},
      {u"INVALID_ID_TOKEN", u"invalid-user-token"},
      {u"OPERATION_NOT_ALLOWED", u"operation-not-allowed"},
      {u"ADMIN_ONLY_OPERATION", u"operation-not-allowed"},
      {u"TOO_MANY_ATTEMPTS_TRY_LATER", u"too-many-requests"},
      {u"API_KEY_INVALID", u"invalid-api-key"},
      {u"INVALID_API_KEY", u"invalid-api-key"},
  };
  for (const auto& [rest, sdk] : kCodes) {
    if (restCode == QStringView(rest)) return QStringView(sdk).toString();
  }
  return QStringLiteral("internal-error");
}

// One signed-in session, as it rests in the vault.
struct BackendSession {
  BackendUser user;
  // getIdToken replaces this with the one in the refresh answer, so the vault has to be written
  // after a refresh as well as after a sign-in.
  QString refreshToken;
  QString idToken;
  // Milliseconds since the epoch, compared with nowMs in getIdToken. Set by expiryOf, or read back
  // from the vault.
  qint64 expiresAtMs = 0;
};

namespace {

// An absent text is stored as a null member; when reading, sessionOfSecret takes null and a
// missing member alike.
Value optionalValue(const std::optional<QString>& text) { return text ? Value(*text) : Value(); }

// Names and types here must agree with sessionOfSecret. Renaming or retyping a required member
// makes sessions stored earlier unreadable, and restore then clears them and starts signed out.
QByteArray secretOf(const BackendSession& session) {
  ValueMap secret;
  secret.set(QStringLiteral("uid"), session.user.uid);
  secret.set(QStringLiteral("refreshToken"), session.refreshToken);
  secret.set(QStringLiteral("idToken"), session.idToken);
  // Kept as an integer of milliseconds, because the reading side refuses a number for which isInt
  // is false.
  secret.set(QStringLiteral("expiresAt"), session.expiresAtMs);
  secret.set(QStringLiteral("isAnonymous"), session.user.isAnonymous);
  secret.set(QStringLiteral("displayName"), optionalValue(session.user.displayName));
  secret.set(QStringLiteral("email"), optionalValue(session.user.email));
  secret.set(QStringLiteral("photoUrl"), optionalValue(session.user.photoUrl));
  ValueList providers;
  for (const QString& id : session.user.providerIds) providers.push_back(id);
  secret.set(QStringLiteral("providerIds"), std::move(providers));
  return writeJson(Value(std::move(secret))).toUtf8();
}

// The session of a stored secret; FormatError for anything else.
BackendSession sessionOfSecret(const QByteArray& secret) {
  const Value object = parseJson(QString::fromUtf8(secret));
  // Valid JSON such as [] or 5 gets past the parser, so the shape is checked here before toMap
  // relies on it.
  if (!object.isMap()) throw FormatError(QStringLiteral("not a JSON object"));
  const ValueMap& map = object.toMap();
  // For the members a session cannot do without. Empty texts are refused too, so a restored
  // session has a non-empty uid, refresh token and ID token.
  auto text = [&](const char16_t* key) {
    const Value* member = map.get(QStringView(key).toString());
    if (!member || !member->isString() || member->toString().isEmpty()) {
      throw FormatError(QStringLiteral("no text \"%1\"").arg(QStringView(key)));
    }
    return member->toString();
  };
  // For the profile texts. Null or missing is fine, but a wrong type refuses the whole secret,
  // unlike optionalText, which would drop the member.
  auto optional = [&](const char16_t* key) -> std::optional<QString> {
    const Value* member = map.get(QStringView(key).toString());
    if (!member || member->isNull()) return std::nullopt;
    if (!member->isString()) throw FormatError(QStringLiteral("\"%1\" is no text").arg(QStringView(key)));
    return member->toString();
  };
  BackendSession session;
  session.user.uid = text(u"uid");
  session.refreshToken = text(u"refreshToken");
  session.idToken = text(u"idToken");
  const Value* expiresAt = map.get(QStringLiteral("expiresAt"));
  const Value* anonymous = map.get(QStringLiteral("isAnonymous"));
  const Value* providers = map.get(QStringLiteral("providerIds"));
  // The pointers are null for missing members, so each is tested before its type, and the three
  // are settled together before the conversions below use them.
  if (!expiresAt || !expiresAt->isInt() || !anonymous || !anonymous->isBool() || !providers || !providers->isList()) {
    throw FormatError(QStringLiteral("wrong member types"));
  }
  session.expiresAtMs = expiresAt->toInt();
  session.user.isAnonymous = anonymous->toBool();
  session.user.displayName = optional(u"displayName");
  session.user.email = optional(u"email");
  session.user.photoUrl = optional(u"photoUrl");
  for (const Value& id : providers->toList()) {
    // One bad entry refuses the whole secret instead of restoring a user with a shortened provider
    // list.
    if (!id.isString()) throw FormatError(QStringLiteral("a provider id is no text"));
    session.user.providerIds.append(id.toString());
  }
  return session;
}

}  // namespace

// The state and shared steps behind the public class. The streams refer to it weakly, so a stream
// object may outlive the backend without keeping the session or the network clients alive.
struct FirebaseAuthBackend::Impl {
  QString appName;
  SessionVault& vault;
  std::function<qint64()> nowMs;
  std::unique_ptr<QNetworkAccessManager> ownNetwork;
  IdentityToolkitClient toolkit;
  // The same client class with another base address: toolkit serves the "accounts:" calls, this
  // one the token refresh in getIdToken.
  IdentityToolkitClient secureToken;
  // Empty means signed out. state, currentUser and the uid comparisons after an await read this
  // one field, so it must change before an event goes out.
  std::optional<BackendSession> session;
  StreamController<std::optional<BackendUser>> authStates;
  StreamController<std::optional<BackendUser>> idTokens;

  // A network manager that is passed in is borrowed; for null one is made here and shared by both
  // clients. Members are initialized in the order of their declaration, so ownNetwork must stay
  // above the two clients that receive its pointer. That order also destroys the clients first.
  Impl(QString name, const FirebaseAuthEndpoints& endpoints, SessionVault& v, OneShotTimers& timers,
       QNetworkAccessManager* network, std::function<qint64()> now)
      : appName(std::move(name)),
        vault(v),
        nowMs(now ? std::move(now) : [] { return QDateTime::currentMSecsSinceEpoch(); }),
        ownNetwork(network ? nullptr : std::make_unique<QNetworkAccessManager>()),
        toolkit(endpoints.apiKey, endpoints.identityToolkitBase, timers, network ? network : ownNetwork.get()),
        secureToken(endpoints.apiKey, endpoints.secureTokenBase, timers, network ? network : ownNetwork.get()) {}

  // Gives a copy, so a user already handed to a caller or a stream does not change with the
  // session.
  std::optional<BackendUser> user() const {
    if (!session) return std::nullopt;
    return session->user;
  }

  // The expiry of a new ID token: its "exp", else the answer's lifetime.
  qint64 expiryOf(const QString& idToken, const std::optional<QString>& expiresIn) const {
    const ValueMap claims = decodeClaims(idToken);
    const Value* exp = claims.get(QStringLiteral("exp"));
    // "exp" counts seconds and the result milliseconds: 1700000000 becomes 1700000000000. Zero,
    // negative and huge values are passed over; below 1e13 the product stays under 1e16, which
    // qint64 holds with room to spare.
    if (exp && exp->isNumber() && exp->toDouble() > 0 && exp->toDouble() < 1e13) {
      return static_cast<qint64>(exp->toDouble() * 1000.0);
    }
    // Stays false when the lifetime is missing or is no whole number, so the test below turns away
    // both.
    bool ok = false;
    const qint64 seconds = expiresIn ? expiresIn->toLongLong(&ok) : 0;
    // The lifetime counts from now, so it is added to the local clock: "3600" at 1000000 ms gives
    // 4600000 ms. The upper bound keeps the multiplication from overflowing.
    if (ok && seconds > 0 && seconds < 1'000'000'000) return nowMs() + seconds * 1000;
    throw FirebaseAuthError(QStringLiteral("internal-error"),
                            QStringLiteral("The sign-in service's token has no readable expiry"));
  }

  // Needs a session: the optional is read without a check.
  void persist() { vault.store(secretOf(*session)); }

  // Installs a complete session, and is the one place that announces a signed-in user. Going from
  // signed out to A, or from A to B, reaches authStates and then idTokens; a refresh for A reaches
  // idTokens alone.
  void adopt(BackendSession next) {
    // Has to be worked out before the next line, which overwrites the old uid.
    const bool newUser = !session || session->user.uid != next.user.uid;
    session = std::move(next);
    // Stored before the events go out, so a listener that reacts at once finds memory and vault
    // already brought up to date.
    persist();
    if (newUser) authStates.add(user());
    idTokens.add(user());
  }

  // The vault is cleared even when nobody is signed in, but events go out only if a session really
  // ended, so a second sign-out is silent.
  void end() {
    const bool wasSignedIn = session.has_value();
    session.reset();
    vault.clear();
    if (!wasSignedIn) return;
    authStates.add(std::nullopt);
    idTokens.add(std::nullopt);
  }

  // Runs one identity toolkit method and puts its failure into SDK terms. The translated error is
  // kept in a local and thrown after the handler has ended; other exception types pass through
  // unchanged.
  QCoro::Task<ValueMap> call(QString method, ValueMap body) {
    std::optional<FirebaseAuthError> failure;
    try {
      QCoro::Task<ValueMap> calling = toolkit.call(std::move(method), std::move(body));
      ValueMap answer = co_await std::move(calling);
      co_return answer;
    } catch (const IdentityToolkitException& e) {
      failure.emplace(asFirebaseError(e));
    }
    throw *failure;
  }

  // The session of a sign-in answer, its profile read back from the service.
  QCoro::Task<BackendSession> sessionOf(ValueMap answer, bool isAnonymous) {
    // Filled as a local value: if a token is missing or the lookup fails, the exception leaves the
    // current session and the vault as they were.
    BackendSession next;
    next.user.uid = uidOfAnswer(answer);
    next.idToken = requiredText(answer, QStringLiteral("idToken"));
    next.refreshToken = requiredText(answer, QStringLiteral("refreshToken"));
    next.expiresAtMs = expiryOf(next.idToken, optionalText(answer, QStringLiteral("expiresIn")));
    next.user.isAnonymous = isAnonymous;
    std::optional<FirebaseAuthError> failure;
    try {
      // Asked with the new ID token, so the profile belongs to the account in the answer, not to
      // the user who is still current at this point.
      QCoro::Task<IdentityProfile> looking = toolkit.lookup(next.idToken);
      const IdentityProfile profile = co_await std::move(looking);
      next.user.displayName = profile.displayName;
      next.user.email = profile.email;
      next.user.photoUrl = profile.photoUrl;
      next.user.providerIds = profile.providerIds;
    } catch (const IdentityToolkitException& e) {
      failure.emplace(asFirebaseError(e));
    } catch (const FormatError& e) {
      // An unreadable profile becomes a FirebaseAuthError too, so callers of the sign-ins have one
      // error type to handle for it.
      failure.emplace(QStringLiteral("internal-error"), e.message());
    }
    if (failure) throw *failure;
    co_return next;
  }

  // Takes up the session of a sign-in answer and gives its user.
  QCoro::Task<BackendUser> settle(ValueMap answer, bool isAnonymous) {
    QCoro::Task<BackendSession> reading = sessionOf(std::move(answer), isAnonymous);
    BackendSession next = co_await std::move(reading);
    // adopt gets a copy because the user is still needed below. Returning next.user, not user(),
    // gives the user of this answer even if a listener changed the session during the events.
    adopt(next);
    co_return next.user;
  }

  // A re-authentication's answer for the user `uid` who asked: "user-mismatch"
  // when it names another account or the user changed meanwhile.
  QCoro::Task<BackendUser> settleReauthentication(ValueMap answer, QString uid) {
    // Compared before settle, which would otherwise install whatever account the answer names. If
    // A asked and the answer names B, this throws and A stays signed in.
    if (uidOfAnswer(answer) != uid || !session || session->user.uid != uid) {
      throw FirebaseAuthError(QStringLiteral("user-mismatch"),
                              QStringLiteral("The credential given does not belong to the signed-in user."));
    }
    // The answer is not asked whether the user is a guest, so the flag is carried over from the
    // session being proven.
    QCoro::Task<BackendUser> settling = settle(std::move(answer), session->user.isAnonymous);
    BackendUser user = co_await std::move(settling);
    co_return user;
  }

  // The current user on subscription, then the events of `controller`.
  static Stream<std::optional<BackendUser>> withCurrent(
      std::weak_ptr<Impl> weak, StreamController<std::optional<BackendUser>> Impl::*controller) {
    // Runs once per subscriber. The member pointer picks authStates or idTokens, so both public
    // streams share this code.
    return Stream<std::optional<BackendUser>>([weak, controller](
                                                  Sink<std::optional<BackendUser>> sink) -> std::function<void()> {
      auto impl = weak.lock();
      // With the backend gone there is nothing to send and nothing to cancel.
      if (!impl) return {};
      // Read from the session at this moment, so a late subscriber starts with the present state
      // and not with a past event.
      sink.add(impl->user());
      auto listening =
          std::make_shared<Subscription>(((*impl).*controller)
                                             .stream()
                                             .listen([sink](const std::optional<BackendUser>& user) { sink.add(user); },
                                                     {}, [sink] { sink.close(); }));
      // A std::function must be copyable, so the subscription sits behind a shared_ptr; this
      // function keeps it alive until the subscriber cancels.
      return [listening] { listening->cancel(); };
    });
  }

  // "accounts:signInWithIdp" with `credential`, to link when `linkTo` is a
  // current ID token.
  QCoro::Task<ValueMap> signInWithIdp(IdpCredential credential, std::optional<QString> linkTo) {
    ValueMap body;
    body.set(QStringLiteral("postBody"), credential.postBody());
    body.set(QStringLiteral("requestUri"), QStringLiteral("http://localhost"));
    body.set(QStringLiteral("returnIdpCredential"), true);
    if (linkTo) body.set(QStringLiteral("idToken"), *linkTo);
    QCoro::Task<ValueMap> calling = call(QStringLiteral("accounts:signInWithIdp"), std::move(body));
    ValueMap answer = co_await std::move(calling);
    // A credential another account owns comes back as a 200 naming the
    // error, with the credential that signs in to that account.
    if (const auto error = optionalText(answer, QStringLiteral("errorMessage"))) {
      std::optional<IdpCredential> pending;
      // Other errors leave pending empty. In either case the answer has to become an exception
      // here, or it would go back to the caller as a success.
      if (*error == u"FEDERATED_USER_ID_ALREADY_LINKED") {
        // Starting from the given credential keeps its provider and nonce; only the token is
        // exchanged, and only if the answer brings one.
        IdpCredential owned = credential;
        if (auto token = optionalText(answer, QStringLiteral("oauthIdToken"))) owned.idToken = *token;
        pending = owned;
      }
      throw FirebaseAuthError(firebaseCodeForRestCode(*error), *error, pending);
    }
    co_return answer;
  }
};

FirebaseAuthBackend::FirebaseAuthBackend(QString appName, FirebaseAuthEndpoints endpoints, SessionVault& vault,
                                         OneShotTimers& timers, QNetworkAccessManager* network,
                                         std::function<qint64()> nowMs)
    : impl_(std::make_shared<Impl>(std::move(appName), endpoints, vault, timers, network, std::move(nowMs))) {}

// Closing lets the handlers set up in withCurrent close their subscribers' streams while Impl
// still exists.
FirebaseAuthBackend::~FirebaseAuthBackend() {
  impl_->authStates.close();
  impl_->idTokens.close();
}

const QString& FirebaseAuthBackend::appName() const { return impl_->appName; }

FirebaseAuthBackend::State FirebaseAuthBackend::state() const {
  return impl_->session ? State::signedIn : State::signedOut;
}

// Sets the session directly instead of through adopt: the vault already holds it and no event is
// sent. Expiry is not looked at, so an old ID token is replaced at the first getIdToken.
void FirebaseAuthBackend::restore() {
  const std::optional<QByteArray> secret = impl_->vault.load();
  if (!secret) return;
  try {
    impl_->session = sessionOfSecret(*secret);
  } catch (const FormatError&) {
    debugLog(QStringLiteral("Firebase auth: the stored session is unreadable; starting signed out"));
    impl_->session.reset();
    // Otherwise the next launch would meet the same unreadable secret again.
    impl_->vault.clear();
  }
}

std::optional<BackendUser> FirebaseAuthBackend::currentUser() const { return impl_->user(); }

QCoro::Task<std::optional<QString>> FirebaseAuthBackend::getIdToken(bool forceRefresh) {
  Impl& impl = *impl_;
  if (!impl.session) co_return std::nullopt;
  // The comparison is strict: for an expiry at 10:00:00 the cached token is given out while more
  // than five minutes remain, and at 9:55:00 exactly a new one is fetched.
  if (!forceRefresh && impl.session->expiresAtMs - impl.nowMs() > kIdTokenRefreshMargin.count()) {
    std::optional<QString> cached = impl.session->idToken;
    co_return cached;
  }
  // Copied, because the session may be replaced or ended while the request runs.
  const QString uid = impl.session->user.uid;
  ValueMap body;
  body.set(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
  body.set(QStringLiteral("refresh_token"), impl.session->refreshToken);
  std::optional<FirebaseAuthError> failure;
  ValueMap answer;
  try {
    QCoro::Task<ValueMap> refreshing = impl.secureToken.post(QStringLiteral("token"), std::move(body));
    answer = co_await std::move(refreshing);
  } catch (const IdentityToolkitException& e) {
    // Judged by the REST code, before the translation merges codes. The uid test keeps a late
    // refusal for the former user from signing out the one who came after.
    if (endsSession(e.code()) && impl.session && impl.session->user.uid == uid) impl.end();
    failure.emplace(asFirebaseError(e));
  }
  // The caller gets the error even when the session has just been ended, not an empty token.
  if (failure) throw *failure;
  // Signed out or another user meanwhile: this answer is of no use.
  if (!impl.session || impl.session->user.uid != uid) {
    // The answer is dropped, since adopting it would put the former user's tokens under the new
    // user's uid.
    std::optional<QString> current = impl.session ? std::optional<QString>(impl.session->idToken) : std::nullopt;
    co_return current;
  }
  // A copy keeps the profile and the guest flag, which this answer is not read for. If a token is
  // missing below, the exception leaves the real session unchanged.
  BackendSession next = *impl.session;
  // The token service spells its members with underscores, where the sign-in answers have
  // "idToken" and "expiresIn".
  next.idToken = requiredText(answer, QStringLiteral("id_token"));
  next.refreshToken = requiredText(answer, QStringLiteral("refresh_token"));
  next.expiresAtMs = impl.expiryOf(next.idToken, optionalText(answer, QStringLiteral("expires_in")));
  impl.adopt(next);
  std::optional<QString> fresh = next.idToken;
  co_return fresh;
}

// The old session stays in force until settle has the new one complete, so a failed sign-in leaves
// the previous user signed in.
QCoro::Task<BackendUser> FirebaseAuthBackend::signInWithCredential(IdpCredential credential) {
  QCoro::Task<ValueMap> signingIn = impl_->signInWithIdp(std::move(credential), std::nullopt);
  ValueMap answer = co_await std::move(signingIn);
  QCoro::Task<BackendUser> settling = impl_->settle(std::move(answer), false);
  BackendUser user = co_await std::move(settling);
  co_return user;
}

QCoro::Task<BackendUser> FirebaseAuthBackend::signInWithCustomToken(QString customToken) {
  ValueMap body;
  body.set(QStringLiteral("token"), std::move(customToken));
  QCoro::Task<ValueMap> signingIn = impl_->call(QStringLiteral("accounts:signInWithCustomToken"), std::move(body));
  ValueMap answer = co_await std::move(signingIn);
  QCoro::Task<BackendUser> settling = impl_->settle(std::move(answer), false);
  BackendUser user = co_await std::move(settling);
  co_return user;
}

QCoro::Task<BackendUser> FirebaseAuthBackend::signInAnonymously() {
  // A sign-up with no e-mail or password is how the service creates a guest account.
  QCoro::Task<ValueMap> signingUp = impl_->call(QStringLiteral("accounts:signUp"), ValueMap{});
  ValueMap answer = co_await std::move(signingUp);
  QCoro::Task<BackendUser> settling = impl_->settle(std::move(answer), true);
  BackendUser user = co_await std::move(settling);
  co_return user;
}

QCoro::Task<BackendUser> FirebaseAuthBackend::linkWithCredential(IdpCredential credential) {
  // May refresh first, so the link request carries a token that is not about to expire.
  QCoro::Task<std::optional<QString>> token = getIdToken(false);
  const std::optional<QString> idToken = co_await std::move(token);
  if (!idToken) throw noCurrentUser();
  QCoro::Task<ValueMap> linking = impl_->signInWithIdp(std::move(credential), idToken);
  ValueMap answer = co_await std::move(linking);
  // A linked guest is a guest no longer, hence false. Linking keeps the uid, so the change shows
  // on idTokenChanges and not on authStateChanges.
  QCoro::Task<BackendUser> settling = impl_->settle(std::move(answer), false);
  BackendUser user = co_await std::move(settling);
  co_return user;
}

QCoro::Task<BackendUser> FirebaseAuthBackend::reauthenticateWithCredential(IdpCredential credential) {
  if (!impl_->session) throw noCurrentUser();
  // Noted before the request; settleReauthentication compares it with the answer and with whoever
  // is signed in by then.
  const QString uid = impl_->session->user.uid;
  QCoro::Task<ValueMap> signingIn = impl_->signInWithIdp(std::move(credential), std::nullopt);
  ValueMap answer = co_await std::move(signingIn);
  QCoro::Task<BackendUser> settling = impl_->settleReauthentication(std::move(answer), uid);
  BackendUser user = co_await std::move(settling);
  co_return user;
}

// Sends the same request as signInWithCustomToken, but the answer must name the signed-in user
// before it is adopted.
QCoro::Task<BackendUser> FirebaseAuthBackend::reauthenticateWithCustomToken(QString customToken) {
  if (!impl_->session) throw noCurrentUser();
  const QString uid = impl_->session->user.uid;
  ValueMap body;
  body.set(QStringLiteral("token"), std::move(customToken));
  QCoro::Task<ValueMap> signingIn = impl_->call(QStringLiteral("accounts:signInWithCustomToken"), std::move(body));
  ValueMap answer = co_await std::move(signingIn);
  QCoro::Task<BackendUser> settling = impl_->settleReauthentication(std::move(answer), uid);
  BackendUser user = co_await std::move(settling);
  co_return user;
}

QCoro::Task<> FirebaseAuthBackend::deleteUser() {
  QCoro::Task<std::optional<QString>> token = getIdToken(false);
  const std::optional<QString> idToken = co_await std::move(token);
  if (!idToken) throw noCurrentUser();
  const QString uid = impl_->session->user.uid;
  ValueMap body;
  body.set(QStringLiteral("idToken"), *idToken);
  QCoro::Task<ValueMap> deleting = impl_->call(QStringLiteral("accounts:delete"), std::move(body));
  // A refused delete throws here, so the session survives it.
  co_await std::move(deleting);
  // A user who signed in while the delete ran is not signed out with the deleted one.
  if (impl_->session && impl_->session->user.uid == uid) impl_->end();
}

QCoro::Task<BackendUser> FirebaseAuthBackend::updateDisplayName(QString displayName) {
  QCoro::Task<std::optional<QString>> token = getIdToken(false);
  const std::optional<QString> idToken = co_await std::move(token);
  if (!idToken) throw noCurrentUser();
  const QString uid = impl_->session->user.uid;
  ValueMap body;
  body.set(QStringLiteral("idToken"), *idToken);
  body.set(QStringLiteral("displayName"), displayName);
  QCoro::Task<ValueMap> updating = impl_->call(QStringLiteral("accounts:update"), std::move(body));
  co_await std::move(updating);
  // The request may have outlasted its session; without this test the name would be written to
  // another user.
  if (!impl_->session || impl_->session->user.uid != uid) throw noCurrentUser();
  impl_->session->user.displayName = displayName;
  // The tokens are unchanged, so the new name is stored without an event on either stream.
  impl_->persist();
  BackendUser updated = impl_->session->user;
  co_return updated;
}

void FirebaseAuthBackend::signOut() { impl_->end(); }

Stream<std::optional<BackendUser>> FirebaseAuthBackend::authStateChanges() const {
  return Impl::withCurrent(impl_, &Impl::authStates);
}

Stream<std::optional<BackendUser>> FirebaseAuthBackend::idTokenChanges() const {
  return Impl::withCurrent(impl_, &Impl::idTokens);
}

}  // namespace qv
