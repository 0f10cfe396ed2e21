#pragma once

// What a cloud backup holds and one backup slot of a user.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace qv {

// The slot of the one current backup of an account.
inline constexpr char kAccountSlotId[] = "account";

// What a backup holds; all counts are of live rows.
struct LibraryBackupSummary {
  QStringList bandNames{};
  qint64 songCount = 0;
  qint64 setlistCount = 0;
  qint64 noteCount = 0;
  // Bands that sync with the cloud.
  qint64 syncedBandCount = 0;
  // Live songs of the bands that do not sync.
  qint64 localOnlySongCount = 0;
  qint64 pdfChartCount = 0;
  qint64 songArtCount = 0;

  // No songs, setlists, notes, PDF charts or artwork (band names and the two
  // band-dependent counts do not count).
  bool isEmpty() const {
    return songCount == 0 && setlistCount == 0 && noteCount == 0 && pdfChartCount == 0 && songArtCount == 0;
  }
  friend bool operator==(const LibraryBackupSummary&, const LibraryBackupSummary&) = default;
};

// One backup slot: "account" or a legacy per-device slot.
struct DeviceSnapshotSummary {
  QString slotId{};
  // The device that wrote the backup, and its name then.
  QString deviceId{};
  QString deviceName{};
  // UTC.
  QDateTime backedUpAt{};
  LibraryBackupSummary library{};

  bool isAccount() const { return slotId == QLatin1String(kAccountSlotId); }
  friend bool operator==(const DeviceSnapshotSummary&, const DeviceSnapshotSummary&) = default;
};

}  // namespace qv
