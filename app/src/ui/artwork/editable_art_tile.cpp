/*
 * Frames an artwork widget as a clickable tile and hangs small round badges on its right-hand
 * corners. Clicks and keys that reach the tile run the change action, while the remove badge calls
 * back into the tile for the remove action. The badges are siblings of the tile, not children, so
 * placeBadges has to run again whenever the tile's place, size, visibility or parent changes, and
 * the destructor has to delete them. Focus events go through setFocused, which keeps the flag and
 * the ring in step.
 */
#include "ui/artwork/editable_art_tile.h"

#include "ui/theme/app_theme.h"
#include "ui/widgets/focus_ring.h"
#include "ui/widgets/shortcut_tooltip.h"
#include "ui/widgets/view_assets.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace qv {
namespace {

constexpr int kBadgeReach = 6;
constexpr int kBadgeIcon = 15;
constexpr int kBadgePadding = 2;
constexpr int kBadgeSide = kBadgeIcon + 2 * kBadgePadding;
constexpr qreal kTileRadius = 5;

// A round badge in the surface colour around a tinted icon; with an action
// it is a round tap target.
class Badge final : public QWidget {
 public:
  Badge(QWidget* parent, ViewIcon icon, bool onSurfaceVariant, std::function<void()> onTap)
      : QWidget(parent), icon_(icon), onSurfaceVariant_(onSurfaceVariant), onTap_(std::move(onTap)) {
    setFixedSize(kBadgeSide, kBadgeSide);
    // Without an action the badge lets the mouse through, so a click on the part that covers the
    // tile still reaches the tile and runs the change action.
    setAttribute(Qt::WA_TransparentForMouseEvents, !onTap_);
    if (onTap_) setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& scheme = themeForPainting(this).scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill = scheme.surface;
    if (pressed_) fill = fill.lighter(onSurfaceVariant_ ? 120 : 110);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(rect()));
    const QColor tint = onSurfaceVariant_ ? scheme.onSurfaceVariant : scheme.primary;
    painter.drawPixmap(QPoint(kBadgePadding, kBadgePadding),
                       viewIconPixmap(icon_, kBadgeIcon, tint, devicePixelRatioF()));
  }
  void mousePressEvent(QMouseEvent* event) override {
    pressed_ = inCircle(event->position());
    update();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A tap must start and end inside the circle; sliding off before the release cancels it.
    const bool tap = pressed_ && inCircle(event->position());
    pressed_ = false;
    update();
    if (tap && onTap_) onTap_();
  }

 private:
  // The widget is square but only the disc counts: its corner at (0, 0) is about 13.4 px from the
  // centre, beyond the radius of 9.5.
  bool inCircle(const QPointF& at) const {
    const QPointF centre = QRectF(rect()).center();
    return std::hypot(at.x() - centre.x(), at.y() - centre.y()) <= kBadgeSide / 2.0;
  }

  ViewIcon icon_;
  bool onSurfaceVariant_;
  std::function<void()> onTap_;
  bool pressed_ = false;
};

ShortcutTooltipData plainTooltip(QString message) {
  ShortcutTooltipData data;
  data.message = std::move(message);
  return data;
}

}  // namespace

EditableArtTile::EditableArtTile(qreal size, QWidget* artwork, QString changeLabel, QString removeLabel,
                                 std::function<void()> onChange, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent),
      size_(size),
      artwork_(artwork),
      onChange_(std::move(onChange)),
      onRemove_(std::move(onRemove)),
      ring_(new FocusRing(new QWidget, 0, 8, false, this)) {
  const int side = static_cast<int>(std::lround(size_));
  setFixedSize(side, side);
  artwork_->setParent(this);
  ring_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The ring became a child before the artwork did, so it would lie beneath the artwork without
  // this.
  ring_->raise();
  if (onChange_) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    new ShortcutTooltip(this, plainTooltip(std::move(changeLabel)));
  } else {
    setFocusPolicy(Qt::NoFocus);
  }
  if (onChange_) editBadge_ = new Badge(nullptr, ViewIcon::editOutlined, false, {});
  if (onRemove_) {
    removeBadge_ = new Badge(nullptr, ViewIcon::cancel, true, [this] { onRemove_(); });
    new ShortcutTooltip(removeBadge_, plainTooltip(std::move(removeLabel)));
  }
  placeBadges();
}

EditableArtTile::~EditableArtTile() {
  // The parent of the tile owns the badges, so they would outlive the tile. If that parent has
  // deleted them first, the QPointers are null and these lines do nothing.
  delete editBadge_;
  delete removeBadge_;
}

QSize EditableArtTile::sizeHint() const {
  const int side = static_cast<int>(std::lround(size_));
  return QSize(side, side);
}

void EditableArtTile::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  artwork_->setGeometry(rect());
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), kTileRadius, kTileRadius);
  // The artwork paints itself, so its corners are cut with a mask on the widget rather than with a
  // painter clip.
  artwork_->setMask(QRegion(clip.toFillPolygon().toPolygon()));
  ring_->setGeometry(rect());
  placeBadges();
}

// The badges live beside the tile in its parent, so they may stand outside
// the tile; they follow its place, visibility and parent.
bool EditableArtTile::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange: placeBadges(); break;
    default: break;
  }
  return QWidget::event(event);
}

void EditableArtTile::placeBadges() {
  const QRect tile = geometry();
  const auto place = [this](QWidget* badge, QPoint topLeft) {
    if (!badge) return;
    // setParent hides the badge and moves it to (0, 0) of the new parent, so the move and
    // setVisible must follow it.
    if (badge->parentWidget() != parentWidget()) badge->setParent(parentWidget());
    badge->move(topLeft);
    // A visible widget without a parent would be a window of its own, so a badge stays hidden
    // until the tile has a parent.
    badge->setVisible(parentWidget() && isVisible());
    badge->raise();
  };
  // For a tile 100 px wide the badge starts at x = 100 + 6 - 19 = 87 and ends at 106, which is 6
  // px past the edge.
  place(editBadge_,
        tile.topLeft() + QPoint(tile.width() + kBadgeReach - kBadgeSide, tile.height() + kBadgeReach - kBadgeSide));
  place(removeBadge_, tile.topLeft() + QPoint(tile.width() + kBadgeReach - kBadgeSide, -kBadgeReach));
}

void EditableArtTile::mouseReleaseEvent(QMouseEvent* event) {
  // Qt sends the release to the widget that was pressed even when the pointer has left it, so the
  // position is checked: letting go outside cancels the click.
  if (onChange_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    onChange_();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void EditableArtTile::keyPressEvent(QKeyEvent* event) {
  const bool activates =
      event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
  if (onChange_ && activates) {
    onChange_();
    return;
  }
  QWidget::keyPressEvent(event);
}

void EditableArtTile::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  setFocused(true);
}

void EditableArtTile::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  setFocused(false);
}

void EditableArtTile::setFocused(bool focused) {
  if (focused == focused_) return;
  focused_ = focused;
  ring_->setFocused(focused);
}

}  // namespace qv
