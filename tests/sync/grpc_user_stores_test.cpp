// The marketing consent and terms stores against the Firestore emulator:
// what they leave in the user document, which the other side reads as
// "owner", past the rules.

#include "core/errors.h"
#include "fakes/fake_auth_service.h"
#include "support/captured_stderr.h"
#include "support/firestore_emulator.h"
#include "support/run_task.h"
#include "sync/firestore_v1/firestore_messages.h"
#include "sync/firestore_v1/grpc_marketing_consent_store.h"
#include "sync/firestore_v1/grpc_terms_acceptance.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace qv::test {
namespace {

// Puts two clients on one emulator project: owner prepares and inspects documents, while device
// signs in as u1 and carries the stores under test. The emulator is shared between tests, so the
// project id taken from the current test keeps their documents apart. emulator and project must
// stay above the clients, since clientAs reads both during initialization, and the stores in turn
// need device.
class UserStores : public ::testing::Test {
 protected:
  std::shared_ptr<FirestoreGrpcClient> clientAs(const QString& token) {
    auto auth = std::make_shared<FakeAuthService>(QList<FakeAuthService::Answer>{FakeAuthService::token(token)});
    return std::make_shared<FirestoreGrpcClient>(auth, u"127.0.0.1"_s, emulator.port(), project, false,
                                                 FirestoreChannelOptions{100ms});
  }
  // The user document as the server holds it.
  ValueMap userDoc(const QString& uid) {
    // A missing document and one without fields both come back as an empty map.
    const std::optional<FirestoreDocument> doc =
        runTask(owner->getDocument(owner->documentName(u"users/"_s + uid)), 30s);
    return doc ? doc->fields : ValueMap{};
  }
  // Written as a merge, so fields that the stores under test have already left in the document
  // survive.
  void writeAsOwner(const QString& uid, const ValueMap& fields) {
    runTask(owner->commit(
                encodeMergeCommit(owner->database(), owner->documentName(u"users/"_s + uid), remoteFieldsOf(fields))),
            30s);
  }

  FirestoreEmulator& emulator = FirestoreEmulator::shared();
  QString project = FirestoreEmulator::projectIdForCurrentTest();
  std::shared_ptr<FirestoreGrpcClient> owner = clientAs(u"owner"_s);
  std::shared_ptr<FirestoreGrpcClient> device = clientAs(FirestoreEmulator::unsignedToken(u"u1"_s));
  GrpcMarketingConsentStore consent{device};
  GrpcTermsAcceptance terms{device};
};

TEST_F(UserStores, OptingOutKeepsTheWordingButEndsTheOffersConsent) {
  writeAsOwner(u"u1"_s, {{u"displayName"_s, Value(u"Ann"_s)}});
  // The opt-in has three states: none while the document holds no answer, then true or false once
  // one was recorded. The offers consent is a plain yes or no, and a missing document means no.
  EXPECT_FALSE(runTask(consent.readOptIn(u"u1"_s), 30s).has_value());
  EXPECT_FALSE(runTask(consent.readOffersConsent(u"nobody"_s), 30s)) << "no document";

  runTask(consent.recordOptIn(true, u"u1"_s), 30s);
  EXPECT_TRUE(runTask(consent.readOffersConsent(u"u1"_s), 30s));
  EXPECT_EQ(runTask(consent.readOptIn(u"u1"_s), 30s), true);
  const ValueMap optedIn = userDoc(u"u1"_s);
  EXPECT_EQ(*optedIn.get(u"marketingOptInWording"_s), Value(u"news-and-offers-v1"_s));
  // Equal stamps show that the wording was recorded together with this very opt-in.
  EXPECT_EQ(*optedIn.get(u"marketingOptInWordingAt"_s), *optedIn.get(u"marketingOptInUpdatedAt"_s));

  runTask(consent.recordOptIn(false, u"u1"_s), 30s);
  // The wording remains stored after the opt-out, so its presence alone must not count as consent;
  // the current opt-in has to be true as well.
  EXPECT_FALSE(runTask(consent.readOffersConsent(u"u1"_s), 30s));
  EXPECT_EQ(runTask(consent.readOptIn(u"u1"_s), 30s), false);
  const ValueMap optedOut = userDoc(u"u1"_s);
  EXPECT_EQ(*optedOut.get(u"marketingOptInWording"_s), Value(u"news-and-offers-v1"_s)) << "the wording stays";
  EXPECT_EQ(*optedOut.get(u"displayName"_s), Value(u"Ann"_s)) << "a merge leaves the other fields";

  // Opting in again has to restore the consent even though the wording was already there.
  runTask(consent.recordOptIn(true, u"u1"_s), 30s);
  EXPECT_TRUE(runTask(consent.readOffersConsent(u"u1"_s), 30s));
}

TEST_F(UserStores, ARefusedConsentWriteIsLoggedAndNeverFails) {
  // Signed in under a uid other than the u2 it writes for, so the rules turn the write down.
  GrpcMarketingConsentStore refused(clientAs(FirestoreEmulator::unsignedToken(u"intruder"_s)));
  CapturedStderr log;
  // Returns normally although the server refused: the caller learns nothing, and the log is the
  // one trace of the failure.
  runTask(refused.recordOptIn(true, u"u2"_s), 30s);
  const QString text = log.finish();
  EXPECT_TRUE(text.contains(u"recordOptIn failed (u2): "_s)) << text.toStdString();
  EXPECT_TRUE(text.contains(u"PERMISSION_DENIED"_s));
  EXPECT_TRUE(userDoc(u"u2"_s).isEmpty());
}

TEST_F(UserStores, AStoredOptInThatIsNoBooleanFailsTheRead) {
  writeAsOwner(u"u3"_s, {{u"marketingOptIn"_s, Value(u"yes"_s)}});
  // The two reads treat a wrong type differently. The opt-in read throws and does not pass "yes"
  // off as an answer, while the consent read falls back to no.
  EXPECT_THROW(runTask(consent.readOptIn(u"u3"_s), 30s), StateError);
  EXPECT_FALSE(runTask(consent.readOffersConsent(u"u3"_s), 30s));
}

TEST_F(UserStores, AcceptingTheTermsStampsTheServerTimeAndLeavesTheConsent) {
  runTask(consent.recordOptIn(true, u"u1"_s), 30s);
  const ValueMap before = userDoc(u"u1"_s);
  // Taken before the write and compared with a tolerance of a minute either way, which leaves room
  // for a slow call and for clocks that differ a little.
  const QDateTime sent = QDateTime::currentDateTimeUtc();
  runTask(terms.write(u"u1"_s, u"2026-10-27"_s), 30s);
  const ValueMap after = userDoc(u"u1"_s);
  EXPECT_EQ(*after.get(u"termsVersion"_s), Value(u"2026-10-27"_s));
  // Stops the test here if the stamp is missing or of another type, because the next check
  // dereferences it.
  ASSERT_TRUE(after.get(u"termsAcceptedAt"_s) && after.get(u"termsAcceptedAt"_s)->isDateTime());
  EXPECT_LT(std::abs(after.get(u"termsAcceptedAt"_s)->toDateTime().msecsTo(sent)), 60'000) << "the server's time";
  // The two time stamps are compared too, so a terms write that recorded the same consent again
  // would be noticed.
  for (const QString& field :
       {u"marketingOptIn"_s, u"marketingOptInUpdatedAt"_s, u"marketingOptInWording"_s, u"marketingOptInWordingAt"_s}) {
    EXPECT_EQ(*after.get(field), *before.get(field)) << field.toStdString();
  }
}

}  // namespace
}  // namespace qv::test
