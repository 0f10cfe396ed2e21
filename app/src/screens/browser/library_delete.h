#pragma once

// The deletes of the library screens: the confirmation, the deletion of a
// list's checked items and of one song, each followed by the undo toast.
//
// Thread: the UI thread; the deletes and restores are asynchronous writes.

#include "screens/browser/library_browser.h"
#include "screens/browser/undo_toast.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace qv {

class Repositories;

// "Delete" confirms; the message is 'Delete "<name>"? You can undo this
// right after.'. False when cancelled or closed.
QCoro::Task<bool> confirmLibraryDelete(QWidget* context, QString name, QString title);

// The untyped core of deleteLibrarySelection: `count` items, named
// `singleName` when there is one.
QCoro::Task<> deleteLibraryItems(LibraryBrowser& browser, int count, QString singleName, QString noun,
                                 std::function<QCoro::Task<>()> remove, UndoAction restore);

// Deletes the checked `items` (in the screen's order) after a confirmation
// and shows the undo toast, whose undo restores them; no items clears the
// selection. A failing delete fails the task: no toast, the selection kept.
template <class T>
QCoro::Task<> deleteLibrarySelection(LibraryBrowser& browser, std::vector<T> items,
                                     std::function<QString(const T&)> nameOf, QString noun,
                                     std::function<QCoro::Task<>(std::vector<T>)> restore,
                                     std::function<QCoro::Task<>(std::vector<T>)> remove) {
  const QString single = items.size() == 1 ? nameOf(items.front()) : QString();
  auto shared = std::make_shared<const std::vector<T>>(std::move(items));
  std::function<QCoro::Task<>()> removing = [shared, remove] { return remove(*shared); };
  UndoAction restoring = [shared, restore] { return restore(*shared); };
  co_await deleteLibraryItems(browser, static_cast<int>(shared->size()), single, std::move(noun), std::move(removing),
                              std::move(restoring));
}

// Confirms "Delete song?", moves the song to the trash and shows the undo
// toast on the messenger of `context`; true when the song was deleted.
// With `showUndoAfter` it answers at once and shows the toast once that
// completes, so that a caller can close its screen first.
QCoro::Task<bool> confirmAndDeleteSong(QWidget* context, std::shared_ptr<const Repositories> repositories,
                                       QString songId, QString title,
                                       std::optional<QCoro::Task<>> showUndoAfter = std::nullopt);

}  // namespace qv
