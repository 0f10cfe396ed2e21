#include "main/platform/message_host.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace qv {

MessageHost::MessageHost(QWidget* window, OneShotTimers& timers)
    : QWidget(window), timers_(timers), label_(new QLabel(this)) {
  setObjectName(QStringLiteral("MessageHost"));
  setAttribute(Qt::WA_StyledBackground);
  setAutoFillBackground(true);
  label_->setTextFormat(Qt::PlainText);
  label_->setWordWrap(true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 10, 16, 10);
  layout->addWidget(label_);
  hide();
  if (window) window->installEventFilter(this);
}

void MessageHost::showMessage(const QString& text, std::chrono::milliseconds duration) {
  label_->setText(text);
  place();
  show();
  raise();
  hideTimer_ = timers_.start(duration, [this] { dismiss(); });
}

QString MessageHost::currentMessage() const { return isHidden() ? QString() : label_->text(); }

void MessageHost::dismiss() {
  hide();
  label_->clear();
}

void MessageHost::place() {
  QWidget* window = parentWidget();
  if (!window) return;
  const int height = heightForWidth(window->width()) > 0 ? heightForWidth(window->width()) : sizeHint().height();
  setGeometry(0, window->height() - height, window->width(), height);
}

bool MessageHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && !isHidden()) place();
  if (watched == parentWidget() && event->type() == QEvent::ChildAdded && !isHidden()) raise();
  return QWidget::eventFilter(watched, event);
}

}  // namespace qv
