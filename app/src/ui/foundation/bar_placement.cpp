#include "ui/foundation/bar_placement.h"

#include <QVBoxLayout>

namespace qv {
namespace {

// The clock band's width, where a platform shows one.
constexpr double kDuoClockBandWidth = 128;
// What the autoscroll pill takes in a rail, with its gap above.
constexpr double kTransportExtent = 158 + 8;

// This platform's windows have no safe-area insets.
QMargins safeAreaPaddingOf(const QWidget*) { return {}; }

}  // namespace

BarPlacement barPlacementOf(const QWidget*) { return BarPlacement::top; }

bool duoClockBandOf(const QWidget*) { return false; }

bool barRailFitsTransport(QMargins padding, BarPlacement placement, QSizeF windowSize,
                          std::optional<double> itemsExtent) {
  if (placement == BarPlacement::top || !itemsExtent) return false;
  const double room = windowSize.height() - padding.top() - padding.bottom() - *itemsExtent;
  return room >= kTransportExtent;
}

double barBodyWidthOf(const QWidget* view) {
  const QWidget* window = view->window();
  const QMargins padding = safeAreaPaddingOf(window);
  return window->width() - padding.left() - padding.right();
}

double barHeaderWidthOf(const QWidget* view) {
  return barBodyWidthOf(view) - (duoClockBandOf(view) ? kDuoClockBandWidth : 0);
}

BarRail::BarRail(QList<QWidget*> items, QWidget* trailing, QWidget* transport, std::optional<double> itemsExtent,
                 QWidget* parent)
    : QWidget(parent), items_(std::move(items)), trailing_(trailing), transport_(transport), itemsExtent_(itemsExtent) {
  for (QWidget* item : items_) item->setParent(this);
  if (trailing_) trailing_->setParent(this);
  if (transport_) transport_->setParent(this);
}

BarScaffold::BarScaffold(BarPlacement placement, QWidget* bar, BarRail* rail, QWidget* body, QWidget* parent)
    : QWidget(parent), bar_(bar), rail_(rail), body_(body) {
  // Only top is placed on this platform; the side placements would show
  // the rail beside the body instead.
  Q_UNUSED(placement);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(safeAreaPaddingOf(this));
  layout->setSpacing(0);
  bar_->setSizePolicy(bar_->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
  layout->addWidget(bar_);
  layout->addWidget(body_, 1);
  if (rail_) {
    rail_->setParent(this);
    rail_->hide();
  }
}

}  // namespace qv
