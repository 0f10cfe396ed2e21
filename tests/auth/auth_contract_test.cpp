/*
 * Pins down the auth value types and helpers without a network: equality and hashing of users,
 * announced identities merged into a source's stream, token claims, and the wording given for
 * error codes. The stream tests drive a StreamController by hand and read what listeners heard
 * straight after each event, so they depend on synchronous delivery. The remaining tests call
 * functions directly, often over a table in which each row breaks or changes one thing.
 */
#include "auth/auth_errors.h"
#include "auth/auth_service.h"
#include "auth/auth_state_announcements.h"
#include "auth/token_claims.h"
#include "support/collected.h"

#include <gtest/gtest.h>
#include <QSet>

namespace qv {
namespace {

using test::Collected;
using User = std::optional<AuthUser>;

// The optional texts all have a value here, so a reset() in the test below is a real change.
// Designated initialisers have to follow the order in which the fields are declared.
AuthUser fullUser() {
  return AuthUser{.uid = QStringLiteral("u1"),
                  .isAnonymous = false,
                  .displayName = QStringLiteral("Ann"),
                  .email = QStringLiteral("ann@example.com"),
                  .photoUrl = QStringLiteral("https://example.com/a.png"),
                  .signedInWithGoogle = true};
}

// Changes one field per row. A field added to AuthUser needs its own row, as nothing here would
// notice that equality or hashing ignores it.
TEST(AuthUserTest, EqualsAndHashesOverAllSixFields) {
  const AuthUser base = fullUser();
  EXPECT_EQ(base, fullUser());
  EXPECT_EQ(qHash(base), qHash(fullUser()));
  const std::function<void(AuthUser&)> changes[] = {
      [](AuthUser& u) { u.uid = QStringLiteral("u2"); },
      [](AuthUser& u) { u.isAnonymous = true; },
      [](AuthUser& u) { u.displayName.reset(); },
      [](AuthUser& u) { u.email = QStringLiteral("bob@example.com"); },
      [](AuthUser& u) { u.photoUrl.reset(); },
      [](AuthUser& u) { u.signedInWithGoogle = false; },
  };
  QSet<size_t> hashes{qHash(base)};
  for (const auto& change : changes) {
    AuthUser other = base;
    change(other);
    EXPECT_NE(other, base);
    hashes.insert(qHash(other));
  }
  // One hash for the base plus six for the changes. If qHash left out a field, that row would give
  // the base's hash again and the set would hold only 6.
  EXPECT_EQ(hashes.size(), 7);
  static_assert(std::is_final_v<AuthUser>);
}

// A source of auth-state events the test drives, with its listener count.
struct Source {
  StreamController<User> events;
  Stream<User> stream() const { return events.stream(); }
};

TEST(AuthStateAnnouncementsTest, AnAnnouncementOfTheIdentityTheSourceGaveEmitsNothing) {
  AuthStateAnnouncements announcements;
  Source source;
  Collected<User> seen(announcements.authStateChanges(source.stream()));
  source.events.add(fullUser());
  AuthUser renamed = fullUser();
  renamed.displayName = QStringLiteral("Other name");  // same uid and guest flag: the same identity
  announcements.announceIdentity(renamed);
  // The source's own event got through; the renamed user did not, because a changed display name
  // alone does not make a new identity.
  ASSERT_EQ(seen.values.size(), 1);

  AuthUser guest{.uid = QStringLiteral("g1"), .isAnonymous = true};
  announcements.announceIdentity(guest);
  // The first sign-out differs from the guest and is emitted. The second repeats the identity just
  // announced and is dropped, so the list ends with three values, not four. The comparison
  // therefore also covers earlier announcements, not just what the source gave.
  announcements.announceIdentity(std::nullopt);
  announcements.announceIdentity(std::nullopt);
  EXPECT_EQ(seen.values, (QList<User>{fullUser(), guest, std::nullopt}));
}

TEST(AuthStateAnnouncementsTest, EveryOpenStreamHearsAnAnnouncementAndAnUnlistenedOneSubscribesToNothing) {
  AuthStateAnnouncements announcements;
  Source source;
  const Stream<User> unlistened = announcements.authStateChanges(source.stream());
  // Building the stream must not touch the source; the subscription starts when somebody listens.
  EXPECT_FALSE(source.events.hasListener());
  Collected<User> first(announcements.authStateChanges(source.stream()));
  Collected<User> second(announcements.authStateChanges(source.stream()));
  // The source has given nothing yet, so "no identity known" must be kept apart from "signed out".
  // Otherwise this announcement would look like a repeat and be dropped.
  announcements.announceIdentity(std::nullopt);
  EXPECT_EQ(first.values, QList<User>{std::nullopt});
  EXPECT_EQ(second.values, QList<User>{std::nullopt});
}

TEST(AuthStateAnnouncementsTest, TheSourcesErrorReachesTheListenerAndTheStreamStaysOpen) {
  AuthStateAnnouncements announcements;
  Source source;
  bool done = false;
  QList<User> values;
  QStringList errors;
  Subscription listening =
      announcements.authStateChanges(source.stream())
          .listen([&](const User& u) { values.push_back(u); },
                  [&](std::exception_ptr e) { errors << describeException(e); }, [&] { done = true; });
  // An error is one event among others and does not end the stream, so the user added after it
  // still arrives.
  source.events.addError(std::make_exception_ptr(StateError(QStringLiteral("backend hiccup"))));
  source.events.add(fullUser());
  EXPECT_EQ(errors, QStringList{QStringLiteral("backend hiccup")});
  EXPECT_EQ(values, QList<User>{fullUser()});
  EXPECT_FALSE(done);
  listening.cancel();
  // Cancelling has to reach through to the source. A subscription left there would go on calling
  // lambdas that refer to this test's locals.
  EXPECT_FALSE(source.events.hasListener());
}

// Builds the three dot-separated parts of a JWT, with the payload in URL-safe base64 without
// padding as that format requires. The first and last parts are filler, since decodeClaims reads
// the middle one.
QString tokenWithPayload(const QByteArray& json) {
  return QStringLiteral("eyJhbGciOiJub25lIn0.") +
         QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
         QStringLiteral(".sig");
}

TEST(TokenClaimsTest, DecodesTheMiddlePartAndGivesNothingForAnythingElse) {
  // {"a":1} is 7 bytes (base64 remainder 2 of 4 unpadded: "eyJhIjoxfQ"), {"ab":1} 8 bytes (remainder 3).
  EXPECT_EQ(tokenWithPayload(R"({"a":1})").section(u'.', 1, 1).size() % 4, 2);
  // Eight bytes become 11 characters and 11 % 4 is 3, while seven bytes become 10 and leave 2.
  // Together the two payloads cover both lengths at which padding is missing.
  EXPECT_EQ(tokenWithPayload(R"({"ab":1})").section(u'.', 1, 1).size() % 4, 3);
  EXPECT_EQ(decodeClaims(tokenWithPayload(R"({"a":1})")).get(QStringLiteral("a"))->toInt(), 1);
  EXPECT_EQ(decodeClaims(tokenWithPayload(R"({"ab":1})")).get(QStringLiteral("ab"))->toInt(), 1);
  // Each token breaks at a different point: no middle part, characters outside base64, JSON that
  // is not an object, text that is not JSON, invalid UTF-8, and non-ASCII characters. All of them
  // must give an empty map and not throw.
  const QString empties[] = {
      QStringLiteral("no-dots-at-all"), QStringLiteral("head.!!not*base64!!.sig"),
      tokenWithPayload("[1,2,3]"),      tokenWithPayload("not json"),
      tokenWithPayload("\xff\xfe"),     QStringLiteral("head.\u00e9\u00e9\u00e9\u00e9.sig"),
  };
  for (const QString& token : empties) EXPECT_TRUE(decodeClaims(token).isEmpty()) << token.toStdString();
}

TEST(TokenClaimsTest, AuthTimeIsANumberOfSecondsAndRecentMeansUnder240Seconds) {
  ValueMap claims;
  // Fractions of a second are kept, so 1.5 becomes 1500 ms.
  claims.set(QStringLiteral("auth_time"), 1.5);
  EXPECT_EQ(authTimeFromClaims(claims), QDateTime::fromMSecsSinceEpoch(1500, Qt::UTC));
  // A text is not converted even when it holds only digits; the claim then counts as absent.
  claims.set(QStringLiteral("auth_time"), QStringLiteral("1700000000"));
  EXPECT_EQ(authTimeFromClaims(claims), std::nullopt);
  // A number too large for a date throws, unlike a claim of the wrong type, which gives nothing.
  claims.set(QStringLiteral("auth_time"), 1e300);
  EXPECT_THROW(authTimeFromClaims(claims), RangeError);

  const QDateTime authTime = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
  // The limit itself is excluded: 239,999 ms after the proof still counts as recent and 240,000 ms
  // does not. A current time an hour before the proof, as from a clock set back, counts as recent,
  // while a missing proof time does not.
  EXPECT_TRUE(hasRecentAuthProof(authTime, authTime.addMSecs(239'999)));
  EXPECT_FALSE(hasRecentAuthProof(authTime, authTime.addMSecs(240'000)));
  EXPECT_TRUE(hasRecentAuthProof(authTime, authTime.addSecs(-3600)));
  EXPECT_FALSE(hasRecentAuthProof(std::nullopt, authTime));
}

TEST(AuthErrorMappingTest, CodesAndMessagesGiveTheirWordingWithTheCodeInTheDetail) {
  const QString claimed = QStringLiteral(
      "This Google account already has a Quorvella sign-in, and switching to it didn't finish. Sign out, then try "
      "\"Sign in with Google\".");
  // In the third row the code says nothing useful and the message text decides the wording. The
  // last row shows the general wording for a code without one of its own.
  const struct {
    const char16_t* code;
    const char16_t* message;
    QString wording;
  } cases[] = {
      {u"credential-already-in-use", u"linking apple.com", claimed},
      {u"account-exists-with-different-credential", u"x", claimed},
      {u"internal-error", u"This credential is associated with a different user account.", claimed},
      {u"network-request-failed", u"offline",
       QStringLiteral("Could not reach the sign-in service. Check your connection and try again.")},
      {u"user-disabled", u"gone", QStringLiteral("Sign-in didn't complete. Try again.")},
  };
  for (const auto& c : cases) {
    const AuthException e =
        authExceptionForFirebaseCode(QStringView(c.code).toString(), QStringView(c.message).toString());
    EXPECT_EQ(e.message(), c.wording) << QStringView(c.code).toString().toStdString();
    // The raw code and message survive only in the detail, for example "[network-request-failed]
    // offline".
    EXPECT_EQ(e.detail(), QStringLiteral("[%1] %2").arg(QStringView(c.code), QStringView(c.message)));
  }
  EXPECT_TRUE(isCredentialUnusable(QStringLiteral("invalid-credential"), {}));
  EXPECT_TRUE(isCredentialUnusable(QStringLiteral("missing-or-invalid-nonce"), {}));
  // The code "x" means nothing, so the message alone decides here. A credential already in use,
  // checked next, is not unusable: it can still sign in to the account that owns it.
  EXPECT_TRUE(isCredentialUnusable(QStringLiteral("x"), QStringLiteral("Duplicate credential received. Try again")));
  EXPECT_FALSE(isCredentialUnusable(QStringLiteral("credential-already-in-use"), {}));
}

TEST(AuthErrorMappingTest, OnlyAStateErrorAboutTheBuildsConfigurationBecomesAnAuthException) {
  const QString text = QStringLiteral("Sign in with Apple is not configured for this build.");
  const auto mapped = authExceptionForConfigError(std::make_exception_ptr(StateError(text)));
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->message(), text);
  EXPECT_EQ(mapped->detail(), text);
  // Type and text must both fit: the same text in an ArgumentError is refused, and so is a
  // StateError with another text. A null pointer has to be caught before any rethrow, because
  // rethrowing it is undefined behaviour.
  EXPECT_FALSE(authExceptionForConfigError(std::make_exception_ptr(ArgumentError(text))));
  EXPECT_FALSE(authExceptionForConfigError(std::make_exception_ptr(StateError(QStringLiteral("other")))));
  EXPECT_FALSE(authExceptionForConfigError(nullptr));
}

TEST(AuthExceptionsTest, TheFixedWordings) {
  EXPECT_EQ(SignInCancelledException(true).message(), u"SignInCancelledException(timedOut)");
  EXPECT_EQ(SignInCancelledException(false).message(), u"SignInCancelledException");
  // The text passed in goes to the detail alone, which keeps the account's uid out of the message.
  const ReauthAccountMismatch mismatch(QStringLiteral("uid B"));
  EXPECT_EQ(mismatch.message(), u"That's a different account. Sign in again with the account you want to delete.");
  EXPECT_EQ(mismatch.detail(), u"uid B");
  const AppleRevocationUnavailable apple;
  EXPECT_EQ(apple.detail(), u"no Sign in with Apple authorization code on this device");
}

}  // namespace
}  // namespace qv
