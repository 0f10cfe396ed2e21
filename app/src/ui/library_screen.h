#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace qv {

// Opens a library screen (trash, band hub, editor) as a full page: takes
// away the message bar shown now, builds the screen with `build` (the
// navigator takes it) and pushes it on the navigator nearest `context`.
// Completes once the page has left the stack (popped, or its navigator
// gone); an awaiting coroutine checks its StillThere guard. Throws
// StateError when no navigator stands above `context`. UI thread.
QCoro::Task<> pushLibraryScreen(QWidget* context, std::function<QWidget*()> build);

// Completes once `route` has left its navigator's stack (or was destroyed,
// or is gone already). UI thread.
QCoro::Task<> whenRouteLeaves(QPointer<QWidget> route);

}  // namespace qv
