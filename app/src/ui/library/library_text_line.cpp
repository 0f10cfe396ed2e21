#include "ui/library/library_text_line.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/text_styles.h"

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

}  // namespace qv
