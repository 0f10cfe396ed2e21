#pragma once

// The exchange of song artwork with the band, as start-up wires it. It
// belongs to artwork, song files and backup; until it exists, no artwork is
// exchanged and an erasure has no artwork clean-up.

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
  // The clean-up to run after the song's erasure.
  virtual std::function<QCoro::Task<>()> prepareErasureCleanup(QString bandId, QString songId) = 0;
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
