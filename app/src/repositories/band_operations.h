#pragma once

// Internal to the aggregate: the steps that several band-wide operations
// share, each run inside the caller's transaction (`tx` is bound to it).

#include "art/song_scoped_file_store.h"
#include "repositories/database_binding.h"

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace qv::detail {

// The ids of the band's songs, deleted ones included, in the order read.
QCoro::Task<QStringList> bandSongIds(DatabaseBinding tx, QString bandId);

// Renews the artwork source token of each song and invalidates it, so that
// artwork work still under way for them discards its result.
void renewArtworkTokens(AppDatabase& database, const QStringList& songIds);

// Deletes the band's songs, setlists and notes and the songs' PDF chart,
// artwork and local audio rows outright; files stay on disk.
QCoro::Task<> purgeBandContent(DatabaseBinding tx, QString bandId);

// Tombstones the band's live songs, setlists and notes, its memberships and
// its row, stamped once now by `actingUserId`, none of it pending.
QCoro::Task<> cascadeSoftDelete(DatabaseBinding tx, QString bandId, QString actingUserId);

// Tombstones the band's live memberships and its row (local logo 0).
QCoro::Task<> tombstoneBandAndMemberships(DatabaseBinding tx, QDateTime now, QString bandId, QString actingUserId);

}  // namespace qv::detail
