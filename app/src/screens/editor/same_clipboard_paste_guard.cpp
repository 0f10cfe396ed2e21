/*
 * Sees the field's key presses before the field does and works out what a paste would make of its
 * text. The shared rule then decides whether the key is swallowed, so nothing has to be undone
 * afterwards.
 */
#include "screens/editor/same_clipboard_paste_guard.h"

#include "screens/editor/chart_paste_rules.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace qv {

SameClipboardPasteGuard::SameClipboardPasteGuard(QLineEdit* field, std::function<std::optional<QString>()> refusedText)
    : QObject(field), field_(field), refusedText_(std::move(refusedText)) {
  field_->installEventFilter(this);
}

bool SameClipboardPasteGuard::eventFilter(QObject* watched, QEvent* event) {
  if (watched != field_ || event->type() != QEvent::KeyPress) return false;
  if (!static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) return false;
  const std::optional<QString> refused = refusedText_ ? refusedText_() : std::nullopt;
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (!refused || !clipboard) return false;
  const QString old = field_->text();
  // Without a selection, start and end are both the cursor. With "Moon" selected in "Blue Moon" (5
  // to 9) and "Sky" on the clipboard, `pasted` is "Blue Sky".
  const qsizetype start = field_->hasSelectedText() ? field_->selectionStart() : field_->cursorPosition();
  const qsizetype end = field_->hasSelectedText() ? field_->selectionEnd() : start;
  const QString pasted = old.left(start) + clipboard->text() + old.mid(end);
  // Swallowed: the field keeps its text, selection and cursor.
  return refusesSameClipboardPaste(*refused, old, start, end, pasted);
}

}  // namespace qv
