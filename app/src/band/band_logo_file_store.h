#pragma once

#include "art/song_scoped_file_store.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <optional>

namespace qv {

// The band logo files: <data directory>/band_logo/<key>.png, written as
// they are (already PNG) and kept without a row. A logo chosen on this
// device and not yet published has the key <band id>-local-<revision>.
// UI thread; the file work runs on a worker.
class BandLogoFileStore final : public SongScopedFileStore {
 public:
  BandLogoFileStore();

  // The file of the band's pending logo of `revision` when it exists; none
  // below revision 1, when the file is missing, or on any file-system or
  // key failure. Never fails.
  QCoro::Task<std::optional<QString>> localLogoFile(QString bandId, qint64 revision) const;
  // Writes `png` as the band's pending logo of `revision`, unchanged,
  // replacing the file as a whole; yields its path. File failures
  // propagate.
  QCoro::Task<QString> writeLocalLogo(QString bandId, qint64 revision, QByteArray png) const;

  // The key of a pending logo: band id, "-local-", revision.
  static QString localKey(const QString& bandId, qint64 revision);
};

// The process's logo store; it holds no state.
const BandLogoFileStore& bandLogoFileStore();

}  // namespace qv
