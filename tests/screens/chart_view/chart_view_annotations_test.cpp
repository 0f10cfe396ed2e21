// Right-clicks on chart lines and section headings, sent through the
// window onto the chart's rows: the menus, comments and sections as edits
// of the stored chart, and the line pick that moves a note.

#include "screens/chart_view/chart_notes_fixture.h"
#include "support/test_image.h"
#include "ui/qv_dialog.h"
#include "ui/stepper_control.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace qv::test {
namespace {

using namespace Qt::StringLiterals;

// Lines: 0 "Amazing grace", 1 "how sweet", 2 "loose one", 3 "loose two",
// 4 "{c: Softly}", 5..7 the tab block and its blank line, 8 "e|--3--".
const QString kChart =
    u"{start_of_verse: Verse 1}\n[G]Amazing grace\nhow sweet\n{end_of_verse}\nloose one\nloose two\n"
    "{start_of_chorus}\n{c: Softly}\n{end_of_chorus}\n"
    "{start_of_tab}\ne|--0--\nB|--1--\n\ne|--3--\n{end_of_tab}\n"_s;

// song_ stays as it was first stored. Edits made through the screen show up in storedBody(), which
// reads the row again on each call, so expectations on the chart text must go through that.
class ChartViewAnnotations : public ChartNotesFixture {
 protected:
  Song givenChart(const QString& body = kChart) {
    song_ = givenSong(u"Grace"_s, body);
    return song_;
  }
  QString storedBody() const { return stored(song_.id).chordproBody; }
  void openIt() {
    openSong(song_);
    drainEvents();
  }
  void typeAndSave(const QString& text) {
    // The text goes to whatever has focus. A test that clicked something else in the dialog must
    // first give the focus back to its field.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    QTest::keyClicks(focus, text);
    ctrlEnter();
    awaitNoDialog();
  }
  void clickDestructive(const QString& label) {
    for (QAbstractButton* button : shownDialog()->findChildren<QAbstractButton*>()) {
      // The label alone is not enough: the button must also be marked destructive, so this checks
      // its styling as well. The return right after the click matters because the dialog and its
      // buttons may be gone by then.
      if (button->text() == label && button->property("destructive").toBool()) {
        QTest::mouseClick(button, Qt::LeftButton);
        drainEvents();
        return;
      }
    }
    ADD_FAILURE() << "no button " << label.toStdString();
  }
  Song song_;
};

TEST_F(ChartViewAnnotations, AnEditorGetsTheThreeEntries_AReaderTheNoteEditorAtOnce) {
  givenChart();
  openIt();
  rightClickLine(0);
  ASSERT_TRUE(menu());
  EXPECT_EQ(menuTitles(), (QStringList{u"Add comment"_s, u"Edit section"_s, u"Add note"_s}));
  EXPECT_EQ(menuSubtitles(),
            (QStringList{u"Part of the chart. Everyone sees it."_s, u"Name this part: verse, chorus, bridge."_s,
                         u"Pinned to this line. Private unless you share it."_s}));
  EXPECT_LE(menu()->width(), root.window->width() - 16);
  writeNotesImage(u"line_menu"_s);
  root.key(Qt::Key_Escape);
  EXPECT_FALSE(menu());
  rightClickLine(2);
  EXPECT_EQ(menuTitles(), (QStringList{u"Add comment"_s, u"Create section"_s, u"Add note"_s}));
  root.key(Qt::Key_Escape);
  // A comment line has no section entry, although this one lies inside the chorus.
  rightClickLine(4);
  EXPECT_EQ(menuTitles(), (QStringList{u"Edit comment"_s, u"Add note"_s}));
  root.key(Qt::Key_Escape);
  rightClickSection(0);
  EXPECT_EQ(menuTitles(), (QStringList{u"Edit section"_s, u"Add note"_s}));
  root.key(Qt::Key_Escape);

  // The rights change while the chart is open. The same line that gave an editor two entries must
  // now skip the menu and open the note editor directly.
  band->setRights(BandRights{.canEdit = false});
  drainEvents();
  rightClickLine(4);
  EXPECT_FALSE(menu());
  awaitDialog();
  EXPECT_EQ(dialogTitle(), u"My note"_s);
  root.key(Qt::Key_Escape);
  awaitNoDialog();
}

TEST_F(ChartViewAnnotations, EditNoteCountsTheUsersNoteOnLaterLinesOfATabBlock) {
  givenChart();
  givenNote(song_, 1, u"mine"_s);
  givenNote(song_, 6, u"tab mine"_s);
  openIt();
  awaitResolvedCount(2);
  rightClickLine(1);
  EXPECT_EQ(menuTitles().last(), u"Edit note"_s);
  root.key(Qt::Key_Escape);
  rightClickLine(5);  // the note on line 6 of the same block counts
  EXPECT_EQ(menuTitles().last(), u"Edit note"_s);
  root.key(Qt::Key_Escape);
  rightClickLine(8);  // one on an earlier line of the block does not
  EXPECT_EQ(menuTitles().last(), u"Add note"_s);
  root.key(Qt::Key_Escape);
}

TEST_F(ChartViewAnnotations, CommentsAreWrittenIntoTheChart) {
  givenChart();
  openIt();
  rightClickLine(0);
  chooseMenu(u"Add comment"_s);
  awaitDialog();
  EXPECT_EQ(dialogTitle(), u"Add comment"_s);
  typeAndSave(u"Slowly"_s);
  // The comment goes directly above the clicked line, so for the verse's first line it lands
  // inside the section, after the start directive.
  pumpUntil([&] { return storedBody().startsWith(u"{start_of_verse: Verse 1}\n{comment: Slowly}\n[G]Amazing"_s); });

  // Kept in a variable instead of being run to its end with runTask, because the command waits for
  // the dialog that the next lines answer. A general comment goes above everything, before the
  // first section.
  QCoro::Task<> general = state().authorComment();
  awaitDialog();
  QTest::mouseClick(shownDialog()->findChild<QWidget*>(u"annotate-style-italic"_s), Qt::LeftButton);
  // The click on the style may have taken the focus, and typeAndSave types into the focused
  // widget.
  annotateField("annotate-comment-field")->setFocus();
  typeAndSave(u"Intro"_s);
  pumpUntil([&] { return storedBody().startsWith(u"{comment_italic: Intro}\n{start_of_verse"_s); });

  // "{c: Softly}" is line 6 now: the two comments above moved it down.
  rightClickLine(6);
  chooseMenu(u"Edit comment"_s);
  awaitDialog();
  EXPECT_EQ(annotateField("annotate-comment-field")->text(), u"Softly"_s);
  QTest::mouseClick(shownDialog()->findChild<QWidget*>(u"annotate-style-box"_s), Qt::LeftButton);
  annotateField("annotate-comment-field")->setFocus();
  typeAndSave(u" now"_s);
  // The style changes the directive's name and the typed text is appended, so {c: Softly} becomes
  // {comment_box: Softly now} in the same place.
  pumpUntil([&] { return storedBody().contains(u"{start_of_chorus}\n{comment_box: Softly now}\n{end_of_chorus}"_s); });

  // Deleting it leaves a chart whose length sits at the edge of fitting;
  // the fits report that follows must not rebuild the screen again and again.
  rightClickLine(6);
  chooseMenu(u"Edit comment"_s);
  awaitDialog();
  clickDestructive(u"Delete"_s);
  pumpUntil([&] { return storedBody().contains(u"{start_of_chorus}\n{end_of_chorus}"_s); });
  awaitNoDialog();
}

TEST_F(ChartViewAnnotations, SectionsAreRelabelledRetaggedStretchedRemovedAndCreated) {
  givenChart();
  openIt();
  // Clearing the label rewrites only the start directive.
  rightClickSection(0);
  chooseMenu(u"Edit section"_s);
  awaitDialog();
  annotateField("annotate-label-field")->clear();
  ctrlEnter();
  pumpUntil(
      [&] { return storedBody().startsWith(u"{start_of_verse}\n[G]Amazing grace\nhow sweet\n{end_of_verse}"_s); });

  // Stretching over the two loose lines moves the end directive; the
  // stepper stops there. The chart highlights what the section would cover.
  rightClickSection(0);
  chooseMenu(u"Edit section"_s);
  awaitDialog();
  // Highlight ranges include both ends: {0, 1} covers "Amazing grace" and "how sweet".
  pumpUntil([&] { return state().highlightedLines() == std::optional<ChartLineRange>(ChartLineRange{0, 1}); });
  // Three tries for two possible steps: the section grows from 2 lines to 4, and the third pass
  // finds no onIncrement because the chorus follows. The stepper is looked up on each pass, so a
  // rebuilt dialog leaves no stale pointer behind.
  for (int i = 0; i < 3; ++i) {
    auto* stepper = shownDialog()->findChild<StepperControl*>(u"annotate-covers"_s);
    if (stepper->options().onIncrement) QTest::mouseClick(stepper->incrementButton(), Qt::LeftButton);
    drainEvents();
  }
  auto* stepper = shownDialog()->findChild<StepperControl*>(u"annotate-covers"_s);
  EXPECT_EQ(stepper->options().valueText, u"4 lines"_s);
  EXPECT_FALSE(stepper->options().onIncrement);
  EXPECT_EQ(state().highlightedLines(), std::optional<ChartLineRange>(ChartLineRange{0, 3}));
  QStringList preview;
  for (QLabel* line : shownDialog()->findChildren<QLabel*>(u"annotate-preview-line"_s)) {
    // Preview labels that are not needed stay in the dialog but hidden, so they must be skipped
    // here.
    if (line->isVisible()) preview << line->text();
  }
  EXPECT_EQ(preview, (QStringList{u"From \"Amazing grace\""_s, u"Through \"loose two\""_s}));
  writeNotesImage(u"annotate_section_extent"_s);
  ctrlEnter();
  awaitNoDialog();
  EXPECT_EQ(state().highlightedLines(), std::nullopt);
  pumpUntil([&] {
    return storedBody().startsWith(
        u"{start_of_verse}\n[G]Amazing grace\nhow sweet\nloose one\nloose two\n{end_of_verse}"_s);
  });

  // Another kind rewrites both directives.
  rightClickSection(0);
  chooseMenu(u"Edit section"_s);
  awaitDialog();
  QTest::mouseClick(shownDialog()->findChild<QWidget*>(u"annotate-kind-bridge"_s), Qt::LeftButton);
  ctrlEnter();
  pumpUntil([&] { return storedBody().startsWith(u"{start_of_bridge}\n[G]Amazing"_s); });
  // The wait above saw the new start directive. Both directives are written in one edit, so the
  // end directive needs no wait of its own.
  EXPECT_TRUE(storedBody().contains(u"loose two\n{end_of_bridge}"_s));

  // Removing keeps the lines as loose lines; cancelling clears the highlight.
  rightClickSection(0);
  chooseMenu(u"Edit section"_s);
  awaitDialog();
  clickDestructive(u"Remove section"_s);
  pumpUntil([&] {
    return storedBody().startsWith(u"[G]Amazing grace\nhow sweet\nloose one\nloose two\n{start_of_chorus}"_s);
  });

  // Creating on a loose line wraps from it to the end of the run.
  rightClickLine(2);
  chooseMenu(u"Create section"_s);
  awaitDialog();
  EXPECT_EQ(dialogTitle(), u"Add section"_s);
  QStringList single;
  for (QLabel* line : shownDialog()->findChildren<QLabel*>(u"annotate-preview-line"_s)) single << line->text();
  // A section of one line previews as that line alone, without the "From" and "Through" of a
  // longer one.
  EXPECT_EQ(single, (QStringList{u"\"loose one\""_s}));
  for (int i = 0; i < 3; ++i) {
    auto* s = shownDialog()->findChild<StepperControl*>(u"annotate-covers"_s);
    if (s->options().onIncrement) QTest::mouseClick(s->incrementButton(), Qt::LeftButton);
    drainEvents();
  }
  EXPECT_EQ(state().highlightedLines(), std::optional<ChartLineRange>(ChartLineRange{2, 3}));
  root.key(Qt::Key_Escape);
  awaitNoDialog();
  EXPECT_EQ(state().highlightedLines(), std::nullopt);
  rightClickLine(2);
  chooseMenu(u"Create section"_s);
  awaitDialog();
  auto* covers = shownDialog()->findChild<StepperControl*>(u"annotate-covers"_s);
  QTest::mouseClick(covers->incrementButton(), Qt::LeftButton);
  drainEvents();
  ctrlEnter();
  // With nothing else chosen, the new section is a verse without a label.
  pumpUntil([&] {
    return storedBody().startsWith(
        u"[G]Amazing grace\nhow sweet\n{start_of_verse}\nloose one\nloose two\n{end_of_verse}\n"_s);
  });
}

// A section without lines previews as empty at 0 and may take the loose
// line after it.
TEST_F(ChartViewAnnotations, AnEmptySectionPreviewsAsEmpty) {
  givenChart(u"{start_of_bridge: Solo}\n{end_of_bridge}\nloose one\n"_s);
  openIt();
  rightClickSection(0);
  chooseMenu(u"Edit section"_s);
  awaitDialog();
  // Events are drained before reading, so the labels show the state after the last stepper click.
  const auto preview = [&] {
    drainEvents();
    QStringList shown;
    for (QLabel* line : shownDialog()->findChildren<QLabel*>(u"annotate-preview-line"_s)) {
      if (line->isVisible()) shown << line->text();
    }
    return shown;
  };
  EXPECT_EQ(preview(), QStringList{u"(empty section)"_s});
  auto* covers = shownDialog()->findChild<StepperControl*>(u"annotate-covers"_s);
  ASSERT_TRUE(covers);
  // The section covers 0 lines, so there is nothing to take away and the stepper offers no
  // decrement.
  EXPECT_FALSE(covers->options().onDecrement);
  QTest::mouseClick(covers->incrementButton(), Qt::LeftButton);
  EXPECT_EQ(preview(), QStringList{u"\"loose one\""_s});
  root.key(Qt::Key_Escape);
  awaitNoDialog();
  // The preview had already grown to one line; Escape must leave the stored text untouched.
  EXPECT_EQ(storedBody(), u"{start_of_bridge: Solo}\n{end_of_bridge}\nloose one\n"_s);
}

TEST_F(ChartViewAnnotations, AStaleIndexDoesNothing) {
  givenChart();
  openIt();
  // Capturing starts before the two calls and ends before the expectations, so the log of the
  // refused line can be searched.
  testing::internal::CaptureStderr();
  runTask(state().onLineInteract(EmptyLine::instance(), 40, QPointF()));
  runTask(state().onSectionInteract(9, QPointF()));
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(menu());
  EXPECT_FALSE(shownDialog());
  EXPECT_NE(logged.find("line 40 is not in the stored chart"), std::string::npos) << logged;
  // A call that gives up early must not leave row updates held, or the view would stop following
  // the stored song.
  EXPECT_FALSE(state().rowWatcher().songRowUpdatesHeld());
}

TEST_F(ChartViewAnnotations, AChartOverItsLimitIsRefusedAndStaysUnchanged) {
  givenChart();
  openIt();
  Song big = song_;
  // The padding brings the chart to 9,991 characters: 9,990 plus the newline. The comment typed
  // below has 45 characters, so even without its directive it takes the chart past 10,000.
  big.chordproBody = kChart + QString(9990 - kChart.size(), u'x') + u"\n"_s;
  runTask(state().tryUpdateSong(big));
  // Read after the padded chart was saved, so the comparison at the end is with that chart and not
  // with the one first given.
  const QString before = storedBody();
  QCoro::Task<> general = state().authorComment();
  awaitDialog();
  typeAndSave(u"A comment long enough to pass the chart limit"_s);
  pumpUntil([&] { return !message().isEmpty(); });
  EXPECT_TRUE(message().contains(u"10,000"_s)) << message().toStdString();
  EXPECT_EQ(storedBody(), before);
}

TEST_F(ChartViewAnnotations, APickMovesTheNoteAndEscReopensTheEditor) {
  givenChart();
  givenNote(song_, 1, u"move me"_s);
  openIt();
  awaitResolvedCount(1);
  rightClickLine(1);
  chooseMenu(u"Edit note"_s);
  awaitDialog();
  // Starting a move drops unsaved typing. The editor that Escape reopens below must show "move me"
  // and not this text.
  noteField()->setPlainText(u"typed but not kept"_s);
  clickDialogButton("note-editor-move");
  awaitNoDialog();
  ASSERT_TRUE(state().reanchorPending());
  EXPECT_EQ(state().highlightedLines(), std::optional<ChartLineRange>(ChartLineRange{1, 1}));
  // While a pick is pending, changes to the stored song are held back, so the lines offered for
  // picking do not shift under the user.
  EXPECT_TRUE(state().rowWatcher().songRowUpdatesHeld());
  writeNotesImage(u"pick_mode"_s);
  // A heading does nothing; a line outside the chart keeps the pick.
  rightClickSection(0);
  EXPECT_FALSE(menu());
  runTask(state().pickReanchorLine(99));
  EXPECT_TRUE(state().reanchorPending());
  // Esc reopens the editor with the stored text.
  root.key(Qt::Key_Escape);
  awaitDialog();
  EXPECT_FALSE(state().reanchorPending());
  EXPECT_EQ(noteField()->toPlainText(), u"move me"_s);
  root.key(Qt::Key_Escape);
  awaitNoDialog();
  // The hold outlasts the pick because the reopened editor is still at work. It ends some time
  // after the dialog has closed, hence the wait.
  pumpUntil([&] { return !state().rowWatcher().songRowUpdatesHeld(); });

  rightClickLine(1);
  chooseMenu(u"Edit note"_s);
  awaitDialog();
  clickDialogButton("note-editor-move");
  awaitNoDialog();
  // During a pick a right-click on a line chooses that line instead of opening the menu.
  rightClickLine(3);
  pumpUntil([&] { return !state().reanchorPending(); });
  // The pick is over before the chart has necessarily laid out its pins again, so the pin's new
  // place needs its own wait.
  pumpUntil([&] { return pinnedLines() == std::vector<int>{3}; });
  EXPECT_EQ(storedNotes(song_.id)[0].lineAnchor, std::optional<qint64>(3));
  EXPECT_FALSE(state().rowWatcher().songRowUpdatesHeld());
  EXPECT_EQ(state().highlightedLines(), std::nullopt);
}

}  // namespace
}  // namespace qv::test
