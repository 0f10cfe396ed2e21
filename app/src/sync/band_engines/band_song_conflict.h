#pragma once

// The songs engine's conflict hook in a band: a chart that gave way is kept
// as a conflict copy, unless this account may not create songs in the band.

#include "core/plain_value.h"
#include "sync/remote/remote_entity_store.h"

#include <qcoro/qcorotask.h>
#include <QSet>
#include <QString>
#include <memory>

namespace qv {

class MembershipRepository;
class OneShotTimers;
class SongRepository;

struct BandSongConflictContext {
  QString bandId{};
  const MembershipRepository* memberships = nullptr;
  // Its server reads, when it has them, check the copy first.
  std::shared_ptr<RemoteEntityStore> songStore{};
  const SongRepository* songs = nullptr;
  OneShotTimers* timers = nullptr;
};

// Reads the band's memberships once; when songWritesRejected holds for the
// local identity, logs "Conflict copy skipped for song <id>: this account
// cannot create songs in <band> (issue #51, invariant 9)" and keeps nothing.
// A failing role check is logged "Conflict-copy role check failed (<band>):
// <error>" and the copy is still made (preserveSongConflict, attributed to
// the current user). Never fails. UI thread; everything in `context`
// outlives the task.
QCoro::Task<> preserveBandSongConflict(BandSongConflictContext context, QString songId, ValueMap local,
                                       QSet<QString> lost);

}  // namespace qv
