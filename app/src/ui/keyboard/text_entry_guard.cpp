#include "ui/keyboard/text_entry_guard.h"

#include <QApplication>
#include <QChildEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace qv {

namespace {

// The intent that only marks a guarded key; it is never dispatched.
constexpr Intent kGuardedKey{"TextEntryGuardedKey"};

// The backquote as the menu binds it: alone, repeats included.
constexpr KeyActivator kBackquote{.key = Qt::Key_QuoteLeft};

}  // namespace

TextEntryShortcutGuard::TextEntryShortcutGuard(QWidget* child, bool allowBackquote, QWidget* parent)
    : QWidget(parent), allowBackquote_(allowBackquote) {
  guarded_.bind(KeyActivator{.key = Qt::Key_Slash}, kGuardedKey);
  guarded_.bind(KeyActivator{.key = Qt::Key_Slash, .shift = true}, kGuardedKey);
  if (!allowBackquote_) guarded_.bind(kBackquote, kGuardedKey);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
  if (allowBackquote_) watch(child);
}

void TextEntryShortcutGuard::keyPressEvent(QKeyEvent* event) {
  // Reached only by keys the field did not take: stop the guarded ones here.
  if (guarded_.intentFor(*event)) {
    event->accept();
    return;
  }
  event->ignore();
}

void TextEntryShortcutGuard::watch(QWidget* widget) {
  widget->installEventFilter(this);
  for (QWidget* w : widget->findChildren<QWidget*>()) w->installEventFilter(this);
}

bool TextEntryShortcutGuard::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ChildAdded) {
    auto* added = static_cast<QChildEvent*>(event)->child();
    if (added->isWidgetType()) watch(static_cast<QWidget*>(added));
  } else if (event->type() == QEvent::KeyPress && kBackquote.accepts(*static_cast<QKeyEvent*>(event))) {
    // Deliver it above the field, as if the field had ignored it.
    auto* key = static_cast<QKeyEvent*>(event);
    QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count());
    QApplication::sendEvent(this, &copy);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace qv
