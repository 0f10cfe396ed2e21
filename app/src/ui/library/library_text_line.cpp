#include "ui/library/library_text_line.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/text_styles.h"

#include "ui/foundation/text_scale_scope.h"

#include <QPainter>

namespace qv {

LibraryTextLine::LibraryTextLine(const QString& text, qreal size, int weight, bool muted, QWidget* parent)
    : QLabel(parent), muted_(muted) {
  setTextFormat(Qt::PlainText);
  setText(text);
  TextStyle style;
  style.size = size;
  style.weight = weight;
  setFont(style.font(font()));
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void LibraryTextLine::paintEvent(QPaintEvent*) {
  const AppTheme& theme = themeForPainting(this);
  QPainter painter(this);
  painter.setPen(muted_ ? theme.scheme.onSurfaceVariant : theme.scheme.onSurface);
  painter.setFont(font());
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, width()));
}

LibraryRunsLine::LibraryRunsLine(std::vector<StyledRun> runs, qreal size, bool muted, QWidget* parent)
    : QWidget(parent), runs_(std::move(runs)), muted_(muted) {
  for (StyledRun& run : runs_) run.style.size = size;
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString LibraryRunsLine::text() const {
  QString joined;
  for (const StyledRun& run : runs_) joined += run.text;
  return joined;
}

void LibraryRunsLine::setInlineView(int runs, QWidget* view, qreal padding) {
  inline_ = view;
  inlineAfter_ = runs;
  inlinePadding_ = padding;
  view->setParent(this);
  view->adjustSize();
  const qreal at = layoutRuns(nullptr);
  view->setVisible(at >= 0);
  if (at >= 0) view->move(static_cast<int>(at), (height() - view->height()) / 2);
}

void LibraryRunsLine::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (inline_) setInlineView(inlineAfter_, inline_, inlinePadding_);
}

void LibraryRunsLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  layoutRuns(&painter);
}

qreal LibraryRunsLine::layoutRuns(QPainter* painter) const {
  const AppTheme& theme = themeForPainting(const_cast<LibraryRunsLine*>(this));
  const QColor lineColor = muted_ ? theme.scheme.onSurfaceVariant : theme.scheme.onSurface;
  const TextScaler scaler = textScaleOf(const_cast<LibraryRunsLine*>(this));
  // One baseline for every run, centred on the first run's font.
  const QFontMetricsF first(runs_.empty() ? font() : scaler.scaled(runs_.front().style.font(font())));
  const qreal baseline = (height() - first.height()) / 2 + first.ascent();
  qreal x = 0;
  qreal inlineAt = -1;
  for (int i = 0; i < static_cast<int>(runs_.size()); ++i) {
    if (inline_ && i == inlineAfter_) {
      if (x + inlinePadding_ + inline_->width() > width()) return inlineAt;
      inlineAt = x + inlinePadding_;
      x = inlineAt + inline_->width();
    }
    const StyledRun& run = runs_[static_cast<size_t>(i)];
    if (run.text.isEmpty()) continue;
    const QFont runFont = scaler.scaled(run.style.font(font()));
    const QFontMetricsF metrics(runFont);
    const qreal room = width() - x;
    if (room <= 0) return inlineAt;
    const qreal advance = metrics.horizontalAdvance(run.text);
    if (painter) {
      const QString shown = advance > room ? metrics.elidedText(run.text, Qt::ElideRight, room) : run.text;
      painter->setFont(runFont);
      painter->setPen(run.style.color.isValid() ? run.style.color : lineColor);
      painter->drawText(QPointF(x, baseline), shown);
      if (run.struckOut) {
        const qreal y = baseline - metrics.strikeOutPos();
        painter->drawLine(QPointF(x, y), QPointF(x + metrics.horizontalAdvance(shown), y));
      }
    }
    if (advance > room) return inlineAt;
    x += advance;
  }
  if (inline_ && inlineAfter_ >= static_cast<int>(runs_.size()) && x + inlinePadding_ + inline_->width() <= width())
    inlineAt = x + inlinePadding_;
  return inlineAt;
}

}  // namespace qv
