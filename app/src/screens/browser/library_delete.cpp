/*
 * Asks before deleting library items, runs the delete and then offers an undo in a toast. Both
 * paths, a list's items through deleteLibraryItems and one song through confirmAndDeleteSong,
 * suspend at the dialog and again at the write, so each checks after resuming whether its widget
 * still stands. The message host is held in a QPointer across those waits. The undo closure
 * carries what it needs and shows a refused restore on the same host.
 */
#include "screens/browser/library_delete.h"

#include "core/background_task.h"
#include "keyboard/list_multi_selection.h"
#include "menu/keyboard_dialogs.h"
#include "records/local_identity.h"
#include "repositories/repositories.h"
#include "repositories/song_repository.h"
#include "ui/library/library_counts.h"
#include "ui/widgets/message_bar_host.h"
#include "ui/widgets/validation_feedback.h"

#include <QPointer>

namespace qv {

namespace {

// The restore under the validation feedback: a refused restore shows its
// message on `host`; other errors reach the caller.
UndoAction withValidationFeedback(QPointer<MessageBarHost> host, UndoAction restore) {
  // The host is captured as a QPointer because the undo can run long after the toast was made;
  // host.data() is null once the host has been destroyed.
  return [host, restore = std::move(restore)]() -> QCoro::Task<> {
    return runWithValidationFeedback(host.data(), restore);
  };
}

// Parameters are taken by value so that the coroutine's frame holds its own copies: the
// repositories and the id stay valid while the write is pending, even if the closure that started
// it is gone.
QCoro::Task<> restoreSong(std::shared_ptr<const Repositories> repositories, QString songId) {
  // The user at the time of the undo.
  co_await repositories->songs().restore(songId, currentUpdatedBy());
}

}  // namespace

QCoro::Task<bool> confirmLibraryDelete(QWidget* context, QString name, QString title) {
  KeyboardConfirmOptions options;
  options.message =
      QStringLiteral("Delete ") + quotedLibraryName(name) + QStringLiteral("? You can undo this right after.");
  QCoro::Task<bool> asking =
      showKeyboardConfirmDialog(context, QStringLiteral("Delete"), std::move(title), std::move(options));
  const bool confirmed = co_await asking;
  co_return confirmed;
}

QCoro::Task<> deleteLibraryItems(LibraryBrowser& browser, int count, QString singleName, QString noun,
                                 std::function<QCoro::Task<>()> remove, UndoAction restore) {
  QWidget* view = browser.browserView();
  // With nothing to delete no dialog opens, and neither `remove` nor `restore` is called.
  if (count == 0) {
    if (ListMultiSelection* selection = browser.selection()) selection->clear();
    co_return;
  }
  // The view and the browser can go away during a co_await, so neither is touched after one until
  // this guard has been checked.
  StillThere shown(view);
  bool confirmed = false;
  if (count == 1) {
    QCoro::Task<bool> asking = confirmLibraryDelete(view, singleName, QStringLiteral("Delete ") + noun + u'?');
    confirmed = co_await asking;
  } else {
    KeyboardConfirmOptions options;
    options.message = QStringLiteral("You can undo this right after.");
    QCoro::Task<bool> asking =
        showKeyboardConfirmDialog(view, QStringLiteral("Delete"),
                                  QStringLiteral("Delete ") + countWithNoun(count, noun) + u'?', std::move(options));
    confirmed = co_await asking;
  }
  if (!confirmed || !shown) co_return;
  QPointer<MessageBarHost> host = MessageBarHost::of(view);
  QCoro::Task<> removing = remove();
  co_await removing;
  // The delete has completed by now; with the view gone the list is left alone and no toast
  // follows.
  if (!shown) co_return;
  if (ListMultiSelection* selection = browser.selection()) selection->clear();
  browser.focusListOrEmptyState();
  const QString message = count == 1 ? QStringLiteral("Deleted ") + quotedLibraryName(singleName)
                                     : countWithNoun(count, noun) + QStringLiteral(" deleted");
  showUndoToastOn(host.data(), message, withValidationFeedback(host, std::move(restore)));
}

namespace {

// The undo message of a deleted song, shown once `after` completes (the
// deleting screen's route has closed) on the messenger taken before.
QCoro::Task<> showSongUndoAfter(QCoro::Task<> after, QPointer<MessageBarHost> host,
                                std::shared_ptr<const Repositories> repositories, QString songId, QString title) {
  co_await std::move(after);
  if (!host) co_return;
  UndoAction restore = [repositories, songId] { return restoreSong(repositories, songId); };
  showUndoToastOn(host.data(), QStringLiteral("Deleted ") + quotedLibraryName(title),
                  withValidationFeedback(host, std::move(restore)));
}

}  // namespace

QCoro::Task<bool> confirmAndDeleteSong(QWidget* context, std::shared_ptr<const Repositories> repositories,
                                       QString songId, QString title, std::optional<QCoro::Task<>> showUndoAfter) {
  // Taken before the first wait, since `context` may be destroyed while the dialog is open or the
  // write runs.
  QPointer<MessageBarHost> host = MessageBarHost::of(context);
  StillThere shown(context);
  QCoro::Task<bool> asking = confirmLibraryDelete(context, title, QStringLiteral("Delete song?"));
  const bool confirmed = co_await asking;
  if (!confirmed || !shown) co_return false;
  QCoro::Task<> deleting = repositories->songs().softDelete(songId, currentUpdatedBy());
  co_await deleting;
  // True although no toast follows: the answer says whether the song was deleted, and that write
  // has completed.
  if (!shown) co_return true;
  // The caller closes its screen once told; the message follows that.
  if (showUndoAfter) {
    // Detached, not awaited: `showUndoAfter` completes when the caller's screen has closed, and
    // the caller closes it only after this answer, so awaiting here would leave each waiting for
    // the other.
    runDetached(QStringLiteral("song undo message"),
                showSongUndoAfter(std::move(*showUndoAfter), host, repositories, songId, title));
    co_return true;
  }
  // The toast needs only the messenger taken before asking.
  if (!host) co_return true;
  UndoAction restore = [repositories, songId] { return restoreSong(repositories, songId); };
  showUndoToastOn(host.data(), QStringLiteral("Deleted ") + quotedLibraryName(title),
                  withValidationFeedback(host, std::move(restore)));
  co_return true;
}

}  // namespace qv
