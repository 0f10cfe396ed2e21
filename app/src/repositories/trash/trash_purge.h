#pragma once

#include "core/clock.h"

#include <qcoro/qcorotask.h>
#include <QSet>
#include <QString>
#include <chrono>

namespace qv {

class Repositories;

// How long trashed items stay: a band kept in the cloud ages its items
// from their last sync time when they have one, any other band from their
// update time (see TrashedItem::ageFrom).
inline constexpr qint64 kCloudTrashRetentionDays = 365;
inline constexpr qint64 kLocalTrashRetentionDays = 90;

// Everything below runs on the UI thread, and `repositories` must outlive
// the task. Nothing is caught: a failing store or repository (a database
// closed at exit) ends the purge where it happened, what was purged stays
// purged, and the failure reaches the caller.

// True when the band's row is server-backed (its code is not "LOCAL1"), and
// when the band has no row.
QCoro::Task<bool> bandKeepsCloudTrash(const Repositories& repositories, QString bandId);

// kCloudTrashRetentionDays when the band keeps a cloud trash, else
// kLocalTrashRetentionDays.
QCoro::Task<qint64> effectiveTrashRetentionDays(const Repositories& repositories, QString bandId);

// The start-up purge of one band: with a cloud trash, rows still pending
// sync are spared and `cloudRetention` applies; without, nothing is spared
// and `localRetention` applies. Then the band's purge receipts are pruned.
QCoro::Task<> purgeExpiredTrashOnStartup(const Repositories& repositories, QString bandId,
                                         std::chrono::seconds cloudRetention, std::chrono::seconds localRetention,
                                         const Clock& clock = appClock());

// Purges the band's trashed songs (one purgeMany) and setlists (one purge
// each) whose age start (see trashAgeFrom) lies strictly before now minus
// `retention`, except the spared ids. Reads each trash list once.
QCoro::Task<> purgeExpiredTrash(const Repositories& repositories, QString bandId, bool keepsCloudTrash,
                                std::chrono::seconds retention, QSet<QString> spareSetlistIds,
                                QSet<QString> spareSongIds, const Clock& clock = appClock());

}  // namespace qv
