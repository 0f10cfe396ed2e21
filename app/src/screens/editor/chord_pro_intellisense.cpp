/*
 * Drives the suggestion list and the help popup of a chart text field. Field signals reach
 * onFieldChanged, which compares them with the last seen text and selection and then opens,
 * refilters or closes the list, or starts the help delay. Key events come through eventFilter and
 * handleKey, which move the highlight or accept an entry. anchor_ is the offset of the open
 * bracket, negative while no list is open, and helpEntry_ holds the help; together they define the
 * state. Each visible change ends in present, which hands the whole picture to the popup.
 */
#include "screens/editor/chord_pro_intellisense.h"

#include "keyboard/one_shot_timers.h"
#include "screens/editor/intellisense_popup.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

// Preedit text lives in the block's layout and not in the document, so it has to be looked up
// there.
bool composing(const QTextCursor& cursor) {
  const QTextLayout* layout = cursor.block().layout();
  return layout && !layout->preeditAreaText().isEmpty();
}

}  // namespace

ChordProIntellisense::ChordProIntellisense(QTextEdit* field, OneShotTimers& timers, Options options)
    : QObject(field), field_(field), fieldObject_(field), timers_(timers), options_(std::move(options)) {
  popup_ = new IntellisensePopup(field, options_.bottomInset);
  SuggestionList* list = popup_->list();
  list->onAccept = [this](int index) { accept(index); };
  list->onHighlight = [this](int index) {
    if (anchor_ < 0 || index < 0 || index >= entries_.size() || index == highlighted_) return;
    highlighted_ = index;
    present();
  };
  // Seeds the snapshot, so that a signal without a real change is ignored from the start.
  lastText_ = field->toPlainText();
  lastLength_ = lastText_.size();
  lastAnchor_ = field->textCursor().anchor();
  lastPosition_ = field->textCursor().position();
  field->installEventFilter(this);
  // One edit can raise several of these signals. They share a slot, and its snapshot comparison
  // lets the repeats fall through.
  connect(field, &QTextEdit::textChanged, this, &ChordProIntellisense::onFieldChanged);
  connect(field, &QTextEdit::cursorPositionChanged, this, &ChordProIntellisense::onFieldChanged);
  connect(field, &QTextEdit::selectionChanged, this, &ChordProIntellisense::onFieldChanged);
  for (QScrollBar* bar : {field->verticalScrollBar(), field->horizontalScrollBar()}) {
    connect(bar, &QScrollBar::valueChanged, this, [this] {
      // Keys and accepted entries can scroll the field themselves; only other scrolling closes the
      // popup.
      if (!inKey_ && !accepting_) close();
    });
  }
}

ChordProIntellisense::~ChordProIntellisense() {
  // The timer's callback uses this object, so it is dropped before the rest is torn down.
  helpTimer_.reset();
  delete popup_.data();
}

IntellisensePopup* ChordProIntellisense::popup() const { return popup_.data(); }

void ChordProIntellisense::setNotation(ChordNotation notation) {
  if (notation == options_.notation) return;
  options_.notation = notation;
  // Entries already listed were built for the previous notation.
  close();
}

ChordProIntellisense::State ChordProIntellisense::state() const {
  if (anchor_ >= 0) return State::listOpen;
  return helpEntry_ ? State::helpShown : State::closed;
}

void ChordProIntellisense::close() {
  helpTimer_.reset();
  anchor_ = -1;
  entries_.clear();
  chartChords_.clear();
  helpEntry_.reset();
  highlighted_ = 0;
  caret_.reset();
  if (popup_) popup_->dismiss();
}

void ChordProIntellisense::onFieldChanged() {
  if (!field_) return;
  const QString text = field_->toPlainText();
  const QTextCursor cursor = field_->textCursor();
  const int anchor = cursor.anchor();
  const int position = cursor.position();
  // Drops signals that bring nothing new, such as the second and third for one keystroke.
  if (text == lastText_ && anchor == lastAnchor_ && position == lastPosition_) return;
  const bool textChanged = text != lastText_;
  const qsizetype oldLength = lastLength_;
  lastText_ = text;
  lastLength_ = text.size();
  lastAnchor_ = anchor;
  lastPosition_ = position;
  // The snapshot above is already updated, so edits made by accept are recorded without opening or
  // filtering anything.
  if (accepting_) return;
  if (!field_->hasFocus()) {
    close();
    return;
  }
  const bool collapsed = !cursor.hasSelection();
  if (anchor_ >= 0) {
    refilter(text, anchor, position, collapsed);
    return;
  }
  if (!textChanged) {
    // Help stays while the caret moves within the brackets it explains, both ends included.
    if (helpEntry_ && collapsed && position >= helpStart_ && position <= helpEnd_) return;
    helpEntry_.reset();
    if (popup_) popup_->dismiss();
    helpTimer_.reset();
    if (collapsed) restartHelpTimer();
    return;
  }
  helpTimer_.reset();
  helpEntry_.reset();
  if (popup_) popup_->dismiss();
  // Only a length change of exactly one, up or down, opens the list: typing "[" does, as can
  // deleting back into an open bracket, while pasting a longer text into the field does not.
  if (std::abs(text.size() - oldLength) == 1 && collapsed) openAtCaret();
}

bool ChordProIntellisense::openAtCaret() {
  if (!field_) return false;
  const QTextCursor cursor = field_->textCursor();
  if (cursor.hasSelection() || composing(cursor)) return false;
  const QString text = field_->toPlainText();
  const int position = cursor.position();
  const int trigger = chordProCompletionTrigger(text, position);
  if (trigger < 0) return false;
  openList(trigger, text[trigger] == u'{' ? IntellisenseEntryKind::directive : IntellisenseEntryKind::chord);
  // openList shows the unfiltered entries. If text already follows the bracket, as with "[Am" and
  // the caret at 3, it is filtered at once; that may close the list again, hence the test of
  // anchor_ in the result.
  if (position > trigger + 1) refilter(text, position, position, true);
  return anchor_ >= 0;
}

void ChordProIntellisense::openList(int anchor, IntellisenseEntryKind kind) {
  helpTimer_.reset();
  anchor_ = anchor;
  kind_ = kind;
  entries_.clear();
  if (kind == IntellisenseEntryKind::chord) {
    // The chart's chords are collected once on opening and reused by refilter, so the chord being
    // typed does not alter them.
    chartChords_ = chartChordSuggestions(field_->toPlainText(), options_.notation);
    for (const ChordSuggestion& chord : chartChords_) entries_.push_back({chord});
  } else {
    chartChords_.clear();
    for (ChordProDirectiveInfo& row : matchChordProDirectives(QString())) entries_.push_back({std::move(row)});
  }
  helpEntry_.reset();
  highlighted_ = 0;
  if (popup_) popup_->list()->setScrollOffset(0);
  measureCaret();
  present();
}

void ChordProIntellisense::refilter(const QString& text, int anchorOffset, int position, bool collapsed) {
  const QChar trigger = kind_ == IntellisenseEntryKind::directive ? u'{' : u'[';
  // The list lives only while the caret is collapsed behind the same bracket. An edit that moves
  // another character to anchor_ closes it.
  if (!collapsed || anchorOffset != position || position <= anchor_ || position > text.size() ||
      anchor_ >= text.size() || text[anchor_] != trigger) {
    close();
    return;
  }
  const QString typed = text.mid(anchor_ + 1, position - anchor_ - 1);
  if (typed.contains(u'\n') || typed.contains(u'\r')) {
    close();
    return;
  }
  QList<IntellisenseEntry> next;
  if (kind_ == IntellisenseEntryKind::directive) {
    for (ChordProDirectiveInfo& row : matchChordProDirectives(typed)) next.push_back({std::move(row)});
  } else {
    // matchChordSuggestions returns nothing for empty text, so going back to the bare "[" takes
    // the chart's chords directly.
    const QList<ChordSuggestion> chords =
        typed.isEmpty() ? chartChords_ : matchChordSuggestions(typed, chartChords_, options_.notation);
    for (const ChordSuggestion& chord : chords) next.push_back({chord});
  }
  if (next.isEmpty()) {
    close();
    return;
  }
  entries_ = std::move(next);
  // A new filter result starts at its first entry, since the old index may not exist in it.
  highlighted_ = 0;
  measureCaret();
  present();
}

void ChordProIntellisense::accept(int index) {
  if (!field_ || anchor_ < 0 || index < 0 || index >= entries_.size()) return;
  // Copied, like the anchor, because close() clears both before they are used.
  const IntellisenseEntry entry = entries_[index];
  const int anchor = anchor_;
  // Leaves out the final paragraph separator that characterCount includes.
  const int length = field_->document()->characterCount() - 1;
  if (anchor > length) return;
  const int position = std::clamp(field_->textCursor().position(), anchor, length);
  close();
  // Holds back the reactions to the signals and scrolling that the insertion causes.
  accepting_ = true;
  QTextCursor cursor(field_->document());
  cursor.setPosition(anchor);
  // The selection runs from the bracket itself to the caret, so the insertion replaces the bracket
  // and the typed text together. With "[Am" at 20, it covers 20 to 23, and the caret offset counts
  // from 20.
  cursor.setPosition(position, QTextCursor::KeepAnchor);
  cursor.insertText(entry.insertion());
  cursor.setPosition(anchor + int(entry.caretOffset()));
  field_->setTextCursor(cursor);
  accepting_ = false;
  // Picks up a change the signals above did not record; if the snapshot already matches, it
  // returns at once.
  onFieldChanged();
}

void ChordProIntellisense::moveHighlight(int by) {
  if (entries_.isEmpty()) return;
  // The highlight stops at either end and does not wrap round.
  const int next = std::clamp(highlighted_ + by, 0, int(entries_.size()) - 1);
  if (next == highlighted_) return;
  highlighted_ = next;
  present();
  // Scrolling to the entry waits for the next turn of the event loop, after the new index has been
  // presented; the popup may be gone by then.
  QTimer::singleShot(0, popup_, [popup = popup_] {
    if (popup) popup->list()->revealHighlighted();
  });
}

// With act false this only tells whether the key would be taken and changes nothing; with act true
// it also does the work.
bool ChordProIntellisense::handleKey(const QKeyEvent& event, bool act) {
  // The keypad flag is ignored, so Enter on the keypad counts as unmodified.
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  const int key = event.key();
  // The query claims the key in any case, but the action reports whether a list opened, so
  // otherwise the key goes on to the field.
  if (key == Qt::Key_Space && modifiers == Qt::ControlModifier) return act ? openAtCaret() : true;
  const bool listOpen = anchor_ >= 0;
  if (!listOpen && !helpEntry_) return false;
  if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier)) return false;
  if (key == Qt::Key_Escape) {
    if (act) close();
    return true;
  }
  // Help alone claims Escape only; other keys keep their meaning in the field.
  if (!listOpen) return false;
  switch (key) {
    case Qt::Key_Tab:
      if (act && !entries_.isEmpty()) accept(highlighted_);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      // Enter accepts only once something follows the bracket, so straight after "[" it still
      // breaks the line. Tab needs no typed text.
      const bool typed = field_ && field_->textCursor().position() > anchor_ + 1;
      if (!typed || entries_.isEmpty()) return false;
      if (act) accept(highlighted_);
      return true;
    }
    case Qt::Key_Down:
      if (act) moveHighlight(1);
      return true;
    case Qt::Key_Up:
      if (act) moveHighlight(-1);
      return true;
    default: return false;
  }
}

bool ChordProIntellisense::eventFilter(QObject* watched, QEvent* event) {
  // Compared as an object: the field may be half destroyed (its focus goes
  // as ~QWidget runs), no longer a QTextEdit.
  if (watched != fieldObject_) return false;
  switch (event->type()) {
    // Qt asks here before it runs a shortcut. Accepting the event makes the key arrive as a
    // KeyPress, where it is acted on.
    case QEvent::ShortcutOverride: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (handleKey(*key, false)) {
        event->accept();
        return true;
      }
      return false;
    }
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (handleKey(*key, true)) return true;
      // Stays set until the event loop turns, covering the scrolling the field does while it
      // handles this key.
      inKey_ = true;
      QTimer::singleShot(0, this, [this] { inKey_ = false; });
      return false;
    }
    case QEvent::FocusOut: close(); return false;
    case QEvent::Move:
    case QEvent::Resize:
      if (state() != State::closed) {
        measureCaret();
        present();
      }
      return false;
    default: return false;
  }
}

void ChordProIntellisense::restartHelpTimer() {
  helpTimer_ = timers_.start(std::chrono::milliseconds(kIntellisenseHelpDelayMs), [this] { showHelpAtCaret(); });
}

void ChordProIntellisense::showHelpAtCaret() {
  // The delay leaves time for the field to be hidden, lose focus or open a list, so the conditions
  // are tested when the timer fires.
  if (!field_ || !field_->isVisible() || anchor_ >= 0 || !field_->hasFocus()) return;
  const QTextCursor cursor = field_->textCursor();
  if (cursor.hasSelection()) return;
  const QString text = field_->toPlainText();
  const int position = cursor.position();
  // The directive is tried first, so a chord written inside a directive line gets the directive's
  // help.
  if (std::optional<ChordProDirectiveAtCaret> directive = chordProDirectiveAtCaret(text, position)) {
    helpEntry_ = IntellisenseEntry{std::move(directive->info)};
    helpStart_ = directive->start;
    helpEnd_ = directive->end;
  } else if (std::optional<ChordAtCaret> chord = chordAtCaret(text, position, options_.notation)) {
    helpEntry_ = IntellisenseEntry{std::move(chord->chord)};
    helpStart_ = chord->start;
    helpEnd_ = chord->end;
  } else {
    return;
  }
  measureCaret();
  present();
}

void ChordProIntellisense::measureCaret() {
  if (!field_) return;
  QTextCursor cursor = field_->textCursor();
  const int length = field_->document()->characterCount() - 1;
  cursor.setPosition(std::clamp(cursor.anchor(), 0, std::max(0, length)));
  // cursorRect is relative to the viewport; the shift turns it into the field's coordinates.
  const QRect rect = field_->cursorRect(cursor).translated(field_->viewport()->pos());
  caret_ = QRectF(rect);
  // Measures once more on the next turn of the event loop, when pending layout may have moved the
  // caret, and presents again only if the rectangle differs.
  QTimer::singleShot(0, this, [this] {
    if (!field_ || state() == State::closed) return;
    QTextCursor again = field_->textCursor();
    again.setPosition(std::clamp(again.anchor(), 0, std::max(0, field_->document()->characterCount() - 1)));
    const QRectF now = QRectF(field_->cursorRect(again).translated(field_->viewport()->pos()));
    if (caret_ && now != *caret_) {
      caret_ = now;
      present();
    }
  });
}

void ChordProIntellisense::present() {
  if (!popup_) return;
  popup_->present({entries_, highlighted_, anchor_ >= 0, helpEntry_, caret_});
}

}  // namespace qv
