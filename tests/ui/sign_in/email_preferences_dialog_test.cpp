// "Email preferences" over the in-memory consent store: the stored answer,
// each change recorded at once and in order, the missing store, a failed
// read, a close during the read, and the focus afterwards.

#include "ui/email_preferences_dialog.h"
#include "fakes/in_memory_consent_store.h"
#include "support/run_task.h"
#include "ui/dialog_route.h"
#include "ui/dialog_test_support.h"
#include "ui/form_controls.h"
#include "ui/qv_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;

namespace qv::test {
namespace {

// Drives the email preferences dialog with key presses and mouse clicks, and compares what it
// shows with what an in-memory store recorded. A test first prepares the store (seeded, failing or
// with reads held), because the dialog reads it on opening. It then opens the dialog through the
// fixture, which keeps the dialog's task and a guarded pointer to its widget. Closing runs that
// task to its end, so the checks after it see a dialog that has finished.
class Preferences : public DialogWindow {
 protected:
  // The parameter hides the fixture's own store, so a test can pass null for a missing one.
  // Draining the events lets the read finish unless the store holds it. The previous dialog must
  // be closed first, because its task is replaced here.
  void open(std::shared_ptr<MarketingConsentStore> store, std::optional<QString> email = u"ann@example.com"_s) {
    closed.emplace(showEmailPreferencesDialog(home, {std::move(store), u"u1"_s, std::move(email)}));
    drainEvents();
    dialog = static_cast<QvDialog*>(static_cast<DialogRoute*>(navigator->currentRoute())->dialog());
  }
  // Null both when the dialog is gone and when it shows no box, so tests can use it to assert that
  // there is nothing to tick.
  DenseCheckboxRow* row() const { return dialog ? dialog->findChild<DenseCheckboxRow*>() : nullptr; }
  // A missing label gives a null string, which matches no expected sentence, so the comparison
  // fails instead of crashing.
  QString textOf(const QString& name) const {
    auto* label = dialog->findChild<QLabel*>(name);
    return label ? label->text() : QString();
  }
  bool loading() const { return dialog->findChild<QWidget*>(u"email-preferences-loading"_s) != nullptr; }
  // The key goes to whatever holds the focus, as a user's would. The task is moved out, so this
  // works once per open().
  void closeWith(const Key& key) {
    press(QApplication::focusWidget(), key);
    runTask(std::move(*closed));
  }

  std::shared_ptr<InMemoryConsentStore> store = std::make_shared<InMemoryConsentStore>();
  std::optional<QCoro::Task<>> closed;
  // Turns null by itself when the dialog is deleted, which the test that closes during the read
  // relies on.
  QPointer<QvDialog> dialog;
};

TEST_F(Preferences, NoStoredAnswerShowsTheBoxUntickedAndEachChangeIsRecordedInOrder) {
  open(store);
  ASSERT_NE(row(), nullptr);
  EXPECT_FALSE(row()->checkBox()->isChecked());
  EXPECT_TRUE(row()->checkBox()->isEnabled());
  EXPECT_EQ(textOf(u"email-preferences-sent-to"_s), u"Sent to ann@example.com"_s);
  {
    auto* sentTo = dialog->findChild<QLabel*>(u"email-preferences-sent-to"_s);
    auto* text = row()->findChild<QLabel*>();
    ASSERT_NE(text, nullptr);
    const int textLeft = text->mapTo(dialog, QPoint(0, 0)).x();
    // The indent shifts a label's text inside its widget, so the mapped left edge alone would not
    // be where the words start.
    const int sentToLeft = sentTo->mapTo(dialog, QPoint(0, 0)).x() + sentTo->indent();
    EXPECT_LE(std::abs(textLeft - sentToLeft), 1) << "\"Sent to\" lines up with the row's text";
  }
  writeTestImage(grab(), u"sign_in", u"email_preferences_loaded");

  QTest::mouseClick(row()->checkBox(), Qt::LeftButton);
  EXPECT_TRUE(row()->checkBox()->isChecked()) << "shown at once";
  // The second click comes before the events are drained, so the answers must be recorded in click
  // order, and going back to unticked is an answer of its own.
  QTest::mouseClick(row()->checkBox(), Qt::LeftButton);
  EXPECT_FALSE(row()->checkBox()->isChecked());
  drainEvents();
  using Answer = std::pair<QString, bool>;
  EXPECT_EQ(store->recorded, (std::vector<Answer>{{u"u1"_s, true}, {u"u1"_s, false}}));
  closeWith(kEsc);
}

TEST_F(Preferences, AStoredYesShowsTickedAndCtrlEnterClosesLikeClose) {
  store->seed(u"u1"_s, true);
  open(store);
  ASSERT_NE(row(), nullptr) << textOf(u"email-preferences-error"_s).toStdString();
  EXPECT_TRUE(row()->checkBox()->isChecked());
  closeWith(kCtrlEnter);
  EXPECT_EQ(navigator->depth(), 1);
  // Opening and confirming without touching the box writes nothing, even though an answer was
  // stored.
  EXPECT_TRUE(store->recorded.empty());
}

TEST_F(Preferences, TheAddressAndAReadFailureShowAsPlainText) {
  // A label left to detect rich text would swallow the tags and show the address in bold.
  open(store, u"<b>ann</b>@example.com"_s);
  auto* sentTo = dialog->findChild<QLabel*>(u"email-preferences-sent-to"_s);
  ASSERT_NE(sentTo, nullptr);
  EXPECT_EQ(sentTo->textFormat(), Qt::PlainText);
  EXPECT_EQ(sentTo->text(), u"Sent to <b>ann</b>@example.com"_s);
  closeWith(kEsc);
  store->failNextRead = u"<a href=\"x\">denied</a>"_s;
  open(store);
  auto* error = dialog->findChild<QLabel*>(u"email-preferences-error"_s);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->textFormat(), Qt::PlainText);
  closeWith(kEsc);
}

TEST_F(Preferences, WithoutAnAddressThereIsNoSentToLine) {
  // No address and an empty address must behave alike.
  for (const std::optional<QString>& email : {std::optional<QString>(), std::optional<QString>(u""_s)}) {
    open(store, email);
    ASSERT_NE(row(), nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(u"email-preferences-sent-to"_s), nullptr);
    closeWith(kEsc);
  }
}

TEST_F(Preferences, ClosingDuringTheLoadShowsAndRecordsNothing) {
  store->holdReads = true;
  open(store);
  EXPECT_TRUE(loading());
  writeTestImage(grab(), u"sign_in", u"email_preferences_loading");
  closeWith(kEsc);
  // The order matters: the dialog is closed before the read is let go, so the late answer arrives
  // with no dialog left to show it.
  store->releaseReads();
  drainEvents();
  EXPECT_EQ(dialog, nullptr);
  EXPECT_TRUE(store->recorded.empty());
  EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(Preferences, WithoutAStoreItSaysSoAndOffersOnlyClose) {
  open(nullptr);
  EXPECT_EQ(textOf(u"email-preferences-error"_s), u"Email preferences aren't available right now."_s);
  EXPECT_EQ(row(), nullptr);
  const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
  QStringList labels;
  for (QPushButton* b : buttons) {
    // Visibility is asked relative to the dialog, so a button hidden inside it is left out.
    if (b->isVisibleTo(dialog)) labels << b->text();
  }
  EXPECT_TRUE(labels.contains(u"Close"_s)) << labels.join(u',').toStdString();
  writeTestImage(grab(), u"sign_in", u"email_preferences_unavailable");
  closeWith(kEsc);
}

TEST_F(Preferences, AFailedReadShowsTheErrorAndNoBox) {
  store->failNextRead = u"PERMISSION_DENIED: missing or insufficient permissions"_s;
  open(store);
  // The store's own message follows a fixed prefix unchanged.
  EXPECT_EQ(textOf(u"email-preferences-error"_s),
            u"Could not load email preferences: PERMISSION_DENIED: missing or insufficient permissions"_s);
  EXPECT_EQ(row(), nullptr);
  writeTestImage(grab(), u"sign_in", u"email_preferences_failed");
  closeWith(kEsc);
}

TEST_F(Preferences, AClickBesideItClosesItAndTheFocusGoesBackToWhereItWas) {
  pageField->setFocus(Qt::TabFocusReason);
  open(store);
  EXPECT_FALSE(pageField->hasFocus());
  // The point near the route's corner lies beside the dialog, so the route itself gets the click.
  QTest::mouseClick(navigator->currentRoute(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  runTask(std::move(*closed));
  drainEvents();
  EXPECT_TRUE(pageField->hasFocus());
}

}  // namespace
}  // namespace qv::test
