#pragma once

// The undo toast after a delete or another undoable change: a bar with the
// message and "Undo" (with Ctrl+Z while key hints show) that stays until it
// is used, swiped away or removed (another toast, a pushed screen, a tab
// switch, Escape leaving a screen). While it shows, Ctrl+Z runs its undo
// through the process-wide PendingUndo.
//
// Thread: the UI thread.

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>

class QWidget;

namespace qv {

class MessageBarHost;

using UndoAction = std::function<QCoro::Task<>()>;

// Shows the toast on `host` (null: nothing). The undo runs detached, with
// the host as its owner; its failure is logged at the edge.
void showUndoToastOn(MessageBarHost* host, const QString& message, UndoAction undo);
// On the message host of `context`'s window.
void showUndoToast(const QWidget* context, const QString& message, UndoAction undo);
// 'Deleted "<name>"'.
void showDeletedWithUndo(const QWidget* context, const QString& name, UndoAction undo);

// '"<name>"' as the toasts and confirmations quote it.
QString quotedLibraryName(const QString& name);

}  // namespace qv
