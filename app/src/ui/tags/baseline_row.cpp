/*
 * Sets text and other widgets on a shared baseline without a QLayout. A text measures itself from
 * its style, font and text scale and asks for new geometry when these change. The row hears of it
 * as a layout request, places its items again from their size hints and baselines, and passes the
 * request on to its own parent.
 */
#include "ui/tags/baseline_row.h"

#include "ui/control_paint.h"
#include "ui/foundation/scope.h"
#include "ui/metrics/static_text_cache.h"
#include "ui/tags/meta_text_width.h"
#include "ui/theme/app_theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace qv {

BaselineText::BaselineText(QString text, TextStyle style, std::optional<qreal> width, TextTone tone, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), style_(std::move(style)), width_(width), tone_(tone) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  resize(sizeHint());
}

QFont BaselineText::textFont() const { return metaTextFont(const_cast<BaselineText*>(this), style_); }

// A given width is taken as it is, even for a shorter text; otherwise the box is the measured
// width, rounded up to a whole pixel.
qreal BaselineText::boxWidth() const {
  if (width_) return *width_;
  return measuredMetaTextWidth(const_cast<BaselineText*>(this), style_, text_);
}

QString BaselineText::shownText() const {
  if (!width_) return text_;
  const QFont font = textFont();
  // The font alone decides whether the cut text still holds, since text_ and width_ are set once
  // in the constructor. A setter for either would have to reset shown_.
  if (!shown_ || shown_->first != font)
    shown_.emplace(font, QFontMetricsF(font).elidedText(text_, Qt::ElideRight, *width_));
  return shown_->second;
}

qreal BaselineText::baseline() const { return QFontMetricsF(textFont()).ascent(); }

QSize BaselineText::sizeHint() const {
  return {static_cast<int>(std::ceil(boxWidth())), static_cast<int>(std::ceil(QFontMetricsF(textFont()).height()))};
}

void BaselineText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QFont font = textFont();
  painter.setFont(font);
  const ColorScheme& scheme = themeForPainting(this).scheme;
  const QColor toned = tone_ == TextTone::onSurfaceVariant ? onSurfaceVariantOf(scheme) : scheme.onSurface;
  painter.setPen(style_.color.isValid() ? style_.color : toned);
  // Laid out once per text and font; unclipped, so that a measured width
  // rounded down by the font's own advances never drops the last letter.
  painter.drawStaticText(QPointF(0, 0), staticTextFor(shownText(), font));
}

bool BaselineText::event(QEvent* event) {
  // Font and text scale both change the measured size. The resize is for a text that no layout
  // manages, which would otherwise keep its old size.
  if (event->type() == ScopeChangeEvent::type() || event->type() == QEvent::FontChange) {
    updateGeometry();
    resize(sizeHint());
  }
  return QWidget::event(event);
}

BaselineRow::BaselineRow(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }

// items_ and gaps_ run in parallel, so both grow together here. Qt hides a widget when its parent
// changes, hence the show().
void BaselineRow::addItem(QWidget* item, qreal gapBefore) {
  item->setParent(this);
  items_.push_back(item);
  gaps_.push_back(gapBefore);
  item->show();
  updateGeometry();
  place();
}

void BaselineRow::setAlignEnd(bool alignEnd) {
  if (alignEnd == alignEnd_) return;
  alignEnd_ = alignEnd;
  place();
}

void BaselineRow::setLayoutWidth(std::optional<qreal> width) {
  if (width == layoutWidth_) return;
  layoutWidth_ = width;
  updateGeometry();
  place();
}

qreal BaselineRow::contentWidth() const {
  qreal w = 0;
  for (size_t i = 0; i < items_.size(); ++i) w += gaps_[i] + items_[i]->sizeHint().width();
  return w;
}

qreal BaselineRow::measuredBaseline() const {
  qreal above = 0;
  for (QWidget* item : items_) above = std::max(above, measuredBaselineOf(item));
  return above;
}

// The same with or without a layout: place() measures from the row's top and never uses its
// height.
qreal BaselineRow::baseline() const { return measuredBaseline(); }

// The height is the deepest part above the line plus the deepest below it, which can exceed every
// item. Items 16 high with baseline 12 and 20 high with baseline 10 need 12 + max(4, 10) = 22.
QSize BaselineRow::sizeHint() const {
  const qreal above = measuredBaseline();
  qreal below = 0;
  for (QWidget* item : items_) below = std::max(below, item->sizeHint().height() - measuredBaselineOf(item));
  const qreal w = layoutWidth_.value_or(contentWidth());
  return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(above + below))};
}

// Each item's top is the common baseline less its own, so with baselines 12 and 10 the second sits
// 2 lower. Packed to the end, content of 44 in a span of 100 starts at 56; content wider than the
// span starts at 0 and runs over on the right. x stays fractional and is rounded per item, so
// rounding errors do not add up.
void BaselineRow::place() {
  const qreal above = measuredBaseline();
  const qreal span = layoutWidth_.value_or(width());
  qreal x = alignEnd_ ? std::max<qreal>(0, span - contentWidth()) : 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    QWidget* item = items_[i];
    x += gaps_[i];
    const QSize size = item->sizeHint();
    item->setGeometry(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(above - measuredBaselineOf(item))),
                      size.width(), size.height());
    x += size.width();
  }
}

void BaselineRow::resizeEvent(QResizeEvent*) { place(); }

bool BaselineRow::event(QEvent* event) {
  // Qt posts this when an item calls updateGeometry. With no QLayout here, the row has to place
  // the items itself.
  if (event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    place();
  }
  return QWidget::event(event);
}

}  // namespace qv
