#include "art/sync/cloud_song_art_sync.h"

#include "art/song_art_repository.h"
#include "art/song_art_store.h"
#include "art/sync/revisioned_blob_transport.h"
#include "art/sync/song_art_upload.h"
#include "band/band_roles.h"
#include "core/background_task.h"
#include "core/errors.h"
#include "core/exit_flag.h"
#include "core/log.h"
#include "core/shared_result.h"
#include "core/worker_run.h"
#include "db/exit_guard.h"
#include "keyboard/one_shot_timers.h"
#include "repositories/membership_repository.h"
#include "sync/remote/time_limit.h"

#include <qcoro/qcorofuture.h>
#include <cstdlib>

namespace qv {
namespace {

const QString kSelectOwed = QStringLiteral(
    "SELECT s.id, s.band_id, s.art_rev, a.song_id AS local_art_id, a.synced_art_rev FROM songs s LEFT JOIN song_art a "
    "ON a.song_id = s.id WHERE s.art_rev IS NOT NULL AND s.deleted = 0");
const QString kSelectPending = QStringLiteral(
    "SELECT a.song_id, s.band_id FROM song_art a JOIN songs s ON s.id = a.song_id WHERE s.deleted = 0 AND "
    "s.pending_sync = 0 AND s.synced_at IS NOT NULL AND (a.pending_removal = 1 OR a.publishing_art_rev IS NOT NULL "
    "OR a.synced_art_rev IS NULL OR a.synced_art_rev < 0) ORDER BY a.pending_removal DESC");
const QString kLocalOnlyBand = QStringLiteral("LOCAL1");

std::optional<qint64> intOf(const ResultRow& row, const QString& column) {
  const SqlValue* value = row.get(column);
  if (!value || value->isNull()) return std::nullopt;
  return value->toInt();
}

QString textOf(const ResultRow& row, const QString& column) {
  const SqlValue* value = row.get(column);
  return value && !value->isNull() ? value->toText() : QString();
}

SqlValue sqlOf(std::optional<qint64> value) { return value ? SqlValue(*value) : SqlValue(); }

struct ArtRow {
  bool pendingRemoval = false;
  std::optional<qint64> synced;
  std::optional<qint64> publishing;
  // A removal still to settle.
  bool isMarker() const { return pendingRemoval || (synced && *synced < 0); }
};

struct LiveSong {
  bool found = false;
  std::optional<qint64> artRev;
};

QCoro::Task<std::optional<ArtRow>> artRowOf(const QueryExecutor& on, QString songId) {
  auto reading = on.select(
      QStringLiteral("SELECT pending_removal, synced_art_rev, publishing_art_rev FROM song_art WHERE song_id = ?"),
      {songId});
  const QList<ResultRow> rows = co_await reading;
  if (rows.isEmpty()) co_return std::nullopt;
  ArtRow row;
  row.pendingRemoval = intOf(rows.front(), QStringLiteral("pending_removal")).value_or(0) != 0;
  row.synced = intOf(rows.front(), QStringLiteral("synced_art_rev"));
  row.publishing = intOf(rows.front(), QStringLiteral("publishing_art_rev"));
  co_return row;
}

QCoro::Task<LiveSong> liveSongOf(const QueryExecutor& on, QString songId, QString bandId) {
  auto reading = on.select(QStringLiteral("SELECT art_rev FROM songs WHERE id = ? AND band_id = ? AND deleted = 0"),
                           {songId, bandId});
  const QList<ResultRow> rows = co_await reading;
  LiveSong song;
  song.found = !rows.isEmpty();
  if (song.found) song.artRev = intOf(rows.front(), QStringLiteral("art_rev"));
  co_return song;
}

// The local copy of the server revision only moves forward in magnitude;
// at equal magnitude a removal replaces a publish, never the reverse.
QCoro::Task<> setMirroredRevision(const QueryExecutor& on, QString songId, qint64 revision) {
  const qint64 magnitude = std::llabs(revision);
  auto writing = on.customStatement(
      QStringLiteral(
          "UPDATE songs SET art_rev = ? WHERE id = ? AND (art_rev IS NULL OR abs(art_rev) < ? OR art_rev = ? "
          "OR (abs(art_rev) = ? AND ? <= 0))"),
      {revision, songId, magnitude, revision, magnitude, revision}, {QStringLiteral("songs")});
  co_await writing;
}

QCoro::Task<> setPublishing(const QueryExecutor& on, QString songId, std::optional<qint64> revision) {
  auto writing = on.customStatement(QStringLiteral("UPDATE song_art SET publishing_art_rev = ? WHERE song_id = ?"),
                                    {sqlOf(revision), songId}, {QStringLiteral("song_art")});
  co_await writing;
}

// Releases one hold of the song however the step ends.
struct Hold {
  std::shared_ptr<DriftSongArtRepository> repository;
  QString songId;
  ~Hold() { repository->release(songId); }
};

// Takes the key out of the in-flight set however the step ends.
struct InFlight {
  QSet<QString>* keys;
  QString key;
  ~InFlight() { keys->remove(key); }
};

QCoro::Task<> completedArtTask() { co_return; }

// The repository's listeners as this instance binds them, so that dispose
// takes back only its own.
struct AttachBinding {
  std::weak_ptr<CloudSongArtSync> sync;
  const CloudSongArtSync* owner;
  void operator()() const {
    if (std::shared_ptr<CloudSongArtSync> self = sync.lock()) {
      runDetached(QStringLiteral("Song art flush"), self->flushPending());
    }
  }
};
struct RemoveBinding {
  std::weak_ptr<CloudSongArtSync> sync;
  const CloudSongArtSync* owner;
  QCoro::Task<> operator()(QString songId) const {
    std::shared_ptr<CloudSongArtSync> self = sync.lock();
    if (!self) return completedArtTask();
    return self->removeLocal(std::move(songId));
  }
};

QCoro::Task<> awaitRound(QFuture<void> round) {
  co_await round;
  round.waitForFinished();  // rethrows the round's failure
}

// A failure of one song's step: logged, unless the exit closed the database
// under it, which ends the round.
void deferOrRethrow(std::exception_ptr error, const QString& prefix, const QString& songId) {
  if (isClosedByExitError(error)) std::rethrow_exception(error);
  debugLog(prefix + songId + QStringLiteral(": ") + describeException(error));
}

QCoro::Task<> runErasureCleanup(std::optional<QString> uid, std::function<std::optional<QString>()> currentUid,
                                RevisionedBlobTarget target, qint64 magnitude, RevisionedBlobProtocol protocol,
                                std::function<bool()> disposed) {
  if (disposed() || currentUid() != uid || magnitude == 0) co_return;
  auto deleting = protocol.deleteQuietly(std::move(target), magnitude);
  co_await std::move(deleting);
}

}  // namespace

namespace {

// An upload's bytes and the owner token they were read under.
struct Snapshot {
  QByteArray bytes;
  ArtToken generation;
};
// A removal's owner token and the revision to remove.
struct Removal {
  ArtToken generation;
  qint64 revision = 0;
};
// A recovery's owner token and whether the artwork was removed meanwhile.
struct Recovery {
  ArtToken generation;
  bool wanted = false;
};

}  // namespace

struct CloudSongArtSync::FetchClaim {
  ArtToken generation;
  QString path;
  std::optional<QString> uid;
};

struct CloudSongArtSync::FlushClaim {
  QString path;
  Token source;
  std::optional<QString> uid;
};

CloudSongArtSync::CloudSongArtSync(SongArtSyncInputs inputs, OneShotTimers& timers)
    : inputs_(std::move(inputs)),
      timers_(timers),
      repository_(inputs_.artwork->shared_from_this()),
      memberships_(std::make_unique<DriftMembershipRepository>(*inputs_.database)),
      protocol_(inputs_.publishing) {}

CloudSongArtSync::~CloudSongArtSync() = default;

std::shared_ptr<SongArtSync> CloudSongArtSync::create(SongArtSyncInputs inputs) {
  return std::make_shared<CloudSongArtSync>(std::move(inputs), systemTimers());
}

bool CloudSongArtSync::stopped() const { return disposed_ || isExitInFlight(); }

std::optional<QString> CloudSongArtSync::uid() const {
  return inputs_.currentUid ? inputs_.currentUid() : std::nullopt;
}

void CloudSongArtSync::bindLocalChanges() {
  repository_->attachListener = AttachBinding{weak_from_this(), this};
  repository_->removeListener = RemoveBinding{weak_from_this(), this};
}

void CloudSongArtSync::dispose() {
  disposed_ = true;
  const AttachBinding* attach = repository_->attachListener.target<AttachBinding>();
  if (attach && attach->owner == this) repository_->attachListener = {};
  const RemoveBinding* remove = repository_->removeListener.target<RemoveBinding>();
  if (remove && remove->owner == this) repository_->removeListener = {};
}

QCoro::Task<> CloudSongArtSync::fetchOwed() { return requestRound(fetch_, QStringLiteral("song art fetch"), true); }

QCoro::Task<> CloudSongArtSync::flushPending() { return requestRound(flush_, QStringLiteral("song art flush"), false); }

QCoro::Task<> CloudSongArtSync::requestRound(Round& round, QString label, bool fetch) {
  if (round.running) {
    round.again = true;
    return awaitRound(*round.running);
  }
  round.running = shareTask(runRounds(std::move(label), fetch));
  const QFuture<void> running = *round.running;
  // A round that ended before it was remembered frees its slot here.
  if (running.isFinished()) round.running.reset();
  return awaitRound(running);
}

QCoro::Task<> CloudSongArtSync::runRounds(QString label, bool fetch) {
  std::shared_ptr<CloudSongArtSync> self = shared_from_this();
  std::exception_ptr failure;
  try {
    auto settling = abandonOnExit(label, [self, fetch] { return self->settleRounds(fetch); });
    co_await std::move(settling);
  } catch (...) {
    failure = std::current_exception();
  }
  (fetch ? fetch_ : flush_).running.reset();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> CloudSongArtSync::settleRounds(bool fetch) {
  std::shared_ptr<CloudSongArtSync> self = shared_from_this();
  Round& round = fetch ? fetch_ : flush_;
  do {
    round.again = false;
    auto once = fetch ? fetchOnce() : flushOnce();
    co_await std::move(once);
  } while (round.again && !stopped());
}

// ---- fetch ----

QCoro::Task<> CloudSongArtSync::fetchOnce() {
  if (stopped()) co_return;
  auto reading = inputs_.database->select(kSelectOwed);
  const QList<ResultRow> rows = co_await reading;
  std::vector<QCoro::Task<>> steps;
  for (const ResultRow& row : rows) {
    const qint64 revision = intOf(row, QStringLiteral("art_rev")).value_or(0);
    const bool hasRow = row.get(QStringLiteral("local_art_id")) && !row.get(QStringLiteral("local_art_id"))->isNull();
    const std::optional<qint64> synced = intOf(row, QStringLiteral("synced_art_rev"));
    // What the query already shows as settled starts no claim; the claim's
    // own checks decide for the others.
    if (hasRow && !synced) continue;
    if (revision > 0 && hasRow && std::llabs(*synced) >= revision) continue;
    if (revision <= 0 && !hasRow) continue;
    if (revision <= 0 && *synced < 0 && std::llabs(*synced) > std::llabs(revision)) continue;
    steps.push_back(
        applyServerRevision(textOf(row, QStringLiteral("id")), textOf(row, QStringLiteral("band_id")), revision));
  }
  std::exception_ptr first;
  for (QCoro::Task<>& step : steps) {
    try {
      co_await std::move(step);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

QCoro::Task<> CloudSongArtSync::applyServerRevision(QString songId, QString bandId, qint64 revision) {
  std::shared_ptr<CloudSongArtSync> self = shared_from_this();
  if (stopped()) co_return;
  const QString key = songId + u':' + QString::number(revision);
  if (missing_.contains(key) || inFlight_.contains(key)) co_return;
  // Ids from peer documents name objects and files: a crafted one is
  // deferred before it names anything.
  if (!isValidDocumentId(songId) || !isValidDocumentId(bandId)) {
    debugLog(QStringLiteral("Song art fetch deferred for ") + songId + QStringLiteral(": Not a valid document id"));
    co_return;
  }
  inFlight_.insert(key);
  const InFlight flight{&inFlight_, key};

  auto claiming = repository_->mutate<std::shared_ptr<FetchClaim>>(
      songId, [self, songId, bandId, revision](Transaction& tx) -> QCoro::Task<std::shared_ptr<FetchClaim>> {
        if (self->stopped()) co_return std::shared_ptr<FetchClaim>();
        auto living = liveSongOf(tx, songId, bandId);
        const LiveSong live = co_await living;
        if (self->stopped() || !live.found || live.artRev != revision) co_return std::shared_ptr<FetchClaim>();
        auto rowing = artRowOf(tx, songId);
        const std::optional<ArtRow> row = co_await rowing;
        // Local artwork not yet published, or a publish under way, wins.
        if (row && (!row->synced || row->publishing)) co_return std::shared_ptr<FetchClaim>();
        if (revision > 0) {
          if (row && std::llabs(*row->synced) >= revision) co_return std::shared_ptr<FetchClaim>();
          auto pathing = self->inputs_.store->fileFor(songId);
          const QString path = co_await pathing;
          auto claim = std::make_shared<FetchClaim>();
          claim->path = path;
          claim->uid = self->uid();
          claim->generation = self->repository_->retain(songId);
          co_return claim;
        }
        // The server removed the artwork: drop the local copy, unless it is
        // a removal of a newer revision still to be published.
        if (!row || (*row->synced < 0 && std::llabs(*row->synced) > std::llabs(revision)))
          co_return std::shared_ptr<FetchClaim>();
        auto dropping = self->dropLocal(tx, songId);
        co_await dropping;
        co_return std::shared_ptr<FetchClaim>();
      });
  const std::shared_ptr<FetchClaim> claim = co_await claiming;
  if (!claim) co_return;
  const Hold hold{repository_, songId};
  auto downloading = download(songId, bandId, revision, claim);
  co_await std::move(downloading);
}

QCoro::Task<> CloudSongArtSync::dropLocal(const Transaction& tx, QString songId) {
  auto clearing = repository_->clear(tx, songId);
  co_await clearing;
  const SongScopedFileStore files(inputs_.store->folder(), inputs_.store->extension());
  std::shared_ptr<DriftSongArtRepository> repository = repository_;
  tx.afterCommit([files, repository, songId]() -> QCoro::Task<> {
    auto deleting = files.deleteFileOnly(songId);
    co_await deleting;
    repository->invalidate(songId);
  });
}

QCoro::Task<> CloudSongArtSync::download(QString songId, QString bandId, qint64 revision,
                                         std::shared_ptr<FetchClaim> claim) {
  std::shared_ptr<CloudSongArtSync> self = shared_from_this();
  if (stopped()) co_return;
  std::exception_ptr failure;
  try {
    // Only the transfer holds a download slot: installs queue on the
    // database while the next downloads are already on the wire.
    const RevisionedBlobTarget target = RevisionedBlobTarget::songArtTarget(bandId, songId);
    auto starting = [self, target, revision]() -> QCoro::Task<std::optional<QByteArray>> {
      if (self->stopped()) co_return std::nullopt;
      auto getting = self->inputs_.fetching->getBytes(target, revision);
      co_return co_await std::move(getting);
    };
    auto fetching = limiter_.run(starting);
    const std::optional<QByteArray> bytes = co_await std::move(fetching);
    if (stopped()) co_return;
    auto installing = repository_->mutate<void>(
        songId, [self, songId, bandId, revision, claim, bytes](Transaction& tx) -> QCoro::Task<> {
          if (self->stopped() || self->uid() != claim->uid) co_return;
          if (!self->repository_->isCurrent(songId, claim->generation)) co_return;
          auto pathing = self->inputs_.store->fileFor(songId);
          const QString path = co_await pathing;
          if (path != claim->path || self->stopped()) co_return;
          auto living = liveSongOf(tx, songId, bandId);
          const LiveSong live = co_await living;
          if (!live.found || live.artRev != revision) co_return;
          auto rowing = artRowOf(tx, songId);
          const std::optional<ArtRow> row = co_await rowing;
          if (row && (!row->synced || row->publishing || std::llabs(*row->synced) >= revision)) co_return;
          if (!bytes) {
            self->missing_.insert(songId + u':' + QString::number(revision));
            // An older mirror is not kept once the band moved on.
            if (row && *row->synced > 0) {
              auto dropping = self->dropLocal(tx, songId);
              co_await dropping;
            }
            co_return;
          }
          auto storing = self->inputs_.store->installFetched(tx, *bytes, revision, songId);
          co_await storing;
        });
    co_await std::move(installing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) deferOrRethrow(failure, QStringLiteral("Song art fetch deferred for "), songId);
}

// ---- flush ----

QCoro::Task<> CloudSongArtSync::flushOnce() {
  std::shared_ptr<CloudSongArtSync> self = shared_from_this();
  if (stopped() || !inputs_.signedInNotAnonymous || !inputs_.signedInNotAnonymous()) co_return;
  auto reading = inputs_.database->select(kSelectPending);
  const QList<ResultRow> rows = co_await reading;
  for (const ResultRow& row : rows) {
    if (stopped()) break;
    const QString songId = textOf(row, QStringLiteral("song_id"));
    const QString bandId = textOf(row, QStringLiteral("band_id"));
    std::function<QCoro::Task<>()> step = [self, songId, bandId] { return self->flushRow(songId, bandId); };
    auto stepping = repository_->remote<void>(songId, std::move(step));
    co_await std::move(stepping);
  }
}

QCoro::Task<> CloudSongArtSync::flushRow(QString songId, QString bandId) {
  std::shared_ptr<CloudSongArtSync> self = shared_from_this();
  if (stopped()) co_return;
  auto rejecting = writesRejected(bandId);
  const bool rejected = co_await rejecting;
  if (rejected) {
    if (stopped()) co_return;
    // A removal that can never be published is dropped; new artwork waits.
    auto dropping = repository_->mutate<void>(songId, [self, songId](Transaction& tx) -> QCoro::Task<> {
      auto rowing = artRowOf(tx, songId);
      const std::optional<ArtRow> row = co_await rowing;
      if (!row || !row->isMarker() || row->publishing) co_return;
      auto clearing = self->repository_->clear(tx, songId);
      co_await clearing;
    });
    co_await std::move(dropping);
    co_return;
  }
  const bool account = inputs_.signedInNotAnonymous && inputs_.signedInNotAnonymous();
  if (stopped() || !account || (inputs_.bandGate && !inputs_.bandGate(bandId))) co_return;
  auto checking = canWrite(bandId);
  const bool writable = co_await checking;
  if (!writable || stopped()) co_return;

  auto claiming = repository_->mutate<std::shared_ptr<FlushClaim>>(
      songId, [self, songId](Transaction&) -> QCoro::Task<std::shared_ptr<FlushClaim>> {
        auto pathing = self->inputs_.store->fileFor(songId);
        const QString path = co_await pathing;
        auto claim = std::make_shared<FlushClaim>();
        claim->path = path;
        self->repository_->retain(songId);
        claim->source = self->repository_->source(songId);
        claim->uid = self->uid();
        co_return claim;
      });
  const std::shared_ptr<FlushClaim> claim = co_await claiming;
  const Hold hold{repository_, songId};
  std::exception_ptr failure;
  try {
    auto working = flushClaimed(songId, bandId, claim);
    co_await std::move(working);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) deferOrRethrow(failure, QStringLiteral("Song art sync deferred for "), songId);
}

QCoro::Task<> CloudSongArtSync::flushClaimed(QString songId, QString bandId, std::shared_ptr<FlushClaim> claim) {
  auto checking = valid(*inputs_.database, songId, bandId, claim);
  if (!co_await checking) co_return;
  auto rowing = artRowOf(*inputs_.database, songId);
  const std::optional<ArtRow> before = co_await rowing;
  if (before && before->publishing) {
    auto recovering = recover(songId, bandId, claim, *before->publishing);
    const bool recovered = co_await recovering;
    if (!recovered) co_return;
  }
  auto again = valid(*inputs_.database, songId, bandId, claim);
  if (!co_await again) co_return;
  auto rereading = artRowOf(*inputs_.database, songId);
  const std::optional<ArtRow> row = co_await rereading;
  if (!row) co_return;
  if (row->isMarker()) {
    auto removing = removePending(songId, bandId, claim);
    co_await removing;
  } else if (!row->synced) {
    auto uploading = upload(songId, bandId, claim);
    co_await uploading;
  }
}

QCoro::Task<bool> CloudSongArtSync::valid(const QueryExecutor& on, QString songId, QString bandId,
                                          std::shared_ptr<FlushClaim> claim) {
  if (stopped() || uid() != claim->uid || !repository_->isSource(songId, claim->source)) co_return false;
  auto pathing = inputs_.store->fileFor(songId);
  const QString path = co_await pathing;
  if (path != claim->path) co_return false;
  auto living = liveSongOf(on, songId, bandId);
  const LiveSong live = co_await living;
  co_return live.found && !stopped();
}

QCoro::Task<bool> CloudSongArtSync::canWrite(QString bandId) {
  const std::optional<QString> user = uid();
  if (stopped() || !user) co_return false;
  auto reading =
      inputs_.database->select(QStringLiteral("SELECT band_code FROM bands WHERE id = ? AND deleted = 0"), {bandId});
  const QList<ResultRow> bands = co_await reading;
  if (bands.isEmpty() || textOf(bands.front(), QStringLiteral("band_code")) == kLocalOnlyBand) co_return false;
  checkDatabaseOpenAllowed();
  auto listing = memberships_->getAll(bandId);
  const QList<Membership> memberships = co_await listing;
  if (!ownMembership(memberships, user)) co_return false;
  co_return canEditBandContent(memberships, user, false);
}

QCoro::Task<bool> CloudSongArtSync::writesRejected(QString bandId) {
  checkDatabaseOpenAllowed();
  auto listing = memberships_->getAll(bandId);
  const QList<Membership> memberships = co_await listing;
  const bool guest = !inputs_.signedInNotAnonymous || !inputs_.signedInNotAnonymous();
  co_return songWritesRejected(memberships, uid(), guest);
}

QCoro::Task<> CloudSongArtSync::upload(QString songId, QString bandId, std::shared_ptr<FlushClaim> claim) {
  std::shared_ptr<CloudSongArtSync> self = shared_from_this();
  auto counting = inputs_.database->select(
      QStringLiteral("SELECT COUNT(*) AS c FROM songs WHERE band_id = ? AND art_rev > 0"), {bandId});
  const QList<ResultRow> counted = co_await counting;
  const qint64 withArt = counted.isEmpty() ? 0 : intOf(counted.front(), QStringLiteral("c")).value_or(0);
  auto living = liveSongOf(*inputs_.database, songId, bandId);
  const LiveSong live = co_await living;
  // Only songs that already have server artwork may change it past the cap.
  if (withArt >= kBandArtCap && live.artRev.value_or(0) < 1) co_return;

  auto snapshotting = repository_->mutate<std::shared_ptr<Snapshot>>(
      songId, [self, songId, bandId, claim](Transaction& tx) -> QCoro::Task<std::shared_ptr<Snapshot>> {
        auto checking = self->valid(tx, songId, bandId, claim);
        if (!co_await checking) co_return std::shared_ptr<Snapshot>();
        auto rowing = artRowOf(tx, songId);
        const std::optional<ArtRow> row = co_await rowing;
        if (!row || row->isMarker() || row->synced || row->publishing) co_return std::shared_ptr<Snapshot>();
        auto reading = self->inputs_.store->bytesFor(songId);
        const std::optional<QByteArray> bytes = co_await reading;
        if (!bytes) {
          // The file is gone: so is the artwork.
          auto clearing = self->repository_->clear(tx, songId);
          co_await clearing;
          co_return std::shared_ptr<Snapshot>();
        }
        auto snapshot = std::make_shared<Snapshot>();
        snapshot->bytes = *bytes;
        snapshot->generation = self->repository_->retain(songId);
        co_return snapshot;
      });
  const std::shared_ptr<Snapshot> snapshot = co_await snapshotting;
  if (!snapshot) co_return;
  const Hold hold{repository_, songId};
  QByteArray bytes = snapshot->bytes;
  if (bytes.size() >= kSongArtUploadLimit) {
    auto preparing = runOnWorker([bytes] { return prepareSongArtUpload(bytes); });
    bytes = co_await preparing;
  }
  auto stillValid = valid(*inputs_.database, songId, bandId, claim);
  if (!co_await stillValid) co_return;

  const RevisionedBlobTarget target = RevisionedBlobTarget::songArtTarget(bandId, songId);
  RevisionedBlobProtocol::Prepared record = [self, songId, bandId, claim](qint64 revision) {
    return self->recordPublishing(songId, bandId, claim, revision);
  };
  auto publishing = protocol_.publish(target, bytes, std::move(record), true);
  const qint64 published = co_await publishing;
  if (stopped()) co_return;

  const Token generation = snapshot->generation;
  auto marking = repository_->mutate<void>(
      songId, [self, songId, bandId, claim, published, generation](Transaction& tx) -> QCoro::Task<> {
        auto checking = self->valid(tx, songId, bandId, claim);
        if (!co_await checking) co_return;
        auto rowing = artRowOf(tx, songId);
        const std::optional<ArtRow> row = co_await rowing;
        if (!row || row->publishing != published) co_return;
        if (self->repository_->isCurrent(songId, generation) && !row->isMarker() && !row->synced) {
          auto syncing = self->repository_->setSyncedRevision(tx, songId, published);
          co_await syncing;
        }
        auto mirroring = setMirroredRevision(tx, songId, published);
        co_await mirroring;
      });
  co_await std::move(marking);
  auto recovering = recover(songId, bandId, claim, published);
  co_await recovering;
}

QCoro::Task<> CloudSongArtSync::recordPublishing(QString songId, QString bandId, std::shared_ptr<FlushClaim> claim,
                                                 qint64 revision) {
  std::shared_ptr<CloudSongArtSync> self = shared_from_this();
  checkDatabaseOpenAllowed();
  auto recording =
      repository_->mutate<void>(songId, [self, songId, bandId, claim, revision](Transaction& tx) -> QCoro::Task<> {
        auto checking = self->valid(tx, songId, bandId, claim);
        const bool ok = co_await checking;
        auto rowing = artRowOf(tx, songId);
        const std::optional<ArtRow> row = co_await rowing;
        if (!ok || !row) throw StateError(QStringLiteral("Song art source changed before preparation"));
        auto writing = setPublishing(tx, songId, revision);
        co_await writing;
      });
  co_await std::move(recording);
}

QCoro::Task<> CloudSongArtSync::removePending(QString songId, QString bandId, std::shared_ptr<FlushClaim> claim) {
  std::shared_ptr<CloudSongArtSync> self = shared_from_this();
  auto claiming = repository_->mutate<std::shared_ptr<Removal>>(
      songId, [self, songId, bandId, claim](Transaction& tx) -> QCoro::Task<std::shared_ptr<Removal>> {
        auto checking = self->valid(tx, songId, bandId, claim);
        if (!co_await checking) co_return std::shared_ptr<Removal>();
        auto rowing = artRowOf(tx, songId);
        const std::optional<ArtRow> row = co_await rowing;
        if (!row || !row->isMarker() || row->publishing) co_return std::shared_ptr<Removal>();
        auto removal = std::make_shared<Removal>();
        removal->revision = row->synced && *row->synced < 0 ? -*row->synced : 0;
        removal->generation = self->repository_->retain(songId);
        co_return removal;
      });
  const std::shared_ptr<Removal> removal = co_await claiming;
  if (!removal) co_return;
  const Hold hold{repository_, songId};
  const qint64 revision = removal->revision;
  qint64 result = 0;
  if (revision >= 1) {
    const RevisionedBlobTarget target = RevisionedBlobTarget::songArtTarget(bandId, songId);
    auto removing = protocol_.remove(target, revision);
    result = co_await removing;
  }
  const bool settled = revision < 1 || (std::llabs(result) >= revision && (result < 1 || result > revision));
  // The server still shows an older revision: the marker waits.
  if (!settled) co_return;
  const Token generation = removal->generation;
  auto settling = repository_->mutate<bool>(
      songId, [self, songId, bandId, claim, generation, revision, result](Transaction& tx) -> QCoro::Task<bool> {
        auto checking = self->valid(tx, songId, bandId, claim);
        if (!co_await checking) co_return false;
        auto rowing = artRowOf(tx, songId);
        const std::optional<ArtRow> row = co_await rowing;
        const bool cleared =
            self->repository_->isCurrent(songId, generation) && row && row->isMarker() && !row->publishing;
        if (cleared) {
          auto clearing = self->repository_->clear(tx, songId);
          co_await clearing;
        }
        if (revision > 0) {
          auto mirroring = setMirroredRevision(tx, songId, result);
          co_await mirroring;
        }
        co_return cleared;
      });
  const bool cleared = co_await settling;
  if (!cleared) co_return;
  auto stillValid = valid(*inputs_.database, songId, bandId, claim);
  if (!co_await stillValid) co_return;
  auto living = liveSongOf(*inputs_.database, songId, bandId);
  const LiveSong live = co_await living;
  if (live.artRev.value_or(0) > 0) {
    // The band already has newer artwork.
    auto fetching = fetchOwed();
    co_await std::move(fetching);
  }
}

QCoro::Task<bool> CloudSongArtSync::recover(QString songId, QString bandId, std::shared_ptr<FlushClaim> claim,
                                            qint64 prepared) {
  std::shared_ptr<CloudSongArtSync> self = shared_from_this();
  const RevisionedBlobTarget target = RevisionedBlobTarget::songArtTarget(bandId, songId);
  RevisionedBlobTransport& transport = protocol_.transport();
  auto reading = transport.readRevision(target);
  qint64 server = (co_await std::move(reading)).value_or(0);
  auto checking = valid(*inputs_.database, songId, bandId, claim);
  if (!co_await checking) co_return false;
  if (std::llabs(server) < prepared) {
    // The flip did not land: the object of P is there, so name it.
    auto fetching = transport.getBytes(target, prepared);
    const std::optional<QByteArray> bytes = co_await std::move(fetching);
    if (!bytes) throw StateError(QStringLiteral("Prepared artwork is unavailable"));
    auto again = valid(*inputs_.database, songId, bandId, claim);
    if (!co_await again) co_return false;
    std::exception_ptr writeFailure;
    try {
      auto writing = transport.writeRevision(target, prepared);
      co_await std::move(writing);
      server = prepared;
    } catch (...) {
      writeFailure = std::current_exception();
    }
    if (writeFailure) {
      auto rereading = transport.readRevision(target);
      server = (co_await std::move(rereading)).value_or(0);
      if (std::llabs(server) < prepared) std::rethrow_exception(writeFailure);
    }
  }

  auto claiming = repository_->mutate<std::shared_ptr<Recovery>>(
      songId, [self, songId, bandId, claim, prepared](Transaction& tx) -> QCoro::Task<std::shared_ptr<Recovery>> {
        auto validating = self->valid(tx, songId, bandId, claim);
        if (!co_await validating) co_return std::shared_ptr<Recovery>();
        auto rowing = artRowOf(tx, songId);
        const std::optional<ArtRow> row = co_await rowing;
        if (!row || row->publishing != prepared) co_return std::shared_ptr<Recovery>();
        auto recovery = std::make_shared<Recovery>();
        recovery->wanted = row->isMarker();
        recovery->generation = self->repository_->retain(songId);
        co_return recovery;
      });
  const std::shared_ptr<Recovery> recovery = co_await claiming;
  if (!recovery) co_return false;
  const Hold hold{repository_, songId};
  if (server == prepared && recovery->wanted) {
    // Removed locally while it was being published.
    auto removing = protocol_.remove(target, prepared);
    server = co_await removing;
  }
  if (!(server == prepared || server == -prepared || std::llabs(server) > prepared)) co_return false;
  const bool superseded = server == -prepared || std::llabs(server) > prepared;
  const Token generation = recovery->generation;
  const bool wanted = recovery->wanted;
  auto finishing = repository_->mutate<bool>(
      songId,
      [self, songId, bandId, claim, prepared, server, superseded, generation,
       wanted](Transaction& tx) -> QCoro::Task<bool> {
        auto validating = self->valid(tx, songId, bandId, claim);
        if (!co_await validating) co_return false;
        auto rowing = artRowOf(tx, songId);
        const std::optional<ArtRow> row = co_await rowing;
        if (!row || row->publishing != prepared) co_return false;
        if (row->isMarker() && wanted && superseded && self->repository_->isCurrent(songId, generation)) {
          auto clearing = self->repository_->clear(tx, songId);
          co_await clearing;
        } else {
          auto unmarking = setPublishing(tx, songId, std::nullopt);
          co_await unmarking;
          if (row->isMarker() && server == prepared) {
            auto syncing = self->repository_->setSyncedRevision(tx, songId, -prepared);
            co_await syncing;
          }
        }
        auto mirroring = setMirroredRevision(tx, songId, server);
        co_await mirroring;
        co_return true;
      });
  const bool finished = co_await finishing;
  if (finished && superseded) {
    auto cleaning = protocol_.deleteQuietly(target, prepared);
    co_await std::move(cleaning);
    auto fetching = fetchOwed();
    co_await std::move(fetching);
  }
  co_return finished;
}

// ---- local removal and erasure ----

QCoro::Task<> CloudSongArtSync::removeLocal(QString songId) {
  std::shared_ptr<CloudSongArtSync> self = shared_from_this();
  if (disposed_) co_return;
  auto marking = repository_->mutate<void>(songId, [self, songId](Transaction& tx) -> QCoro::Task<> {
    auto reading = tx.select(QStringLiteral("SELECT s.art_rev, b.band_code FROM songs s JOIN bands b ON b.id = "
                                            "s.band_id WHERE s.id = ? AND s.deleted = 0"),
                             {songId});
    const QList<ResultRow> rows = co_await reading;
    if (rows.isEmpty()) co_return;
    auto removing =
        self->repository_->markRemoved(tx, songId, intOf(rows.front(), QStringLiteral("art_rev")).value_or(0));
    co_await removing;
  });
  co_await std::move(marking);

  // Whether the marker can ever be published is known before the write, so
  // that no read of the database waits behind the song's transaction.
  auto banding = inputs_.database->select(
      QStringLiteral("SELECT s.band_id, b.band_code FROM songs s JOIN bands b ON b.id = s.band_id WHERE s.id = ?"),
      {songId});
  const QList<ResultRow> bands = co_await banding;
  bool unpublishable = false;
  if (!bands.isEmpty()) {
    const QString bandId = textOf(bands.front(), QStringLiteral("band_id"));
    unpublishable = textOf(bands.front(), QStringLiteral("band_code")) == kLocalOnlyBand;
    if (!unpublishable) {
      auto rejecting = writesRejected(bandId);
      unpublishable = co_await rejecting;
    }
  }
  const bool bandFound = !bands.isEmpty();
  auto settling =
      repository_->mutate<void>(songId, [self, songId, bandFound, unpublishable](Transaction& tx) -> QCoro::Task<> {
        auto rowing = artRowOf(tx, songId);
        const std::optional<ArtRow> row = co_await rowing;
        if (!row || !row->isMarker()) co_return;
        auto deleting = self->inputs_.store->deleteFileOnly(songId);
        co_await deleting;
        if (!row->publishing && bandFound && unpublishable) {
          auto clearing = self->repository_->clear(tx, songId);
          co_await clearing;
        }
      });
  co_await std::move(settling);
  runDetached(QStringLiteral("Song art flush"), flushPending());
}

QCoro::Task<std::function<QCoro::Task<>()>> CloudSongArtSync::prepareErasureCleanup(QString bandId, QString songId) {
  std::shared_ptr<CloudSongArtSync> self = shared_from_this();
  std::function<QCoro::Task<>()> nothing = [] { return completedArtTask(); };
  if (disposed_ || !isValidDocumentId(bandId) || !isValidDocumentId(songId)) co_return nothing;
  const std::optional<QString> noted = uid();
  const RevisionedBlobTarget target = RevisionedBlobTarget::songArtTarget(bandId, songId);
  qint64 chosen = 0;
  std::exception_ptr failure;
  try {
    auto reading = inputs_.database->select(QStringLiteral("SELECT art_rev FROM songs WHERE id = ? AND band_id = ?"),
                                            {songId, bandId});
    const QList<ResultRow> rows = co_await reading;
    const qint64 local = rows.isEmpty() ? 0 : intOf(rows.front(), QStringLiteral("art_rev")).value_or(0);
    chosen = local;
    auto asking = withTimeLimit(protocol_.transport().readRevision(target), kErasureCaptureWait, timers_);
    const std::optional<qint64> server = co_await std::move(asking);
    chosen = server.value_or(local);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    debugLog(QStringLiteral("Song art erasure capture deferred for ") + songId + QStringLiteral(": ") +
             describeException(failure));
  }
  const qint64 magnitude = std::llabs(chosen);
  std::function<std::optional<QString>()> currentUid = [self] { return self->uid(); };
  std::function<bool()> disposed = [self] { return self->disposed_; };
  RevisionedBlobProtocol protocol = protocol_;
  std::function<QCoro::Task<>()> cleanup = [noted, currentUid, target, magnitude, protocol, disposed] {
    return runErasureCleanup(noted, currentUid, target, magnitude, protocol, disposed);
  };
  co_return cleanup;
}

}  // namespace qv
