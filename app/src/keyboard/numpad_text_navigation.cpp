/*
 * Turns keypad presses in text fields into presses of the dedicated keys. eventFilter asks
 * matchingEntry for a table entry, and perform then either moves the caret itself, for the
 * paragraph selections, or sends the field a new key event. A match consumes the original press;
 * otherwise it passes on. The new event carries no keypad modifier, so numpadKeyOf rejects it when
 * it comes through the filter, and there is no loop.
 */
#include "keyboard/numpad_text_navigation.h"

#include "keyboard/keyboard_state.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <array>
#include <optional>

namespace qv {

namespace {

// Names the physical key by its digit, whichever code it reports: Key_7 and Key_Home from the
// keypad are both k7.
enum class NumpadKey { k7, k1, k9, k3, k8, k2, k4, k6, decimalPoint };

// What a keypad key stands for: a dedicated key with Ctrl, plus whether
// Shift extends the selection.
enum class Edit { ordinary, lineStart, lineEnd, paragraphBack, paragraphForward };

// Shift and Ctrl must both match exactly, so a combination without an entry, such as Shift with
// the decimal point, is left to the field.
struct NumpadActivator {
  NumpadKey numpadKey;
  bool shift;
  bool control;
};

// For the paragraph edits actsAs is not sent, because perform returns before it builds the event.
struct NumpadEntry {
  NumpadActivator activator;
  Qt::Key actsAs;
  Edit edit;
};

// The 28 entries: the twelve movements with and without Shift, then the
// paragraph selections and the deletes.
const std::vector<NumpadEntry>& shortcuts() {
  static const std::vector<NumpadEntry> table = [] {
    struct Movement {
      NumpadKey key;
      bool control;
      Qt::Key actsAs;
      Edit edit;
    };
    constexpr std::array<Movement, 12> kMovements{{
        {NumpadKey::k7, false, Qt::Key_Home, Edit::lineStart},
        {NumpadKey::k1, false, Qt::Key_End, Edit::lineEnd},
        {NumpadKey::k7, true, Qt::Key_Home, Edit::ordinary},
        {NumpadKey::k1, true, Qt::Key_End, Edit::ordinary},
        {NumpadKey::k9, false, Qt::Key_PageUp, Edit::ordinary},
        {NumpadKey::k3, false, Qt::Key_PageDown, Edit::ordinary},
        {NumpadKey::k8, false, Qt::Key_Up, Edit::ordinary},
        {NumpadKey::k2, false, Qt::Key_Down, Edit::ordinary},
        {NumpadKey::k4, false, Qt::Key_Left, Edit::ordinary},
        {NumpadKey::k6, false, Qt::Key_Right, Edit::ordinary},
        {NumpadKey::k4, true, Qt::Key_Left, Edit::ordinary},
        {NumpadKey::k6, true, Qt::Key_Right, Edit::ordinary},
    }};
    std::vector<NumpadEntry> t;
    for (bool shift : {false, true}) {
      for (const auto& m : kMovements) t.push_back({{m.key, shift, m.control}, m.actsAs, m.edit});
    }
    // Ctrl+8 and Ctrl+2 have entries only with Shift; without it they reach the field unchanged.
    t.push_back({{NumpadKey::k8, true, true}, Qt::Key_Up, Edit::paragraphBack});
    t.push_back({{NumpadKey::k2, true, true}, Qt::Key_Down, Edit::paragraphForward});
    t.push_back({{NumpadKey::decimalPoint, false, false}, Qt::Key_Delete, Edit::ordinary});
    t.push_back({{NumpadKey::decimalPoint, false, true}, Qt::Key_Delete, Edit::ordinary});
    return t;
  }();
  return table;
}

std::optional<NumpadKey> numpadKeyOf(const QKeyEvent& e) {
  // The dedicated keys report the same codes, and only this modifier tells the two apart.
  if (!e.modifiers().testFlag(Qt::KeypadModifier)) return std::nullopt;
  switch (e.key()) {
    case Qt::Key_7:
    case Qt::Key_Home: return NumpadKey::k7;
    case Qt::Key_1:
    case Qt::Key_End: return NumpadKey::k1;
    case Qt::Key_9:
    case Qt::Key_PageUp: return NumpadKey::k9;
    case Qt::Key_3:
    case Qt::Key_PageDown: return NumpadKey::k3;
    case Qt::Key_8:
    case Qt::Key_Up: return NumpadKey::k8;
    case Qt::Key_2:
    case Qt::Key_Down: return NumpadKey::k2;
    case Qt::Key_4:
    case Qt::Key_Left: return NumpadKey::k4;
    case Qt::Key_6:
    case Qt::Key_Right: return NumpadKey::k6;
    // The decimal key gives a period or a comma depending on the layout, and Delete when Num Lock
    // is off.
    case Qt::Key_Period:
    case Qt::Key_Comma:
    case Qt::Key_Delete: return NumpadKey::decimalPoint;
    default: return std::nullopt;
  }
}

// Control characters such as U+007F (keypad Delete) count as none.
bool carriesCharacter(const QKeyEvent& e) { return !e.text().isEmpty() && e.text().at(0).isPrint(); }

// Keypad 7 with Num Lock on arrives with the text "7" and gives null, so the digit is typed. With
// Num Lock off and Shift held it may carry the same text, yet it matches the Shift entry for Home.
// The result points into the static table and stays valid.
const NumpadEntry* matchingEntry(const QKeyEvent& e, bool numLockOn) {
  if (e.type() != QEvent::KeyPress) return nullptr;
  if (e.modifiers() & (Qt::AltModifier | Qt::MetaModifier)) return nullptr;
  const auto key = numpadKeyOf(e);
  if (!key) return nullptr;
  const bool shift = e.modifiers().testFlag(Qt::ShiftModifier);
  const bool control = e.modifiers().testFlag(Qt::ControlModifier);
  for (const auto& entry : shortcuts()) {
    const auto& a = entry.activator;
    if (a.numpadKey != *key || a.shift != shift || a.control != control) continue;
    // A typed digit stays a digit, except where xkb gives the digit for
    // Shift with Num Lock off.
    if (carriesCharacter(e) && !(a.shift && !numLockOn)) return nullptr;
    return &entry;
  }
  return nullptr;
}

// The caret of a document edit, whose lines can wrap; none for other widgets.
std::optional<QTextCursor> documentCursor(QObject* w) {
  if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return plain->textCursor();
  if (auto* rich = qobject_cast<QTextEdit*>(w)) return rich->textCursor();
  return std::nullopt;
}

void setDocumentCursor(QObject* w, const QTextCursor& c) {
  if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
    plain->setTextCursor(c);
  } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
    rich->setTextCursor(c);
  }
}

// Whether the caret stands at a soft wrap in the move's direction, where the
// field's own Home or End would not move.
bool atSoftWrap(const QTextCursor& c, Edit edit) {
  QTextCursor probe = c;
  if (edit == Edit::lineStart) {
    probe.movePosition(QTextCursor::StartOfLine);
    // The block start is excluded because no wrapped line of the same paragraph comes before it,
    // and a step back would enter the previous paragraph.
    return probe.position() == c.position() && !c.atBlockStart();
  }
  probe.movePosition(QTextCursor::EndOfLine);
  return probe.position() == c.position() && !c.atBlockEnd();
}

void extendToParagraphBoundary(QObject* field, Edit edit) {
  // A line edit holds a single paragraph, so its boundaries are the two ends of the text.
  if (auto* line = qobject_cast<QLineEdit*>(field)) {
    edit == Edit::paragraphBack ? line->home(true) : line->end(true);
    return;
  }
  auto c = documentCursor(field);
  if (!c) return;
  constexpr auto kKeep = QTextCursor::KeepAnchor;
  if (edit == Edit::paragraphBack) {
    // From the middle of a paragraph the first press selects back to its start, and the next one
    // to the start of the paragraph before.
    c->movePosition(c->atBlockStart() ? QTextCursor::PreviousBlock : QTextCursor::StartOfBlock, kKeep);
  } else {
    // NextBlock lands on the start of the next paragraph, so EndOfBlock must follow to take in its
    // text. In the last paragraph the caret has nowhere to go and stays.
    if (c->atBlockEnd()) c->movePosition(QTextCursor::NextBlock, kKeep);
    c->movePosition(QTextCursor::EndOfBlock, kKeep);
  }
  // textCursor() returned a copy, so the move has no effect on the field until it is set back.
  setDocumentCursor(field, *c);
}

void perform(QObject* field, const NumpadEntry& entry, const QKeyEvent& original) {
  const bool shift = entry.activator.shift;
  if (entry.edit == Edit::paragraphBack || entry.edit == Edit::paragraphForward) {
    extendToParagraphBoundary(field, entry.edit);
    return;
  }
  if (entry.edit == Edit::lineStart || entry.edit == Edit::lineEnd) {
    // If a line wraps at position 40 and the caret stands there, at the start of the second visual
    // line, Home would stay at 40. Stepping back to 39 first lets the key reach 0.
    if (auto c = documentCursor(field); c && atSoftWrap(*c, entry.edit)) {
      // Step across the wrap; the field's own key then finishes the move.
      c->movePosition(entry.edit == Edit::lineStart ? QTextCursor::PreviousCharacter : QTextCursor::NextCharacter,
                      shift ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
      setDocumentCursor(field, *c);
    }
  }
  // Built up from the entry instead of copied from the original, which leaves the keypad modifier
  // out.
  Qt::KeyboardModifiers modifiers;
  if (shift) modifiers |= Qt::ShiftModifier;
  if (entry.activator.control) modifiers |= Qt::ControlModifier;
  // The text is empty so that nothing is typed, and the repeat flag and count carry over for a key
  // held down.
  QKeyEvent dedicated(QEvent::KeyPress, entry.actsAs, modifiers, QString(), original.isAutoRepeat(),
                      static_cast<ushort>(original.count()));
  // sendEvent returns after the field has handled the event, so the event can live on the stack.
  QApplication::sendEvent(field, &dedicated);
}

bool isTextField(const QObject* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
         qobject_cast<const QTextEdit*>(w);
}

}  // namespace

NumpadTextNavigation::NumpadTextNavigation(QObject* parent) : QObject(parent) {}

bool NumpadTextNavigation::eventFilter(QObject* watched, QEvent* event) {
  // The type test also makes the cast below valid.
  if (event->type() != QEvent::KeyPress || !isTextField(watched)) return false;
  const auto* key = static_cast<const QKeyEvent*>(event);
  const NumpadEntry* entry = matchingEntry(*key, keyboardState().isNumLockOn(*key));
  if (!entry) return false;
  perform(watched, *entry, *key);
  // Consumed even if the field ignored the dedicated key, so the original press cannot act as
  // well.
  return true;
}

}  // namespace qv
