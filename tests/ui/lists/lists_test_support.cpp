/*
 * Feeds a key straight to the list's handler, with the fake keyboard's modifiers matching the
 * event only for that call, and drains the event queue together with deferred deletes.
 */
#include "lists_test_support.h"

#include <QApplication>
#include <QKeyEvent>

namespace qv::test {

bool ListHost::key(Qt::Key key, Qt::KeyboardModifiers held, bool repeat) {
  keyboard.held = held;
  QKeyEvent event(QEvent::KeyPress, key, held, QString(), repeat);
  event.setAccepted(false);
  const bool handled = state->handleKey(event);
  keyboard.held = Qt::NoModifier;
  return handled;
}

void nextTurn() {
  // Several rounds, because one queued step may queue another.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    // Outside a running event loop, processEvents() leaves deferred deletes pending.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace qv::test
