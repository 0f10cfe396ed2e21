#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <chrono>

class QWidget;

namespace qv {

// How long the copied-invite message shows.
inline constexpr std::chrono::milliseconds kInviteCopiedMessageDuration{4000};

// Puts `text` (an invitation, bandInviteMessage) on the system clipboard;
// then, when `context` is still shown, replaces the bottom message of its
// window by "Invite copied - paste it into your band's chat" for 4 s. A
// view that closed meanwhile still gets the text copied, without a
// message. UI thread.
QCoro::Task<> shareBandInvite(QWidget* context, QString text);

}  // namespace qv
