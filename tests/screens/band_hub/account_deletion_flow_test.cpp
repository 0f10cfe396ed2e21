// "Delete account" on the band hub: the confirmations, the proof of
// ownership and the submission, against the band service fake.

#include "deletion_fixture.h"

#include "account/account_deletion_preview.h"
#include "screens/band_hub/account_deletion_banner.h"
#include "screens/band_hub/account_deletion_flow.h"
#include "screens/band_hub/account_strip.h"
#include "screens/band_hub/band_manage_menus.h"
#include "support/captured_stderr.h"
#include "support/run_task.h"
#include "ui/email_code_controls.h"
#include "ui/popup_menu_surface.h"
#include "ui/qv_dialog.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace qv::test {
namespace {

// Drives the deletion from the hub's action through the preview, two confirmation dialogs, the
// proof and the post, with fakes for the band service, the sign-in service and the clock. A test
// queues server answers and sets up the proof before it calls startDeletion and confirmBoth, then
// pumps events until the flow rests. It judges the end by the message, the stored request, the
// posts received and the balance of quiesce and resume calls. An answered refusal drops the stored
// request and resumes the cloud work, while a time-out keeps the request for the next attempt.
const QString kDeletePath = QStringLiteral("/v1/me/delete-account");

class DeletionFlowTest : public DeletionHubTest {
 protected:
  // Null both when no dialog is open and when the top one holds no code card, so wait conditions
  // can call it at any moment.
  EmailCodeCard* codeCard() {
    QvDialog* dialog = topDialog();
    return dialog ? dialog->findChild<EmailCodeCard*>() : nullptr;
  }
  // Types `code` into the open "Confirm it's you" card (six digits submit
  // by themselves).
  void typeCode(const QString& code) {
    // The card appears only after the proof has begun; without this wait the next line could
    // dereference null.
    pumpUntil([&] { return codeCard() != nullptr; });
    QLineEdit* field = codeCard()->codeField();
    // A refused code may still stand in the field, and new digits typed after it would not form
    // the intended code.
    field->clear();
    QTest::keyClicks(field, code);
    drainEvents();
  }
  // Needs an open dialog, since topDialog() is dereferenced. Matching by prefix lets a button be
  // found even when its label carries more text after `text`.
  QPushButton* dialogButton(const QString& text) {
    for (QPushButton* button : topDialog()->findChildren<QPushButton*>())
      if (button->isVisible() && button->text().startsWith(text)) return button;
    return nullptr;
  }
  // Joins the visible labels of the waiting card with a bar. It gives an empty string when the
  // strip or the card is absent, so a polled contains() just stays false until the card shows.
  QString stripWaitingText() {
    qv::detail::AccountStrip* strip = hub->accountStrip();
    if (!strip || !strip->waitingCard()) return {};
    QStringList texts;
    for (QLabel* label : strip->waitingCard()->findChildren<QLabel*>())
      if (label->isVisible()) texts << label->text();
    return texts.join(u'|');
  }
  // The check for an attempt that ended quietly. The post count covers the whole test, so this
  // holds only where nothing has been posted yet.
  void expectNothingStoredOrShown() {
    EXPECT_EQ(storedRequest(), std::nullopt);
    EXPECT_EQ(message(), QString());
    EXPECT_EQ(service.requestCount(kDeletePath), 0);
  }
};

TEST_F(DeletionFlowTest, TheConfirmationsListThePreviewInOrderAndOnlyYConfirmsTheSecondStep) {
  givenDeletionHub();
  // A recent sign-in passes the proof without a dialog, which keeps this test on the two
  // confirmations.
  reauth->recentSignIn = true;
  startDeletion();
  // These values have to match the preview the band service fake serves, because the dialog's
  // lines are compared with the bullets built from them.
  AccountDeletionPreview preview;
  preview.provider = QStringLiteral("google.com");
  preview.email = QStringLiteral("a@b.c");
  preview.ownedBands = {{QStringLiteral("b1"), QStringLiteral("The Band"), 1}};
  QStringList shown;
  // The bullet signs are texts of their own in the dialog and are left out, so only the sentences
  // are compared.
  for (const QString& text : bodyTexts(topDialog()))
    if (text.trimmed() != u"•") shown << text;
  EXPECT_EQ(shown, accountDeletionBullets(preview));
  EXPECT_EQ(shown.first(), u"You are signed in as a@b.c (Google).");
  snapshot(QStringLiteral("deletion_confirm_first"));

  // Enter and Esc cancel the second step; Esc the first.
  for (const Qt::Key cancel : {Qt::Key_Return, Qt::Key_Escape}) {
    // Return accepts the first step but cancels the second, so pressing Enter twice in a row ends
    // the flow instead of confirming the deletion.
    key(Qt::Key_Return);
    awaitDialog(QStringLiteral("Are you sure?"));
    if (cancel == Qt::Key_Return) snapshot(QStringLiteral("deletion_confirm_second"));
    key(cancel);
    settleHub();
    EXPECT_EQ(topDialog(), nullptr);
    expectNothingStoredOrShown();
    // Each round needs a fresh first dialog. The one opened by the last round is the dialog that
    // Esc closes after the loop.
    startDeletion();
  }
  key(Qt::Key_Escape);
  settleHub();
  EXPECT_EQ(topDialog(), nullptr);
  expectNothingStoredOrShown();
  EXPECT_TRUE(reauth->calls.isEmpty()) << "no proof before both steps";

  startDeletion();
  confirmBoth();
  settleHub();
  // One unforced proof, then the sign-out at the acceptance. No code was sent, as the sign-in was
  // recent.
  EXPECT_EQ(reauth->calls, (QStringList{QStringLiteral("reauth"), QStringLiteral("signOut")}));
  EXPECT_EQ(service.requestCount(kDeletePath), 1);
}

TEST_F(DeletionFlowTest, FromTheAccountMenuTheFocusComesBackToItsButtonOnceTheFlowEnds) {
  givenDeletionHub();
  auto* menu = hub->accountStrip()->findChild<ManageMenu*>();
  ASSERT_NE(menu, nullptr);
  auto* surface = dynamic_cast<PopupMenuSurface*>(menu->openMenu());
  ASSERT_NE(surface, nullptr);
  // Lets the menu finish opening before its rows are searched and clicked.
  drainEvents();
  PopupMenuRow* choice = nullptr;
  for (PopupMenuRow* row : surface->rows())
    if (row->accessibleName() == u"Delete account") choice = row;
  ASSERT_NE(choice, nullptr);
  QTest::mouseClick(choice, Qt::LeftButton);
  awaitDialog(QStringLiteral("Delete account"));
  key(Qt::Key_Escape);
  settleHub();
  EXPECT_EQ(topDialog(), nullptr);
  auto* button = hub->accountStrip()->findChild<QAbstractButton*>(QStringLiteral("account-manage-menu-button"));
  ASSERT_NE(button, nullptr);
  // The flow was started from a menu row, which is no longer there to take the focus back, so the
  // button that opened the menu gets it.
  EXPECT_EQ(QApplication::focusWidget(), button);
  expectNothingStoredOrShown();
}

TEST_F(DeletionFlowTest, ClosingTheCodeDialogEndsWithoutMessageAndAWrongCodeShowsInTheOpenDialog) {
  givenDeletionHub();
  // recentSignIn is left unset here, so already the first proof asks for a code.
  startDeletion();
  confirmBoth();
  QvDialog* dialog = awaitDialog(QString::fromUtf16(kConfirmItsYouTitle));
  EXPECT_FALSE(hub->state().reauthWaiting) << "the dialog replaces the waiting state";

  typeCode(QStringLiteral("111111"));
  // The fake counts 111111 as a wrong code. The error goes to the open card, and the flow keeps
  // waiting for another try.
  pumpUntil([&] { return codeCard() && codeCard()->shownError() == u"That code didn't match. 4 tries left."; });
  EXPECT_EQ(topDialog(), dialog) << "the same dialog stays open";
  snapshot(QStringLiteral("confirm_its_you_error"));

  // A click beside the dialog does not close it.
  QTest::mouseClick(window->childAt(QPoint(4, 4)), Qt::LeftButton, {}, QPoint(4, 4));
  drainEvents();
  EXPECT_EQ(topDialog(), dialog);

  QPushButton* resend = dialogButton(QStringLiteral("Resend code"));
  ASSERT_NE(resend, nullptr);
  resend->click();
  // The wrong-code error clears once the new code has been sent.
  pumpUntil([&] { return codeCard() && codeCard()->shownError().isEmpty(); });
  // One send opened the dialog and the other came from the button.
  EXPECT_EQ(reauth->calls.filter(QStringLiteral("send ")).size(), 2);

  key(Qt::Key_Escape);
  settleHub();
  EXPECT_EQ(topDialog(), nullptr);
  expectNothingStoredOrShown();
  // Giving up the proof must leave the user signed in.
  EXPECT_TRUE(reauth->user.has_value());
}

TEST_F(DeletionFlowTest, AFailedResendShowsItsReasonInTheDialog) {
  givenDeletionHub();
  // Queued before the flow starts, this failure hits the send that comes before the dialog, so it
  // ends the flow with a message instead of showing in a card.
  reauth->sendFailures << std::make_exception_ptr(StateError(QStringLiteral("down")));
  startDeletion();
  confirmBoth();
  // The service's own send failed first: the flow reports it.
  settleHub();
  EXPECT_EQ(message(), QStringLiteral("Delete account failed. Try again in a moment."));
  EXPECT_EQ(storedRequest(), std::nullopt);

  startDeletion();
  confirmBoth();
  awaitDialog(QString::fromUtf16(kConfirmItsYouTitle));
  // This must be queued after the dialog is open, or the opening send would use it up. The text of
  // an AuthException is shown as it stands.
  reauth->sendFailures << std::make_exception_ptr(AuthException(QStringLiteral("Too many codes. Wait a minute.")));
  dialogButton(QStringLiteral("Resend code"))->click();
  pumpUntil([&] { return codeCard() && codeCard()->shownError() == u"Too many codes. Wait a minute."; });
  // Another kind of exception does not show its own text, here "down"; the card falls back to the
  // general resend message.
  reauth->sendFailures << std::make_exception_ptr(StateError(QStringLiteral("down")));
  dialogButton(QStringLiteral("Resend code"))->click();
  pumpUntil([&] { return codeCard() && codeCard()->shownError() == QString::fromUtf16(kResendCodeFailed); });
  key(Qt::Key_Escape);
  settleHub();
}

TEST_F(DeletionFlowTest, ARecentSignInPassesAtOnceButTheForcedRetryAsksForACode) {
  givenDeletionHub();
  reauth->recentSignIn = true;
  service.answerNext(kDeletePath, 401, QStringLiteral("reauth_required"));
  // Capturing starts before the flow so that the log of the proof, both posts and the sign-out is
  // covered.
  CapturedStderr log;
  startDeletion();
  confirmBoth();
  awaitDialog(QString::fromUtf16(kConfirmItsYouTitle));
  // The unforced proof passes, the 401 comes back, and then the forced proof runs. Later calls are
  // left out of this comparison.
  EXPECT_EQ(reauth->calls.mid(0, 2), (QStringList{QStringLiteral("reauth"), QStringLiteral("reauth forced")}));
  typeCode(QStringLiteral("123456"));
  settleHub();
  EXPECT_EQ(service.requestCount(kDeletePath), 2);
  const QList<Value> posts = service.bodies(kDeletePath);
  ASSERT_EQ(posts.size(), 2);
  EXPECT_EQ(posts[0], posts[1]) << "the retry sends the same request";
  // Two posts but one quiesce: the cloud work stays stopped across the forced proof and the retry.
  EXPECT_EQ(quiesces, 1);
  EXPECT_EQ(backupCalls().count(QStringLiteral("backup: quiesce")), 1);
  // After an accepted deletion the band work is not started again.
  EXPECT_TRUE(resumed.isEmpty());
  EXPECT_FALSE(reauth->user.has_value()) << "signed out at the acceptance";
  ASSERT_TRUE(hub->deletionBanner());
  EXPECT_EQ(hub->deletionBanner()->title(), u"Deletion requested");
  // Nothing secret reached the log.
  const std::optional<AccountDeletionRequest> stored = storedRequest();
  ASSERT_TRUE(stored);
  const QString logged = log.finish();
  // The receipt, the operation id and the sign-in token were all in use during the flow, so each
  // could have slipped into a log line.
  for (const QString& secret : {stored->receipt, stored->operationId, FakeBandService::testToken(QStringLiteral("u1"))})
    EXPECT_FALSE(logged.contains(secret));
}

TEST_F(DeletionFlowTest, ASecondRefusalIsReportedAndTheCloudWorkResumesOnce) {
  givenDeletionHub();
  reauth->recentSignIn = true;
  // Two refusals are queued: the first leads to the forced proof, the second meets the retry. The
  // flow retries once and then reports, so it cannot ask for codes endlessly.
  service.answerNext(kDeletePath, 401, QStringLiteral("reauth_required"));
  service.answerNext(kDeletePath, 401, QStringLiteral("reauth_required"));
  startDeletion();
  confirmBoth();
  awaitDialog(QString::fromUtf16(kConfirmItsYouTitle));
  typeCode(QStringLiteral("123456"));
  settleHub();
  EXPECT_EQ(message(), JoinApiException(401, QStringLiteral("reauth_required")).message());
  EXPECT_EQ(quiesces, 1);
  // Two refusals still give a single resume, matching the single quiesce.
  EXPECT_EQ(resumed, QStringList{QStringLiteral("b1")});
  EXPECT_EQ(backupCalls().count(QStringLiteral("backup: quiesce")), 1);
  EXPECT_EQ(backupCalls().count(QStringLiteral("backup: resume")), 1);
  EXPECT_EQ(storedRequest(), std::nullopt) << "a refusal with a status discards";
  EXPECT_TRUE(reauth->user.has_value());
  EXPECT_EQ(hub->deletionBanner(), nullptr);
}

TEST_F(DeletionFlowTest, TheBandServiceRefusalsPassThroughUnchanged) {
  givenDeletionHub();
  reauth->recentSignIn = true;
  // The first two errors share one text. The last has no text of its own, so its status and error
  // name appear in the general server message.
  const struct {
    int status;
    const char* error;
    const char16_t* shown;
  } cases[] = {
      {409, "account_deletion_pending", u"This account is already being deleted - nothing more to do here."},
      {409, "deletion_in_progress", u"This account is already being deleted - nothing more to do here."},
      {409, "owned_bands_changed", u"Your bands changed since that preview - start Delete account again."},
      {409, "deletion_conflict", u"Your account is busy with another change - try again in a moment."},
      {500, "boom", u"Server error (500: boom)"},
  };
  int round = 0;
  for (const auto& refusal : cases) {
    SCOPED_TRACE(refusal.error);
    service.answerNext(kDeletePath, refusal.status, QString::fromLatin1(refusal.error));
    // Starting again in each round also shows that the refusal before it left nothing behind that
    // blocks a new attempt.
    startDeletion();
    confirmBoth();
    settleHub();
    ++round;
    EXPECT_EQ(message(), QString::fromUtf16(refusal.shown));
    EXPECT_EQ(storedRequest(), std::nullopt);
    // The counts add up over the loop: in the third round three quiesces and three resumes are
    // expected, so every refusal has released the work it stopped.
    EXPECT_EQ(quiesces, round);
    EXPECT_EQ(resumed.size(), round);
  }
}

TEST_F(DeletionFlowTest, ATimeOutKeepsTheRequestAndTheNextAttemptReusesItsIds) {
  givenDeletionHub();
  reauth->recentSignIn = true;
  // The server takes the post and does not answer, so the attempt ends by the client's own time
  // limit.
  service.answerNext(kDeletePath, LoopbackHttpServer::stalling());
  startDeletion();
  confirmBoth();
  // The limit here has to be longer than the client's time-out, or the wait would end while the
  // hub is still busy.
  pumpUntil([this] { return !hub->busy(); }, std::chrono::seconds(5));
  EXPECT_EQ(message(), QStringLiteral("Server didn't respond in time - check your connection and try again."));
  const std::optional<AccountDeletionRequest> kept = storedRequest();
  ASSERT_TRUE(kept);
  // Without an answer nobody knows whether the server accepted the deletion, so the request is
  // kept with its ids instead of being discarded as after a refusal.
  EXPECT_EQ(kept->stage, AccountDeletionStage::submitting);
  EXPECT_EQ(hub->deletionBanner(), nullptr) << "a submitting request shows no banner";

  startDeletion();
  confirmBoth();
  settleHub();
  const QList<Value> posts = service.bodies(kDeletePath);
  ASSERT_EQ(posts.size(), 2);
  // Equal bodies let the server see the second attempt as the same request and not as another
  // deletion.
  EXPECT_EQ(posts[0], posts[1]);
  EXPECT_EQ(storedRequest()->operationId, kept->operationId);
  EXPECT_EQ(storedRequest()->receipt, kept->receipt);
  EXPECT_EQ(storedRequest()->stage, AccountDeletionStage::requested);
}

TEST_F(DeletionFlowTest, ALostSignInSaysNothingWasDeleted) {
  givenDeletionHub();
  reauth->tokens = false;
  // The action is called directly because no confirmation dialog will open that could be waited
  // for.
  hub->actions().deleteAccount();
  pumpUntil([this] { return !message().isEmpty(); });
  EXPECT_EQ(message(), QString::fromUtf16(kDeletionSessionLost));
  EXPECT_EQ(topDialog(), nullptr);
}

TEST_F(DeletionFlowTest, AnotherAccountsProofIsToldForFourSeconds) {
  givenDeletionHub();
  startDeletion();
  confirmBoth();
  awaitDialog(QString::fromUtf16(kConfirmItsYouTitle));
  // The fake answers this code with the proof of a different account, which ends the flow instead
  // of leaving the dialog open for another try.
  typeCode(QStringLiteral("999999"));
  settleHub();
  EXPECT_EQ(topDialog(), nullptr);
  EXPECT_EQ(message(), QString::fromUtf16(kDeletionOtherAccount));
  // The fake clock stops at 3900 ms with the message still shown; the next 100 ms make 4000 and
  // remove it.
  timers.advance(std::chrono::milliseconds(3900));
  EXPECT_EQ(message(), QString::fromUtf16(kDeletionOtherAccount));
  timers.advance(std::chrono::milliseconds(100));
  EXPECT_EQ(message(), QString());
  EXPECT_EQ(storedRequest(), std::nullopt);
  EXPECT_EQ(service.requestCount(kDeletePath), 0);
}

TEST_F(DeletionFlowTest, TheStripWaitsWhileTheBrowserProvesAndThenWhileTheRequestIsSent) {
  givenDeletionHub();
  reauth->route = ReauthAuth::Route::browser;
  // Holding the browser proof and stalling the post freezes the flow in each of its two waiting
  // states long enough to look at the strip.
  reauth->holdBrowser = true;
  service.answerNext(kDeletePath, LoopbackHttpServer::stalling());
  startDeletion();
  confirmBoth();
  pumpUntil([this] { return stripWaitingText().contains(u"Confirming it's you..."); });
  EXPECT_TRUE(hub->accountStrip()->cancelButton()->isEnabled());
  snapshot(QStringLiteral("deletion_waiting_exchanging"));

  reauth->releaseBrowser();
  pumpUntil([this] { return stripWaitingText().contains(u"Requesting deletion..."); });
  // Once the post is on its way the server may already act on it, so a cancel could no longer
  // promise that nothing happens.
  EXPECT_FALSE(hub->accountStrip()->cancelButton()->isEnabled());
  // Calling the hub directly goes round the disabled button and shows that the hub itself refuses
  // the cancel.
  hub->cancelSignIn();
  EXPECT_EQ(hub->state().signInPhase, SignInPhase::submitting) << "no cancel while submitting";
  snapshot(QStringLiteral("deletion_waiting_submitting"));
  // The stalled post ends by the client's time-out, which must fall within this limit.
  pumpUntil([this] { return !hub->busy(); }, std::chrono::seconds(5));
  EXPECT_FALSE(hub->state().reauthWaiting);
  EXPECT_FALSE(hub->state().signInBusy);
}

TEST_F(DeletionFlowTest, CancellingTheBrowserProofEndsQuietly) {
  givenDeletionHub();
  reauth->route = ReauthAuth::Route::browser;
  reauth->holdBrowser = true;
  startDeletion();
  confirmBoth();
  pumpUntil([this] { return stripWaitingText().contains(u"Confirming it's you..."); });
  hub->accountStrip()->cancelButton()->click();
  settleHub();
  EXPECT_FALSE(hub->state().reauthWaiting);
  expectNothingStoredOrShown();
}

TEST_F(DeletionFlowTest, ASecondDeleteAccountWhileOneRunsIsRefusedAtOnce) {
  givenDeletionHub();
  startDeletion();
  QvDialog* first = topDialog();
  hub->actions().deleteAccount();
  drainEvents();
  EXPECT_EQ(topDialog(), first);
  // Still the one preview of the first run, so the second call was turned away before it reached
  // the service.
  EXPECT_EQ(service.requestCount(QStringLiteral("/v1/me/delete-account/preview")), 1);
  key(Qt::Key_Escape);
  settleHub();
  expectNothingStoredOrShown();
}

TEST_F(DeletionFlowTest, DeleteAccountDoesNothingWhileABannerShows) {
  // The stored request has to exist before the hub opens, since the hub takes its banner from it.
  givenStoredRequest(AccountDeletionStage::complete, true);
  givenDeletionHub();
  ASSERT_TRUE(hub->deletionBanner());
  hub->actions().deleteAccount();
  settleHub();
  EXPECT_EQ(topDialog(), nullptr);
  // The banner stops the action before a preview is even asked for.
  EXPECT_EQ(service.requestCount(QStringLiteral("/v1/me/delete-account/preview")), 0);
}

}  // namespace
}  // namespace qv::test
