/*
 * Keeps one replaceable callback together with its owner and starts it detached, checking at each
 * call that both still exist.
 */
#include "art/art_sync_hook.h"

#include "core/background_task.h"

namespace qv {

void ArtSyncHook::set(QObject* owner, QString what, Run run) {
  owner_ = owner;
  what_ = std::move(what);
  run_ = std::move(run);
}

void ArtSyncHook::reset() { set(nullptr, {}, {}); }

bool ArtSyncHook::isSet() const { return run_ && owner_; }

void ArtSyncHook::call() const {
  if (!isSet()) return;
  runDetached(owner_.data(), what_, run_());
}

}  // namespace qv
