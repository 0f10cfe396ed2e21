#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>

namespace qv {

class WindowController;

// The controller of the application's one window, for the views that act on
// it (the window chrome). Set once by start-up; null before that and in
// tests that set none. UI thread.
void setAppWindowController(WindowController* controller);
WindowController* appWindowController();

// Runs `operation` on the app's window without anyone awaiting it; a
// failure is dropped with one debug line "<what> failed: <message>" (the
// window stays as it is) and without a window nothing runs.
void actOnAppWindow(const QString& what, std::function<QCoro::Task<>(WindowController&)> operation);

}  // namespace qv
