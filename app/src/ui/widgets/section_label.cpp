/*
 * Paints a one-line caption from a string upper-cased once in the constructor. Measuring and
 * painting both go through captionFont(), so the size hint matches the drawn text.
 */
#include "ui/widgets/section_label.h"

#include "ui/theme/app_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace qv {

SectionLabel::SectionLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text.toUpper()) {
  setAccessibleName(text_);
}

QFont SectionLabel::captionFont() const {
  QFont f = font();
  f.setPixelSize(12);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
  return f;
}

QSize SectionLabel::sizeHint() const {
  const QFontMetricsF metrics(captionFont());
  // Rounded up to whole pixels: an advance of 41.2 asks for 42.
  return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))), static_cast<int>(std::ceil(metrics.height()))};
}

void SectionLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(captionFont());
  painter.setPen(themeForPainting(this).scheme.onSurfaceVariant);
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
}

}  // namespace qv
