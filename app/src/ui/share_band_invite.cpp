/*
 * Copies the text first, whatever the state of the view, and only then looks for a visible place
 * to confirm it.
 */
#include "ui/share_band_invite.h"

#include "ui/widgets/message_bar_host.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

namespace qv {

QCoro::Task<> shareBandInvite(QWidget* context, QString text) {
  const QPointer<QWidget> view(context);
  QGuiApplication::clipboard()->setText(text);
  if (!view || !view->isVisible()) co_return;
  // Without a host the copy stays silent.
  if (MessageBarHost* messages = MessageBarHost::of(view)) {
    messages->removeCurrentMessage();
    messages->showMessage(QStringLiteral("Invite copied - paste it into your band's chat"),
                          kInviteCopiedMessageDuration);
  }
}

}  // namespace qv
