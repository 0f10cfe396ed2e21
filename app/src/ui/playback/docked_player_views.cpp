/*
 * Builds the two floating docks and turns pointer input on them into DockActions callbacks. Each
 * view's present() sets the dock's size first, then lays out its parts from it and hands the
 * player's surface to placeSurface, which moves it into the view's inner box. A DockGrab filters
 * the events of one child widget, the shield over the video or the handle in the Spotify strip,
 * and reports drags, taps and menu requests from there. The close buttons are separate widgets, so
 * a click on them does not pass through the grab.
 */
#include "ui/playback/docked_player_views.h"

#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/playback/playback_glyphs.h"
#include "ui/widgets/icon_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointingDevice>

namespace qv::detail {

namespace {

constexpr qreal kVideoCorner = 6;
constexpr int kSpotifyStrip = 18;
const QString kCloseKeys = QStringLiteral("Ctrl+Shift+Space");

// A round, half-transparent black button with a white cross.
class DockCloseButton final : public QAbstractButton {
 public:
  DockCloseButton(qreal iconSize, qreal padding, QWidget* parent) : QAbstractButton(parent), iconSize_(iconSize) {
    // Icon plus padding on both sides: 18 and 3 give 24 for the video, 12 and 1 give 14, which
    // fits into the 18-high Spotify strip.
    const int side = static_cast<int>(iconSize + 2 * padding);
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    // A click on the cross leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setShortcutTooltip(this, {QStringLiteral("Close player"), kCloseKeys});
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, underMouse() ? 170 : 128));
    painter.drawEllipse(QRectF(rect()));
    const QPointF centre = QRectF(rect()).center();
    paintPlaybackGlyph(painter, PlaybackGlyph::close,
                       QRectF(centre.x() - iconSize_ / 2, centre.y() - iconSize_ / 2, iconSize_, iconSize_), Qt::white);
  }

 private:
  qreal iconSize_;
};

// A press made by a finger or a pen, which has no secondary button.
bool isTouchOrStylus(const QMouseEvent& mouse) {
  const QPointingDevice* device = mouse.pointingDevice();
  // Without a device the press counts as a mouse press, so it starts no long-press timer.
  if (!device) return false;
  const QInputDevice::DeviceType type = device->type();
  return type == QInputDevice::DeviceType::TouchScreen || type == QInputDevice::DeviceType::Stylus ||
         type == QInputDevice::DeviceType::Airbrush;
}

}  // namespace

void placeSurface(QWidget* box, QPointer<QWidget>& held, QWidget* surface) {
  // The previous surface is hidden only while it is still this box's child; once another box has
  // taken it, hiding it here would blank it there.
  if (held != surface && held && held->parentWidget() == box) held->hide();
  held = surface;
  if (!surface) return;
  // setParent hides a widget, so the show() below is needed after a move. A surface that is
  // already here skips this, and repeated calls do not make it flicker.
  if (surface->parentWidget() != box) surface->setParent(box);
  surface->setGeometry(box->rect());
  // Puts the surface below its siblings in the box, so that the shield and the close button stay
  // above the video.
  surface->lower();
  surface->show();
}

// Keeps a reference to `actions`, not a copy, so the object passed must still exist when events
// arrive. Both views pass their own actions_ member, as the constructor parameter has been moved
// from and ends with the constructor.
DockGrab::DockGrab(QWidget* target, const DockActions& actions, bool taps)
    : QObject(target), actions_(actions), taps_(taps), longPress_(new QTimer(this)) {
  longPress_->setSingleShot(true);
  longPress_->setInterval(kDockLongPressMs);
  connect(longPress_, &QTimer::timeout, this, &DockGrab::onLongPress);
  target->installEventFilter(this);
  target->setCursor(Qt::SizeAllCursor);
}

void DockGrab::onLongPress() {
  if (!pressed_ || moved_) return;
  // The menu takes the rest of the press: it ends the drag and is no tap.
  pressed_ = false;
  // pressed_ is already false here, so moves that follow are no longer reported, and the coming
  // release is swallowed without a second dragEnd.
  if (actions_.dragEnd) actions_.dragEnd();
  if (actions_.menu) actions_.menu(pressAt_.toPoint());
}

bool DockGrab::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::RightButton) {
        // Only a grab with taps opens the menu, but the right press is consumed either way.
        if (taps_ && actions_.menu) actions_.menu(mouse->globalPosition().toPoint());
        return true;
      }
      if (mouse->button() != Qt::LeftButton) return false;
      pressed_ = true;
      moved_ = false;
      pressAt_ = last_ = mouse->globalPosition();
      // A mouse has the right button for the menu, so holding its left button still never opens
      // it.
      if (taps_ && isTouchOrStylus(*mouse)) longPress_->start();
      if (actions_.dragStart) actions_.dragStart();
      return true;
    }
    case QEvent::MouseMove: {
      if (!pressed_) return false;
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPointF at = mouse->globalPosition();
      // Measured from the press, not from the last move, so slow drags add up: with a start
      // distance of 10, an offset of (6, 5) measures 11 and counts. moved_ then stays set until
      // the next press, so returning to the start does not make a tap.
      if ((at - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
        moved_ = true;
        longPress_->stop();
      }
      // Steps below the start distance are reported too. They are taken in global coordinates,
      // because the widget itself may move with the dock during the drag and local ones would
      // shift with it.
      if (actions_.dragUpdate) actions_.dragUpdate(at - last_);
      last_ = at;
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      longPress_->stop();
      // The long press has already ended this press.
      if (!pressed_) return true;
      pressed_ = false;
      if (actions_.dragEnd) actions_.dragEnd();
      // A tap arrives after its own dragStart and dragEnd, so receivers must cope with a drag that
      // went nowhere.
      if (taps_ && !moved_ && actions_.tap) actions_.tap();
      return true;
    }
    default: return false;
  }
}

DockedVideoView::DockedVideoView(DockActions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("docked-video-material"));
  setAttribute(Qt::WA_TranslucentBackground);
  box_ = new QWidget(this);
  box_->setObjectName(QStringLiteral("docked-video-size"));
  // A sibling of the surface inside the box, laid over it so that presses reach the grab and not
  // the video.
  shield_ = new QWidget(box_);
  shield_->setObjectName(QStringLiteral("docked-video-shield"));
  shield_->setAttribute(Qt::WA_NoSystemBackground);
  (new DockGrab(shield_, actions_, true))->setObjectName(QStringLiteral("docked-video-grab"));
  auto* close = new DockCloseButton(18, 3, box_);
  close->setObjectName(QStringLiteral("docked-video-close"));
  connect(close, &QAbstractButton::clicked, this, [this] {
    // The mouse attribute set in present() does not stop a click() made from code, so the hidden
    // state is checked here as well.
    if (!hidden_ && actions_.close) actions_.close();
  });
  close_ = close;
}

void DockedVideoView::present(QWidget* surface, QSize size, bool hidden) {
  hidden_ = hidden;
  setFixedSize(size);
  box_->setGeometry(rect());
  QPainterPath rounded;
  rounded.addRoundedRect(QRectF(rect()), kVideoCorner, kVideoCorner);
  // The rounded background alone does not clip child widgets; the mask cuts the surface to the
  // same corners and has to be rebuilt for each new size.
  box_->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
  placeSurface(box_, surface_, surface);
  shield_->setGeometry(box_->rect());
  // The stacking order matters: surface, shield, close button. With the shield on top, the button
  // would get no clicks.
  shield_->raise();
  close_->move(box_->width() - close_->width() - 2, 2);
  close_->raise();
  // Hidden, the dock stays alive (the video keeps playing) but ignores the
  // pointer and keeps out of focus and accessibility.
  setAttribute(Qt::WA_TransparentForMouseEvents, hidden);
  setFocusPolicy(Qt::NoFocus);
  if (surface) surface->setFocusPolicy(hidden ? Qt::NoFocus : Qt::StrongFocus);
  setAccessibleName(hidden ? QString() : QStringLiteral("Docked video"));
  QWidget::show();
}

void DockedVideoView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  painter.drawRoundedRect(QRectF(rect()), kVideoCorner, kVideoCorner);
}

SpotifyDockView::SpotifyDockView(DockActions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("docked-spotify-material"));
  handle_ = new QWidget(this);
  handle_->setObjectName(QStringLiteral("docked-video-drag-handle"));
  setShortcutTooltip(handle_, {QStringLiteral("Drag to move"), QString()});
  auto* grip = new IconView(ViewIcon::dragIndicator, 14, QColor(255, 255, 255, 180), handle_);
  // Presses on the grip go straight to the handle, which carries the event filter.
  grip->setAttribute(Qt::WA_TransparentForMouseEvents);
  grip->setObjectName(QStringLiteral("docked-spotify-grip"));
  new DockGrab(handle_, actions_, false);
  auto* close = new DockCloseButton(12, 1, this);
  close->setObjectName(QStringLiteral("docked-spotify-close"));
  connect(close, &QAbstractButton::clicked, this, [this] {
    if (actions_.close) actions_.close();
  });
  close_ = close;
  box_ = new QWidget(this);
  box_->setObjectName(QStringLiteral("docked-spotify-size"));
}

// At 340 × 98 with a 14-wide close button, the handle is 322 wide, the button stands at (324, 2)
// and 340 × 80 remains for the embed. The max calls keep the sizes from going negative in a very
// small dock.
void SpotifyDockView::present(QWidget* surface, QSize size) {
  setFixedSize(size);
  const int closeSide = close_->width();
  handle_->setGeometry(0, 0, std::max(0, width() - closeSide - 4), kSpotifyStrip);
  if (auto* grip = handle_->findChild<QWidget*>(QStringLiteral("docked-spotify-grip"))) {
    grip->move((handle_->width() - grip->width()) / 2, (kSpotifyStrip - grip->height()) / 2);
  }
  close_->move(width() - closeSide - 2, (kSpotifyStrip - closeSide) / 2);
  box_->setGeometry(0, kSpotifyStrip, width(), std::max(0, height() - kSpotifyStrip));
  placeSurface(box_, surface_, surface);
  QWidget::show();
}

void SpotifyDockView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  // The strip's translucent band behind the grip.
  painter.fillRect(QRect(0, 0, width(), kSpotifyStrip), QColor(255, 255, 255, 28));
}

}  // namespace qv::detail
