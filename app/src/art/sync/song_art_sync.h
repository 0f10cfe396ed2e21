#pragma once

// The exchange of song artwork with the band, as start-up wires it
// (CloudSongArtSync).

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class AppDatabase;
class DriftSongArtRepository;
class RevisionedBlobTransport;
class SongArtStore;

// UI thread; one per process.
class SongArtSync {
 public:
  virtual ~SongArtSync();
  // Follows local artwork changes from now on.
  virtual void bindLocalChanges() = 0;
  virtual QCoro::Task<> flushPending() = 0;
  virtual QCoro::Task<> fetchOwed() = 0;
  // Captures, before the song's cloud document is erased, the clean-up to
  // run after it (the artwork object of the revision the band names). Never
  // fails: a failed capture is logged and falls back to the local revision.
  virtual QCoro::Task<std::function<QCoro::Task<>()>> prepareErasureCleanup(QString bandId, QString songId) = 0;
  virtual void dispose() = 0;
};

// What the artwork sync is built with; every pointer outlives it.
struct SongArtSyncInputs {
  std::function<std::optional<QString>()> currentUid;
  AppDatabase* database = nullptr;
  std::shared_ptr<RevisionedBlobTransport> fetching;
  std::function<bool()> signedInNotAnonymous;
  DriftSongArtRepository* artwork = nullptr;
  const SongArtStore* store = nullptr;
  // Whether the band's artwork is exchanged.
  std::function<bool(const QString& bandId)> bandGate;
  std::shared_ptr<RevisionedBlobTransport> publishing;
};

using SongArtSyncFactory = std::function<std::shared_ptr<SongArtSync>(SongArtSyncInputs)>;

}  // namespace qv
