/*
 * Shows a role as a small square widget, drawn in one of two ways. A manager or contributor gets a
 * child widget that draws the mark and is recoloured through watchTheme; a member has no child,
 * and paintEvent strokes the person outline itself.
 */
#include "ui/member_role_mark.h"

#include "ui/theme/app_theme.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/metronome_mark.h"
#include "ui/widgets/theme_watch.h"

#include <QPainter>
#include <QPainterPath>

namespace qv {

void paintPersonOutline(QPainter& painter, const QSizeF& box, const QColor& color) {
  // The figure lives on a 24 x 24 grid, scaled by the shorter side and centred: a 48 x 24 box
  // gives a unit of 1 and a shift of 12 to the right. The pen is set after scaling, so its width
  // of 2 is in grid units as well.
  const qreal unit = std::min(box.width(), box.height()) / 24.0;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate((box.width() - 24 * unit) / 2, (box.height() - 24 * unit) / 2);
  painter.scale(unit, unit);
  QPen pen(color, 2);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(QPointF(12, 7.5), 4, 4);
  QPainterPath shoulders;
  shoulders.moveTo(4, 21);
  shoulders.cubicTo(4, 16, 7.5, 14, 12, 14);
  shoulders.cubicTo(16.5, 14, 20, 16, 20, 21);
  shoulders.closeSubpath();
  painter.drawPath(shoulders);
  painter.restore();
}

MemberRoleMark::MemberRoleMark(MemberRoleKind kind, qreal size, QWidget* parent)
    : QWidget(parent), kind_(kind), size_(size) {
  setFixedSize(qRound(size), qRound(size));
  setAttribute(Qt::WA_TranslucentBackground);
  switch (kind) {
    case MemberRoleKind::manager: {
      auto* mark = new MetronomeMark(true, size, std::nullopt, this);
      watchTheme(this, [mark](const AppTheme& theme) { mark->setColor(theme.accent()); });
      break;
    }
    case MemberRoleKind::contributor: {
      auto* pencil = new IconView(ViewIcon::editOutlined, size, std::nullopt, this);
      watchTheme(this, [pencil](const AppTheme& theme) { pencil->setColor(theme.accent()); });
      break;
    }
    // No colour is stored for the outline; paintEvent resolves it afresh, so a theme change needs
    // just a repaint.
    case MemberRoleKind::member: watchTheme(this, [this](const AppTheme&) { update(); }); break;
  }
}

QColor MemberRoleMark::resolvedColor() const {
  const AppTheme& theme = themeForPainting(const_cast<MemberRoleMark*>(this));
  return kind_ == MemberRoleKind::member ? theme.scheme.onSurfaceVariant : theme.accent();
}

QSize MemberRoleMark::sizeHint() const { return {qRound(size_), qRound(size_)}; }

void MemberRoleMark::paintEvent(QPaintEvent*) {
  if (kind_ != MemberRoleKind::member) return;
  QPainter painter(this);
  paintPersonOutline(painter, size(), resolvedColor());
}

}  // namespace qv
