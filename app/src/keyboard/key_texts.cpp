/*
 * Supplies shortcut labels and the activators and tests that go with them, so the wording and the
 * bound keys can be changed together.
 */
#include "keyboard/key_texts.h"

#include "keyboard/keyboard_hints.h"

#include <QKeyEvent>

using namespace Qt::StringLiterals;

namespace qv {

QString primaryModifierLabel() { return u"Ctrl"_s; }

QString primaryCombo(const QString& keys) { return primaryModifierLabel() + u'+' + keys; }

QString altCombo(const QString& keys) { return u"Alt+"_s + keys; }

KeyActivator primaryActivator(Qt::Key key, bool shift) {
  return KeyActivator{.key = key, .ctrl = true, .shift = shift, .includeRepeats = true};
}

std::vector<KeyActivator> deleteItemActivators() {
  return {KeyActivator{.key = Qt::Key_Delete, .includeRepeats = false}};
}

bool isDeleteItemKey(const QKeyEvent& event) {
  return event.type() == QEvent::KeyPress && !event.isAutoRepeat() && event.key() == Qt::Key_Delete;
}

QString withKeyHint(const QString& label, const QString& keys) {
  // The switch is read at the time of the call, so a label made earlier keeps its old form until
  // the caller builds it again.
  if (keys.isEmpty() || !showKeyboardHints()) return label;
  return label + u" ("_s + keys + u')';
}

}  // namespace qv
