/*
 * Puts the child in a layout without margins and, after the first frame, asks the message bar to
 * show one notice about the missing lock.
 */
#include "main/screens/lock_unavailable_notice.h"

#include "ui/foundation/after_first_frame.h"
#include "ui/widgets/message_bar_host.h"

#include <QVBoxLayout>

namespace qv {

LockUnavailableNotice::LockUnavailableNotice(QWidget* child, MessageBarHost* messages, QWidget* parent)
    : QWidget(parent), child_(child), messages_(messages) {
  setObjectName(QStringLiteral("LockUnavailableNotice"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child_);
  // Once: the notice is created once, with the root view.
  afterFirstFrame(this, [this] {
    // The view may be hidden again by then, and without a message bar there is nowhere to show it.
    if (!isVisible() || !messages_) return;
    messages_->showMessage(
        QStringLiteral("This library is on a drive that can't be locked, so keep only one Quorvella open on it."));
  });
}

}  // namespace qv
