/*
 * Puts together the English sentences the backup dialog shows about contents, excluded files and
 * another device's backup. The functions are pure: they work from the counts passed in, keep no
 * state and can be called in any order. Singular and plural are chosen here, so callers pass bare
 * numbers.
 */
#include "screens/backup/cloud_backup_texts.h"

namespace qv {

// Adds a plain "s" for anything but 1: "0 songs", "1 song", "2 songs". The noun must form its
// plural that way.
QString countOf(qint64 count, const QString& noun) {
  return QString::number(count) + u' ' + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

QStringList backupContentsLines(const LibraryBackupSummary& summary) {
  const qint64 bands = summary.bandNames.size();
  const qint64 synced = summary.syncedBandCount;
  // Also takes the library without bands, so the comparison with `bands` below cannot match on 0
  // == 0 and claim that sync protects something.
  if (synced < 1) {
    return {QStringLiteral("Includes ") + countOf(summary.songCount, QStringLiteral("song")) + QStringLiteral(", ") +
            countOf(summary.setlistCount, QStringLiteral("setlist")) + QStringLiteral(", and ") +
            countOf(summary.noteCount, QStringLiteral("note")) + QStringLiteral(" across ") +
            countOf(bands, QStringLiteral("band")) + QStringLiteral(" on this device.")};
  }
  if (synced == bands) {
    return {bands == 1 ? QStringLiteral("Sync already protects your band.")
                       : QStringLiteral("Sync already protects all %1 of your bands.").arg(bands)};
  }
  // Some bands are synced and some are not. With 3 bands, 1 synced and 12 of 40 songs local-only,
  // the lines are "Sync already protects 1 of your 3 bands." and "Only your 2 local-only bands (12
  // of 40 songs) depend on this snapshot."
  const qint64 localOnly = bands - synced;
  const QString songs = QString::number(summary.localOnlySongCount) + QStringLiteral(" of ") +
                        countOf(summary.songCount, QStringLiteral("song"));
  const QString first =
      QStringLiteral("Sync already protects %1 of your ").arg(synced) + countOf(bands, QStringLiteral("band")) + u'.';
  const QString second = localOnly == 1 ? QStringLiteral("Only your local-only band (") + songs +
                                              QStringLiteral(") depends on this snapshot.")
                                        : QStringLiteral("Only your %1 local-only bands (").arg(localOnly) + songs +
                                              QStringLiteral(") depend on this snapshot.");
  return {first, second};
}

// An empty result means nothing is left out, and the dialog tests for that. The advice to keep the
// originals concerns artwork, so it is missing when there are only PDF charts.
QString excludedFilesText(qint64 pdfCharts, qint64 artwork) {
  const QString keep = QStringLiteral("Artwork is never in a backup, so keep your original image files.");
  if (pdfCharts > 0 && artwork > 0)
    return QStringLiteral("Not included: ") + countOf(pdfCharts, QStringLiteral("PDF chart")) +
           QStringLiteral(" and artwork on ") + countOf(artwork, QStringLiteral("song")) + QStringLiteral(". ") + keep;
  if (pdfCharts > 0) return QStringLiteral("Not included: ") + countOf(pdfCharts, QStringLiteral("PDF chart")) + u'.';
  if (artwork > 0)
    return QStringLiteral("Not included: artwork on ") + countOf(artwork, QStringLiteral("song")) +
           QStringLiteral(". ") + keep;
  return {};
}

QStringList otherDevicePanelLines(const DeviceSnapshotSummary& account, qint64 localOnlyBands) {
  QStringList lines{
      QStringLiteral("Your backup currently protects \"") + account.deviceName + QStringLiteral("\" - ") +
          countOf(account.library.songCount, QStringLiteral("song")) + u'.',
      QStringLiteral("Backing up this device replaces that snapshot - only one device is protected at a time.")};
  // The first two lines are fixed; the third depends on what exists only here. Zero or less counts
  // as everything synced.
  if (localOnlyBands <= 0) {
    lines << QStringLiteral("Everything on this device syncs already, so nothing here is unprotected.");
  } else if (localOnlyBands == 1) {
    lines << QStringLiteral(
        "1 local-only band on this device is not backed up anywhere - back it up here, or make it "
        "a cloud band to sync it everywhere.");
  } else {
    lines << QStringLiteral(
                 "%1 local-only bands on this device are not backed up anywhere - back them up here, or "
                 "make them cloud bands to sync them everywhere.")
                 .arg(localOnlyBands);
  }
  return lines;
}

}  // namespace qv
