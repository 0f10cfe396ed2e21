/*
 * Matches key presses against a key with exact modifiers and builds the text that identifies such
 * a combination. The text puts the modifier words in a fixed order before the key's label, so
 * activators that differ only in their repeat flag share it.
 */
#include "keyboard/key_activator.h"

#include <QKeyEvent>
#include <QKeySequence>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

constexpr Qt::KeyboardModifiers kComboModifiers =
    Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;

Qt::KeyboardModifiers modifiersOf(const KeyActivator& a) {
  Qt::KeyboardModifiers m;
  if (a.ctrl) m |= Qt::ControlModifier;
  if (a.shift) m |= Qt::ShiftModifier;
  if (a.alt) m |= Qt::AltModifier;
  if (a.meta) m |= Qt::MetaModifier;
  return m;
}

}  // namespace

bool KeyActivator::accepts(const QKeyEvent& event) const {
  if (event.type() != QEvent::KeyPress) return false;
  if (event.isAutoRepeat() && !includeRepeats) return false;
  // Equality also demands that unset flags are up, so Ctrl+Shift+F does not raise Ctrl+F. The mask
  // drops the keypad flag, which would otherwise make the keypad's Enter fail.
  if ((event.modifiers() & kComboModifiers) != modifiersOf(*this)) return false;
  const int pressed = event.key();
  if (pressed == key) return true;
  // Layouts report the shifted symbol; the combo is still Shift with slash.
  return key == Qt::Key_Slash && shift && pressed == Qt::Key_Question;
}

QString keyLabel(Qt::Key key) {
  switch (key) {
    // Qt's portable names for these two are Return and Enter, so without these cases "Enter" would
    // mean the keypad key.
    case Qt::Key_Return: return u"Enter"_s;
    case Qt::Key_Enter: return u"Numpad Enter"_s;
    default: break;
  }
  // Single characters are their own label; skipping QKeySequence keeps the
  // binding maps cheap to rebuild.
  if (key >= Qt::Key_Exclam && key <= Qt::Key_AsciiTilde) return QString(QChar(static_cast<char16_t>(key)));
  // Serves named keys such as F1, and Space, which lies just below the range above.
  return QKeySequence(key).toString(QKeySequence::PortableText);
}

QString comboId(const KeyActivator& activator) {
  QString id;
  if (activator.ctrl) id += u"ctrl+"_s;
  if (activator.shift) id += u"shift+"_s;
  if (activator.alt) id += u"alt+"_s;
  if (activator.meta) id += u"meta+"_s;
  return id + keyLabel(activator.key);
}

}  // namespace qv
