// Submitting a deletion and recovering a stored one, against the fake band
// service on loopback and the band manager over temp-dir repositories.

#include "account/account_deletion_fixture.h"
#include "core/errors.h"
#include "support/run_task.h"
#include "support/task_failure.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kDeletePath = u"/v1/me/delete-account"_s;

// Adds nothing to the shared fixture but a suite name of its own.
class AccountDeletionServiceTest : public AccountDeletionTest {};

// Follows the preview from the server's answer to the sentences and on to a new request, which
// takes its bands from the preview, its time from the clock and its uid from the sign-in.
TEST_F(AccountDeletionServiceTest, PreviewAndNewRequestTakeTheServersBandsAndFreshIds) {
  service.setDeletionIdentity(ValueMap{{u"provider"_s, Value(u"apple.com"_s)}});
  const AccountDeletionPreview preview = runTask(deletion->preview());
  EXPECT_EQ(preview.provider, u"apple.com");
  ASSERT_EQ(preview.ownedBands.size(), 1);
  EXPECT_EQ(preview.ownedBands[0], (AccountDeletionOwnedBand{kSyncedBand, u"Band"_s, 1}));
  // The first two sentences depend on the answer; the rest are fixed and checked in the preview's
  // own tests.
  EXPECT_EQ(accountDeletionBullets(preview).mid(0, 2),
            (QStringList{u"You are signed in as an Apple account."_s,
                         u"The band you manage is deleted for everyone in it: Band."_s}));

  // Draws two ids in this order, the operation's first and the receipt's second, hence uuid-1 and
  // uuid-2.
  const AccountDeletionRequest request = deletion->newRequest(preview);
  EXPECT_EQ(request, (AccountDeletionRequest{.operationId = u"uuid-1"_s,
                                             .receipt = u"uuid-2"_s,
                                             .requestedAt = now(),
                                             .ownedBandIds = {kSyncedBand},
                                             .uid = u"u1"_s}));
  EXPECT_FALSE(storedRequest()) << "nothing stored";
  // The uid is read when the request is made, not when the preview was, so the same preview now
  // gives a request without one.
  auth->user.reset();
  EXPECT_FALSE(deletion->newRequest(preview).uid);

  EXPECT_EQ(failureOf<StateError>(deletion->preview()).message(), u"Not signed in");
  auth->signIn(u"u1"_s);
  // A 200 alone is not enough: a page that is no JSON and a guest member that is a number both end
  // in a FormatError.
  service.answerNext(u"/v1/me/delete-account/preview"_s, LoopbackHttpServer::answering(200, "<html>", "text/html"));
  EXPECT_THROW(runTask(deletion->preview()), FormatError);
  service.answerNext(u"/v1/me/delete-account/preview"_s, FakeBandService::json(200, {{u"guest"_s, Value(1)}}));
  EXPECT_THROW(runTask(deletion->preview()), FormatError);
}

// The whole way of a submit that succeeds: cloud bindings stopped, request sent, account signed
// out, bands made local, and the outcome stored.
TEST_F(AccountDeletionServiceTest, AcceptedRequestSignsOutMakesTheBandsLocalAndIsStored) {
  const AccountDeletionRequest request = deletion->newRequest(runTask(deletion->preview()));
  const AccountDeletionRequest accepted = runTask(deletion->submit(request));

  EXPECT_EQ(stops, 1);
  // Only the two ids and the bands go to the server in the body; the uid, the time and the local
  // stage stay on the device.
  EXPECT_EQ(writeJson(service.bodies(kDeletePath).back()),
            uR"({"operationId":"uuid-1","receipt":"uuid-2","ownedBandIds":["band-synced"]})");
  EXPECT_FALSE(auth->user) << "signed out";
  EXPECT_EQ(accepted.stage, AccountDeletionStage::requested);
  EXPECT_TRUE(accepted.localCleanupComplete);
  EXPECT_EQ(accepted.retiredBandIds, QStringList{kSyncedBand});
  EXPECT_EQ(liveBandCodes(), (QStringList{u"LOCAL1"_s, u"LOCAL1"_s})) << "only device-local bands remain";
  // What submit returns and what it stores must agree, since a later recovery has only the stored
  // text to go by.
  EXPECT_EQ(tryDecodeAccountDeletionRequest(storedRequest()), accepted);
}

// The status decides, not the body. Failing here would leave the device signed in and its bands
// linked while the server goes on deleting the account.
TEST_F(AccountDeletionServiceTest, AnAcceptanceWhoseAnswerCannotBeReadStillCounts) {
  service.answerNext(kDeletePath, LoopbackHttpServer::answering(202, "accepted", "text/plain"));
  const AccountDeletionRequest accepted = runTask(deletion->submit(requestAt(AccountDeletionStage::submitting)));
  EXPECT_EQ(accepted.stage, AccountDeletionStage::requested);
  EXPECT_FALSE(auth->user);
}

// Both failures come before anything is sent, so the server can't know the request and keeping it
// would serve nothing.
TEST_F(AccountDeletionServiceTest, WithoutATokenOrWithTheStopHookFailingNothingIsSentAndTheRequestGoes) {
  auth->tokens = false;
  EXPECT_EQ(failureOf<StateError>(deletion->submit(requestAt(AccountDeletionStage::submitting))).message(),
            u"Not signed in");
  EXPECT_EQ(storedRequest(), u""_s) << "stored first, then discarded";
  // The token is fetched before the stop hook runs, so a missing one leaves the cloud bindings
  // alone.
  EXPECT_EQ(stops, 0);

  auth->tokens = true;
  stopFails = true;
  EXPECT_EQ(failureOf<StateError>(deletion->submit(requestAt(AccountDeletionStage::submitting))).message(),
            u"the backup would not stop");
  EXPECT_EQ(storedRequest(), u""_s);
  EXPECT_TRUE(log->text().contains(u"Stopping cloud bindings before deletion failed: the backup would not stop"_s));
  EXPECT_EQ(service.requestCount(kDeletePath), 0);
  EXPECT_TRUE(auth->user) << "still signed in";
}

// What counts is whether the server answered. An error it sent, a 500 included, ends the request;
// with no answer it may have accepted, so the request stays stored for a recovery to settle.
TEST_F(AccountDeletionServiceTest, ARefusalDiscardsTheRequestATimeOutOrALostConnectionKeepsIt) {
  for (const auto& [status, error] : {std::pair{409, u"deletion_in_progress"_s},
                                      {401, u"reauth_required"_s},
                                      {409, u"owned_bands_changed"_s},
                                      {500, u""_s}}) {
    service.answerNext(kDeletePath, status, error.isEmpty() ? u"internal"_s : error);
    const JoinApiException refused =
        failureOf<JoinApiException>(deletion->submit(requestAt(AccountDeletionStage::submitting)));
    EXPECT_EQ(refused.status(), status);
    EXPECT_EQ(storedRequest(), u""_s) << status;
  }

  // The client's 30 second limit runs on the fake timers, so the time-out needs no real wait.
  auto timed = std::make_shared<JoinApiClient>(service.baseUrl(), 30s, DeviceIdProvider(), timers);
  deletion = makeService(timed);
  service.answerNext(kDeletePath, LoopbackHttpServer::stalling());
  const AccountDeletionRequest stalled = requestAt(AccountDeletionStage::submitting);
  QCoro::Task<AccountDeletionRequest> submitting = deletion->submit(stalled);
  // The four refusals above were requests 1 to 4 and this is the fifth. Waiting for its arrival
  // makes sure that it is under way before time moves on.
  pumpUntil([&] { return service.requestCount(kDeletePath) == 5; });
  timers.advance(30s);
  // Status 0 marks a failure without any HTTP answer.
  EXPECT_EQ(failureOf<JoinApiException>(std::move(submitting)).status(), 0);
  EXPECT_EQ(tryDecodeAccountDeletionRequest(storedRequest()), stalled) << "kept at submitting";

  // From here connections fail outright, which surfaces as another exception type but keeps the
  // request in the same way.
  service.stop();
  deletion = makeService();
  const AccountDeletionRequest unsent = requestAt(AccountDeletionStage::submitting);
  EXPECT_THROW(runTask(deletion->submit(unsent)), NetworkTransportError);
  EXPECT_EQ(tryDecodeAccountDeletionRequest(storedRequest()), unsent);
  // None of these outcomes is an acceptance, so the account stays signed in through all of them.
  EXPECT_TRUE(auth->user);
}

TEST_F(AccountDeletionServiceTest, RecoveryShowsWhatTheStatusSaysAndDropsWhatTheServerDoesNotKnow) {
  // Never accepted: 404, discarded, nothing shown.
  storeRequest(requestAt(AccountDeletionStage::requested));
  // The request was stored without being sent, so the fake service has no such operation.
  EXPECT_FALSE(runTask(deletion->recover()));
  EXPECT_EQ(storedRequest(), u""_s);

  // The status out of reach: a requested request shows, a submitting one
  // does not; both stay stored.
  for (const AccountDeletionStage stage : {AccountDeletionStage::requested, AccountDeletionStage::submitting}) {
    // Sent anew in each round, so the server does know it and the 503 is the only obstacle.
    AccountDeletionRequest stored = acceptedRequest();
    stored.stage = stage;
    storeRequest(stored);
    service.answerNext(kDeletionStatusPath, 503, u"unavailable"_s);
    const std::optional<AccountDeletionRequest> shown = runTask(deletion->recover());
    // A requested deletion was accepted before and can be shown without asking again. A submitting
    // one may not have reached the server, so it isn't shown on a guess.
    EXPECT_EQ(shown.has_value(), stage == AccountDeletionStage::requested);
    if (shown) {
      EXPECT_EQ(*shown, stored);
    }
    EXPECT_EQ(tryDecodeAccountDeletionRequest(storedRequest()), stored);
  }
  EXPECT_TRUE(auth->user) << "nothing adopted";

  // Pending: the acceptance is adopted as after a submit.
  AccountDeletionRequest submitted = acceptedRequest();
  // Accepted by the server but still submitting on the device, as when the answer to a submit was
  // lost.
  submitted.stage = AccountDeletionStage::submitting;
  storeRequest(submitted);
  const std::optional<AccountDeletionRequest> adopted = runTask(deletion->recover());
  ASSERT_TRUE(adopted);
  EXPECT_EQ(adopted->stage, AccountDeletionStage::requested);
  EXPECT_TRUE(adopted->localCleanupComplete);
  EXPECT_FALSE(auth->user);
  EXPECT_EQ(liveBandCodes(), (QStringList{u"LOCAL1"_s, u"LOCAL1"_s}));
  EXPECT_EQ(tryDecodeAccountDeletionRequest(storedRequest()), adopted);

  // Complete: kept to offer the erase, and offered as it is afterwards.
  service.setDeletionStatus(u"complete"_s);
  // The count before both recoveries below: the first asks once, the second returns the stored
  // request without asking, which makes one more in all.
  const int queries = service.requestCount(kDeletionStatusPath);
  const std::optional<AccountDeletionRequest> completed = runTask(deletion->recover());
  ASSERT_TRUE(completed);
  EXPECT_TRUE(completed->awaitingEraseChoice());
  EXPECT_EQ(runTask(deletion->recover()), completed);
  EXPECT_EQ(service.requestCount(kDeletionStatusPath), queries + 1) << "the erase choice needs no query";

  // Finished: removed.
  AccountDeletionRequest finished = *completed;
  // With the stage complete and the clean-up done, this last flag makes the request finished.
  finished.localDataErased = true;
  storeRequest(finished);
  EXPECT_FALSE(runTask(deletion->recover()));
  EXPECT_EQ(storedRequest(), u""_s);
}

// While u2 is signed in, a request of u1 is not shown. Still in progress, it stays stored and
// untouched; once only the erase choice is left, it is dropped, so that u2 isn't offered it.
TEST_F(AccountDeletionServiceTest, AnotherIdentitysRequestIsIgnoredAndDroppedOnlyWhenItAwaitsTheEraseChoice) {
  auth->signIn(u"u2"_s);
  const AccountDeletionRequest requested = acceptedRequest();
  storeRequest(requested);
  EXPECT_FALSE(runTask(deletion->recover()));
  EXPECT_EQ(tryDecodeAccountDeletionRequest(storedRequest()), requested);
  // The identity is compared before the status call, so the receipt isn't sent on another user's
  // behalf.
  EXPECT_EQ(service.requestCount(kDeletionStatusPath), 0);
  EXPECT_TRUE(log->text().contains(u"Deletion receipt belongs to another identity - ignoring"_s));

  AccountDeletionRequest awaiting = requested;
  // Complete and cleaned but not erased, which together make awaitingEraseChoice() true.
  awaiting.stage = AccountDeletionStage::complete;
  awaiting.localCleanupComplete = true;
  storeRequest(awaiting);
  EXPECT_FALSE(runTask(deletion->recover()));
  EXPECT_EQ(storedRequest(), u""_s);
  EXPECT_EQ(auth->user->uid, u"u2") << "still signed in";

  // A guest or signed-out device has no other identity.
  auth->user.reset();
  storeRequest(awaiting);
  // The same request that was dropped for u2 is returned unchanged when nobody is signed in.
  EXPECT_EQ(runTask(deletion->recover()), awaiting);
}

// A JSON object without a status, or with an unknown one such as "running", counts as pending, so
// polling goes on. Everything that can't be read, and every refusal but a 404, counts as
// unavailable and says nothing about the deletion itself.
TEST_F(AccountDeletionServiceTest, StatusAnswersOfEveryShapeGiveAStatusAndNeverAFailure) {
  const AccountDeletionRequest request = acceptedRequest();
  const struct {
    LoopbackHttpServer::Route answer;
    AccountDeletionStatus status;
  } cases[] = {
      {FakeBandService::json(200, {{u"status"_s, Value(u"complete"_s)}}), AccountDeletionStatus::complete},
      {FakeBandService::json(200, {{u"status"_s, Value(u"pending"_s)}}), AccountDeletionStatus::pending},
      {FakeBandService::json(200, {{u"status"_s, Value(u"running"_s)}}), AccountDeletionStatus::pending},
      {FakeBandService::json(200, {}), AccountDeletionStatus::pending},
      {FakeBandService::json(200, {{u"status"_s, Value(5)}}), AccountDeletionStatus::unavailable},
      {LoopbackHttpServer::answering(200, "<html>busy</html>", "text/html"), AccountDeletionStatus::unavailable},
      {LoopbackHttpServer::answering(200, "[\"complete\"]", "application/json"), AccountDeletionStatus::unavailable},
      {FakeBandService::refusal(500, u"internal"_s), AccountDeletionStatus::unavailable},
      {FakeBandService::refusal(403, u"bad_receipt"_s), AccountDeletionStatus::unavailable},
  };
  for (const auto& c : cases) {
    // Stored again in each round, because an earlier answer may have changed the stored request;
    // the first one completes it.
    storeRequest(request);
    service.answerNext(kDeletionStatusPath, c.answer);
    const auto [answered, status] = runTask(deletion->refreshStatus(request));
    EXPECT_EQ(status, c.status) << c.answer.body.constData();
    // Only a complete answer moves the stage; the others return the request at the stage it had.
    EXPECT_EQ(answered.stage,
              c.status == AccountDeletionStatus::complete ? AccountDeletionStage::complete : request.stage);
    EXPECT_TRUE(storedRequest() && !storedRequest()->isEmpty()) << "kept";
  }
  // The one answer here that removes the request: the server doesn't know the operation, so there
  // is nothing left to follow.
  service.answerNext(kDeletionStatusPath, 404, u"not_found"_s);
  EXPECT_EQ(runTask(deletion->refreshStatus(request)).second, AccountDeletionStatus::unknown);
  EXPECT_EQ(storedRequest(), u""_s);
  service.stop();
  // A lost connection comes back as a status too, so callers need no handler for it.
  EXPECT_EQ(runTask(deletion->refreshStatus(request)).second, AccountDeletionStatus::unavailable);
}

// The server has accepted by the time the bands are handed over, so a failure there can't undo the
// deletion. submit still succeeds and leaves localCleanupComplete false, which tells the next
// recovery to try again.
TEST_F(AccountDeletionServiceTest, ACleanUpThatFailedIsLoggedAndDoneByTheNextRecovery) {
  forgetFails = true;
  const AccountDeletionRequest accepted = runTask(deletion->submit(requestAt(AccountDeletionStage::submitting)));
  EXPECT_EQ(accepted.stage, AccountDeletionStage::requested);
  EXPECT_FALSE(accepted.localCleanupComplete);
  EXPECT_TRUE(log->text().contains(u"Clearing account-linked local state failed: the bands stayed linked"_s));
  EXPECT_TRUE(liveBandCodes().contains(u"C0DE42"_s)) << "the cloud band is still linked";
  EXPECT_EQ(tryDecodeAccountDeletionRequest(storedRequest()), accepted);

  forgetFails = false;
  // The flag is off again, so the recovery's own attempt at the hand-over gets through to the band
  // manager.
  const std::optional<AccountDeletionRequest> recovered = runTask(deletion->recover());
  ASSERT_TRUE(recovered);
  EXPECT_TRUE(recovered->localCleanupComplete);
  EXPECT_EQ(liveBandCodes(), (QStringList{u"LOCAL1"_s, u"LOCAL1"_s}));
}

// The bands that the hand-over retires are added behind those the request already lists. It starts
// with old-1 and the synced band; the hand-over retires the synced band and band-two, and only
// band-two is new, so three ids remain instead of four.
TEST_F(AccountDeletionServiceTest, RetiredBandsKeepTheirOrderAndNeverRepeat) {
  addBand(u"band-two"_s, u"C0DE43"_s);
  AccountDeletionRequest request = acceptedRequest();
  request.retiredBandIds = {u"old-1"_s, kSyncedBand};
  const AccountDeletionRequest adopted = runTask(deletion->adoptAcceptance(request));
  // Only the first two places are compared exactly: they were there before and must not move.
  EXPECT_EQ(adopted.retiredBandIds.mid(0, 2), (QStringList{u"old-1"_s, kSyncedBand}));
  EXPECT_EQ(adopted.retiredBandIds.size(), 3) << adopted.retiredBandIds.join(u',').toStdString();
  EXPECT_TRUE(adopted.retiredBandIds.contains(u"band-two"_s));
}

// The receipt is a bearer capability: it lives only in the settings table
// and the status call. Neither it, the operation id nor an ID token shows
// in a log line or a message, whatever fails on the way.
TEST_F(AccountDeletionServiceTest, NoLogLineOrMessageCarriesTheReceiptTheOperationIdOrAToken) {
  // Collects the message of each failure, to be searched together with the log at the end.
  QStringList messages;
  // Keeps both what() and the project's own message(), since the two may differ in wording. A task
  // that succeeds is reported, because its failure path would then go unchecked.
  const auto failing = [&](QCoro::Task<AccountDeletionRequest> task) {
    try {
      runTask(std::move(task));
      ADD_FAILURE() << "did not fail";
    } catch (const std::exception& e) {
      messages << QString::fromUtf8(e.what());
      if (const auto* ours = dynamic_cast<const QvError*>(&e)) messages << ours->message();
    }
  };
  service.answerNext(kDeletePath, 409, u"deletion_in_progress"_s);
  failing(deletion->submit(requestAt(AccountDeletionStage::submitting)));
  stopFails = true;
  failing(deletion->submit(requestAt(AccountDeletionStage::submitting)));
  stopFails = false;
  forgetFails = true;
  // Accepted although the clean-up fails, which adds that failure's log line and leaves a request
  // to query below.
  const AccountDeletionRequest accepted = runTask(deletion->submit(requestAt(AccountDeletionStage::submitting)));
  // An unreadable answer, a refusal and a completion whose clean-up fails again, each of which
  // takes another way through the status handling.
  for (const LoopbackHttpServer::Route& answer :
       {LoopbackHttpServer::answering(200, "not json", "text/plain"), FakeBandService::refusal(500, u"internal"_s),
        FakeBandService::json(200, {{u"status"_s, Value(u"complete"_s)}})}) {
    service.answerNext(kDeletionStatusPath, answer);
    runTask(deletion->refreshStatus(accepted));
  }
  forgetFails = false;
  runTask(deletion->recover());
  service.stop();
  runTask(deletion->refreshStatus(accepted));
  // The service is stopped, so this submit has to fail as well.
  failing(deletion->submit(requestAt(AccountDeletionStage::submitting)));

  const QString written = log->text() + messages.join(u'\n');
  // An empty text would pass every check below without proving anything.
  EXPECT_FALSE(written.isEmpty());
  // uuids is the highest number given out so far, so the loop covers the ids of every request made
  // here.
  for (int n = 1; n <= uuids; ++n) {
    for (const QString& secret : {u"receipt-%1"_s.arg(n), u"op-%1"_s.arg(n)}) {
      EXPECT_FALSE(written.contains(secret)) << secret.toStdString() << " in:\n" << written.toStdString();
    }
  }
  // The token is searched for by the value that the fake service issues for u1.
  EXPECT_FALSE(written.contains(FakeBandService::testToken(u"u1"_s)));
  EXPECT_FALSE(written.contains(u"delete-account/status"_s)) << "the status address carries the receipt";
}

}  // namespace
