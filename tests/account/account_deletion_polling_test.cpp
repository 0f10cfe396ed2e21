// Polling a requested deletion on fake timers: its schedule and limit, the
// erase answer given between two polls, and the end of a settled request.

#include "account/account_deletion_fixture.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Runs one poll as a coroutine beside the test and keeps in step with it: two pending timers are
// taken as the sign that the poll is waiting, and done as the sign that it has returned.
class AccountDeletionPollingTest : public AccountDeletionTest {
 protected:
  void SetUp() override {
    AccountDeletionTest::SetUp();
    // Polling follows the acceptance, which signed the account out.
    auth->user.reset();
  }
  // The poll's coroutine holds pointers to this test and to the service, so it has to end before
  // the base destroys the service. Clearing active and moving time on by the whole limit wakes a
  // poll that still waits. Without a started poll done would stay false, hence the check.
  void TearDown() override {
    active = false;
    if (polling) {
      timers.advance(kAccountDeletionPollLimit);
      pumpUntil([&] { return done; });
    }
    AccountDeletionTest::TearDown();
  }

  // Returns only once the poll waits or has ended; time moved on before its timers exist would not
  // count for them.
  void startPolling(const AccountDeletionRequest& request) {
    polling = pollInto(deletion.get(), request, this);
    pumpUntil([&] { return timers.pending() == 2 || done; });
  }
  // Moves time on by `by` and waits until the poll waits again or ended.
  void advance(std::chrono::milliseconds by) {
    timers.advance(by);
    pumpUntil([&] { return timers.pending() == 2 || done; });
  }
  int queries() const { return service.requestCount(kDeletionStatusPath); }

  // The request is taken by value because the coroutine's frame outlives the caller's statement; a
  // reference could dangle at the first suspension.
  static QCoro::Task<> pollInto(AccountDeletionService* service, AccountDeletionRequest request,
                                AccountDeletionPollingTest* test) {
    QCoro::Task<> polling = service->pollUntilSettled(
        std::move(request), [test] { return test->active; },
        [test](std::optional<AccountDeletionRequest> update) { test->updates.push_back(std::move(update)); });
    co_await std::move(polling);
    test->done = true;
  }

  std::optional<QCoro::Task<>> polling;
  bool active = true;
  bool done = false;
  // What the poll handed over, in order; an entry without a value means that the request is gone.
  std::vector<std::optional<AccountDeletionRequest>> updates;
};

// The waits are 2, 4, 8 and 15 seconds, which add up to queries at 2, 6, 14 and 29, and then 30
// each: 59, 89 and so on to 599. The next would fall at 629, past the limit. Stepping by one
// second dates each query, and the loop runs on to 700 so that a late one would show.
TEST_F(AccountDeletionPollingTest, AsksAfter2_4_8_15AndThenEvery30SecondsUntil600SecondsHavePassed) {
  startPolling(acceptedRequest());
  QList<int> askedAt;
  for (int second = 1; second <= 700 && !done; ++second) {
    const int before = queries();
    advance(1s);
    if (queries() > before) askedAt << second;
  }
  QList<int> expected{2, 6, 14, 29};
  for (int second = 59; second < 600; second += 30) expected << second;
  EXPECT_EQ(askedAt, expected);
  EXPECT_TRUE(done) << "the limit ended the wait";
  EXPECT_EQ(timers.pending(), 0);
  EXPECT_TRUE(updates.empty()) << "still pending";
}

// The poll was started with a copy of the request that says nothing of the erase. The completion
// therefore has to build on the stored request, or it would overwrite the user's answer.
TEST_F(AccountDeletionPollingTest, TheEraseAnswerGivenBetweenTwoPollsSurvivesTheCompletion) {
  const AccountDeletionRequest request = acceptedRequest();
  storeRequest(request);
  startPolling(request);
  advance(2s);
  EXPECT_EQ(queries(), 1);
  // Between two polls the user erased the local library from the hub.
  runTask(deletion->markLocalDataErased(request));
  service.setDeletionStatus(u"complete"_s);
  // From second 2 to second 6, when the second query is due.
  advance(4s);
  ASSERT_TRUE(done);
  ASSERT_EQ(updates.size(), 1u);
  ASSERT_TRUE(updates[0]);
  EXPECT_EQ(updates[0]->stage, AccountDeletionStage::complete);
  EXPECT_TRUE(updates[0]->localDataErased);
  EXPECT_TRUE(updates[0]->localCleanupComplete) << "the completion cleans what the acceptance left";
  EXPECT_EQ(updates[0]->retiredBandIds, QStringList{kSyncedBand});
  EXPECT_EQ(storedRequest(), u""_s) << "finished, so removed";
  EXPECT_EQ(liveBandCodes(), (QStringList{u"LOCAL1"_s, u"LOCAL1"_s}));
}

// Adopting first does the local clean-up, so the completion leaves only the erase choice open and
// the request stays stored until that is answered.
TEST_F(AccountDeletionPollingTest, ACompletedRequestAwaitsTheEraseChoiceAndMarkingItErasedRemovesIt) {
  const AccountDeletionRequest adopted = runTask(deletion->adoptAcceptance(acceptedRequest()));
  service.setDeletionStatus(u"complete"_s);
  startPolling(adopted);
  advance(2s);
  ASSERT_TRUE(done);
  ASSERT_EQ(updates.size(), 1u);
  ASSERT_TRUE(updates[0]);
  EXPECT_TRUE(updates[0]->awaitingEraseChoice());
  EXPECT_EQ(tryDecodeAccountDeletionRequest(storedRequest()), updates[0]);

  const AccountDeletionRequest erased = runTask(deletion->markLocalDataErased(*updates[0]));
  EXPECT_TRUE(erased.isFinished());
  EXPECT_EQ(storedRequest(), u""_s);
}

// This request was stored but not sent to the fake service, which therefore doesn't know its
// operation.
TEST_F(AccountDeletionPollingTest, AnUnknownOperationEndsThePollWithNoRequest) {
  const AccountDeletionRequest unknown = requestAt(AccountDeletionStage::requested);
  storeRequest(unknown);
  startPolling(unknown);
  advance(2s);
  ASSERT_TRUE(done);
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_FALSE(updates[0]);
  EXPECT_EQ(storedRequest(), u""_s);
}

TEST_F(AccountDeletionPollingTest, AnotherIdentityOrAGoneScreenStopsItBeforeTheNextQuery) {
  auth->signIn(u"u2"_s);
  startPolling(acceptedRequest());
  advance(2s);
  EXPECT_TRUE(done);
  EXPECT_EQ(queries(), 0);
  EXPECT_TRUE(log->text().contains(u"Deletion receipt belongs to another identity - ignoring"_s));

  // With nobody signed in, identity no longer stops the poll, so the second run ends because of
  // active alone.
  auth->user.reset();
  // Left over from the first poll; still true, it would let startPolling return before the new
  // poll waits.
  done = false;
  startPolling(acceptedRequest());
  active = false;
  advance(2s);
  EXPECT_TRUE(done);
  EXPECT_EQ(queries(), 0);
  EXPECT_TRUE(updates.empty());
}

TEST_F(AccountDeletionPollingTest, ACompletionAnsweredAfterTheScreenWentAwayIsStoredButNotHandedOver) {
  const AccountDeletionRequest request = runTask(deletion->adoptAcceptance(acceptedRequest()));
  LoopbackHttpServer::Route late = FakeBandService::json(200, {{u"status"_s, Value(u"complete"_s)}});
  // Leaves time to clear active after the query has arrived and before its answer does.
  late.delay = 200ms;
  service.answerNext(kDeletionStatusPath, late);
  startPolling(request);
  // The timers are moved directly, since advance() would wait for the poll to end and the answer
  // would be in by then.
  timers.advance(2s);
  pumpUntil([&] { return queries() == 1; });
  active = false;
  pumpUntil([&] { return done; });
  EXPECT_TRUE(updates.empty());
  const std::optional<AccountDeletionRequest> stored = tryDecodeAccountDeletionRequest(storedRequest());
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->awaitingEraseChoice()) << "the band hub offers the erase when it opens again";
}

}  // namespace
