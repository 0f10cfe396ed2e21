/*
 * Draws wrapped text without a child label. linesAt() does the wrapping for both heightForWidth()
 * and paintEvent(), so the height promised to the layout and the lines painted agree as long as
 * font and width are the same. setText() asks for a new layout pass as well as a repaint.
 */
#include "screens/band_hub/clamped_label.h"

#include "ui/theme/text_styles.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace qv {

ClampedLabel::ClampedLabel(QString text, const TextStyle& style, int maxLines, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), color_(style.color), maxLines_(maxLines), alignment_(alignment) {
  setFont(style.font(font()));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAccessibleName(text_);
}

void ClampedLabel::setText(QString text) {
  if (text == text_) return;
  text_ = std::move(text);
  setAccessibleName(text_);
  updateGeometry();
  update();
}

QStringList ClampedLabel::linesAt(int width) const {
  QStringList lines;
  if (width <= 0) return lines;
  QTextLayout layout(text_, font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    // With maxLines_ 4 this holds once three lines are stored. A rest that fits comes back without
    // an ellipsis, and simplified() turns line breaks into spaces so it stays on one line.
    if (maxLines_ > 0 && lines.size() == maxLines_ - 1) {
      // The last line allowed takes the rest, cut to the width.
      const QString rest = text_.mid(line.textStart());
      lines << QFontMetricsF(font()).elidedText(rest.simplified(), Qt::ElideRight, width);
      break;
    }
    lines << text_.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}

QSize ClampedLabel::sizeHint() const {
  const QFontMetricsF metrics(font());
  return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))), static_cast<int>(std::ceil(metrics.height()))};
}

QSize ClampedLabel::minimumSizeHint() const { return {0, static_cast<int>(std::ceil(QFontMetricsF(font()).height()))}; }

int ClampedLabel::heightForWidth(int width) const {
  // A width of 0 or less yields no lines, yet one line of height is still reported.
  const qsizetype lines = std::max<qsizetype>(1, linesAt(width).size());
  return static_cast<int>(std::ceil(lines * QFontMetricsF(font()).height()));
}

void ClampedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(color_);
  const qreal lineHeight = QFontMetricsF(font()).height();
  qreal y = 0;
  // Only the horizontal alignment is kept, and the single-line flag stops the painter from
  // breaking a finished line again.
  const int flags = static_cast<int>((alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignTop) | Qt::TextSingleLine;
  for (const QString& line : linesAt(width())) {
    painter.drawText(QRectF(0, y, width(), lineHeight), flags, line);
    y += lineHeight;
  }
}

}  // namespace qv
