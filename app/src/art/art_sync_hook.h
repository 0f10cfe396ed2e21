#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace qv {

// A slot through which a lower layer starts an artwork sync run without
// knowing the sync: the song sync store calls its onArtRevChanged hook
// after a merged write changed a song's art revision (bound to the fetch of
// owed artwork) and its onSongsSynced hook after songs were synced (bound
// to the flush of pending artwork). Unset when made; start-up binds it.
//
// UI thread. The run is the owner's: nobody waits for it, a failure is
// logged, and once the owner is destroyed (at exit) a run still going is
// abandoned and the hook calls nothing.
class ArtSyncHook {
 public:
  // Starts one run (or asks a running one for another pass) and yields it.
  using Run = std::function<QCoro::Task<>()>;

  // Binds `run`, owned by `owner`; `what` names it in the failure line
  // ("<what> failed: …"). Replaces an earlier binding.
  void set(QObject* owner, QString what, Run run);
  void reset();
  // True while bound to an owner that still exists.
  bool isSet() const;

  // Starts the bound run and returns at once, before it ends; does nothing
  // when unset.
  void call() const;

 private:
  QPointer<QObject> owner_;
  QString what_;
  Run run_;
};

}  // namespace qv
