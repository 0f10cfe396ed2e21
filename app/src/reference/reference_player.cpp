/*
 * Builds callbacks that start a player's operations without waiting for them, and the relative
 * seek that works on any player. The callbacks share one helper that binds a member function
 * pointer, so the call still reaches the concrete player's override. The seek turns the last
 * published progress into an absolute target and hands it to the player's own seek.
 */
#include "reference/reference_player.h"

#include "core/background_task.h"

#include <QPointer>
#include <algorithm>

namespace qv {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

std::function<void()> detachedAction(ReferencePlayerController* player, QString what,
                                     QCoro::Task<> (ReferencePlayerController::*operation)()) {
  // A button or shortcut may keep the callback longer than the player lives. QPointer turns null
  // when the player is destroyed, so a late call does nothing.
  QPointer<ReferencePlayerController> guard(player);
  return [guard, what, operation] {
    if (guard) runDetached(guard.data(), what, (guard.data()->*operation)());
  };
}

}  // namespace

std::function<void()> ReferencePlayerController::togglePlayPauseAction() {
  return detachedAction(this, QStringLiteral("play/pause"), &ReferencePlayerController::togglePlayPause);
}

std::function<void()> ReferencePlayerController::toggleMuteAction() {
  return detachedAction(this, QStringLiteral("mute"), &ReferencePlayerController::toggleMute);
}

std::function<void()> ReferencePlayerController::stopAction() {
  return detachedAction(this, QStringLiteral("stop"), &ReferencePlayerController::stop);
}

QCoro::Task<> seekBy(ReferencePlayerController& player, std::chrono::microseconds offset) {
  if (!player.hasTrackLoaded() || offset == offset.zero() || !player.reportsTrackLength()) co_return;
  // duration_cast truncates toward zero: whole milliseconds, as the keys step.
  const milliseconds position = duration_cast<milliseconds>(player.position());
  const milliseconds by = duration_cast<milliseconds>(offset);
  const milliseconds length = duration_cast<milliseconds>(player.duration());
  // std::clamp needs its low bound not above its high one, hence the max. At 58 s of 60 s, an
  // offset of +5 s gives 60 s.
  const milliseconds target = std::clamp(position + by, milliseconds(0), std::max(length, milliseconds(0)));
  QCoro::Task<> seeking = player.seek(target);
  co_await std::move(seeking);
}

}  // namespace qv
