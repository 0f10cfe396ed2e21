#pragma once

#include "art/song_scoped_file_store.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace qv {

// The band logo files: <data directory>/band_logo/<key>.png, written as
// they are (already PNG) and kept without a row. Keys:
//   <band id>-local-<revision>  a logo chosen on this device, not yet published
//   <band id>-<revision>        the copy of the published logo of that revision
// A band id that could not be one file-name part (empty, "/", "\", "..",
// NUL or a control character; ids come from other members) never reaches a
// path: lookups give none, clean-ups do nothing and writes fail with
// ArgumentError.
// UI thread; the file work runs on a worker. Holds no state.
class BandLogoFileStore final : public SongScopedFileStore {
 public:
  BandLogoFileStore();

  // The file of the band's pending logo of `revision` when it exists; none
  // below revision 1, when the file is missing, or on any file-system or
  // key failure. Never fails.
  QCoro::Task<std::optional<QString>> localLogoFile(QString bandId, qint64 revision) const;
  // The file of the band's published logo of `revision`, on the same terms.
  QCoro::Task<std::optional<QString>> logoFile(QString bandId, qint64 revision) const;
  // Writes `png` as the band's pending logo of `revision`, unchanged,
  // replacing the file as a whole; yields its path. File failures
  // propagate.
  QCoro::Task<QString> writeLocalLogo(QString bandId, qint64 revision, QByteArray png) const;
  // Writes `png` as the band's published logo of `revision` (as
  // writeLocalLogo), then removes its other published files; yields its
  // path. Write failures propagate; the clean-up never fails.
  QCoro::Task<QString> writeLogo(QString bandId, qint64 revision, QByteArray png) const;

  // The clean-ups below never fail: a file that cannot be deleted is
  // skipped, a missing folder means nothing to do, and any other failure is
  // logged as "Band logo cleanup failed: " + the error.
  //
  // Deletes the band's published files, but the one of `keepRevision`.
  QCoro::Task<> removeBandFiles(QString bandId, std::optional<qint64> keepRevision = std::nullopt) const;
  // Deletes the band's pending files, but the one of `keepRevision`.
  QCoro::Task<> removeLocalFiles(QString bandId, qint64 keepRevision) const;
  // Deletes every logo file of the band, pending and published (the band
  // left the device).
  QCoro::Task<> removeAllBandFiles(QString bandId) const;

  // The key of a pending logo: band id, "-local-", revision.
  static QString localKey(const QString& bandId, qint64 revision);
  // The key of a published logo: band id, "-", revision.
  static QString publishedKey(const QString& bandId, qint64 revision);

 protected:
  // Logo files have no rows: does nothing.
  QCoro::Task<> upsertRow(const QueryExecutor& on, qint64 byteSize, QString fileName, QString songId) const override;

 private:
  QCoro::Task<std::optional<QString>> existing(QString bandId, QString key) const;
  QCoro::Task<> removeMatching(QString bandId, QString revisionPattern, QString keepName) const;
};

// Whether a band id may become part of a logo file name: not empty and free
// of "/", "\", "..", NUL and control characters.
bool isSafeBandLogoId(const QString& bandId);

namespace detail {

// Deletes a file; false when it could not.
using LogoFileRemover = std::function<bool(const QString& path)>;

// Worker side of the clean-ups: deletes each plain file directly in
// `folder` whose name matches `pattern` (ECMAScript, case-sensitive) and is
// not `keepName`, each through `remover`; one that it cannot delete is
// skipped. A missing folder does nothing; a folder that cannot be listed
// throws FileSystemError.
void removeMatchingLogoFiles(const QString& folder, const QString& pattern, const QString& keepName,
                             const LogoFileRemover& remover);

}  // namespace detail

// The process's logo store; it holds no state.
const BandLogoFileStore& bandLogoFileStore();

}  // namespace qv
