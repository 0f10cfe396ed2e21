/*
 * Turns scroll keys into clamped scroll bar jumps, decides whether a page turn stays inside the
 * chart, and turns modifier-wheel movement into whole steps. For the wheel, an application-wide
 * event filter converts each event to logical pixels and feeds an accumulator that keeps the
 * partial notch between events. A key event without the modifier, or a wheel event while stepping
 * is inactive, clears that partial notch. The reveal walks up the parents and moves each enclosing
 * scroll area in turn.
 */
#include "keyboard/chart_scroll_keys.h"

#include "keyboard/action.h"
#include "keyboard/keyboard_state.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

constexpr qreal kLineStep = 80;
constexpr qreal kPageFraction = 0.9;
constexpr qreal kBoundarySlack = 0.5;
constexpr quint64 kNotchWindowMs = 400;
constexpr qreal kNotchDevicePixels = 100;
constexpr qreal kAngleUnitsPerNotch = 120;

// Takes 0 as the lowest value and clamps before rounding, so a target of -80 becomes 0.
void jumpTo(QScrollBar* bar, qreal target) {
  bar->setValue(static_cast<int>(std::lround(std::clamp(target, 0.0, static_cast<qreal>(bar->maximum())))));
}

// Moves `bar` by the least amount that brings [start, end) of a viewport of
// `extent` into sight: the end first, then the start, so the start wins.
void keepInSight(QScrollBar* bar, int start, int end, int extent) {
  int delta = 0;
  // An item from 250 to 350 in an extent of 300 gets a delta of 50 and ends up at 200 to 300.
  if (end > extent) delta = end - extent;
  // Tests the start as it would lie after the end adjustment. An item from 100 to 500 in an extent
  // of 300 first gets 200, which would put its start at -100, so delta becomes 100 and the start
  // lands at 0.
  if (start - delta < 0) delta = start;
  if (delta != 0) bar->setValue(bar->value() + delta);
}

}  // namespace

bool chartScrollKeyHandler(QAbstractScrollArea* area, const QKeyEvent& event) {
  if (event.type() != QEvent::KeyPress) return false;
  // Held on the keyboard or carried by the event: either rules the key out.
  const Qt::KeyboardModifiers held = event.modifiers() | keyboardState().modifiers();
  if (held & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  if (!area || !area->isVisible() || area->viewport()->height() <= 0) return false;
  QScrollBar* bar = area->verticalScrollBar();
  const qreal offset = bar->value();
  const qreal page = kPageFraction * area->viewport()->height();
  switch (event.key()) {
    case Qt::Key_Down: jumpTo(bar, offset + kLineStep); return true;
    case Qt::Key_Up: jumpTo(bar, offset - kLineStep); return true;
    case Qt::Key_PageDown: jumpTo(bar, offset + page); return true;
    case Qt::Key_PageUp: jumpTo(bar, offset - page); return true;
    case Qt::Key_Home: bar->setValue(0); return true;
    case Qt::Key_End: bar->setValue(bar->maximum()); return true;
    default: return false;
  }
}

QString toString(PageTurnDirection direction) {
  return direction == PageTurnDirection::advance ? u"PageTurnDirection.advance"_s : u"PageTurnDirection.back"_s;
}

PageTurnDecision decidePageTurn(PageTurnDirection direction, qreal maxScrollExtent, qreal offset,
                                qreal viewportExtent) {
  const qreal step = kPageFraction * viewportExtent;
  qreal target = 0;
  if (direction == PageTurnDirection::advance) {
    // With an extent of 1000, an offset of 999.5 already counts as the end, so a page turn is not
    // spent on a scroll of half a pixel or less.
    if (offset >= maxScrollExtent - kBoundarySlack) return PageTurnAtBoundary{};
    target = offset + step;
  } else {
    if (offset <= kBoundarySlack) return PageTurnAtBoundary{};
    target = offset - step;
  }
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires. From offset 900 of 1000 with a viewport of 600, the step of 540 is cut to a target
  // of 1000.
  return PageTurnWithinChart{std::clamp(target, 0.0, std::max(0.0, maxScrollExtent))};
}

qreal wheelNotchDistance(const QWidget* widget) {
  // Without a widget the application's ratio serves. At a ratio of 2 a notch is 50 logical pixels.
  const qreal ratio = widget ? widget->devicePixelRatioF() : qApp->devicePixelRatio();
  return kNotchDevicePixels / (ratio > 0 ? ratio : 1);
}

int WheelNotchAccumulator::feed(qreal dy, quint64 timeMs) {
  // Without a positive distance there is nothing to divide by, so the event's sign alone gives the
  // step and nothing is gathered.
  if (!notchDistance_ || *notchDistance_ <= 0) return dy > 0 ? -1 : 1;
  if (dy == 0) return 0;
  // The gap counts from the last event that moved, as a zero dy returns before the time is stored.
  // Adding to the stored time, not subtracting from the new one, avoids unsigned wrap-around when
  // a timestamp runs backwards.
  if (lastTimeMs_ && timeMs > *lastTimeMs_ + kNotchWindowMs) {
    reset();
  } else if (accumulated_ != 0 && (accumulated_ > 0) != (dy > 0)) {
    reset();
  }
  lastTimeMs_ = timeMs;
  accumulated_ += dy;
  // Truncating towards zero leaves a remainder with the sign of the movement. With a distance of
  // 100, a dy of 250 returns -2 and keeps 50, so a further 50 completes the next notch.
  const auto notches = static_cast<int>(std::trunc(accumulated_ / *notchDistance_));
  accumulated_ -= notches * *notchDistance_;
  return -notches;
}

void WheelNotchAccumulator::reset() {
  accumulated_ = 0;
  lastTimeMs_.reset();
}

PrimaryModifierWheel::PrimaryModifierWheel(QWidget* child, std::function<bool()> isEnabled,
                                           std::function<void(int)> onStep, std::optional<qreal> notchDistance,
                                           QWidget* parent)
    : QWidget(parent),
      child_(child),
      isEnabled_(std::move(isEnabled)),
      onStep_(std::move(onStep)),
      accumulator_(notchDistance) {
  child_->setParent(this);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child_);
  // Filtering on the application shows this object the wheel events before the scroll views inside
  // the child receive them.
  qApp->installEventFilter(this);
}

PrimaryModifierWheel::~PrimaryModifierWheel() { qApp->removeEventFilter(this); }

bool PrimaryModifierWheel::active() const { return isPrimaryModifierPressed() && isEnabled_ && isEnabled_(); }

// Climbs from the receiver: an active nested wheel met on the way claims the event, while an
// inactive one is passed over. A receiver outside this widget runs out of parents and gives false.
bool PrimaryModifierWheel::isInnermostFor(const QWidget* receiver) const {
  for (const QWidget* w = receiver; w; w = w->parentWidget()) {
    if (w == this) return true;
    if (const auto* nested = qobject_cast<const PrimaryModifierWheel*>(w); nested && nested->active()) return false;
  }
  return false;
}

bool PrimaryModifierWheel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    // A key event reaches the filter once per receiver; any of them tells
    // that Ctrl is up.
    if (!isPrimaryModifierPressed()) accumulator_.reset();
    return false;
  }
  if (event->type() != QEvent::Wheel || !watched->isWidgetType()) return false;
  const auto* receiver = static_cast<QWidget*>(watched);
  if (!isInnermostFor(receiver)) return false;
  // Tested after the receiver check, so wheel events elsewhere in the application leave the
  // partial notch alone.
  if (!active()) {
    accumulator_.reset();
    return false;
  }
  const auto* wheel = static_cast<QWheelEvent*>(event);
  // Qt reports movement away from the user as positive, so both branches negate it. An angle delta
  // of 120 at a ratio of 1 gives -100, which a notch distance of 100 turns into one step of +1.
  const qreal dy = !wheel->pixelDelta().isNull()
                       ? -static_cast<qreal>(wheel->pixelDelta().y())
                       : -wheel->angleDelta().y() / kAngleUnitsPerNotch * wheelNotchDistance(this);
  const int steps = accumulator_.feed(dy, wheel->timestamp());
  const int sign = steps > 0 ? 1 : -1;
  for (int i = 0; i < std::abs(steps); ++i) {
    runGuarded(u"onStep"_s, [&] { onStep_(sign); });
  }
  // Taken even when no notch is complete, or the scroll view below would move on the partial
  // movement.
  event->accept();
  return true;
}

void revealKeepVisible(QWidget* widget) {
  if (!widget) return;
  for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
    auto* area = qobject_cast<QAbstractScrollArea*>(w);
    if (!area || !area->viewport()->isAncestorOf(widget)) continue;
    QWidget* viewport = area->viewport();
    // Mapped afresh for each area, because scrolling an inner area shifts the widget within the
    // outer ones.
    const QRect rect(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
    keepInSight(area->verticalScrollBar(), rect.top(), rect.top() + rect.height(), viewport->height());
    keepInSight(area->horizontalScrollBar(), rect.left(), rect.left() + rect.width(), viewport->width());
  }
}

}  // namespace qv
