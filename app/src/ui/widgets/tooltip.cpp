/*
 * Shows tooltips in two parts. HoverTooltip filters its target's events, runs the wait and decides
 * when to show or hide; TooltipBubble is the painted view, made at the first showing and then
 * reused. Lines are kept in HoverTooltip and copied to the bubble, which rebuilds its labels from
 * them. The bubble sits in the overlay layer rather than under the target, so it can lie outside
 * the target's bounds.
 */
#include "ui/widgets/tooltip.h"

#include "core/attached.h"
#include "ui/foundation/overlay_layer.h"
#include "ui/foundation/plain_text.h"
#include "ui/foundation/scope.h"
#include "ui/keyboard/key_caps.h"
#include "ui/theme/app_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace qv {
namespace {

constexpr int kGap = 8;  // between the target and the bubble
constexpr int kTooltipPaddingX = 8;
constexpr int kTooltipPaddingY = 4;

}  // namespace

TooltipBubble::TooltipBubble(QWidget* target) : QWidget(nullptr) {
  setObjectName(QStringLiteral("TooltipBubble"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kTooltipPaddingX, kTooltipPaddingY, kTooltipPaddingX, kTooltipPaddingY);
  column->setSpacing(2);
  hide();
  OverlayLayer::of(target).add(this, OverlayLevel::tooltip, target);
  onScopeChainChange(this, [this] { applyLook(); });
}

void TooltipBubble::setLines(const std::vector<TooltipLine>& lines) {
  lines_ = lines;
  auto* column = static_cast<QVBoxLayout*>(layout());
  // takeAt() hands over the item but not its widget, and deleting a layout item leaves the widget
  // alive under the bubble. Each label is therefore deleted by hand, before its cell and row.
  while (QLayoutItem* item = column->takeAt(0)) {
    if (QLayout* row = item->layout()) {
      while (QLayoutItem* cell = row->takeAt(0)) {
        delete cell->widget();
        delete cell;
      }
    }
    delete item;
  }
  for (const TooltipLine& line : lines_) {
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    row->addWidget(plainLabel(line.keys.isEmpty() ? line.text : line.text + QStringLiteral("   "), this), 0,
                   Qt::AlignVCenter);
    if (!line.keys.isEmpty()) row->addWidget(new KeyCapsLabel(line.keys, true, this), 0, Qt::AlignVCenter);
    row->addStretch();
    column->addLayout(row);
  }
  // The labels are new and have no theme font or colour yet; they get these before the bubble is
  // measured.
  applyLook();
  adjustSize();
}

QString TooltipBubble::text() const {
  QStringList texts;
  for (const TooltipLine& line : lines_) texts << line.text;
  return texts.join(QLatin1Char('\n'));
}

void TooltipBubble::showBy(const QWidget* target, bool below) {
  QWidget* window = parentWidget();
  if (!window) return;
  adjustSize();
  const QRect anchor(target->mapTo(window, QPoint(0, 0)), target->size());
  int x = anchor.center().x() - width() / 2;
  // QRect::bottom() is the last row inside, hence the + 1. A target at top 100 and 30 high has
  // bottom 129, so the bubble starts at 138; above it, a bubble 24 high starts at 100 - 8 - 24 =
  // 68.
  int y = below ? anchor.bottom() + 1 + kGap : anchor.top() - kGap - height();
  // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow. A
  // bubble larger than the window then starts at 0.
  x = std::clamp(x, 0, std::max(0, window->width() - width()));
  y = std::clamp(y, 0, std::max(0, window->height() - height()));
  move(x, y);
  show();
  OverlayLayer::of(this).bringToFront(this);
}

void TooltipBubble::applyLook() {
  const TooltipLook& look = themeForPainting(this).looks.tooltip;
  for (QLabel* label : findChildren<QLabel*>()) {
    label->setFont(look.text.font(font()));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, look.text.color);
    label->setPalette(palette);
  }
  update();
}

void TooltipBubble::paintEvent(QPaintEvent*) {
  const TooltipLook& look = themeForPainting(this).looks.tooltip;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), look.radius, look.radius);
  painter.fillPath(shape, look.background);
}

HoverTooltip::HoverTooltip(QWidget* target, std::vector<TooltipLine> lines, std::chrono::milliseconds wait, bool below,
                           bool manual)
    : QObject(target), AttachedMark(this), lines_(std::move(lines)), wait_(wait), below_(below), manual_(manual) {
  target->installEventFilter(this);
}

QTimer* HoverTooltip::waitTimer() {
  // Made at the first hover: most views that carry a tooltip never get one.
  if (!timer_) {
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(wait_);
    connect(timer_, &QTimer::timeout, this, &HoverTooltip::showNow);
  }
  return timer_;
}

HoverTooltip* HoverTooltip::of(const QWidget* target) { return attachedTo<HoverTooltip>(target); }

void HoverTooltip::setLines(std::vector<TooltipLine> lines) {
  lines_ = std::move(lines);
  if (bubble_) bubble_->setLines(lines_);
}

void HoverTooltip::setPlacement(std::chrono::milliseconds wait, bool below) {
  wait_ = wait;
  below_ = below;
  if (timer_) timer_->setInterval(wait_);
}

void HoverTooltip::startWait() {
  // Starting a running timer begins the wait again, so repeated calls never queue a second
  // showing.
  if (!manual_) waitTimer()->start();
}

void HoverTooltip::showNow() {
  // A direct call may come during the wait; stopping the timer keeps it from showing the bubble a
  // second time.
  if (timer_) timer_->stop();
  // The target can be hidden by the time the wait ends.
  if (lines_.empty() || !target()->isVisible()) return;
  // The bubble is no child of this object, so bubble_ is a QPointer: it turns null if the bubble
  // is destroyed elsewhere, and a new one is made here.
  if (!bubble_) bubble_ = new TooltipBubble(target());
  bubble_->setLines(lines_);
  bubble_->showBy(target(), below_);
}

void HoverTooltip::hideNow() {
  if (timer_) timer_->stop();
  if (bubble_) bubble_->hide();
}

TooltipBubble* HoverTooltip::shownBubble() const { return bubble_ && bubble_->isVisible() ? bubble_.data() : nullptr; }

bool HoverTooltip::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Enter: startWait(); break;
    case QEvent::MouseButtonPress:
      if (!manual_) hideNow();  // a manual tooltip's owner decides what a press does
      break;
    case QEvent::Leave:
    case QEvent::Hide: hideNow(); break;
    // Returning true ends the event here, before the target can handle it.
    case QEvent::ToolTip: return true;  // never Qt's own tooltip
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace qv
