/*
 * Builds the two glyph paths once and paints them through a KeylineMark child. Every change of
 * state, colour, scope or parent goes through MetronomeMark::refresh, which resolves size and
 * colour anew, rebuilds the child if the size changed and gives it a painter. That painter is a
 * value holding colour and form, so comparing it with the last one tells whether a repaint is
 * needed.
 */
#include "ui/widgets/metronome_mark.h"

#include "ui/foundation/scope.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/icon_theme.h"
#include "ui/widgets/keyline_mark.h"

#include <QPainter>
#include <QPolygonF>
#include <cmath>

namespace qv {
namespace {

// The width reaches to the tip of the rod, which leans out to x = 13.239, past the body's right
// corner at 12.
constexpr qreal kMetronomeGridWidth = 13.24;
constexpr qreal kMetronomeGridHeight = 20;
constexpr qreal kMetronomeDefaultSize = 24;

QPainterPath metronomePolygon(std::initializer_list<QPointF> points) {
  QPainterPath path;
  path.addPolygon(QPolygonF(QList<QPointF>(points)));
  path.closeSubpath();
  return path;
}

struct MetronomeMarkPaths {
  QPainterPath outline;
  QPainterPath filled;
};

MetronomeMarkPaths buildMetronomeMarkPaths() {
  const QPainterPath body = metronomePolygon({{0, 20}, {12, 20}, {8.4, 3}, {3.6, 3}});
  // The body's outline moved inwards: taking it away leaves walls about 1.4 thick, as 20 − 18.6 at
  // the base and 4.4 − 3 at the top.
  const QPainterPath inner = metronomePolygon({{1.73, 18.6}, {10.27, 18.6}, {7.27, 4.4}, {4.73, 4.4}});
  const QPainterPath rod = metronomePolygon({{6.739, 16.306}, {5.261, 15.694}, {11.761, 0.005}, {13.239, 0.617}});
  QPainterPath weight;
  weight.addEllipse(QPointF(8.145, 10.823), 1.4, 1.4);
  QPainterPath outlineBar;
  outlineBar.addRect(QRectF(QPointF(0.8, 15.4), QPointF(11.2, 16.6)));
  QPainterPath filledBar;
  // Shorter than the outline's bar, as this one is cut out: at y = 16 the body begins near x =
  // 0.85 and the cut at 2.2, so the side walls stay whole.
  filledBar.addRect(QRectF(QPointF(2.2, 15.4), QPointF(9.8, 16.6)));

  MetronomeMarkPaths paths;
  paths.outline = body.subtracted(inner).united(rod).united(weight).united(outlineBar);
  const QPainterPath cuts = rod.united(weight).united(filledBar);
  // Cutting the rod removes it from the body alone; the part that sticks out of the body is added
  // back as solid.
  paths.filled = body.subtracted(cuts).united(rod.subtracted(body));
  return paths;
}

const MetronomeMarkPaths& metronomeMarkPaths() {
  static const MetronomeMarkPaths paths = buildMetronomeMarkPaths();
  return paths;
}

}  // namespace

const QPainterPath& metronomeMarkPath(bool filled) {
  return filled ? metronomeMarkPaths().filled : metronomeMarkPaths().outline;
}

void MetronomePainter::paint(QPainter& painter, const QSizeF& box) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Both factors are equal for a box of kAspect, so the glyph is not distorted. A mark of size 24
  // has a 13.24 × 20 box and draws at scale 1.
  painter.scale(box.width() / kMetronomeGridWidth, box.height() / kMetronomeGridHeight);
  painter.fillPath(metronomeMarkPath(filled), color);
  painter.restore();
}

MetronomeMark::MetronomeMark(bool on, std::optional<qreal> size, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), on_(on), size_(size), color_(std::move(color)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  refresh();
}

void MetronomeMark::setOn(bool on) {
  on_ = on;
  refresh();
}

void MetronomeMark::setColor(std::optional<QColor> color) {
  color_ = std::move(color);
  refresh();
}

MetronomePainter MetronomeMark::painter() const {
  auto* self = const_cast<MetronomeMark*>(this);
  QColor color;
  if (color_) {
    color = *color_;
  } else if (const std::optional<QColor> ambient = iconThemeOf(self).color) {
    color = *ambient;
  } else {
    const AppTheme* theme = findThemeOf(this);
    // Black serves a mark with no theme above it, for instance one not yet put into a window.
    color = theme ? theme->scheme.onSurface : QColor(Qt::black);
  }
  return {color, on_};
}

qreal MetronomeMark::resolvedSize() const {
  if (size_) return *size_;
  return iconThemeOf(const_cast<MetronomeMark*>(this)).size.value_or(kMetronomeDefaultSize);
}

QSize MetronomeMark::sizeHint() const {
  const int side = static_cast<int>(std::ceil(resolvedSize()));
  return {side, side};
}

void MetronomeMark::refresh() {
  const qreal size = resolvedSize();
  const MetronomePainter next = painter();
  // KeylineMark takes its size just once, in its constructor, so another size needs another child.
  // On the first call `mark_` is null and the delete does nothing.
  if (!mark_ || size != markSize_) {
    delete mark_;
    markSize_ = size;
    mark_ = new KeylineMark(size, kKeyline, kAspect, {}, this);
    mark_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(mark_->size());
    // A child added to a parent that is already visible stays hidden until it is shown.
    mark_->show();
    // Forgets what the old child drew, so that the comparison below is made against a blank state.
    shown_ = MetronomePainter{};
  }
  const bool repaint = next.shouldRepaint(shown_);
  shown_ = next;
  // `next` is captured by value: the child paints with this snapshot until the next refresh.
  mark_->setPainter([next](QPainter& painter, const QSizeF& box) { next.paint(painter, box); }, repaint);
}

bool MetronomeMark::event(QEvent* event) {
  // A new parent can bring another icon theme or app theme, so it counts like a scope change.
  if (event->type() == ScopeChangeEvent::type() || event->type() == QEvent::ParentChange) refresh();
  return QWidget::event(event);
}

}  // namespace qv
