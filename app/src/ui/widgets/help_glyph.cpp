/*
 * Draws a centred help icon as a fixed-size button whose press either runs the callback given at
 * construction or, when there is none, opens the tooltip; leaving the glyph hides the tooltip
 * bubbles in its overlay layer.
 */
#include "ui/widgets/help_glyph.h"

#include "ui/foundation/overlay_layer.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/tooltip.h"
#include "ui/widgets/view_assets.h"

#include <QPainter>

namespace qv {

HelpGlyph::HelpGlyph(const QString& message, std::function<void()> onTap, qreal iconSize, QWidget* parent)
    : QAbstractButton(parent),
      onTap_(std::move(onTap)),
      iconSize_(iconSize),
      tooltip_(new HoverTooltip(this, {{message, {}}}, kTooltipWait, true, true)) {
  setFixedSize(24, 24);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(message);
  // Tests the member because the parameter was already moved from in the initializer list.
  setFocusPolicy(onTap_ ? Qt::StrongFocus : Qt::NoFocus);
  // Reacts to pressed, not clicked, so the response comes as the button goes down, without waiting
  // for the release.
  connect(this, &QAbstractButton::pressed, this, [this] {
    if (onTap_) {
      onTap_();
    } else {
      tooltip_->showNow();
    }
  });
}

void HelpGlyph::paintEvent(QPaintEvent*) {
  const AppTheme& theme = themeForPainting(this);
  QPainter painter(this);
  const QPixmap icon =
      viewIconPixmap(ViewIcon::helpOutline, iconSize_, theme.scheme.onSurfaceVariant, devicePixelRatioF());
  const QSizeF size(iconSize_, iconSize_);
  painter.drawPixmap(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), icon,
                     QRectF(icon.rect()));
}

void HelpGlyph::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  OverlayLayer::of(this).hideAll<TooltipBubble>();
}

}  // namespace qv
