#include "ui/widgets/message_bar_host.h"

#include "ui/foundation/overlay_layer.h"
#include "ui/foundation/scope.h"
#include "ui/theme/app_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace qv {
namespace {

// The floating bar's distance from the window's edges and its widest width.
constexpr int kSideMargin = 16;
constexpr int kBottomMargin = 12;
constexpr int kMaxWidth = 600;

}  // namespace

MessageBarHost::MessageBarHost(QWidget* window, OneShotTimers& timers)
    : QWidget(window), timers_(timers), label_(new QLabel(this)) {
  setObjectName(QStringLiteral("MessageBarHost"));
  label_->setTextFormat(Qt::PlainText);
  label_->setWordWrap(true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 12, 16, 12);
  layout->addWidget(label_);
  hide();
  if (window) {
    OverlayLayer::of(window).add(this, OverlayLevel::messageBar);
    window->installEventFilter(this);
  }
  // A new content may hold another theme.
  onScopeChainChange(this, [this] { applyLook(); });
}

MessageBarHost* MessageBarHost::of(const QWidget* view) {
  return view ? attachedTo<MessageBarHost>(view->window()) : nullptr;
}

void MessageBarHost::showMessage(const QString& text, std::chrono::milliseconds duration) {
  label_->setText(text);
  applyLook();
  place();
  show();
  OverlayLayer::of(this).bringToFront(this);
  hideTimer_ = timers_.start(duration, [this] { removeCurrentMessage(); });
}

QString MessageBarHost::currentMessage() const { return isHidden() ? QString() : label_->text(); }

void MessageBarHost::removeCurrentMessage() {
  hideTimer_.reset();
  hide();
  label_->clear();
}

void MessageBarHost::applyLook() {
  const MessageBarLook& look = themeForPainting(this).looks.messageBar;
  label_->setFont(look.text.font(font()));
  QPalette palette = label_->palette();
  palette.setColor(QPalette::WindowText, look.text.color);
  label_->setPalette(palette);
  update();
}

void MessageBarHost::place() {
  QWidget* window = parentWidget();
  if (!window) return;
  const int width = std::max(0, std::min(kMaxWidth, window->width() - 2 * kSideMargin));
  const int height = hasHeightForWidth() ? heightForWidth(width) : sizeHint().height();
  setGeometry((window->width() - width) / 2, window->height() - kBottomMargin - height, width, height);
}

void MessageBarHost::paintEvent(QPaintEvent*) {
  const MessageBarLook& look = themeForPainting(this).looks.messageBar;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), look.radius, look.radius);
  painter.fillPath(shape, look.background);
}

bool MessageBarHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && !isHidden()) place();
  return QWidget::eventFilter(watched, event);
}

}  // namespace qv
