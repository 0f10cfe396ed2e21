#pragma once

#include <functional>

class QObject;
class QWidget;

namespace qv {

// Runs `fn` on the next event-loop turn (never once `host` is gone) and
// marks `host` until it has run: the host's way to change its list "after
// the current frame", which a key pressed meanwhile waits for.
// UI thread only.
void scheduleHostRebuild(QWidget* host, std::function<void()> fn);

// Whether `widget` or one of its ancestors has a host rebuild pending.
bool isHostRebuildPending(const QWidget* widget);

// Runs `fn` on the next event-loop turn while `guard` lives; the list's
// deferred steps ("after the current frame") go through it.
void afterThisTurn(QObject* guard, std::function<void()> fn);

}  // namespace qv
