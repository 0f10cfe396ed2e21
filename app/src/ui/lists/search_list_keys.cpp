/*
 * Decides what a key event means for a list that sits under a search field.
 * interceptSearchListKeys drives the navigator itself: it asks the routing callbacks in a fixed
 * order (active, the caller's onKey, search focus, navigator), and a false result leaves the event
 * to the caller. pickerKeyOf only classifies a key, and the caller then runs the matching action.
 * Both read Shift or Ctrl from the shared keyboardState(), not from the event.
 */
#include "ui/lists/search_list_keys.h"

#include "keyboard/action.h"
#include "keyboard/keyboard_state.h"
#include "ui/lists/keyboard_list_navigator.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

// Read-only widgets count as not editable, so Home, End, Left and Right still reach the list from
// them.
bool isEditableText(const QWidget* w) {
  if (const auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
  if (const auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
  if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w)) return !spin->isReadOnly();
  return false;
}

// Whether the focus is in an editable text, or inside one.
bool focusIsInEditableText() {
  // Climbs the parents because the focus can sit on a child of an editable widget; with no focus
  // widget the answer is false.
  for (const QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
    if (isEditableText(w)) return true;
  }
  return false;
}

}  // namespace

bool interceptSearchListKeys(const QKeyEvent& event, const SearchListKeys& routing) {
  if (event.type() != QEvent::KeyPress) return false;
  if (!routing.isActive || !routing.isActive()) return false;
  // Comes before the focus test, so the caller sees keys even when the search field is not
  // focused.
  if (routing.onKey) {
    bool taken = false;
    runGuarded(u"onKey"_s, [&] { taken = routing.onKey(event); });
    if (taken) return true;
  }
  if (!routing.isSearchFocused || !routing.isSearchFocused()) return false;
  KeyboardListNavigatorState* navigator = routing.navigatorOf ? routing.navigatorOf() : nullptr;
  if (!navigator) return false;
  const int key = event.key();
  const bool sideways = key == Qt::Key_Left || key == Qt::Key_Right;
  if ((key == Qt::Key_Home || key == Qt::Key_End || sideways) && focusIsInEditableText()) return false;
  const bool extending = keyboardState().modifiers().testFlag(Qt::ShiftModifier) && navigator->canMultiSelect();
  switch (key) {
    case Qt::Key_Down: extending ? navigator->extendNext() : navigator->moveNext(); return true;
    case Qt::Key_Up: extending ? navigator->extendPrevious() : navigator->movePrevious(); return true;
    case Qt::Key_PageDown: navigator->moveNextPage(); return true;
    case Qt::Key_PageUp: navigator->movePreviousPage(); return true;
    case Qt::Key_Home: extending ? navigator->extendFirst() : navigator->moveFirst(); return true;
    case Qt::Key_End: extending ? navigator->extendLast() : navigator->moveLast(); return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
      if (routing.grid) {
        if (key == Qt::Key_Left) {
          extending ? navigator->extendLeft() : navigator->moveLeft();
        } else {
          extending ? navigator->extendRight() : navigator->moveRight();
        }
        return true;
      }
      // Without a grid, plain Left and Right are passed on, but with Shift and multi-selection
      // they count as handled although nothing moves.
      return extending;
    default: return false;
  }
}

namespace search_list_detail {

PickerKey pickerKeyOf(const QKeyEvent& event, bool listHasFocus, bool searchHasFocus, bool enterCommits,
                      bool hasSelection) {
  // Repeats are dropped, so holding Space or Enter does not flip the same item back and forth.
  if (event.type() != QEvent::KeyPress || event.isAutoRepeat()) return PickerKey::none;
  const bool ctrl = keyboardState().modifiers().testFlag(Qt::ControlModifier);
  switch (event.key()) {
    case Qt::Key_A: return ctrl ? PickerKey::selectAll : PickerKey::none;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (ctrl) return PickerKey::confirm;
      if (enterCommits && hasSelection && (searchHasFocus || listHasFocus)) return PickerKey::confirm;
      return searchHasFocus ? PickerKey::toggle : PickerKey::none;
    case Qt::Key_Space: return listHasFocus ? PickerKey::toggle : PickerKey::none;
    default: return PickerKey::none;
  }
}

void guarded(const char* what, const std::function<void()>& work) { runGuarded(QString::fromLatin1(what), work); }

}  // namespace search_list_detail

}  // namespace qv
