#pragma once

// The wording of the Cloud Backup dialog, computed from the backup status
// and the local library's summary. Pure; any thread.

#include "backup/backup_summaries.h"

#include <QString>
#include <QStringList>

namespace qv {

// "1 song", "2 songs": `count` followed by `noun` and an "s" unless 1.
QString countOf(qint64 count, const QString& noun);

// The contents line(s) for a summary: what a backup holds and what sync
// already protects.
QStringList backupContentsLines(const LibraryBackupSummary& summary);

// The excluded-files banner's text, or none when there are no PDF charts or
// artwork; the "everything is text" line is then shown instead.
QString excludedFilesText(qint64 pdfCharts, qint64 artwork);
inline constexpr char kNothingExcludedText[] =
    "No PDF charts or attached artwork to exclude - everything here is text and fully backed up.";

// The other-device panel's lines for the account snapshot and this
// device's number of local-only bands.
QStringList otherDevicePanelLines(const DeviceSnapshotSummary& account, qint64 localOnlyBands);

}  // namespace qv
