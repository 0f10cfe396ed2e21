// The annotate dialog and the note editor, offscreen over the chart view
// fixture's root, keys through the window.

#include "keyboard/shortcut_tooltip_spec.h"
#include "screens/chart_view/annotate_dialog.h"
#include "screens/chart_view/chart_notes_fixture.h"
#include "screens/chart_view/note_editor_dialog.h"
#include "support/test_image.h"
#include "ui/form_controls.h"
#include "ui/qv_dialog.h"
#include "ui/stepper_control.h"
#include "ui/theme/theme_scope.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace qv::test {
namespace {

using namespace Qt::StringLiterals;

// Waits for the dialog's task and moves its answer into out, so out stays empty while the dialog
// is open and gains a value once it ends. The coroutine writes through a bare pointer after it has
// been suspended, so out must outlive the task.
template <class T>
QCoro::Task<> storeDialogResult(QCoro::Task<std::optional<T>> dialog, std::optional<std::optional<T>>* out) {
  *out = co_await std::move(dialog);
}

class ChartDialogs : public ChartNotesFixture {
 protected:
  QWidget* context() const { return root.fields[0]; }

  void openNoteEditor(bool sharing, NoteEditorOptions options = {}) {
    // The result field is not cleared on opening. When a test opens a second editor, noteResult
    // keeps the first dialog's answer until the second one ends and overwrites it, so read it only
    // after awaitNoDialog().
    noteTask_.emplace(
        storeDialogResult(showNoteEditorDialog(context(), sharing, u"My note"_s, std::move(options)), &noteResult));
    awaitDialog();
  }
  void openAnnotate(const QString& text, AnnotateOptions options = {}) {
    // The same pattern as the note editor, with the same rule: annotateResult holds the previous
    // answer until this dialog ends.
    annotateTask_.emplace(storeDialogResult(showAnnotateDialog(context(), text, std::move(options)), &annotateResult));
    awaitDialog();
  }
  void useTheme(AppThemeChoice choice) {
    // Events are drained so that whatever the theme change has queued runs before the next dialog
    // is built.
    theme->setTheme(buildAppTheme(choice));
    drainEvents();
  }

  // There are two layers. An empty outer optional means that no dialog has ended yet; a filled
  // outer with an empty inner means that one closed without an answer, as on cancel. Tests check
  // both layers before they read the fields.
  std::optional<std::optional<NoteEditorResult>> noteResult;
  std::optional<std::optional<AnnotateResult>> annotateResult;

 private:
  // The tasks are declared after the results on purpose: members are destroyed in reverse order,
  // so the tasks go first and the fields their coroutines write to are still there.
  std::optional<QCoro::Task<>> noteTask_;
  std::optional<QCoro::Task<>> annotateTask_;
};

// ----------------------------------------------------------- note editor

TEST_F(ChartDialogs, NoteEditor_BlankText_ClosesLikeACancel) {
  openNoteEditor(true, {.initial = u"  \n \n  "_s});
  ctrlEnter();
  awaitNoDialog();
  // The outer value proves that the dialog really ended; the next check then shows that blank text
  // gave no answer instead of an empty note.
  ASSERT_TRUE(noteResult);
  EXPECT_FALSE(noteResult->has_value());
}

TEST_F(ChartDialogs, NoteEditor_LimitIsTwoThousandAfterTrimming) {
  openNoteEditor(true);
  // This is 2004 characters in all, but 2001 once the two spaces and the line break are trimmed,
  // so it is one over the limit and confirm must be refused.
  noteField()->setPlainText(u"  "_s + QString(2001, u'x') + u"\n"_s);
  clickConfirm();
  auto* error = shownDialog()->findChild<QLabel*>(u"note-editor-error"_s);
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->isVisible());
  EXPECT_EQ(error->text(), u"Note is too long. Limit is 2000 characters."_s);
  // Now 2003 characters raw and exactly 2000 trimmed. Saving this shows both that the limit itself
  // is allowed and that the blanks around the text are not counted.
  noteField()->setPlainText(u"  "_s + QString(2000, u'x') + u"\n"_s);
  EXPECT_TRUE(error->isVisible()) << "the message stays until the next attempt";
  ctrlEnter();
  awaitNoDialog();
  ASSERT_TRUE(noteResult && *noteResult);
  EXPECT_EQ((*noteResult)->body, QString(2000, u'x'));
  EXPECT_EQ((*noteResult)->action, NoteEditorAction::save);
}

TEST_F(ChartDialogs, NoteEditor_VisibilityFlipsTitleHintAndResult) {
  openNoteEditor(true, {.bandTitle = u"Band note"_s});
  EXPECT_EQ(dialogTitle(), u"My note"_s);
  EXPECT_EQ(noteField()->placeholderText(), u"Just for you"_s);
  writeNotesImage(u"note_editor_private_dark"_s);
  // The note starts private, so one Ctrl+E must switch the title, the hint and the toggle together
  // to the band side.
  root.key(Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(dialogTitle(), u"Band note"_s);
  EXPECT_EQ(noteField()->placeholderText(), u"Whole band sees this"_s);
  QTest::keyClicks(noteField(), u"Bring the capo"_s);
  writeNotesImage(u"note_editor_shared_dark"_s);
  auto* toggle = shownDialog()->findChild<FlatToggle*>(u"note-visibility-toggle"_s);
  ASSERT_TRUE(toggle);
  EXPECT_TRUE(toggle->value());
  ctrlEnter();
  awaitNoDialog();
  ASSERT_TRUE(noteResult && *noteResult);
  EXPECT_EQ((*noteResult)->visibility, NoteVisibility::Band);
  EXPECT_EQ((*noteResult)->body, u"Bring the capo"_s);
  // The frame takes its looks when it is built: a light dialog opens anew.
  useTheme(AppThemeChoice::warmUp);
  // Opened as a band note from the start, so the picture shows the shared state without the
  // shortcut. Escape ends it and its result is not looked at.
  openNoteEditor(
      true, {.bandTitle = u"Band note"_s, .initial = u"Bring the capo"_s, .initialVisibility = NoteVisibility::Band});
  writeNotesImage(u"note_editor_shared_light"_s);
  root.key(Qt::Key_Escape);
  awaitNoDialog();
}

TEST_F(ChartDialogs, NoteEditor_AnonymousHasNoToggleAndCtrlEDoesNothing) {
  // A band title is passed even though sharing is off, so a Ctrl+E that still worked would show up
  // as a changed title below.
  openNoteEditor(false, {.bandTitle = u"Band note"_s});
  EXPECT_EQ(shownDialog()->findChild<FlatToggle*>(u"note-visibility-toggle"_s), nullptr);
  root.key(Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(dialogTitle(), u"My note"_s);
  // Slash and question mark are text, not the search and help keys.
  root.key(Qt::Key_Slash);
  root.key(Qt::Key_Question, Qt::ShiftModifier);
  EXPECT_EQ(noteField()->toPlainText(), u"/?"_s);
  ctrlEnter();
  awaitNoDialog();
  ASSERT_TRUE(noteResult && *noteResult);
  EXPECT_EQ((*noteResult)->visibility, NoteVisibility::Private);
}

// Heights are compared with each other and not with fixed pixel values, so the test does not
// depend on the font's line height.
TEST_F(ChartDialogs, NoteEditor_FieldShowsThreeLinesAndGrowsToEight) {
  openNoteEditor(true);
  const int three = noteField()->height();
  noteField()->setPlainText(u"a\nb\nc\nd"_s);
  const int four = noteField()->height();
  // Twenty lines are well past the cap. The thirty lines set next must give the same height, which
  // proves that growth has stopped.
  noteField()->setPlainText(QString(u"line\n"_s).repeated(20));
  const int most = noteField()->height();
  noteField()->setPlainText(QString(u"line\n"_s).repeated(30));
  EXPECT_GT(four, three);
  EXPECT_GT(most, four);
  EXPECT_EQ(noteField()->height(), most);
  // One more line adds four - three pixels, and going from three lines to eight adds five of them.
  // With a step of 17 pixels the difference should be 85, give or take 5 for rounding.
  EXPECT_NEAR(most - three, 5 * (four - three), 5);
}

// Saving trims the text, but move and delete hand it back as typed, with the outer spaces kept.
// Each action button is also built only when its option allows it.
TEST_F(ChartDialogs, NoteEditor_SecondaryActionsStandInOrderAndReturnTheUntrimmedText) {
  openNoteEditor(true, {.allowDelete = true, .allowReanchor = true, .initial = u" keep me "_s});
  QWidget* row = shownDialog()->findChild<QWidget*>(u"note-editor-secondary"_s);
  ASSERT_TRUE(row);
  auto* move = row->findChild<QAbstractButton*>(u"note-editor-move"_s);
  auto* remove = row->findChild<QAbstractButton*>(u"note-editor-delete"_s);
  ASSERT_TRUE(move && remove);
  EXPECT_LT(move->x(), remove->x());
  // value_or turns a missing tooltip into a failed comparison instead of a read from an empty
  // optional.
  EXPECT_EQ(shortcutTooltipOf(move).value_or(ShortcutTooltipSpec{}).message,
            u"Pick a different chart line for this note"_s);
  EXPECT_TRUE(remove->property("destructive").toBool());
  EXPECT_FALSE(move->property("destructive").toBool());
  clickDialogButton("note-editor-move");
  awaitNoDialog();
  ASSERT_TRUE(noteResult && *noteResult);
  EXPECT_EQ((*noteResult)->action, NoteEditorAction::reanchor);
  EXPECT_EQ((*noteResult)->body, u" keep me "_s);

  // Without allowReanchor the move button is absent, while delete still works on its own.
  openNoteEditor(true, {.allowDelete = true, .initial = u" gone "_s});
  EXPECT_EQ(shownDialog()->findChild<QAbstractButton*>(u"note-editor-move"_s), nullptr);
  clickDialogButton("note-editor-delete");
  awaitNoDialog();
  ASSERT_TRUE(noteResult && *noteResult);
  EXPECT_EQ((*noteResult)->action, NoteEditorAction::remove);
  EXPECT_EQ((*noteResult)->body, u" gone "_s);

  // With neither option set the whole row is left out, not just its buttons.
  openNoteEditor(true);
  EXPECT_EQ(shownDialog()->findChild<QWidget*>(u"note-editor-secondary"_s), nullptr);
}

// If the text were parsed as rich text, the tags would vanish and toPlainText() would return only
// the x.
TEST_F(ChartDialogs, NoteEditor_MarkupReadsLiterally) {
  openNoteEditor(true, {.initial = u"<i>x</i>"_s});
  EXPECT_EQ(noteField()->toPlainText(), u"<i>x</i>"_s);
  ctrlEnter();
  awaitNoDialog();
  EXPECT_EQ((*noteResult)->body, u"<i>x</i>"_s);
}

// -------------------------------------------------------------- annotate

TEST_F(ChartDialogs, Annotate_PastedLineBreaksBecomeOneLine) {
  struct Case {
    QString pasted;
    QString saved;
  };
  // A carriage return with line feed becomes one space, a lone line feed joins the words with
  // nothing between, and two breaks in a row still leave a single space. Blanks at the ends are
  // gone from the saved text.
  for (const Case& c : {Case{u"first\r\nsecond"_s, u"first second"_s}, Case{u"first\nsecond"_s, u"firstsecond"_s},
                        Case{u"  a\r\n\r\nb \n"_s, u"a b"_s}}) {
    openAnnotate(QString());
    annotateField("annotate-comment-field")->insert(c.pasted);
    // Checked before saving, so the line breaks must already be gone in the field itself and not
    // only in the result.
    EXPECT_FALSE(annotateField("annotate-comment-field")->text().contains(u'\n'));
    ctrlEnter();
    awaitNoDialog();
    ASSERT_TRUE(annotateResult && *annotateResult);
    EXPECT_EQ((*annotateResult)->commentText, c.saved);
    EXPECT_EQ((*annotateResult)->mode, AnnotateMode::comment);
  }
}

TEST_F(ChartDialogs, Annotate_ABlankCommentCannotBeSaved) {
  openAnnotate(QString());
  QTest::keyClicks(annotateField("annotate-comment-field"), u"   "_s);
  // The button, Enter and Ctrl+Enter are each tried on three spaces; none of them may close the
  // dialog.
  clickConfirm();
  root.key(Qt::Key_Return);
  ctrlEnter();
  EXPECT_TRUE(shownDialog());
  // This works as a sign that nothing was saved only because it is the first annotate dialog in
  // the test; a later one would still show the earlier answer.
  EXPECT_FALSE(annotateResult);
  // Enter from the field saves once there is text; the style goes along.
  QTest::mouseClick(shownDialog()->findChild<QWidget*>(u"annotate-style-box"_s), Qt::LeftButton);
  // The click on the style box may have moved the focus, and the Return below is sent through the
  // window, so the field must have the focus again.
  annotateField("annotate-comment-field")->setFocus();
  QTest::keyClicks(annotateField("annotate-comment-field"), u"Slow"_s);
  root.key(Qt::Key_Return);
  awaitNoDialog();
  ASSERT_TRUE(annotateResult && *annotateResult);
  // The three spaces typed earlier were never removed by the test, so the bare word shows that the
  // comment is trimmed.
  EXPECT_EQ((*annotateResult)->commentText, u"Slow"_s);
  EXPECT_EQ((*annotateResult)->commentStyle, CommentStyle::box);
}

TEST_F(ChartDialogs, Annotate_TitlesAndDestructiveActions) {
  struct Case {
    bool section;
    bool removable;
    QString title;
    QString destructive;
  };
  for (const Case& c :
       {Case{false, false, u"Add comment"_s, QString()}, Case{false, true, u"Edit comment"_s, u"Delete"_s},
        Case{true, false, u"Add section"_s, QString()}, Case{true, true, u"Edit section"_s, u"Remove section"_s}}) {
    AnnotateOptions options;
    // Removal is allowed through different options: a flag for comments, and the section config
    // for sections. Leaving the section unset is what selects the comment dialog.
    options.allowDeleteComment = !c.section && c.removable;
    if (c.section) options.section = SectionEditorConfig{.removable = c.removable};
    openAnnotate(u"x"_s, options);
    EXPECT_EQ(dialogTitle(), c.title);
    QStringList destructive;
    for (QAbstractButton* button : shownDialog()->findChildren<QAbstractButton*>()) {
      // The confirm button is skipped by name, so only the extra actions are collected. Joining
      // the labels makes a second destructive button fail the comparison too.
      if (button->property("destructive").toBool() && button->objectName() != u"dialog-confirm"_s) {
        destructive << button->text();
      }
    }
    EXPECT_EQ(destructive.join(u','), c.destructive) << c.title.toStdString();
    if (c.section && !c.removable) writeNotesImage(u"annotate_section_dark"_s);
    root.key(Qt::Key_Escape);
    awaitNoDialog();
  }
}

TEST_F(ChartDialogs, Annotate_CustomSectionPillAndStepperBounds) {
  std::vector<std::optional<int>> extents;
  SectionEditorConfig config{.kind = SectionKind::custom,
                             .customName = u"pre_chorus"_s,
                             .lineCount = 1,
                             .minLineCount = 1,
                             .maxLineCount = 3,
                             .removable = true,
                             .previewText = [](int count) { return u"lines %1"_s.arg(count); }};
  AnnotateOptions options;
  options.section = config;
  // The callback holds extents by reference, so the vector has to live until the dialog is closed.
  options.onSectionExtentPreview = [&extents](std::optional<int> count) { extents.push_back(count); };
  openAnnotate(QString(), options);
  // The preview fires once on opening with the starting count, before any step is taken.
  EXPECT_EQ(extents, (std::vector<std::optional<int>>{1}));
  const auto* custom = shownDialog()->findChild<ChoicePill*>(u"annotate-kind-custom"_s);
  ASSERT_TRUE(custom);
  // The stored name is made readable for the pill: the underscore becomes a space and the first
  // letter a capital.
  EXPECT_EQ(custom->options().label, u"Pre chorus"_s);
  EXPECT_TRUE(custom->isSelected());
  // The stepper is made anew at each step; the old one goes later.
  const auto stepperNow = [&] {
    // Until events are drained the replaced stepper may still be a child under the same name, and
    // findChild could return it.
    drainEvents();
    return shownDialog()->findChild<StepperControl*>(u"annotate-covers"_s);
  };
  EXPECT_EQ(stepperNow()->options().valueText, u"1 line"_s);
  // At a bound the handler for that direction is left empty. The count of 1 equals the minimum
  // here, so there is no way down.
  EXPECT_FALSE(stepperNow()->options().onDecrement);
  // Two clicks take the count from 1 to 3, the maximum. The stepper is looked up afresh each time,
  // since a pointer kept from before a click would be to the old one.
  for (int i = 0; i < 2; ++i) {
    QTest::mouseClick(stepperNow()->incrementButton(), Qt::LeftButton);
    drainEvents();
  }
  EXPECT_EQ(stepperNow()->options().valueText, u"3 lines"_s);
  EXPECT_FALSE(stepperNow()->options().onIncrement);
  EXPECT_EQ(extents, (std::vector<std::optional<int>>{1, 2, 3}));
  // Ctrl+Enter saves from anywhere: here the focus is on a pill.
  shownDialog()->findChild<ChoicePill*>(u"annotate-kind-chorus"_s)->setFocus();
  QTest::mouseClick(shownDialog()->findChild<ChoicePill*>(u"annotate-kind-chorus"_s), Qt::LeftButton);
  ctrlEnter();
  awaitNoDialog();
  ASSERT_TRUE(annotateResult && *annotateResult);
  EXPECT_EQ((*annotateResult)->sectionKind, SectionKind::chorus);
  // Switching the kind from custom to chorus keeps the line count that was stepped to.
  EXPECT_EQ((*annotateResult)->sectionLineCount, 3);
  EXPECT_FALSE((*annotateResult)->sectionLabel.has_value());

  // An empty section may stay at 0; its label saves from Enter.
  openAnnotate(
      QString(),
      AnnotateOptions{.section = SectionEditorConfig{
                          .lineCount = 0, .minLineCount = 0, .maxLineCount = 0, .removable = true, .previewText = {}}});
  // The minimum and maximum are both 0, so neither direction has a handler, and zero takes the
  // plural form.
  EXPECT_EQ(stepperNow()->options().valueText, u"0 lines"_s);
  EXPECT_FALSE(stepperNow()->options().onDecrement);
  EXPECT_FALSE(stepperNow()->options().onIncrement);
  QTest::keyClicks(annotateField("annotate-label-field"), u"Verse 2"_s);
  root.key(Qt::Key_Return);
  awaitNoDialog();
  ASSERT_TRUE(annotateResult && *annotateResult);
  EXPECT_EQ((*annotateResult)->sectionLabel, std::optional<QString>(u"Verse 2"_s));
  EXPECT_EQ((*annotateResult)->sectionLineCount, 0);
}

TEST_F(ChartDialogs, Annotate_CommentDialogLooksInBothThemes) {
  openAnnotate(u"Half time feel"_s,
               AnnotateOptions{.allowDeleteComment = true, .initialCommentStyle = CommentStyle::italic});
  writeNotesImage(u"annotate_comment_dark"_s);
  root.key(Qt::Key_Escape);
  awaitNoDialog();
  useTheme(AppThemeChoice::warmUp);
  // The options match the dark dialog's, so the two pictures differ only by theme.
  openAnnotate(u"Half time feel"_s,
               AnnotateOptions{.allowDeleteComment = true, .initialCommentStyle = CommentStyle::italic});
  writeNotesImage(u"annotate_comment_light"_s);
  root.key(Qt::Key_Escape);
  awaitNoDialog();
  ASSERT_TRUE(annotateResult);
  // Escape gives no answer even though the dialog opened with text that could have been saved.
  EXPECT_FALSE(annotateResult->has_value());
}

}  // namespace
}  // namespace qv::test
