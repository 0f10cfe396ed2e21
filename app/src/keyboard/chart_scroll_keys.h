#pragma once

// The keys and wheel handling the reading screens share: chart scrolling
// by arrows, pages and Home/End, the stage screen's page-turn decision, the
// Ctrl-wheel stepper and the reveal that keeps a view in sight.
//
// Thread: the UI thread.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <variant>

class QAbstractScrollArea;
class QKeyEvent;

namespace qv {

// Scrolls `area` for a key-down or key-repeat: Down and Up by 80, Page Down
// and Page Up by 0.9 of the viewport, Home to the top, End to the end, each
// an immediate jump clamped to the scroll range. Returns whether the key was
// handled: never for key-ups, while Ctrl, Alt or Meta is held (Shift does
// not matter), for a null area or one not shown and laid out, or for other
// keys.
// It drives exactly one scroll area.
bool chartScrollKeyHandler(QAbstractScrollArea* area, const QKeyEvent& event);

enum class PageTurnDirection { advance, back };

// "PageTurnDirection." followed by the value's name.
QString toString(PageTurnDirection direction);

// Scroll the chart to `targetOffset`.
struct PageTurnWithinChart {
  qreal targetOffset = 0;
  friend bool operator==(const PageTurnWithinChart&, const PageTurnWithinChart&) = default;
};
// The chart is at its end (advance) or start (back): the caller turns the
// song instead.
struct PageTurnAtBoundary {
  friend bool operator==(const PageTurnAtBoundary&, const PageTurnAtBoundary&) = default;
};
using PageTurnDecision = std::variant<PageTurnWithinChart, PageTurnAtBoundary>;

// What a page-turn key does: scroll by 0.9 of the viewport within the chart,
// or report the boundary when the offset is within half a pixel of it. A
// chart that does not scroll is at its boundary both ways. No side effects.
PageTurnDecision decidePageTurn(PageTurnDirection direction, qreal maxScrollExtent, qreal offset, qreal viewportExtent);

// The wheel distance of one notch on `widget`'s screen: 100 device pixels
// in logical pixels.
qreal wheelNotchDistance(const QWidget* widget);

// Turns wheel distance into whole steps. dy > 0 is towards the user; a step
// is +1 away from the user and -1 towards. Distance gathers while the
// direction stays and events come at most 400 ms apart; without a notch
// distance every event is one step.
class WheelNotchAccumulator {
 public:
  explicit WheelNotchAccumulator(std::optional<qreal> notchDistance) : notchDistance_(notchDistance) {}
  // The steps for one event of `dy` at `timeMs`: a signed count, each step
  // having the count's sign.
  int feed(qreal dy, quint64 timeMs);
  // Drops the partial notch (Ctrl released, the wheel no longer taken).
  void reset();
  qreal accumulated() const { return accumulated_; }

 private:
  std::optional<qreal> notchDistance_;
  qreal accumulated_ = 0;
  std::optional<quint64> lastTimeMs_;
};

// Takes the wheel over while Ctrl is held and `isEnabled` answers true: the
// scroll views below it do not scroll, and whole notches become `onStep`
// calls (+1 for a notch away from the user). Of nested active wheels only
// the innermost steps. Every key event without Ctrl drops the partial
// notch; the wheel consumes no key. `onStep` runs guarded: what it throws
// is logged.
class PrimaryModifierWheel : public QWidget {
  Q_OBJECT
 public:
  PrimaryModifierWheel(QWidget* child, std::function<bool()> isEnabled, std::function<void(int)> onStep,
                       std::optional<qreal> notchDistance, QWidget* parent = nullptr);
  ~PrimaryModifierWheel() override;

  QWidget* child() const { return child_; }
  qreal accumulated() const { return accumulator_.accumulated(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool active() const;
  bool isInnermostFor(const QWidget* receiver) const;

  QWidget* child_;
  std::function<bool()> isEnabled_;
  std::function<void(int)> onStep_;
  WheelNotchAccumulator accumulator_;
};

// Scrolls every scroll area around `widget`, innermost first, just far
// enough to show it whole: one below the viewport ends flush with its
// bottom, one above starts flush with its top, one taller than the viewport
// keeps its top in sight, one in sight does not move. Immediate jumps.
void revealKeepVisible(QWidget* widget);

}  // namespace qv
