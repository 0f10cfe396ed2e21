#pragma once

// The active band's rights, published to the views below the root's band
// scope resolver. A reader registers its view as dependent on the one flag
// it reads: the view is updated, and gets a ScopeChangeEvent, only when
// that flag changes. Outside every band scope the readers answer the
// defaults of BandRights (edit, edit setlists and delete forever allowed,
// not a synced band).
//
// Thread: the UI thread.

#include "band/band_roles.h"
#include "ui/foundation/scope.h"

#include <array>

namespace qv {

enum class BandFlag { canEdit, canEditSetlists, canDeleteForever, isSyncedBand };

// Tells the views that read one flag of a band scope of its changes.
class BandFlagNotifier : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 Q_SIGNALS:
  void changed();
};

class BandScope : public Scope {
  Q_OBJECT
 public:
  explicit BandScope(QWidget* host, BandRights rights = {});

  const BandRights& rights() const { return rights_; }
  // Replaces the rights; the notifier of each flag that differs signals.
  void setRights(const BandRights& rights);

  const BandFlagNotifier* notifier(BandFlag flag) const { return notifiers_[static_cast<size_t>(flag)]; }

 private:
  BandRights rights_;
  std::array<BandFlagNotifier*, 4> notifiers_;
};

// The flags of the nearest band scope above `view`; `view` depends on the
// flag it read from now on.
bool canEditOf(QWidget* view);
bool canEditSetlistsOf(QWidget* view);
bool canDeleteForeverOf(QWidget* view);
bool isSyncedBandOf(QWidget* view);

}  // namespace qv
