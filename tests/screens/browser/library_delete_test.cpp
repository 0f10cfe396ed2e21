/*
 * Takes library deletes from the confirmation to the undo, over a real database, the menu tests'
 * root window and a minimal browser. A test starts the delete as a coroutine, presses a button in
 * the dialog on the root's navigator and only then takes the answer, because the delete waits for
 * that dialog. What deleting and restoring mean is passed in as callables, so some cases use the
 * repositories and others throw or do nothing. The toast's button and Ctrl+Z lead to the same
 * undo, so tests check the toast together with PendingUndo.
 */
#include "screens/browser/library_delete.h"

#include "browser_test_support.h"
#include "core/background_task.h"
#include "core/errors.h"
#include "fakes/library_fixture.h"
#include "keyboard/keyboard_hints.h"
#include "keyboard/list_multi_selection.h"
#include "keyboard/pending_undo.h"
#include "menu/app_shortcuts.h"
#include "records/entity_limits.h"
#include "repositories/drift_repositories.h"
#include "repositories/setlist_repository.h"
#include "repositories/song_repository.h"
#include "support/test_image.h"
#include "ui/foundation/navigator.h"
#include "ui/library_screen.h"
#include "ui/lists/focus_node.h"
#include "ui/widgets/message_bar_host.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::dialogTexts;
using test::drainEvents;
using test::pumpUntil;
using test::runTask;

using ItemAction = std::function<QCoro::Task<>(std::vector<QString>)>;
using NameOf = std::function<QString(const QString&)>;

// Serves as both the remove and the restore action, chosen by `deleted`. The ids are handled one
// after another, so an error leaves the earlier ones changed. The arguments are taken by value
// because the coroutine outlives the call that starts it.
QCoro::Task<> setlistsDeleted(std::shared_ptr<DriftRepositories> repositories, std::vector<QString> ids, bool deleted) {
  for (const QString& id : ids) {
    if (deleted) {
      co_await repositories->setlists().softDelete(id, u"local-user"_qs);
    } else {
      co_await repositories->setlists().restore(id, u"local-user"_qs);
    }
  }
}

// Awaits the delete; its arguments live in the coroutine's frame.
QCoro::Task<bool> runDelete(LibraryBrowser* browser, std::vector<QString> items, NameOf nameOf, QString noun,
                            ItemAction restore, ItemAction remove) {
  QCoro::Task<> running = deleteLibrarySelection<QString>(*browser, std::move(items), nameOf, noun, restore, remove);
  co_await running;
  // True only means that the delete ran to its end without an error; a cancelled confirmation
  // gives true as well. The value is there for Answer<bool> to hold.
  co_return true;
}

// The browser a host hands its actions: a list focus node and a selection
// over a plain page in the Songs tab.
class RecordingBrowser final : public QWidget, public LibraryBrowser {
 public:
  explicit RecordingBrowser(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    list_ = new QWidget(this);
    list_->setFocusPolicy(Qt::StrongFocus);
    (new QVBoxLayout(this))->addWidget(list_);
    // The node can only be bound once the list widget exists.
    listNode_.bind(list_);
  }
  QString query() const override { return {}; }
  bool lyricsSearchOn() const override { return false; }
  // The interface's getters are const but hand out mutable objects, hence the casts here and
  // below.
  FocusNode* listFocusNode() const override { return const_cast<FocusNode*>(&listNode_); }
  // This browser has no empty state, so focusListOrEmptyState() goes to the list in any case.
  FocusNode* emptyStateFocusNode() const override { return nullptr; }
  ListNavigatorKey* navigatorKey() const override { return const_cast<ListNavigatorKey*>(&key_); }
  ListMultiSelection* selection() const override { return const_cast<ListMultiSelection*>(&selection_); }
  QWidget* browserView() const override { return const_cast<RecordingBrowser*>(this); }
  bool focusListOrEmptyState() override {
    listNode_.requestFocus();
    return true;
  }
  void restoreDefaultFocus() override { focusListOrEmptyState(); }

 private:
  QWidget* list_;
  FocusNode listNode_;
  ListNavigatorKey key_;
  ListMultiSelection selection_;
};

class LibraryDeletes : public test::LibraryFixture {
 protected:
  // The order matters: the repositories need the open database, and the Songs tab exists only once
  // the root is set up.
  void SetUp() override {
    LibraryFixture::SetUp();
    root.SetUp();
    repositories = std::make_shared<DriftRepositories>(db());
    seedSongs(test::kLocalBand, 3);
    seedSetlists(test::kLocalBand, 3);
    QWidget* songsTab = root.tabs->widget(0);
    // The tab is the parent and so owns the browser; the fixture keeps a plain pointer.
    browser = new RecordingBrowser(songsTab);
    songsTab->layout()->addWidget(browser);
    browser->show();
    drainEvents();
  }
  void TearDown() override {
    // The reverse of SetUp(): the root goes down while the library is still there.
    root.TearDown();
    LibraryFixture::TearDown();
  }

  bool deleted(const QString& table, const QString& id) {
    // A table name cannot be bound as an SQL parameter, so it is put into the text, while the id
    // is bound.
    return scalar(QStringLiteral("SELECT deleted FROM %1 WHERE id = ?").arg(table), {id}) != 0;
  }
  QString toast() const { return root.bars->currentMessage(); }
  QString toastAction() const { return root.bars->actionButton() ? root.bars->actionButton()->text() : QString(); }

  // Deletes the song ids through deleteLibrarySelection with the real
  // repository.
  test::Answer<bool> deleteSongs(QStringList ids) {
    std::vector<QString> items(ids.begin(), ids.end());
    // Toggling checks an unchecked item, so the ids must not be selected already; a second toggle
    // would uncheck them.
    for (const QString& id : ids) browser->selection()->toggle(ListItemId(id));
    return test::Answer<bool>(deleting(std::move(items)));
  }
  QCoro::Task<bool> deleting(std::vector<QString> items) {
    auto songs = repositories;
    // The name is "T" plus the last character of the id, so "seed-band-local-1" reads as "T1".
    // This fits only ids whose number has one digit.
    NameOf nameOf = [](const QString& id) { return u"T"_qs + id.right(1); };
    // The undo runs after the delete's coroutine has ended, so the action shares ownership of the
    // repositories instead of borrowing them.
    ItemAction restore = [songs](std::vector<QString> ids) {
      return songs->songs().restoreMany(QStringList(ids.begin(), ids.end()), u"local-user"_qs);
    };
    ItemAction remove = [songs](std::vector<QString> ids) {
      return songs->songs().softDeleteMany(QStringList(ids.begin(), ids.end()), u"local-user"_qs);
    };
    return runDelete(browser, std::move(items), nameOf, u"song"_qs, restore, remove);
  }
  void ctrlZ() { root.key(Qt::Key_Z, Qt::ControlModifier); }

  test::BrowserTestRoot root;
  std::shared_ptr<DriftRepositories> repositories;
  RecordingBrowser* browser = nullptr;
};

// These ids follow from the seeding in SetUp(), and their last digit gives the names "T1" and "T2"
// in the expected texts.
const QString kSong1 = u"seed-band-local-1"_qs;
const QString kSong2 = u"seed-band-local-2"_qs;

TEST_F(LibraryDeletes, OneCheckedSongAsksByNameAndItsUndoRunsOnce) {
  auto answer = deleteSongs({kSong1});
  QvDialog* dialog = test::shownConfirmation(root.navigator);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialogTexts(dialog).contains(u"Delete song?"_qs)) << dialogTexts(dialog).join(u'|').toStdString();
  EXPECT_TRUE(dialogTexts(dialog).contains(u"Delete \"T1\"? You can undo this right after."_qs));
  test::pressDialogButton(dialog, u"Delete"_qs);
  EXPECT_TRUE(answer.value());
  EXPECT_TRUE(deleted(u"songs"_qs, kSong1));
  EXPECT_TRUE(browser->selection()->isEmpty());
  // With the dialog gone, the focus has to be back on the list, so the keyboard keeps working
  // there.
  EXPECT_TRUE(browser->listFocusNode()->hasFocus());
  EXPECT_EQ(toast(), u"Deleted \"T1\""_qs);
  EXPECT_EQ(toastAction(), u"Undo (Ctrl+Z)"_qs);
  test::writeTestImage(root.window->grab().toImage(), u"screens/browser", u"undo-toast-dark");

  ctrlZ();
  // The restore runs asynchronously after the key press, so the row is polled.
  pumpUntil([&] { return !deleted(u"songs"_qs, kSong1); });
  EXPECT_EQ(toast(), QString());
  EXPECT_FALSE(PendingUndo::instance().isArmed());
  // A second Ctrl+Z finds nothing to undo.
  runTask(repositories->songs().softDelete(kSong1, u"local-user"_qs));
  // The song was deleted again straight through the repository, which arms no undo. An undo still
  // armed from before would bring it back here.
  ctrlZ();
  drainEvents();
  EXPECT_TRUE(deleted(u"songs"_qs, kSong1));
}

TEST_F(LibraryDeletes, TheToastButtonUndoesAndReadsUndoWithHintsOff) {
  shortcutHintsOff().setValue(true);
  auto answer = deleteSongs({kSong2});
  test::pressDialogButton(test::shownConfirmation(root.navigator), u"Delete"_qs);
  EXPECT_TRUE(answer.value());
  EXPECT_EQ(toastAction(), u"Undo"_qs);
  QTest::mouseClick(root.bars->actionButton(), Qt::LeftButton);
  pumpUntil([&] { return !deleted(u"songs"_qs, kSong2); });
  EXPECT_FALSE(PendingUndo::instance().isArmed());
  // Put back because other cases expect the label with its shortcut, "Undo (Ctrl+Z)".
  shortcutHintsOff().setValue(false);
}

TEST_F(LibraryDeletes, SeveralSetlistsAreCountedAndCancelKeepsEverything) {
  const std::vector<QString> sets = {u"set-band-local-1"_qs, u"set-band-local-2"_qs, u"set-band-local-3"_qs};
  for (const QString& id : sets) browser->selection()->toggle(ListItemId(id));
  auto repos = repositories;
  ItemAction remove = [repos](std::vector<QString> ids) { return setlistsDeleted(repos, std::move(ids), true); };
  ItemAction restore = [repos](std::vector<QString> ids) { return setlistsDeleted(repos, std::move(ids), false); };
  NameOf nameOf = [](const QString& id) { return id; };

  test::Answer<bool> cancelled(runDelete(browser, sets, nameOf, u"setlist"_qs, restore, remove));
  QvDialog* dialog = test::shownConfirmation(root.navigator);
  // With several items the title gives the count and the text leaves the names out, unlike the
  // question for one song.
  EXPECT_TRUE(dialogTexts(dialog).contains(u"Delete 3 setlists?"_qs));
  EXPECT_TRUE(dialogTexts(dialog).contains(u"You can undo this right after."_qs));
  test::pressDialogButton(dialog, u"Cancel"_qs);
  EXPECT_TRUE(cancelled.value());
  // Cancelling leaves the three items checked and the rows untouched, so the same ids can be
  // deleted in the second run.
  EXPECT_EQ(browser->selection()->length(), 3);
  EXPECT_FALSE(deleted(u"setlists"_qs, sets[0]));
  EXPECT_EQ(toast(), QString());

  test::Answer<bool> confirmed(runDelete(browser, sets, nameOf, u"setlist"_qs, restore, remove));
  test::pressDialogButton(test::shownConfirmation(root.navigator), u"Delete"_qs);
  EXPECT_TRUE(confirmed.value());
  EXPECT_EQ(toast(), u"3 setlists deleted"_qs);
  for (const QString& id : sets) EXPECT_TRUE(deleted(u"setlists"_qs, id));
}

TEST_F(LibraryDeletes, ASecondDeleteReplacesTheToastAndCtrlZUndoesOnlyIt) {
  auto first = deleteSongs({kSong1});
  test::pressDialogButton(test::shownConfirmation(root.navigator), u"Delete"_qs);
  EXPECT_TRUE(first.value());
  auto second = deleteSongs({kSong2});
  test::pressDialogButton(test::shownConfirmation(root.navigator), u"Delete"_qs);
  EXPECT_TRUE(second.value());
  EXPECT_EQ(toast(), u"Deleted \"T2\""_qs);
  // Only the latest delete can be undone: this brings back the second song, and the next Ctrl+Z
  // finds nothing, so the first stays deleted.
  ctrlZ();
  pumpUntil([&] { return !deleted(u"songs"_qs, kSong2); });
  EXPECT_TRUE(deleted(u"songs"_qs, kSong1));
  ctrlZ();
  drainEvents();
  EXPECT_TRUE(deleted(u"songs"_qs, kSong1));
}

TEST_F(LibraryDeletes, TheToastOutlastsAMinuteAndGoesWithAPushedScreen) {
  auto answer = deleteSongs({kSong1});
  test::pressDialogButton(test::shownConfirmation(root.navigator), u"Delete"_qs);
  EXPECT_TRUE(answer.value());
  // Moves the root's test timers on by a minute without waiting; a toast that timed out within
  // that span would be gone.
  root.timers.advance(60s);
  drainEvents();
  EXPECT_EQ(toast(), u"Deleted \"T1\""_qs);
  EXPECT_TRUE(PendingUndo::instance().isArmed());
  // Run detached, as the test looks only at what the push does to the toast and not at the pushed
  // screen's result.
  runDetached(u"push"_qs, pushLibraryScreen(browser, [] { return new QWidget; }));
  drainEvents();
  EXPECT_EQ(toast(), QString());
  EXPECT_FALSE(PendingUndo::instance().isArmed());
  // The undo went away with the toast, so the key must not restore a song from beneath another
  // screen.
  ctrlZ();
  drainEvents();
  EXPECT_TRUE(deleted(u"songs"_qs, kSong1));
}

TEST_F(LibraryDeletes, AHorizontalDragOnTheBarSwipesTheToastAway) {
  auto answer = deleteSongs({kSong1});
  test::pressDialogButton(test::shownConfirmation(root.navigator), u"Delete"_qs);
  EXPECT_TRUE(answer.value());
  ASSERT_EQ(toast(), u"Deleted \"T1\""_qs);
  MessageBarHost* bar = root.bars;
  const QPoint start(20, bar->height() / 2);
  QTest::mousePress(bar, Qt::LeftButton, {}, start);
  // Built by hand to carry the left button as held, with no button as the one that changed, the
  // way a drag's move is reported. It goes 80 pixels across and 2 down, from x 20 to x 100, so the
  // movement is clearly horizontal.
  QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(80, 2)), bar->mapToGlobal(QPointF(start + QPoint(80, 2))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(bar, &move);
  QTest::mouseRelease(bar, Qt::LeftButton, {}, start + QPoint(80, 2));
  drainEvents();
  EXPECT_EQ(toast(), QString());
  // Swiping the toast away gives up the undo too.
  EXPECT_FALSE(PendingUndo::instance().isArmed());
}

TEST_F(LibraryDeletes, AFailingDeleteShowsNoToastAndKeepsTheSelection) {
  browser->selection()->toggle(ListItemId(kSong1));
  ItemAction remove = [](std::vector<QString>) -> QCoro::Task<> {
    throw StateError(u"disk full"_qs);
    // Never reached, but it makes the lambda a coroutine, so the error comes out of the awaited
    // task as it would from a repository.
    co_return;
  };
  ItemAction restore = [](std::vector<QString>) -> QCoro::Task<> { co_return; };
  NameOf nameOf = [](const QString& id) { return id; };
  test::Answer<bool> failing(runDelete(browser, {kSong1}, nameOf, u"song"_qs, restore, remove));
  test::pressDialogButton(test::shownConfirmation(root.navigator), u"Delete"_qs);
  // The error passes through the awaits in runDelete() and surfaces when the answer is taken.
  EXPECT_THROW(failing.value(), StateError);
  EXPECT_EQ(toast(), QString());
  EXPECT_EQ(browser->selection()->length(), 1);
}

TEST_F(LibraryDeletes, ARefusedRestoreShowsItsMessage) {
  browser->selection()->toggle(ListItemId(kSong1));
  // Deletes nothing in the database: the delete only has to succeed for an undo to be armed, and
  // the refusal comes from the restore.
  ItemAction remove = [](std::vector<QString>) -> QCoro::Task<> { co_return; };
  ItemAction restore = [](std::vector<QString>) -> QCoro::Task<> {
    throw InputLimitException(u"This band can keep 500 songs."_qs);
    co_return;
  };
  NameOf nameOf = [](const QString& id) { return id; };
  test::Answer<bool> running(runDelete(browser, {kSong1}, nameOf, u"song"_qs, restore, remove));
  test::pressDialogButton(test::shownConfirmation(root.navigator), u"Delete"_qs);
  // The delete itself has succeeded; the refusal appears only once Ctrl+Z runs the restore.
  EXPECT_TRUE(running.value());
  ctrlZ();
  pumpUntil([&] { return toast() == u"This band can keep 500 songs."_qs; });
}

TEST_F(LibraryDeletes, OneSongFromItsScreenShowsTheToastOnceItsRouteIsDone) {
  // Stands for the song screen's route: started but not finished, it keeps the waiting task
  // suspended until the test ends it.
  QPromise<void> routeDone;
  routeDone.start();
  QFuture<void> done = routeDone.future();
  // The future is a parameter, so it is copied into the coroutine's frame and does not depend on
  // the lambda object.
  auto waiting = [](QFuture<void> future) -> QCoro::Task<> { co_await future; };
  test::Answer<bool> answer(confirmAndDeleteSong(browser, repositories, kSong1, u"Night & Day"_qs, waiting(done)));
  QvDialog* dialog = test::shownConfirmation(root.navigator);
  EXPECT_TRUE(dialogTexts(dialog).contains(u"Delete \"Night & Day\"? You can undo this right after."_qs));
  test::pressDialogButton(dialog, u"Delete"_qs);
  // The row is deleted right after the confirmation; only the toast waits for the route.
  pumpUntil([&] { return deleted(u"songs"_qs, kSong1); });
  drainEvents();
  EXPECT_EQ(toast(), QString()) << "not before the chart view's route is done";
  // The caller gets its answer while the route is still open. If the answer waited for the route
  // as well, a screen that closes on that answer would never get to close.
  EXPECT_TRUE(answer.value()) << "told before its route is done";
  routeDone.finish();
  pumpUntil([&] { return toast() == u"Deleted \"Night & Day\""_qs; });
  browser->focusListOrEmptyState();
  ctrlZ();
  pumpUntil([&] { return !deleted(u"songs"_qs, kSong1); });
}

}  // namespace
}  // namespace qv
