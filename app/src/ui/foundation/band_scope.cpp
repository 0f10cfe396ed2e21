/*
 * Gives views the rights of the nearest band scope above them, one flag at a time. The four
 * readers at the end go through readFlag, which subscribes the calling view to that flag's
 * notifier and then returns the stored value. A call to setRights signals just the notifiers whose
 * flag differs, so views reading other flags stay untouched.
 */
#include "ui/foundation/band_scope.h"

namespace qv {
namespace {

bool flagOf(const BandRights& rights, BandFlag flag) {
  switch (flag) {
    case BandFlag::canEdit: return rights.canEdit;
    case BandFlag::canEditSetlists: return rights.canEditSetlists;
    case BandFlag::canDeleteForever: return rights.canDeleteForever;
    case BandFlag::isSyncedBand: return rights.isSyncedBand;
  }
  return false;
}

// The flags setRights compares: one left out here would change without a signal. The enumerators'
// values, 0 to 3, also index the notifier array.
constexpr std::array kFlags{BandFlag::canEdit, BandFlag::canEditSetlists, BandFlag::canDeleteForever,
                            BandFlag::isSyncedBand};

// The flag of the nearest band scope above `view`, or the default outside
// every scope; `view` depends on that flag.
bool readFlag(QWidget* view, BandFlag flag) {
  BandScope* scope = scopeOf<BandScope>(view);
  if (!scope) return flagOf(BandRights{}, flag);
  dependOn(view, scope->notifier(flag), &BandFlagNotifier::changed);
  return flagOf(scope->rights(), flag);
}

}  // namespace

BandScope::BandScope(QWidget* host, BandRights rights) : Scope(host), rights_(rights) {
  for (BandFlagNotifier*& notifier : notifiers_) notifier = new BandFlagNotifier(this);
}

void BandScope::setRights(const BandRights& rights) {
  // The old rights are copied and the new ones stored before the first signal, so a view that
  // reads again while handling it gets the new value.
  const BandRights before = rights_;
  rights_ = rights;
  for (BandFlag flag : kFlags) {
    if (flagOf(before, flag) != flagOf(rights, flag)) Q_EMIT notifiers_[static_cast<size_t>(flag)]->changed();
  }
}

bool canEditOf(QWidget* view) { return readFlag(view, BandFlag::canEdit); }
bool canEditSetlistsOf(QWidget* view) { return readFlag(view, BandFlag::canEditSetlists); }
bool canDeleteForeverOf(QWidget* view) { return readFlag(view, BandFlag::canDeleteForever); }
bool isSyncedBandOf(QWidget* view) { return readFlag(view, BandFlag::isSyncedBand); }

}  // namespace qv
