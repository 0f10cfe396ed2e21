#include "main/screens/lock_unavailable_notice.h"

#include "main/platform/message_host.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace qv {

LockUnavailableNotice::LockUnavailableNotice(QWidget* child, MessageHost* messages, QWidget* parent)
    : QWidget(parent), child_(child), messages_(messages) {
  setObjectName(QStringLiteral("LockUnavailableNotice"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child_);
}

void LockUnavailableNotice::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (noticed_) return;
  noticed_ = true;
  // The first frame is painted in the turn that follows the show.
  QPointer<LockUnavailableNotice> guard(this);
  QTimer::singleShot(0, this, [guard] {
    if (!guard || !guard->isVisible() || !guard->messages_) return;
    guard->messages_->showMessage(
        QStringLiteral("This library is on a drive that can't be locked, so keep only one Quorvella open on it."));
  });
}

}  // namespace qv
