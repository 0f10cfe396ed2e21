#pragma once

// Purge receipts: per band, the ids of songs and setlists purged on this
// device and when, so that band sync does not bring back a purged entity
// whose deletion arrives later. Kept as one settings row per band whose
// value is a JSON object of id to purge time in UTC milliseconds, in the
// order the ids were first recorded. Receipts older than the cloud trash
// horizon are dropped whenever the row is written.
//
// UI thread. `settings` must outlive the task. The writes read and then
// rewrite the row: run them with a settings repository bound to the
// caller's transaction, so that nothing comes between the two. Unreadable
// receipts count as none (a member whose value is not a number, or whose
// time lies outside the representable range, is ignored) and the next write
// replaces them with a well-formed object. Database errors reach the caller.

#include "repositories/settings_repository.h"

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

namespace qv {

// "sync.purged." followed by the band id.
QString purgeReceiptsKey(const QString& bandId);

// The ids whose receipt time is at or after `since`.
QCoro::Task<QSet<QString>> readPurgeReceipts(const SettingsRepository& settings, QString bandId, QDateTime since);

// Gives each id a receipt at the current time (an id already present keeps
// its place and takes the new time), drops receipts older than the horizon
// and writes the row. An empty list is a prune.
QCoro::Task<> recordPurgeReceipts(const SettingsRepository& settings, QString bandId, QStringList ids);

// Drops receipts older than the horizon; writes nothing when none is.
QCoro::Task<> prunePurgeReceipts(const SettingsRepository& settings, QString bandId);

}  // namespace qv
