/*
 * Shows one message at a time in a bar floating over a window, and reports its end to the sender.
 * Each showMessage closes the current message, fills the label and button, places the bar and
 * starts its timer. Timeout, swipe, action and replacement all end in removeCurrentMessage, which
 * clears the per-message state before it calls back. The window's resize events come in through an
 * event filter and place the bar anew.
 */
#include "ui/widgets/message_bar_host.h"

#include "ui/foundation/after_first_frame.h"
#include "ui/foundation/overlay_layer.h"
#include "ui/foundation/scope.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/theme_watch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <utility>

namespace qv {
namespace {

// The floating bar's distance from the window's edges and its widest width.
constexpr int kSideMargin = 16;
constexpr int kBottomMargin = 12;
constexpr int kMaxWidth = 600;

}  // namespace

MessageBarHost::MessageBarHost(QWidget* window, OneShotTimers& timers)
    : QWidget(window), AttachedMark(this), timers_(timers), label_(new QLabel(this)) {
  setObjectName(QStringLiteral("MessageBarHost"));
  label_->setTextFormat(Qt::PlainText);
  label_->setWordWrap(true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 12, 8, 12);
  // The stretch gives the label all spare width, which keeps the button at the right end.
  layout->addWidget(label_, 1);
  hide();
  if (window) {
    OverlayLayer::of(window).add(this, OverlayLevel::messageBar);
    window->installEventFilter(this);
  }
  // The label and the button are stock widgets: they take the theme's
  // colours and font only when handed them, at each change of the theme
  // above and when a new content holds another.
  watchTheme(this, [this](const AppTheme& theme) { applyLook(theme); });
}

MessageBarHost::~MessageBarHost() {
  // The message goes with its host: its sender hears of it as of any other
  // end.
  if (std::function<void()> closed = std::exchange(onClosed_, {})) closed();
}

MessageBarHost* MessageBarHost::of(const QWidget* view) {
  return view ? attachedTo<MessageBarHost>(view->window()) : nullptr;
}

void MessageBarHost::showMessage(const QString& text, std::chrono::milliseconds duration) {
  showMessage(MessageBarSpec{.text = text, .duration = duration});
}

void MessageBarHost::showMessage(MessageBarSpec spec) {
  removeCurrentMessage();
  // Taken after the old message is closed, since its callback may itself show a message and raise
  // the count.
  const quint64 serial = ++shown_;
  label_->setText(spec.text);
  if (!spec.actionLabel.isEmpty()) {
    QPushButton* button = ensureActionButton();
    button->setText(spec.actionLabel);
    button->setObjectName(spec.actionKey.isEmpty() ? QStringLiteral("message-bar-action") : spec.actionKey);
    // Shown before place(), because a hidden button would not count in the layout's height.
    button->show();
  }
  trailingInset_ = std::max(0, spec.trailingInset);
  actionCallback_ = std::move(spec.action);
  onClosed_ = std::move(spec.onClosed);
  // The look goes on before place(): the font decides how the text wraps and so how tall the bar
  // is.
  applyLook(themeForPainting(this));
  place();
  show();
  OverlayLayer::of(this).bringToFront(this);
  if (!spec.persistent) hideTimer_ = timers_.start(spec.duration, [this] { removeCurrentMessage(); });
  if (spec.onVisible) {
    afterFirstFrame(this, [this, serial, onVisible = std::move(spec.onVisible)] {
      // Both tests are needed: the serial catches a replaced message, isHidden() one that was
      // taken away with no successor, which leaves the serial unchanged.
      if (serial == shown_ && !isHidden()) onVisible();
    });
  }
}

QString MessageBarHost::currentMessage() const { return isHidden() ? QString() : label_->text(); }

// Also runs with no message shown, as at the start of each first showMessage; `wasShown` is read
// before hide() so that onClosed is called just for a message that was up. The bar is already
// hidden and emptied when the callback runs.
void MessageBarHost::removeCurrentMessage() {
  hideTimer_.reset();
  const bool wasShown = !isHidden();
  hide();
  label_->clear();
  if (action_) action_->hide();
  actionCallback_ = {};
  // Taken first: the callback may show the next message.
  std::function<void()> closed = std::exchange(onClosed_, {});
  if (wasShown && closed) closed();
}

QPushButton* MessageBarHost::ensureActionButton() {
  if (action_) return action_;
  // Made with the first message that has an action: most have none.
  action_ = new QPushButton(this);
  action_->setObjectName(QStringLiteral("message-bar-action"));
  action_->setFlat(true);
  action_->setCursor(Qt::PointingHandCursor);
  connect(action_, &QPushButton::clicked, this, &MessageBarHost::runAction);
  // The cast holds because the constructor installs a QHBoxLayout.
  static_cast<QHBoxLayout*>(layout())->addWidget(action_);
  applyLook(themeForPainting(this));
  return action_;
}

void MessageBarHost::runAction() {
  // Moved out first, as removeCurrentMessage clears the member. The order is thus: bar hidden,
  // onClosed, then the action, which may show a message of its own.
  std::function<void()> action = std::exchange(actionCallback_, {});
  removeCurrentMessage();
  if (action) action();
}

void MessageBarHost::applyLook(const AppTheme& theme) {
  const MessageBarLook& look = theme.looks.messageBar;
  label_->setFont(look.text.font(font()));
  // Starts from the label's own palette, so the other colour roles stay as they are.
  QPalette palette = label_->palette();
  palette.setColor(QPalette::WindowText, look.text.color);
  label_->setPalette(palette);
  if (action_) {
    action_->setFont(look.text.font(font()));
    QPalette actionPalette = action_->palette();
    actionPalette.setColor(QPalette::ButtonText, look.action);
    action_->setPalette(actionPalette);
  }
  update();
}

// Centres the bar in the room left of the trailing inset. A window 500 wide with an inset of 80
// leaves 420: the bar is 388 wide at x = 16, with 96 free on its right. At 1000 wide with the same
// inset it stops at 600 and sits at x = 160.
void MessageBarHost::place() {
  QWidget* window = parentWidget();
  if (!window) return;
  const int room = std::max(0, window->width() - trailingInset_);
  const int width = std::max(0, std::min(kMaxWidth, room - 2 * kSideMargin));
  // Wrapped text grows taller as the bar narrows, so the height follows from the width just found.
  const int height = hasHeightForWidth() ? heightForWidth(width) : sizeHint().height();
  setGeometry((room - width) / 2, window->height() - kBottomMargin - height, width, height);
}

void MessageBarHost::paintEvent(QPaintEvent*) {
  const MessageBarLook& look = themeForPainting(this).looks.messageBar;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), look.radius, look.radius);
  painter.fillPath(shape, look.background);
}

namespace {

// How far a drag runs sideways before the bar goes.
constexpr qreal kMessageBarSwipeDistance = 48;

}  // namespace

void MessageBarHost::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragFrom_ = event->globalPosition();
  event->accept();
}

void MessageBarHost::mouseMoveEvent(QMouseEvent* event) {
  if (!dragFrom_) return;
  const QPointF moved = event->globalPosition() - *dragFrom_;
  // The drag must be mainly horizontal: 60 across and 20 down removes the bar, 60 across and 70
  // down does not.
  if (std::abs(moved.x()) >= kMessageBarSwipeDistance && std::abs(moved.x()) > std::abs(moved.y())) {
    // Ended before the removal, so that further moves of the same drag cannot take away a message
    // that onClosed shows.
    dragFrom_.reset();
    removeCurrentMessage();
  }
}

void MessageBarHost::mouseReleaseEvent(QMouseEvent* event) {
  dragFrom_.reset();
  event->accept();
}

bool MessageBarHost::eventFilter(QObject* watched, QEvent* event) {
  // A hidden bar is left alone, since showMessage places it before showing it.
  if (watched == parentWidget() && event->type() == QEvent::Resize && !isHidden()) place();
  return QWidget::eventFilter(watched, event);
}

}  // namespace qv
