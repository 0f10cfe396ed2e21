#pragma once

#include "records/band.h"

#include <QString>

namespace qv {

class SyncStatusController;

// What the band chip of the tab screens shows, filled by the tab shell and
// handed unchanged through the list screens to their header.
struct BandChipData {
  QString bandName{};
  // Server-backed (its code is not "LOCAL1").
  bool isCloudBand = false;
  Band band{};
  // Only for a cloud band whose sync may run on this version; null
  // otherwise. Not owned: the process-wide controller outlives every chip.
  SyncStatusController* syncStatus = nullptr;
  // Its sync is switched off on this device.
  bool unsynced = false;
  bool erased = false;
  bool deletedByManager = false;
  // No user is signed in.
  bool signedOut = false;

  friend bool operator==(const BandChipData&, const BandChipData&) = default;
};

}  // namespace qv
