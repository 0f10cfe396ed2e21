// The stored deletion request: its members in their order, and every
// stored text that is not a request reading as none.

#include "account/account_deletion_request.h"
#include "core/clock.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// The 250 milliseconds show that the stored time keeps its fraction of a second.
const QDateTime kRequestedAt(QDate(2026, 11, 2), QTime(8, 15, 30, 250), Qt::UTC);

// Complete and cleaned but not erased, which is the state that awaits the erase choice. The two
// band lists differ in their second id, so mixing them up would show.
AccountDeletionRequest everyFieldSet() {
  return AccountDeletionRequest{.operationId = u"op-1"_s,
                                .receipt = u"receipt-1"_s,
                                .requestedAt = kRequestedAt,
                                .ownedBandIds = {u"b1"_s, u"b2"_s},
                                .uid = u"u1"_s,
                                .retiredBandIds = {u"b1"_s, u"b3"_s},
                                .stage = AccountDeletionStage::complete,
                                .localCleanupComplete = true,
                                .localDataErased = false};
}

// Comparing the whole text fixes the order of the members as well as their values; uid, for one,
// is written before ownedBandIds.
TEST(AccountDeletionRequest, StoresItsMembersInOrderAndReadsThemBack) {
  const AccountDeletionRequest request = everyFieldSet();
  EXPECT_EQ(encodeAccountDeletionRequest(request),
            uR"({"operationId":"op-1","receipt":"receipt-1","requestedAt":"2026-11-02T08:15:30.250Z","uid":"u1",)"
            uR"("ownedBandIds":["b1","b2"],"retiredBandIds":["b1","b3"],"stage":"complete",)"
            uR"("localCleanupComplete":true,"localDataErased":false})"_s);
  EXPECT_EQ(tryDecodeAccountDeletionRequest(encodeAccountDeletionRequest(request)), request);

  // A request without a uid leaves the member out instead of writing null, and reads back as one
  // without a uid.
  AccountDeletionRequest signedOut = request;
  signedOut.uid.reset();
  signedOut.stage = AccountDeletionStage::requested;
  const QString stored = encodeAccountDeletionRequest(signedOut);
  EXPECT_FALSE(stored.contains(u"\"uid\""_s)) << stored.toStdString();
  EXPECT_EQ(tryDecodeAccountDeletionRequest(stored), signedOut);
}

// The app's clock is replaced by a fixed one, because a missing time is read as the current time
// and could not be compared otherwise.
TEST(AccountDeletionRequest, ReadsMissingMembersAsTheirDefaults) {
  test::FakeClock clock(QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC));
  const ScopedAppClock scoped(clock);
  const std::optional<AccountDeletionRequest> read = tryDecodeAccountDeletionRequest(
      uR"({"operationId":"op","receipt":"r","stage":"deleting","ownedBandIds":"b1","retiredBandIds":["b1",2,null,"b2"]})"_s);
  ASSERT_TRUE(read);
  // The cautious reading: recovery doesn't show a submitting request until the server confirms it.
  EXPECT_EQ(read->stage, AccountDeletionStage::submitting) << "an unknown stage";
  EXPECT_EQ(read->requestedAt, clock.nowUtc());
  // A single text in place of the list is not taken as a list of one.
  EXPECT_TRUE(read->ownedBandIds.isEmpty());
  // The number and the null are dropped and the ids around them keep their order.
  EXPECT_EQ(read->retiredBandIds, (QStringList{u"b1"_s, u"b2"_s}));
  EXPECT_FALSE(read->uid);
  EXPECT_FALSE(read->localCleanupComplete || read->localDataErased);

  const std::optional<AccountDeletionRequest> offset = tryDecodeAccountDeletionRequest(
      uR"({"operationId":"op","receipt":"r","requestedAt":"2026-11-02T10:15:30+02:00"})"_s);
  ASSERT_TRUE(offset);
  // 10:15:30 at two hours ahead of UTC is 08:15:30 UTC.
  EXPECT_EQ(offset->requestedAt, QDateTime(QDate(2026, 11, 2), QTime(8, 15, 30), Qt::UTC));
  // Checked on its own because QDateTime compares moments, so an equal time in another zone would
  // pass the line above.
  EXPECT_EQ(offset->requestedAt.timeSpec(), Qt::UTC);
  const std::optional<AccountDeletionRequest> garbled =
      tryDecodeAccountDeletionRequest(uR"({"operationId":"op","receipt":"r","requestedAt":"yesterday"})"_s);
  ASSERT_TRUE(garbled);
  // A text that is no date counts as missing; a number in its place rejects the whole request, as
  // the next test shows.
  EXPECT_EQ(garbled->requestedAt, clock.nowUtc());
}

// Three kinds of text are turned away: those that are no JSON object, those without a usable
// operation id and receipt, and those where another member has the wrong type. The last kind is
// stricter than an unknown stage name, which is read as a default: a stage of 1 makes the whole
// request unreadable.
TEST(AccountDeletionRequest, TextOfAnyOtherShapeReadsAsNone) {
  const std::optional<QString> cases[] = {
      std::nullopt,
      u""_s,
      u"{}"_s,
      u"not json"_s,
      u"[\"op\",\"r\"]"_s,
      u"\"op\""_s,
      uR"({"operationId":"op","receipt":""})"_s,
      uR"({"operationId":"","receipt":"r"})"_s,
      uR"({"receipt":"r"})"_s,
      uR"({"operationId":7,"receipt":"r"})"_s,
      uR"({"operationId":"op","receipt":{"r":1}})"_s,
      uR"({"operationId":"op","receipt":"r","uid":42})"_s,
      uR"({"operationId":"op","receipt":"r","stage":1})"_s,
      uR"({"operationId":"op","receipt":"r","requestedAt":1700000000})"_s,
      uR"({"operationId":"op","receipt":"r","localDataErased":"yes"})"_s,
      uR"({"operationId":"op","receipt":"r","localCleanupComplete":1})"_s,
  };
  for (const std::optional<QString>& text : cases) {
    EXPECT_FALSE(tryDecodeAccountDeletionRequest(text)) << text.value_or(u"(missing)"_s).toStdString();
  }
}

// Both answers need the complete stage and a finished clean-up; localDataErased then decides
// between them, so they can't both be true.
TEST(AccountDeletionRequest, AwaitsTheEraseChoiceOnlyWhenCompleteAndCleaned) {
  AccountDeletionRequest request = everyFieldSet();
  EXPECT_TRUE(request.awaitingEraseChoice());
  EXPECT_FALSE(request.isFinished());
  request.localDataErased = true;
  EXPECT_FALSE(request.awaitingEraseChoice());
  EXPECT_TRUE(request.isFinished());
  // Erased but not cleaned: neither waiting nor finished, so the clean-up still has to run.
  request.localCleanupComplete = false;
  EXPECT_FALSE(request.awaitingEraseChoice() || request.isFinished());
  // Starts afresh so that the stage is the only thing that differs from the first check.
  request = everyFieldSet();
  request.stage = AccountDeletionStage::requested;
  EXPECT_FALSE(request.awaitingEraseChoice() || request.isFinished());
}

}  // namespace
