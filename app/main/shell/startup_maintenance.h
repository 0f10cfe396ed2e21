#pragma once

// The start-up maintenance of one band, which every new tab shell starts:
// the expired trash, then the PDF chart and artwork files no row names.
//
// Thread: the UI thread.

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

namespace qv {

class Repositories;

// The purge of the band's expired trash (365 days for a cloud trash, 90 for
// a local one), then the orphan sweeps of "pdf_charts" and "song_art", each
// against the song ids its repository holds now; files changed at or after
// `sparedSince` stay. Nothing is caught.
QCoro::Task<> purgeExpiredTrashAndOrphans(std::shared_ptr<const Repositories> repositories, QString bandId,
                                          QDateTime sparedSince);

// purgeExpiredTrashAndOrphans unless the exit has begun. A failure once the
// exit is in flight, or a closed database after `shell` went, ends it with
// one log line; any other failure reaches the caller. Counted by
// runningStartupMaintenances() while it runs.
QCoro::Task<> runStartupMaintenance(QPointer<const QObject> shell, std::shared_ptr<const Repositories> repositories,
                                    QString bandId, QDateTime sparedSince);

}  // namespace qv
