#pragma once

// Handlers that see every key event of the application before the focused
// view does. One dispatcher, an application event filter, calls them in the
// order they were added; the first that answers true stops the key (the
// event is accepted and goes no further). Qt calls the last-installed
// application filter first, so several filters could not keep that order,
// and it calls a filter again at every step a key bubbles up to a parent:
// the dispatcher acts on a key's first delivery only (through the window
// when the platform sends it, else to the focus widget).
//
// The handlers get key presses (repeats included), key releases and the
// shortcut-override queries Qt sends before a key press; a handler that
// answers true to an override query keeps Qt's shortcuts from firing.
//
// Thread: the UI thread.

#include <QtGlobal>
#include <functional>
#include <memory>

class QKeyEvent;

namespace qv {

using EarlyKeyHandler = std::function<bool(QKeyEvent& event)>;

// Keeps a handler registered; destroying it removes the handler, also while
// the dispatcher is calling handlers (a removed handler is not called).
class EarlyKeyHandlerRegistration {
 public:
  explicit EarlyKeyHandlerRegistration(quint64 id) : id_(id) {}
  ~EarlyKeyHandlerRegistration();
  EarlyKeyHandlerRegistration(const EarlyKeyHandlerRegistration&) = delete;
  EarlyKeyHandlerRegistration& operator=(const EarlyKeyHandlerRegistration&) = delete;

 private:
  quint64 id_;
};

// Installs the one dispatcher on the application; later calls do nothing.
// Called once at start, before any screen adds an application filter of its
// own.
void installEarlyKeyDispatcher();

// Adds `handler` after those added before.
std::unique_ptr<EarlyKeyHandlerRegistration> addEarlyKeyHandler(EarlyKeyHandler handler);

// How many handlers are registered now.
int earlyKeyHandlerCount();

}  // namespace qv
