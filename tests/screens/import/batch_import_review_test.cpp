/*
 * Tests the dialog in which a user reviews the songs found in a folder before importing them, at
 * three levels: the plain choice model, the text functions, and the open dialog driven by keys and
 * clicks. The dialog tests hand it ready-made rows and a fake commit through the fixture's open(),
 * which keeps the pending result in `answer`. The fake writes what it was asked into the shared
 * CommitProbe, then throws or waits until a test sets `release`. A test therefore sets `fail`
 * before it confirms, or checks the busy dialog while the commit waits and releases it before
 * reading the result.
 */
#include "screens/import/batch_import_review_dialog.h"

#include "core/errors.h"
#include "import_test_support.h"
#include "screens/import/batch_import_review_row.h"
#include "support/test_image.h"
#include "ui/dialog_text.h"
#include "ui/form_controls.h"
#include "ui/library/library_empty_state.h"
#include "ui/lists/focus_node.h"
#include "ui/search/adaptive_search_field.h"
#include "ui/search/search_list_picker_dialog.h"
#include "ui/theme/app_theme.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>
#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>

namespace qv {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::drainEvents;
using test::pumpUntil;

// The kind is taken as given and no existingSongId is set, so a duplicate built here counts as a
// duplicate within the folder, not of a library song.
BatchImportRow reviewRow(const QString& file, const QString& title, BatchImportRowKind kind,
                         const QString& artist = QString()) {
  BatchImportRow row;
  row.entry = std::make_shared<IoImportFolderEntry>(u"/import/"_s + file);
  row.formatLabel = u"ChordPro"_s;
  row.title = title;
  row.artist = artist;
  row.kind = kind;
  if (kind == BatchImportRowKind::unreadable) row.reason = u"Couldn't read this file"_s;
  return row;
}

// The existingSongId is what makes the duplicate replaceable and gives it the "Already in library"
// status. An empty existingArtist is allowed and just shortens that status.
BatchImportRow libraryDuplicate(const QString& file, const QString& title, const QString& existingArtist) {
  BatchImportRow row = reviewRow(file, title, BatchImportRowKind::duplicate);
  row.existingSongId = u"song-"_s + title;
  row.existingArtist = existingArtist;
  return row;
}

// new, library duplicate, duplicate in folder, unreadable.
QList<BatchImportRow> mixedRows() {
  // The position in this list is the row index used by the choices, the commit sets and rowOf(): 0
  // new, 1 in the library, 2 repeating the title of row 0, 3 unreadable. Reordering the rows
  // breaks the numbers in the tests.
  return {reviewRow(u"01 - Intro.cho"_s, u"Intro"_s, BatchImportRowKind::newSong, u"The Band"_s),
          libraryDuplicate(u"02 - Song.txt"_s, u"Song"_s, u"Old Artist"_s),
          reviewRow(u"03 - Intro.cho"_s, u"Intro"_s, BatchImportRowKind::duplicate),
          reviewRow(u"04 - Broken.pdf"_s, u"Broken"_s, BatchImportRowKind::unreadable)};
}

TEST(BatchImportChoices, FollowTheRulesOfCheckAndReplace) {
  const QList<BatchImportRow> rows = mixedRows();
  BatchImportChoices choices(rows);
  // Of the four kinds, new songs alone start checked; both sorts of duplicate wait for the user.
  EXPECT_EQ(choices.checked(), QSet<int>({0}));
  EXPECT_TRUE(choices.anyReplaceable());

  // Replace checks; unchecking drops the mark; checking again is New.
  choices.setReplace(1, true);
  EXPECT_TRUE(choices.isChecked(1));
  EXPECT_TRUE(choices.isReplaced(1));
  choices.toggle(1);
  EXPECT_FALSE(choices.isChecked(1));
  EXPECT_FALSE(choices.isReplaced(1));
  choices.toggle(1);
  EXPECT_TRUE(choices.isChecked(1));
  EXPECT_FALSE(choices.isReplaced(1));
  // New leaves the check.
  choices.setReplace(1, true);
  choices.setReplace(1, false);
  EXPECT_TRUE(choices.isChecked(1));
  // Replace only for library duplicates; the unreadable row by no road.
  choices.setReplace(2, true);
  EXPECT_FALSE(choices.isReplaced(2));
  choices.toggle(3);
  choices.setReplace(3, true);
  // The unreadable index is passed in on purpose: checkAll has to filter it out itself, so {0, 1,
  // 2, 3} leaves {0, 1, 2} checked.
  choices.checkAll({0, 1, 2, 3});
  EXPECT_FALSE(choices.isChecked(3));
  EXPECT_EQ(choices.checked(), QSet<int>({0, 1, 2}));

  choices.replaceAllDuplicates();
  // Row 2 is a duplicate and checked as well, but there is no library song behind it to replace,
  // so the mark goes to row 1 alone.
  EXPECT_EQ(choices.replace(), QSet<int>({1}));
  // Only checked rows carry their mark into the commit.
  BatchImportChoices marks(rows);
  marks.setReplace(1, true);
  marks.toggle(1);
  EXPECT_TRUE(marks.checkedReplace().isEmpty());
}

TEST(BatchImportChoices, ConfirmNeedsACheckOrADuplicateSetlistAndANameThatIsNotBlank) {
  const QList<BatchImportRow> duplicates = {libraryDuplicate(u"a.cho"_s, u"A"_s, QString()),
                                            libraryDuplicate(u"b.cho"_s, u"B"_s, QString())};
  BatchImportChoices choices(duplicates);
  EXPECT_TRUE(choices.checked().isEmpty());
  EXPECT_FALSE(choices.canConfirm(false, QString()));
  // Nothing is checked here, yet a named setlist is enough, because the songs already in the
  // library can fill it.
  EXPECT_TRUE(choices.canConfirm(true, u"Gig"_s));
  EXPECT_FALSE(choices.canConfirm(true, u"   "_s));
  choices.toggle(0);
  EXPECT_TRUE(choices.canConfirm(false, QString()));
  // A checked row does not make up for a blank name while the setlist is wanted. Without the
  // setlist the name is ignored, as the line before shows with a null one.
  EXPECT_FALSE(choices.canConfirm(true, u"  "_s));
}

TEST(BatchImportReviewTexts, CountsConfirmStatusAndHeadline) {
  EXPECT_EQ(batchImportCountsLine(mixedRows()),
            u"1 new · 1 already in library · 1 duplicate in folder · 1 unreadable"_s);
  QList<BatchImportRow> fresh;
  for (int i = 0; i < 12; ++i) fresh << reviewRow(u"f%1.cho"_s.arg(i), u"T%1"_s.arg(i), BatchImportRowKind::newSong);
  // Kinds with no rows are left out of the line instead of being shown as zero.
  EXPECT_EQ(batchImportCountsLine(fresh), u"12 new"_s);
  EXPECT_EQ(batchImportConfirmLabel(1), u"Import 1 song"_s);
  EXPECT_EQ(batchImportConfirmLabel(12), u"Import 12 songs"_s);
  const QList<BatchImportRow> rows = mixedRows();
  EXPECT_EQ(batchImportRowHeadline(rows[0]), u"Intro · The Band"_s);
  // A row without an artist gets the bare title, with no separator left hanging.
  EXPECT_EQ(batchImportRowHeadline(rows[2]), u"Intro"_s);
  EXPECT_EQ(batchImportRowStatus(rows[0]), std::nullopt);
  EXPECT_EQ(batchImportRowStatus(rows[1]), u"Already in library · Old Artist"_s);
  EXPECT_EQ(batchImportRowStatus(libraryDuplicate(u"x"_s, u"X"_s, QString())), u"Already in library"_s);
  EXPECT_EQ(batchImportRowStatus(rows[2]), u"Duplicate in folder"_s);
  EXPECT_EQ(batchImportRowStatus(rows[3]), u"Couldn't read this file"_s);
  // Title, artist and file name are joined in lower case, which is why a search can find a row by
  // its file name.
  EXPECT_EQ(batchImportRowSearchText(rows[0]), u"intro the band 01 - intro.cho"_s);
}

// What the fake commit was asked, and the gate it waits at.
struct CommitProbe {
  QSet<int> chosen;
  QSet<int> replace;
  std::optional<QString> setlistName;
  int calls = 0;
  // Holds the fake commit open while false, so that a test can look at the dialog in the middle of
  // an import.
  bool release = false;
  bool fail = false;
};

// A coroutine whose parameters are taken by value: they are copied into its frame and stay valid
// across the waits, and the shared probe lives as long as the task does.
QCoro::Task<BatchImportCommitResult> probeCommit(std::shared_ptr<CommitProbe> probe, QSet<int> chosen,
                                                 QSet<int> replace, std::optional<QString> setlistName,
                                                 std::function<void(int, int)> onProgress) {
  probe->chosen = chosen;
  probe->replace = replace;
  probe->setlistName = setlistName;
  // Counted after the sets and the name are stored and before the first wait, so a test that sees
  // calls == 1 can read the other fields.
  ++probe->calls;
  // Thrown inside a coroutine, the error is kept in the task and surfaces where the task is
  // awaited, not at the call.
  if (probe->fail) throw StateError(u"The band could not be read."_s);
  // The single progress report; with two chosen rows it gives "Importing 1 of 2...", which then
  // stands until the release.
  onProgress(1, static_cast<int>(chosen.size()));
  while (!probe->release) co_await QCoro::sleepFor(5ms);
  BatchImportCommitResult result;
  result.importedCount = static_cast<int>(chosen.size());
  co_return result;
}

class BatchImportReview : public ::testing::Test {
 protected:
  // The root is itself a fixture but is held as a member, so the test framework does not run its
  // SetUp and TearDown; they have to be forwarded.
  void SetUp() override { root.SetUp(); }
  void TearDown() override { root.TearDown(); }

  using Dialog = SearchListPickerDialog<int>;

  // Shows the dialog and waits for it to be on top. Returns null if that takes more than 5 s or
  // the dialog is not a picker over int, hence the ASSERT_NE after each call. A null `setlist`
  // opens the dialog without the setlist pane.
  Dialog* open(QList<BatchImportRow> rows, std::optional<QString> setlist) {
    BatchImportReviewInputs inputs;
    // The name ends up in the title that dialogTitled() waits for below, so the two strings must
    // change together.
    inputs.bandName = u"Friday Band"_s;
    inputs.rows = std::move(rows);
    inputs.suggestedSetlistName = setlist;
    // A local copy lets the lambda capture the shared pointer itself instead of `this`, so the
    // commit does not depend on the fixture.
    auto commitProbe = probe;
    inputs.commit = [commitProbe](QSet<int> chosen, QSet<int> replace, std::optional<QString> name,
                                  std::function<void(int, int)> onProgress) {
      return probeCommit(commitProbe, std::move(chosen), std::move(replace), std::move(name), std::move(onProgress));
    };
    answer.emplace(showBatchImportReviewDialog(root.navigator, std::move(inputs)));
    auto* dialog = dynamic_cast<Dialog*>(test::dialogTitled(root.navigator, u"Import into Friday Band"_s));
    drainEvents();
    return dialog;
  }
  // Searches by object name, which more than one button may carry, and takes the first visible
  // one.
  QPushButton* confirmButton(Dialog* dialog) {
    for (QPushButton* button : dialog->surface()->findChildren<QPushButton*>(u"dialog-confirm"_s))
      if (button->isVisible()) return button;
    return nullptr;
  }
  QString confirmText(Dialog* dialog) {
    QPushButton* button = confirmButton(dialog);
    // With no visible button the text tells how many hidden ones exist, so a failed comparison
    // explains itself.
    return button ? button->text()
                  : u"(no visible confirm of %1)"_s.arg(
                        dialog->surface()->findChildren<QPushButton*>(u"dialog-confirm"_s).size());
  }
  bool confirmEnabled(Dialog* dialog) {
    QPushButton* button = confirmButton(dialog);
    return button && button->isEnabled();
  }
  QList<BatchImportReviewRow*> rows(Dialog* dialog) { return dialog->findChildren<BatchImportReviewRow*>(); }
  // `index` is the position in the full row list, not on screen. A row that is hidden or not built
  // gives null.
  BatchImportReviewRow* rowOf(Dialog* dialog, int index) {
    for (BatchImportReviewRow* row : rows(dialog))
      if (row->rowIndex() == index && row->isVisible()) return row;
    return nullptr;
  }
  void typeSearch(Dialog* dialog, const QString& text) {
    QLineEdit* field = dialog->picker()->searchField()->findChild<QLineEdit*>();
    field->setFocus();
    // With the old query selected, the typed keys replace it instead of being added to it.
    field->selectAll();
    QTest::keyClicks(field, text);
    drainEvents();
  }

  // Declared first and therefore destroyed last, after the pending answer and the probe.
  test::ImportTestRoot root;
  std::shared_ptr<CommitProbe> probe = std::make_shared<CommitProbe>();
  std::optional<test::Answer<std::optional<BatchImportCommitResult>>> answer;
};

// The tests that write pictures run in a dark and a light theme.
class BatchImportReviewThemed : public BatchImportReview, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    // Must come first: it sets up the window on which the light theme is put, and the theme has to
    // be there before a dialog is built.
    BatchImportReview::SetUp();
    // The parameter is a const char*, so it is wrapped in a std::string to compare the text and
    // not the pointers.
    if (std::string(GetParam()) == "light") test::useLightTheme(root.window.get());
  }
};

INSTANTIATE_TEST_SUITE_P(Themes, BatchImportReviewThemed, ::testing::Values("dark", "light"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_F(BatchImportReview, AllNewRowsAreCheckedAndTheFrameFollowsTheSetlistOffer) {
  QList<BatchImportRow> fresh;
  for (int i = 0; i < 12; ++i)
    fresh << reviewRow(u"f%1.cho"_s.arg(i), u"Song %1"_s.arg(i), BatchImportRowKind::newSong);
  Dialog* dialog = open(fresh, std::nullopt);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->spec().width, QvDialogWidth::wide);
  EXPECT_EQ(confirmText(dialog), u"Import 12 songs"_s);
  EXPECT_EQ(dialog->spec().confirmTooltip, u"Import selected songs"_s);
  EXPECT_EQ(dialog->spec().cancelTooltip, u"Cancel import"_s);
  EXPECT_EQ(dialog->findChild<DenseCheckboxRow*>(), nullptr);
  EXPECT_EQ(test::labelText(dialog, u"batch-import-counts"_s), u"12 new"_s);
  EXPECT_EQ(dialog->findChild<QPushButton*>(u"batch-import-replace-all"_s), nullptr);
  // Space in the list toggles the highlighted row.
  root.key(Qt::Key_Down);
  // Space means a toggle only while the list has the focus, so this is made sure of before the key
  // is sent.
  ASSERT_TRUE(dialog->picker()->listFocusNode()->hasFocus());
  root.key(Qt::Key_Space);
  EXPECT_EQ(confirmText(dialog), u"Import 11 songs"_s);
  root.key(Qt::Key_Space);
  EXPECT_EQ(confirmText(dialog), u"Import 12 songs"_s);
  root.key(Qt::Key_Escape);
  // Cancelling yields an empty optional, which the opener can tell from a result that imported
  // nothing.
  EXPECT_EQ(answer->value(), std::nullopt);
}

TEST_P(BatchImportReviewThemed, ChoicesSearchKeysAndTheCommitWithASetlist) {
  Dialog* dialog = open(mixedRows(), u"Gig"_s);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->spec().width, QvDialogWidth::twoPane);
  EXPECT_EQ(test::labelText(dialog, u"batch-import-counts"_s),
            u"1 new · 1 already in library · 1 duplicate in folder · 1 unreadable"_s);
  auto* setlistField = dialog->findChild<QLineEdit*>(u"batch-import-setlist-name"_s);
  ASSERT_NE(setlistField, nullptr);
  EXPECT_EQ(setlistField->text(), u"Gig"_s);
  EXPECT_TRUE(setlistField->isEnabled());
  EXPECT_EQ(confirmText(dialog), u"Import 1 song"_s);
  ASSERT_NE(rowOf(dialog, 1), nullptr);
  // The label may cut its visible text to fit the width, so the uncut text is compared.
  EXPECT_EQ(static_cast<DialogElidedLabel*>(rowOf(dialog, 1)->statusLabel())->fullText(),
            u"Already in library · Old Artist"_s);
  EXPECT_EQ(rowOf(dialog, 0)->statusLabel(), nullptr);
  test::writeThemedImage(root.window.get(), u"review-setlist"_s);

  // With the setlist pane the rows are out of the Tab order.
  QWidget* list = dialog->picker()->contentView();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->focusPolicy() & Qt::TabFocus, 0);
  bool tabReachedTheList = false;
  for (int i = 0; i < 8; ++i) {
    root.key(Qt::Key_Tab);
    // The flag stays set once the list has had the focus, so a Tab that merely passes through it
    // is caught too.
    tabReachedTheList = tabReachedTheList || dialog->picker()->listFocusNode()->hasFocus();
  }
  EXPECT_FALSE(tabReachedTheList);
  dialog->picker()->searchField()->findChild<QLineEdit*>()->setFocus();
  drainEvents();

  // Ctrl+A in the search field checks every readable row, never the
  // unreadable one.
  root.key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(confirmText(dialog), u"Import 3 songs"_s);
  EXPECT_FALSE(rowOf(dialog, 3)->checkBox()->isChecked());
  // A click on the unreadable row changes nothing.
  {
    BatchImportReviewRow* unreadable = rowOf(dialog, 3);
    const QPointF at(unreadable->width() / 2.0, unreadable->height() / 2.0);
    // Sent straight to the row, so that no child widget under the middle point takes the click in
    // its place.
    QMouseEvent release(QEvent::MouseButtonRelease, at, unreadable->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(unreadable, &release);
    drainEvents();
  }
  EXPECT_EQ(confirmText(dialog), u"Import 3 songs"_s);
  // Replace all duplicates marks the library duplicate.
  QTest::mouseClick(dialog->findChild<QPushButton*>(u"batch-import-replace-all"_s), Qt::LeftButton);
  drainEvents();
  EXPECT_TRUE(rowOf(dialog, 1)->replaceToggle()->value());

  // No match: the empty state; clearing keeps the checks.
  typeSearch(dialog, u"zzz"_s);
  auto* empty = dialog->findChild<LibraryEmptyState*>();
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->isVisible());
  test::writeThemedImage(root.window.get(), u"review-no-matches"_s);
  typeSearch(dialog, QString());
  EXPECT_EQ(confirmText(dialog), u"Import 3 songs"_s);
  // A search by file name; Enter in the field toggles the highlighted row.
  typeSearch(dialog, u"03 - intro"_s);
  root.key(Qt::Key_Down);
  root.key(Qt::Key_Up);
  dialog->picker()->searchField()->findChild<QLineEdit*>()->setFocus();
  drainEvents();
  root.key(Qt::Key_Return);
  // 3 checked less row 2 makes 2; the commit below gets {0, 1}.
  EXPECT_EQ(confirmText(dialog), u"Import 2 songs"_s);
  typeSearch(dialog, QString());

  // A space in the setlist name is typed, not a toggle.
  setlistField->setFocus();
  setlistField->setText(u"Gig"_s);
  root.key(Qt::Key_Space);
  EXPECT_EQ(setlistField->text(), u"Gig "_s);
  EXPECT_EQ(confirmText(dialog), u"Import 2 songs"_s);
  // Blanks only: confirm is off.
  setlistField->selectAll();
  QTest::keyClicks(setlistField, u"   "_s);
  drainEvents();
  // Two rows are still checked, so the blank setlist name alone turns confirm off.
  EXPECT_FALSE(confirmEnabled(dialog));
  setlistField->selectAll();
  QTest::keyClicks(setlistField, u"  Friday  "_s);
  drainEvents();
  EXPECT_TRUE(confirmEnabled(dialog));

  root.key(Qt::Key_Return, Qt::ControlModifier);
  pumpUntil([&] { return probe->calls == 1; });
  EXPECT_EQ(probe->chosen, QSet<int>({0, 1}));
  EXPECT_EQ(probe->replace, QSet<int>({1}));
  // The field holds "  Friday  "; the commit receives the name trimmed.
  EXPECT_EQ(probe->setlistName, u"Friday"_s);
  pumpUntil([&] { return confirmText(dialog) == u"Importing 1 of 2..."_s; });
  // Importing: nothing changes and nothing closes the dialog.
  EXPECT_FALSE(setlistField->isEnabled());
  EXPECT_FALSE(dialog->findChild<QPushButton*>(u"batch-import-replace-all"_s)->isEnabled());
  EXPECT_FALSE(dialog->findChild<DenseCheckboxRow*>()->isEnabled());
  test::writeThemedImage(root.window.get(), u"review-importing"_s);
  root.key(Qt::Key_Escape);
  root.key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(test::topDialog(root.navigator), dialog);
  // Popping the route from code is refused as well as Escape, so the running commit keeps its
  // dialog.
  EXPECT_FALSE(root.navigator->pop());
  EXPECT_EQ(test::topDialog(root.navigator), dialog);
  probe->release = true;
  const std::optional<BatchImportCommitResult> result = answer->value();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->importedCount, 2);
}

TEST_F(BatchImportReview, OnlyLibraryDuplicatesConfirmOnlyWithTheSetlist) {
  Dialog* dialog = open(
      {libraryDuplicate(u"01 - A.cho"_s, u"A"_s, QString()), libraryDuplicate(u"02 - B.cho"_s, u"B"_s, u"Artist"_s)},
      u"Set"_s);
  ASSERT_NE(dialog, nullptr);
  // The label counts checked rows, which is 0 here, while confirm stays enabled through the
  // setlist.
  EXPECT_EQ(confirmText(dialog), u"Import 0 songs"_s);
  EXPECT_TRUE(confirmEnabled(dialog));
  QCheckBox* create = dialog->findChild<DenseCheckboxRow*>()->checkBox();
  QTest::mouseClick(create, Qt::LeftButton);
  drainEvents();
  // With the setlist switched off and no row checked there is nothing left to do.
  EXPECT_FALSE(confirmEnabled(dialog));
  EXPECT_FALSE(dialog->findChild<QLineEdit*>(u"batch-import-setlist-name"_s)->isEnabled());
  // The New/Replace toggle: Replace checks the row.
  // Replace on the toggle checks the row.
  FlatToggle* toggle = rowOf(dialog, 0)->replaceToggle();
  ASSERT_NE(toggle, nullptr);
  QTest::mouseClick(toggle->segments().at(1), Qt::LeftButton);
  drainEvents();
  EXPECT_TRUE(rowOf(dialog, 0)->checkBox()->isChecked());
  EXPECT_EQ(confirmText(dialog), u"Import 1 song"_s);
  EXPECT_TRUE(confirmEnabled(dialog));
  root.key(Qt::Key_Escape);
  EXPECT_EQ(answer->value(), std::nullopt);
  EXPECT_EQ(probe->calls, 0);
}

TEST_F(BatchImportReview, AFailedCommitClosesTheDialogAndReachesTheOpener) {
  probe->fail = true;
  Dialog* dialog = open(mixedRows(), std::nullopt);
  ASSERT_NE(dialog, nullptr);
  root.key(Qt::Key_Return, Qt::ControlModifier);
  try {
    answer->value();
    // Reached only if value() returns without throwing.
    ADD_FAILURE() << "the commit's failure did not reach the opener";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), u"The band could not be read."_s);
  }
  EXPECT_EQ(test::topDialog(root.navigator), nullptr);
}

}  // namespace
}  // namespace qv
