#include "main/root_view.h"

#include <QPainter>

namespace qv {

RootView::RootView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("RootView"));
  setMinimumSize(320, 240);
}

void RootView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  p.setPen(palette().windowText().color());
  p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Quorvella"));
}

}  // namespace qv
