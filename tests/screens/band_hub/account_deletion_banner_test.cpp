// The deletion banner on the band hub: following an accepted request,
// erasing and dismissing, and picking a stored request up at the opening.

#include "deletion_fixture.h"

#include "screens/band_hub/account_deletion_banner.h"
#include "support/captured_stderr.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/qv_dialog.h"
#include "ui/widgets/icon_view.h"

#include <gtest/gtest.h>
#include <QPushButton>
#include <QTest>

namespace qv::test {
namespace {

using std::chrono::seconds;

// The key under which the fixture's server counts requests and holds scripted answers.
const QString kStatusPath = QStringLiteral("/v1/me/delete-account/status");

// Runs the hub against a scripted server and timers moved by hand, so the tests decide when each
// poll falls due. Tests start from an accepted request made through the hub or from one written to
// storage before an opening.
class DeletionBannerTest : public DeletionHubTest {
 protected:
  // Deletes the account through the hub, a recent sign-in proving it.
  void givenAcceptedDeletion() {
    givenDeletionHub();
    reauth->recentSignIn = true;
    startDeletion();
    confirmBoth();
    settleHub();
    // A fatal check ends this helper alone; the calling test runs on.
    ASSERT_TRUE(hub->deletionBanner());
  }
  // Looked up anew each time, since the hub may drop or replace its banner and a kept pointer
  // could dangle.
  AccountDeletionBanner* banner() { return hub ? hub->deletionBanner() : nullptr; }
  int statusQueries() { return service.requestCount(kStatusPath); }
  // Moves time on by `delay`, which ends a poll's wait: its status query
  // goes out and its answer is taken in.
  void pollAfter(std::chrono::milliseconds delay) {
    // Read before time moves. `delay` has to complete exactly one wait, because the loop below
    // waits for a count of precisely one more.
    const int asked = statusQueries();
    timers.advance(delay);
    pumpUntil([&] { return statusQueries() == asked + 1; });
    // The server counts the query when it arrives, before the hub has the answer; the extra
    // pumping lets the answer in.
    pumpFor(std::chrono::milliseconds(30));
  }
  void erase() {
    ASSERT_TRUE(banner() && banner()->eraseButton());
    banner()->eraseButton()->click();
    // Leaves the first question open; the caller reads or confirms it.
    awaitDialog(QStringLiteral("Erase local data"));
  }
};

TEST_F(DeletionBannerTest, AnAcceptedRequestSignsOutKeepsTheBandsLocalAndTurnsToDeletedWhenComplete) {
  givenAcceptedDeletion();
  EXPECT_FALSE(reauth->user.has_value());
  const QStringList bands = liveBandIds();
  ASSERT_EQ(bands.size(), 1);
  EXPECT_NE(bands.front(), u"b1") << "the cloud band is now a local-only band";
  EXPECT_EQ(runTask(database().select(QStringLiteral("SELECT band_code FROM bands WHERE deleted = 0"), {}))
                .front()
                .values()
                .front()
                .toText(),
            u"LOCAL1");
  EXPECT_EQ(banner()->title(), u"Deletion requested");
  EXPECT_EQ(banner()->text(), u"Usually completes within a minute.");
  EXPECT_EQ(banner()->dismissButton(), nullptr);
  ASSERT_NE(banner()->eraseButton(), nullptr);
  snapshot(QStringLiteral("deletion_banner_requested"));

  // 2, 4, 8 and 15 s, then every 30 s.
  const int waits[] = {2, 4, 8, 15, 30, 30};
  int asked = 0;
  for (const int delay : waits) {
    // Stops 1 ms short of the wait to show that no query goes out early; pollAfter then supplies
    // the last millisecond.
    timers.advance(seconds(delay) - std::chrono::milliseconds(1));
    drainEvents();
    EXPECT_EQ(statusQueries(), asked) << "before the " << delay << " s wait ended";
    pollAfter(std::chrono::milliseconds(1));
    ++asked;
    EXPECT_EQ(banner()->title(), u"Deletion requested");
  }
  service.setDeletionStatus(QStringLiteral("complete"));
  pollAfter(seconds(30));
  pumpUntil([this] { return banner() && banner()->title() == u"Account deleted"; });
  EXPECT_EQ(banner()->text(), u"Your account and its cloud data are gone.");
  EXPECT_NE(banner()->dismissButton(), nullptr);
  // The request stays stored at completion because the choice to erase is still open; once the
  // data is erased, completion removes it.
  EXPECT_EQ(storedRequest()->stage, AccountDeletionStage::complete);
  snapshot(QStringLiteral("deletion_banner_complete"));
}

TEST_F(DeletionBannerTest, APollGivesUpAfterTenMinutesAndAnUnknownOperationRemovesTheBanner) {
  givenAcceptedDeletion();
  // The first four waits end at 2, 6, 14 and 29 s.
  for (const int delay : {2, 4, 8, 15}) pollAfter(seconds(delay));
  // From 29 s every 30 s up to 600 s.
  for (int at = 59; at <= 600; at += 30) pollAfter(seconds(30));
  // (600 - 29) / 30 is 19 in whole numbers, so 23 queries in all, the last at 599 s; the next
  // would fall at 629 s.
  EXPECT_EQ(statusQueries(), 4 + (600 - 29) / 30);
  timers.advance(seconds(60));
  // There is no event to wait for, so the loop simply runs a while to give a stray query time to
  // show.
  pumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(statusQueries(), 4 + (600 - 29) / 30) << "nothing is asked after 600 s";
  EXPECT_EQ(banner()->title(), u"Deletion requested");
  EXPECT_FALSE(hub->state().pollingDeletion);

  // The next opening asks again; the server no longer knows the request.
  service.answer(kStatusPath, 404, QStringLiteral("not_found"));
  reopenHub();
  EXPECT_EQ(banner(), nullptr);
  EXPECT_EQ(storedRequest(), std::nullopt);
}

TEST_F(DeletionBannerTest, TheServerForgettingTheOperationWhilePollingRemovesBannerAndStoredRequest) {
  givenAcceptedDeletion();
  service.answer(kStatusPath, 404, QStringLiteral("not_found"));
  pollAfter(seconds(2));
  pumpUntil([this] { return banner() == nullptr; });
  EXPECT_EQ(storedRequest(), std::nullopt);
}

TEST_F(DeletionBannerTest, ErasingAsksWithThreeLinesAndRemovesEveryBandWithoutTrash) {
  givenAcceptedDeletion();
  // A second local band, so the erase has to clear more than the one left by the deletion.
  givenBand(QStringLiteral("local-2"), QStringLiteral("Side Project"), QStringLiteral("LOCAL1"));
  erase();
  QStringList lines;
  for (const QString& text : bodyTexts(topDialog()))
    if (text.trimmed() != u"•") lines << text;
  EXPECT_EQ(lines, (QStringList{QStringLiteral("Removes every band, chart and setlist stored on this device."),
                                QStringLiteral("Skips Trash - nothing can be restored afterwards."),
                                QStringLiteral("Your account deletion is unaffected either way.")}));
  key(Qt::Key_Return);
  QvDialog* second = awaitDialog(QStringLiteral("Are you sure?"));
  EXPECT_TRUE(bodyTexts(second).contains(QStringLiteral("This cannot be undone.")));
  key(Qt::Key_Y);
  pumpUntil([this] { return hub->state().localDataErased; });
  settleHub();
  EXPECT_TRUE(liveBandIds().isEmpty());
  // The query has no filter on deleted rows, so songs merely marked as deleted would be counted as
  // well.
  EXPECT_EQ(runTask(database().select(QStringLiteral("SELECT id FROM songs"), {})).size(), 0) << "nothing in Trash";
  EXPECT_EQ(banner()->text(), QString::fromUtf16(kLocalDataErasedText));
  EXPECT_EQ(banner()->eraseButton(), nullptr);
  EXPECT_TRUE(storedRequest()->localDataErased);
  snapshot(QStringLiteral("deletion_banner_erased"));

  // At completion the finished request leaves storage.
  service.setDeletionStatus(QStringLiteral("complete"));
  pollAfter(seconds(2));
  pumpUntil([this] { return banner() && banner()->title() == u"Account deleted"; });
  EXPECT_EQ(banner()->text(), QString::fromUtf16(kLocalDataErasedText));
  EXPECT_EQ(storedRequest(), std::nullopt);
}

TEST_F(DeletionBannerTest, AnEraseFailureIsToldAndTheButtonStays) {
  givenAcceptedDeletion();
  // The trigger fires for each song row about to be deleted and aborts the statement, so the erase
  // fails as long as the database holds a song.
  runTask(database().customStatement(
      QStringLiteral("CREATE TRIGGER refuse_erase BEFORE DELETE ON songs BEGIN SELECT RAISE(ABORT, 'held'); END"), {},
      {}));
  erase();
  confirmBoth();
  settleHub();
  EXPECT_EQ(message(), QStringLiteral("Couldn't erase local data. Try again in a moment."));
  ASSERT_TRUE(banner());
  EXPECT_NE(banner()->eraseButton(), nullptr);
  EXPECT_FALSE(hub->state().localDataErased);
  EXPECT_FALSE(storedRequest()->localDataErased);
}

TEST_F(DeletionBannerTest, DismissingACompletedRequestAwaitingTheEraseChoiceRemovesItForGood) {
  // Stored before the hub exists, so its first opening picks the request up.
  givenStoredRequest(AccountDeletionStage::complete, true);
  givenDeletionHub();
  ASSERT_TRUE(banner());
  EXPECT_EQ(banner()->title(), u"Account deleted");
  banner()->dismissButton()->click();
  drainEvents();
  EXPECT_EQ(banner(), nullptr);
  // The banner goes at once, the stored request possibly a little later, so the storage needs a
  // wait of its own.
  pumpUntil([this] { return !storedRequest().has_value(); });
  reopenHub();
  EXPECT_EQ(banner(), nullptr);
}

TEST_F(DeletionBannerTest, AnotherAccountsSignInRemovesAForeignBanner) {
  givenAcceptedDeletion();
  reauth->send(AuthUser{.uid = QStringLiteral("u2")});
  drainEvents();
  EXPECT_EQ(banner(), nullptr);
  EXPECT_TRUE(storedRequest().has_value()) << "only a request awaiting the erase choice is discarded";
}

TEST_F(DeletionBannerTest, TheButtonsStackBelowTheTextUnderFourHundredPixelsTimesTheTextScale) {
  // The limit is 400 times the scale, and a width equal to it is not stacked: at 1.2 it is 480, so
  // 450 stacks and 480 does not.
  const struct {
    int width;
    qreal scale;
    bool stacked;
  } cases[] = {{380, 1.0, true}, {399, 1.0, true}, {400, 1.0, false}, {450, 1.2, true}, {480, 1.2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    // Owned here although the window is its parent: each pass destroys the host with its banner
    // and scope, so nothing stays for the next.
    auto host = std::make_unique<QWidget>(window.get());
    new TextScaleScope(host.get(), TextScaler{c.scale});
    auto* banner = new AccountDeletionBanner(
        {.stage = AccountDeletionStage::complete, .onErase = [] {}, .onDismiss = [] {}}, host.get());
    host->setGeometry(0, 0, c.width, 140);
    banner->setGeometry(0, 0, c.width, 140);
    host->show();
    drainEvents();
    EXPECT_EQ(banner->stacked(), c.stacked);
    const int textBottom =
        banner->findChild<QLabel*>(QStringLiteral("account-deletion-banner-text"))->geometry().bottom();
    // Checks the layout itself as well as the flag: when stacked, the button starts below the
    // text's last row.
    EXPECT_EQ(banner->eraseButton()->mapTo(banner, QPoint()).y() > textBottom, c.stacked);
  }
}

TEST_F(DeletionBannerTest, ANarrowHubShowsTheBannerStacked) {
  givenAcceptedDeletion();
  resizeTo(380, 640);
  drainEvents();
  ASSERT_TRUE(banner());
  EXPECT_TRUE(banner()->stacked());
  snapshot(QStringLiteral("deletion_banner_stacked_380"));
}

// A second hub over the same database and preferences.
TEST_F(DeletionBannerTest, ARestartPicksTheStoredRequestUpAsTheServerSeesIt) {
  // `accepted` tells whether the server knows the operation, an empty title that no banner is
  // expected, and `asks` whether the opening sends a status query. A completed request needs none.
  const struct {
    const char* name;
    AccountDeletionStage stage;
    bool accepted;
    bool reachable;
    std::optional<QString> title;
    bool asks;
  } cases[] = {
      {"requested, confirmed", AccountDeletionStage::requested, true, true, QStringLiteral("Deletion requested"), true},
      {"complete, awaiting the erase", AccountDeletionStage::complete, true, true, QStringLiteral("Account deleted"),
       false},
      {"submitting, accepted", AccountDeletionStage::submitting, true, true, QStringLiteral("Deletion requested"),
       true},
      {"submitting, never accepted", AccountDeletionStage::submitting, false, true, std::nullopt, true},
      {"requested, unknown", AccountDeletionStage::requested, false, true, std::nullopt, true},
      {"requested, unreachable", AccountDeletionStage::requested, true, false, QStringLiteral("Deletion requested"),
       true},
  };
  givenDeletionHub();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Holds one answer back; later queries are answered as usual, so the poll after 2 s goes
    // through.
    if (!c.reachable) service.answerNext(kStatusPath, LoopbackHttpServer::stalling());
    const AccountDeletionRequest stored = givenStoredRequest(c.stage, c.accepted);
    // Signs in as the account the stored request belongs to; for another one the hub would ignore
    // it.
    reauth->send(AuthUser{.uid = QStringLiteral("u1"), .email = QStringLiteral("a@b.c")});
    // The count runs on over all cases, so each compares with its own start.
    const int before = statusQueries();
    reopenHub();
    EXPECT_EQ(statusQueries() > before, c.asks);
    if (!c.title) {
      EXPECT_EQ(banner(), nullptr);
      continue;
    }
    ASSERT_TRUE(banner());
    EXPECT_EQ(banner()->title(), *c.title);
    if (c.stage == AccountDeletionStage::complete) continue;
    // Polling goes on: the next query comes after 2 s.
    pollAfter(seconds(2));
    // The same operation id shows that the restart follows the stored request instead of making a
    // new one.
    EXPECT_EQ(storedRequest()->operationId, stored.operationId);
  }
}

TEST_F(DeletionBannerTest, ARequestOfAnotherIdentityIsNeverPolled) {
  givenDeletionHub();
  givenStoredRequest(AccountDeletionStage::requested, true);
  reauth->send(AuthUser{.uid = QStringLiteral("u2")});
  // Starts before the hub reopens, as the message is written during the opening.
  CapturedStderr log;
  reopenHub();
  EXPECT_EQ(banner(), nullptr);
  EXPECT_EQ(statusQueries(), 0);
  EXPECT_TRUE(log.finish().contains(QStringLiteral("Deletion receipt belongs to another identity - ignoring")));
}

}  // namespace
}  // namespace qv::test
