#pragma once

#include "art/sync/revisioned_blob_protocol.h"
#include "art/sync/song_art_sync.h"
#include "core/concurrency_limiter.h"

#include <QFuture>
#include <QSet>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace qv {

class OneShotTimers;
class QueryExecutor;
class Transaction;
class DriftMembershipRepository;
struct ArtTokenObject;

// Keeps each band song's artwork the same on every member's device.
//
// The band's song document names the current artwork object in "artRev";
// band sync copies it into songs.art_rev. Two kinds of round work from
// there, each in the background:
// - fetch: every song whose server revision R the local artwork lacks is
//   downloaded (R > 0) and installed as a mirror of R, or its local artwork
//   dropped (R <= 0, the server removed it);
// - flush: every song_art row with an unpublished change is published (new
//   artwork), its removal published (a marker), or an interrupted publish
//   finished.
// A round requested while one of its kind runs only asks for one more, so
// any number of requests during a round make exactly one further round.
//
// The song_art row of a song, as the flush drives it (synced, publishing):
//
//   attach ──> new (null, -) ──upload+record──> publishing (null, P)
//                                                 │ flip landed
//                                                 v
//   fetch install ──────────────────────────> mirror (N, -)
//   removeLocal of a mirror N ──> marker (-N, -) ──server shows -N or later──> gone
//   removeLocal with nothing published ──> marker (null, -) ──> gone at once
//   a run that stopped after the upload leaves (…, P); the next flush reads
//   the field: below P it writes P (the object is there), then clears P, or
//   removes it when the artwork was removed meanwhile.
//
// Claims: every step takes, inside the song's mutate, what it will check
// again after each wait: a download the owner token, the file path and the
// user; a flush row step the source token, the file path and the user
// (`valid`: also the song still live in its band); an upload the owner token
// of its snapshot. A change of the song's artwork row meanwhile renews the
// owner token, so a stale result is never written.
//
// Downloads run at most 4 at once, in request order; uploads one song at a
// time (the flush awaits each row step on the song's remote chain). Failures
// of one song are logged ("Song art fetch deferred for <id>: …", "Song art
// sync deferred for <id>: …") and retried by a later round. After dispose or
// once the exit began every step stops at its next check; a round that meets
// the database closed by the exit logs "exit: song art fetch abandoned" (or
// flush) and ends normally.
//
// UI thread. Owned through a shared pointer (rounds keep it alive); the
// database, repository and store of the inputs outlive it.
class CloudSongArtSync final : public SongArtSync, public std::enable_shared_from_this<CloudSongArtSync> {
 public:
  // The most songs of one band with server artwork.
  static constexpr qint64 kBandArtCap = 2000;
  // The most downloads at once.
  static constexpr int kDownloadSlots = 4;
  // How long the erasure capture waits for the server's revision.
  static constexpr std::chrono::milliseconds kErasureCaptureWait{2000};

  CloudSongArtSync(SongArtSyncInputs inputs, OneShotTimers& timers);
  ~CloudSongArtSync() override;
  static std::shared_ptr<SongArtSync> create(SongArtSyncInputs inputs);

  // Binds the repository's attach listener (a flush) and remove listener
  // (removeLocal).
  void bindLocalChanges() override;
  QCoro::Task<> fetchOwed() override;
  QCoro::Task<> flushPending() override;
  // Marks the song's artwork removed (a marker of its server revision, or
  // gone at once in a local-only band or one that refuses the user's
  // writes), deletes the file and starts a flush.
  QCoro::Task<> removeLocal(QString songId);
  QCoro::Task<std::function<QCoro::Task<>()>> prepareErasureCleanup(QString bandId, QString songId) override;
  void dispose() override;

  // Keys "<song id>:<revision>" whose object was found missing.
  const QSet<QString>& missingKeys() const { return missing_; }

 private:
  using Token = std::shared_ptr<const ArtTokenObject>;
  struct FetchClaim;
  struct FlushClaim;
  struct Round {
    std::optional<QFuture<void>> running;
    bool again = false;
  };

  bool stopped() const;
  std::optional<QString> uid() const;
  QCoro::Task<> requestRound(Round& round, QString label, bool fetch);
  QCoro::Task<> runRounds(QString label, bool fetch);
  QCoro::Task<> settleRounds(bool fetch);
  // Clears the song's row (a fresh owner token) and, once committed, deletes
  // its file.
  QCoro::Task<> dropLocal(const Transaction& tx, QString songId);
  QCoro::Task<> fetchOnce();
  QCoro::Task<> applyServerRevision(QString songId, QString bandId, qint64 revision);
  QCoro::Task<> download(QString songId, QString bandId, qint64 revision, std::shared_ptr<FetchClaim> claim);
  QCoro::Task<> flushOnce();
  QCoro::Task<> flushRow(QString songId, QString bandId);
  QCoro::Task<> flushClaimed(QString songId, QString bandId, std::shared_ptr<FlushClaim> claim);
  QCoro::Task<> upload(QString songId, QString bandId, std::shared_ptr<FlushClaim> claim);
  QCoro::Task<> recordPublishing(QString songId, QString bandId, std::shared_ptr<FlushClaim> claim, qint64 revision);
  QCoro::Task<> removePending(QString songId, QString bandId, std::shared_ptr<FlushClaim> claim);
  QCoro::Task<bool> recover(QString songId, QString bandId, std::shared_ptr<FlushClaim> claim, qint64 prepared);
  QCoro::Task<bool> valid(const QueryExecutor& on, QString songId, QString bandId, std::shared_ptr<FlushClaim> claim);
  QCoro::Task<bool> canWrite(QString bandId);
  QCoro::Task<bool> writesRejected(QString bandId);

  SongArtSyncInputs inputs_;
  OneShotTimers& timers_;
  std::shared_ptr<DriftSongArtRepository> repository_;
  std::unique_ptr<DriftMembershipRepository> memberships_;
  RevisionedBlobProtocol protocol_;
  ConcurrencyLimiter limiter_{kDownloadSlots};
  QSet<QString> missing_;
  QSet<QString> inFlight_;
  Round fetch_;
  Round flush_;
  bool disposed_ = false;
};

}  // namespace qv
