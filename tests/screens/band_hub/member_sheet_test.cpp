// The member sheet opened from the member list: the own sheet's name
// editing, the manager's role switch between Member and Contributor with
// its failures, removal, and what members and managers may not change.

#include "screens/band_hub/member_sheet.h"
#include "screens/band_hub/members_fixture.h"
#include "support/run_task.h"
#include "ui/member_role_option.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

namespace qv::test {
namespace {

// Opens sheets through a real MemberList, so that the list's choice of inputs for the sheet is
// tested too. The callbacks record into `calls` and reply with `answer`, both kept by the fixture,
// which lets a test choose a refusal before it acts.
class MemberSheetTest : public MembersTest {
 protected:
  // A list of the manager "lead", the contributor "sam" and the member
  // "kim", seen by `ownUid`, and the sheet of `uid` opened from it.
  MemberSheet* givenSheet(const QString& ownUid, const QString& uid) {
    const QDateTime joined(QDate(2024, 3, 5), QTime(10, 0), Qt::UTC);
    MemberListInputs inputs;
    // The sync times give each wording a source: three days reads as "3 days ago", 90 seconds as
    // "moments ago". Kim has neither a join date nor a sync time, for the texts shown when they
    // are missing.
    inputs.members = QList<BandMemberInfo>{memberOf(u"lead"_s, u"Lena"_s, u"leader"_s, joined, now().addDays(-3)),
                                           memberOf(u"sam"_s, u"Sam"_s, u"contributor"_s, joined, now().addSecs(-90)),
                                           memberOf(u"kim"_s, u"Kim"_s, u"member"_s)};
    // Only "lead" may manage; any other `ownUid` gets the view without management.
    inputs.canManage = ownUid == u"lead"_s;
    inputs.ownUid = ownUid;
    inputs.callbacks = recordingCallbacks();
    list = new MemberList(inputs);
    show(list);
    // The search has no end check, so `uid` must be one of the three listed above.
    int index = 0;
    while (inputs.members->at(index).key != uid) ++index;
    list->openSheet(index);
    // Opening finishes in the event loop, so the sheet is looked up only after the events have
    // run.
    drainEvents();
    return openSheet();
  }
  QString firstLine(MemberSheet* sheet) { return sheet->findChild<QLabel*>(u"member-sheet-first-line"_s)->text(); }
  static void type(QWidget* into, const QString& text) { QTest::keyClicks(into, text); }
  // Keys go to whatever holds the focus, as a user's would, so a widget must have the focus before
  // this is called.
  static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
  }

  // show() deletes the view before it, so a second givenSheet() in one test destroys the first
  // list; the QPointer then goes null instead of dangling.
  QPointer<MemberList> list;
};

TEST_F(MemberSheetTest, TheOwnSheetSavesOnlyAChangedNonBlankName) {
  MemberSheet* sheet = givenSheet(u"sam"_s, u"sam"_s);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->spec().title, u"Sam (You)"_s);
  EXPECT_EQ(firstLine(sheet), u"Joined 5 Mar 2024 · Synced moments ago"_s);
  QLineEdit* field = sheet->nameField();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(QApplication::focusWidget(), field);
  EXPECT_EQ(field->selectedText(), u"Sam"_s);
  EXPECT_FALSE(sheet->editable());
  EXPECT_EQ(sheet->findChild<QLabel*>(u"member-sheet-manager-note"_s)->text(), u"Only a manager can change roles."_s);
  snapshot(u"member_sheet_own"_s);

  // Unchanged (spaces aside): closes without a call.
  type(field, u"  Sam "_s);
  // The name was selected when the sheet opened, so the typed text replaced it and the field now
  // holds "Sam" with spaces around it.
  press(Qt::Key_Return, Qt::ControlModifier);
  drainEvents();
  EXPECT_EQ(openSheet(), nullptr);
  EXPECT_TRUE(calls.isEmpty());

  // The first sheet has closed, so a new list and sheet are built, and the field must be fetched
  // again.
  sheet = givenSheet(u"sam"_s, u"sam"_s);
  field = sheet->nameField();
  field->clear();
  type(field, u"   "_s);
  press(Qt::Key_Return);
  drainEvents();
  // A name of nothing but spaces is refused in the sheet itself: the error shows and no rename
  // reaches the callbacks.
  EXPECT_EQ(sheet->nameError(), u"Enter your name"_s);
  EXPECT_TRUE(sheet->nameErrorLabel()->isVisible());
  EXPECT_TRUE(calls.isEmpty());
  type(field, u"x"_s);
  EXPECT_FALSE(sheet->nameErrorLabel()->isVisible()) << "editing clears the error";

  field->selectAll();
  type(field, QString(60, u'n'));
  // Of the 60 typed characters the field keeps the first 50.
  EXPECT_EQ(field->text().size(), 50);

  // A refused rename keeps the sheet open; an accepted one closes it.
  answer = false;
  // Selecting first makes the typed name replace the 50 characters instead of running into the
  // limit.
  field->selectAll();
  type(field, u"Samantha"_s);
  press(Qt::Key_Return);
  drainEvents();
  // The callback records the call before it answers, so a refused rename is in `calls` as well.
  EXPECT_EQ(calls, QStringList{u"rename:Samantha"_s});
  EXPECT_EQ(openSheet(), sheet);
  EXPECT_FALSE(sheet->saving());
  EXPECT_TRUE(field->isEnabled());
  answer = true;
  // The field still holds "Samantha" after the refusal, so confirming again sends the same name;
  // with the refused call that makes two.
  press(Qt::Key_Return, Qt::ControlModifier);
  drainEvents();
  EXPECT_EQ(calls.size(), 2);
  EXPECT_EQ(openSheet(), nullptr);
}

TEST_F(MemberSheetTest, TheManagerSwitchesMemberAndContributorButNeverManager) {
  MemberSheet* sheet = givenSheet(u"lead"_s, u"sam"_s);
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->editable());
  EXPECT_EQ(sheet->spec().title, u"Sam"_s);
  EXPECT_EQ(sheet->spec().leadingAction->label, u"Remove from band"_s);
  EXPECT_EQ(sheet->spec().leadingAction->shortcutLabel, u"Delete"_s);
  EXPECT_EQ(sheet->findChild<QLabel*>(u"member-sheet-manager-note"_s), nullptr);
  EXPECT_TRUE(sheet->option(u"member"_s)->isEnabled());
  EXPECT_TRUE(sheet->option(u"contributor"_s)->isChecked());
  EXPECT_FALSE(sheet->option(u"leader"_s)->isEnabled());
  snapshot(u"member_sheet_manager"_s);

  // The manager option is disabled, so the click has no effect and nothing is recorded.
  sheet->option(u"leader"_s)->click();
  drainEvents();
  EXPECT_TRUE(calls.isEmpty());
  sheet->option(u"member"_s)->click();
  drainEvents();
  EXPECT_EQ(sheet->shownRole(), u"member"_s);
  sheet->option(u"contributor"_s)->click();
  drainEvents();
  // The flag says whether the member is to be a contributor: choosing "member" sends false, and
  // choosing "contributor" sends true.
  EXPECT_EQ(calls, (QStringList{u"toggle:sam:false"_s, u"toggle:sam:true"_s}));

  // A refused change shows the role before it.
  answer = false;
  sheet->option(u"member"_s)->click();
  drainEvents();
  // The refused call was recorded too, which is why `calls` is cleared before the removal is
  // checked.
  EXPECT_EQ(sheet->shownRole(), u"contributor"_s);
  EXPECT_TRUE(sheet->option(u"contributor"_s)->isChecked());

  // Delete closes the sheet and asks the hub to remove the member.
  calls.clear();
  // The option takes the focus so that the key press has a widget inside the sheet to go to.
  sheet->option(u"contributor"_s)->setFocus();
  press(Qt::Key_Delete);
  drainEvents();
  EXPECT_EQ(openSheet(), nullptr);
  EXPECT_EQ(calls, QStringList{u"remove:sam"_s});
}

TEST_F(MemberSheetTest, AManagersOwnSheetIsReadOnlyWithoutTheNote) {
  MemberSheet* sheet = givenSheet(u"lead"_s, u"lead"_s);
  ASSERT_NE(sheet, nullptr);
  EXPECT_FALSE(sheet->editable());
  // Without a leading action the sheet offers no removal, so managers can't remove themselves
  // here.
  EXPECT_FALSE(sheet->spec().leadingAction.has_value());
  EXPECT_EQ(sheet->findChild<QLabel*>(u"member-sheet-manager-note"_s), nullptr);
  EXPECT_EQ(sheet->findChild<QLabel*>(u"member-sheet-role-caption"_s)->text(), u"Your role"_s);
  for (const QString& role : {u"member"_s, u"contributor"_s})
    EXPECT_FALSE(sheet->option(role)->isEnabled()) << role.toStdString();
  EXPECT_TRUE(sheet->option(u"leader"_s)->inputs().readOnly);
  // The option is enabled because it is the selected one, not because it can be changed:
  // `readOnly` is set as well.
  EXPECT_TRUE(sheet->option(u"leader"_s)->isEnabled()) << "the selected read-only option";
}

TEST_F(MemberSheetTest, AMemberSeesTheNoteAndCannotChangeOrRemove) {
  MemberSheet* sheet = givenSheet(u"kim"_s, u"lead"_s);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(firstLine(sheet), u"Joined 5 Mar 2024 · Synced 3 days ago"_s);
  EXPECT_EQ(sheet->findChild<QLabel*>(u"member-sheet-role-caption"_s)->text(), u"Role"_s);
  EXPECT_EQ(sheet->findChild<QLabel*>(u"member-sheet-manager-note"_s)->text(), u"Only a manager can change roles."_s);
  EXPECT_EQ(sheet->spec().confirmLabel, u"Done"_s);
  snapshot(u"member_sheet_member"_s);
  // Calling select() directly goes past the disabled options, so this checks that the sheet itself
  // refuses the change.
  runTask(sheet->select(u"contributor"_s));
  press(Qt::Key_Delete);
  drainEvents();
  EXPECT_TRUE(calls.isEmpty());
  EXPECT_EQ(openSheet(), sheet);
  // For someone else's sheet that can't be edited, Return only closes it.
  press(Qt::Key_Return);
  drainEvents();
  EXPECT_EQ(openSheet(), nullptr);

  sheet = givenSheet(u"kim"_s, u"kim"_s);
  EXPECT_EQ(firstLine(sheet), u"Join date unavailable · No sync info yet"_s);
}

TEST_F(MemberSheetTest, DeleteOnTheManagersSheetDoesNothing) {
  MemberSheet* sheet = givenSheet(u"lead"_s, u"lead"_s);
  // An own sheet opens with the focus in the name field, where Delete would edit the text. Tab
  // moves the focus on before the key is pressed.
  press(Qt::Key_Tab);
  press(Qt::Key_Delete);
  drainEvents();
  EXPECT_EQ(openSheet(), sheet);
  EXPECT_TRUE(calls.isEmpty());
}

}  // namespace
}  // namespace qv::test
