#pragma once

// ChordProIntellisense: completion and help in the chart field. Typing
// "[" offers the chords the chart uses, narrowed (and completed from the
// typed root) as letters follow; typing "{" offers the directives of the
// reference. Tab, Enter or a click inserts the highlighted entry with its
// closing bracket. A caret resting 300 ms inside a chord or a directive
// shows its help box.
//
// States:
//
//            one-character change leaves a trigger / Ctrl+Space
//   closed ---------------------------------------------------> list open
//     ^  ^   filter fails, accept, Esc, focus loss, scroll        |  ^ |
//     |  +--------------------------------------------------------+  | | any change that
//     |                                                              | | keeps the filter
//     |   help timer fires on a chord or directive                   | | (entries
//     +---------------------------> help shown ----------------------+ | replaced)
//       text change, caret leaves,     |        a list opens           <-+
//       Esc, focus loss, scroll <------+
//
// It sees the field's keys in an event filter before the field does
// (releases ignored) and follows the field's text, caret, focus and
// scrolling. It takes no focus itself. The field's text changes only by
// accepting an entry.
//
// Thread: the UI thread.

#include "chordpro/notation.h"
#include "screens/editor/intellisense_entry.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QTextEdit;

namespace qv {

class IntellisensePopup;
class OneShotTimer;
class OneShotTimers;

// The help waits for the caret to rest this long.
inline constexpr int kIntellisenseHelpDelayMs = 300;

class ChordProIntellisense final : public QObject {
  Q_OBJECT
 public:
  enum class State { closed, listOpen, helpShown };

  struct Options {
    ChordNotation notation = ChordNotation::standard;
    // The room an on-screen keyboard takes at the window's bottom.
    std::function<int()> bottomInset;
  };

  // Follows `field` (not owned; the object goes with it).
  ChordProIntellisense(QTextEdit* field, OneShotTimers& timers, Options options);
  ~ChordProIntellisense() override;

  void setNotation(ChordNotation notation);

  State state() const;
  const QList<IntellisenseEntry>& entries() const { return entries_; }
  int highlighted() const { return highlighted_; }
  int anchor() const { return anchor_; }
  // The entry the help box explains alone.
  const std::optional<IntellisenseEntry>& helpTarget() const { return helpEntry_; }
  IntellisensePopup* popup() const;

  // Ctrl+Space: opens the list at the caret; whether one opened.
  bool openAtCaret();
  void close();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onFieldChanged();
  // Whether the key is taken; acts on it only with `act`.
  bool handleKey(const QKeyEvent& event, bool act);
  void openList(int anchor, IntellisenseEntryKind kind);
  void refilter(const QString& text, int anchorOffset, int position, bool collapsed);
  void accept(int index);
  void moveHighlight(int by);
  void restartHelpTimer();
  void showHelpAtCaret();
  void measureCaret();
  void present();

  QPointer<QTextEdit> field_;
  QObject* fieldObject_;
  OneShotTimers& timers_;
  Options options_;
  QPointer<IntellisensePopup> popup_;

  int anchor_ = -1;
  IntellisenseEntryKind kind_ = IntellisenseEntryKind::chord;
  QList<IntellisenseEntry> entries_;
  int highlighted_ = 0;
  QList<ChordSuggestion> chartChords_;
  std::optional<IntellisenseEntry> helpEntry_;
  qsizetype helpStart_ = 0;
  qsizetype helpEnd_ = 0;
  std::unique_ptr<OneShotTimer> helpTimer_;
  std::optional<QRectF> caret_;
  QString lastText_;
  qsizetype lastLength_ = 0;
  int lastAnchor_ = 0;
  int lastPosition_ = 0;
  // Set while the field handles a key, so that the scroll that keeps the
  // caret in view does not count as the user's.
  bool inKey_ = false;
  bool accepting_ = false;
};

}  // namespace qv
