#include "ui/metrics/device_pixel_aligned.h"

#include <QPaintEvent>
#include <QVBoxLayout>
#include <cmath>
#include <vector>

namespace qv {

namespace {

// The aligned boxes above `widget` (not itself), innermost first.
std::vector<DevicePixelAligned*> alignedAncestors(const QWidget& widget) {
  std::vector<DevicePixelAligned*> out;
  for (QWidget* w = widget.parentWidget(); w; w = w->parentWidget()) {
    if (auto* box = qobject_cast<DevicePixelAligned*>(w)) out.push_back(box);
  }
  return out;
}

QPointF sumOfSnaps(const std::vector<DevicePixelAligned*>& boxes) {
  QPointF total;
  for (const DevicePixelAligned* box : boxes) total += box->snapOffset();
  return total;
}

// A corner halfway between device pixels up to rounding error still counts
// as halfway.
constexpr double kPixelSlack = 1e-6;

// Qt clips a widget's painting to its rectangle rounded to the nearest device
// pixels (halves up), so the corner goes to the device pixel nearest to it:
// content moved back to the pixel before it would lose its first device
// column to the clip and leave the last one of the widget unpainted.
double snapAxis(double x, double ratio) { return std::floor(x * ratio + 0.5 + kPixelSlack) / ratio - x; }

}  // namespace

DevicePixelAligned::DevicePixelAligned(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

void DevicePixelAligned::setChild(QWidget* child) {
  if (child == child_) return;
  delete child_;
  child_ = child;
  if (child) layout()->addWidget(child);
}

void DevicePixelAligned::setPixelRatio(qreal ratio) {
  // NaN differs from itself, which would repaint at every call.
  if (ratio == pixelRatio_ || (std::isnan(ratio) && std::isnan(pixelRatio_))) return;
  pixelRatio_ = ratio;
  update();
}

void DevicePixelAligned::setAncestorSize(const QSizeF& size) {
  if (size.width() == ancestorSize_.width() && size.height() == ancestorSize_.height()) return;
  ancestorSize_ = size;
  update();
}

void DevicePixelAligned::setTarget(QWidget* target) {
  if (target == target_) return;
  target_ = target;
  update();
}

void DevicePixelAligned::paintEvent(QPaintEvent*) { refreshSnap(); }

void DevicePixelAligned::refreshSnap() {
  const std::vector<DevicePixelAligned*> outer = alignedAncestors(*this);
  for (auto it = outer.rbegin(); it != outer.rend(); ++it) (*it)->snap();
  snap();
}

void DevicePixelAligned::snap() {
  snapOffset_ = {};
  QWidget* aligned = child_ ? (target_ ? target_.data() : child_.data()) : nullptr;
  if (!aligned) return;
  const QPointF corner = aligned->mapTo(aligned->window(), QPointF(0, 0)) + sumOfSnaps(alignedAncestors(*aligned));
  snapOffset_ = devicePixelSnap(corner, pixelRatio_);
}

QPointF devicePixelSnap(const QPointF& corner, qreal ratio) {
  if (!std::isfinite(ratio) || ratio <= 0) return {};
  return {snapAxis(corner.x(), ratio), snapAxis(corner.y(), ratio)};
}

QPointF alignedPaintShift(const QWidget& widget) {
  const std::vector<DevicePixelAligned*> boxes = alignedAncestors(widget);
  if (!boxes.empty()) boxes.front()->refreshSnap();
  return sumOfSnaps(boxes);
}

QPointF alignedShift(const QWidget& widget) { return sumOfSnaps(alignedAncestors(widget)); }

}  // namespace qv
