/*
 * Keeps the song_art rows and, beside them in memory, what lets overlapping work on one song's
 * artwork notice each other. Upsert, clear and markRemoved replace the owner token before they
 * touch the row, so a worker with the earlier token fails isCurrent. Release, invalidate and
 * endWrite all finish in retire, which drops the tokens once no hold or queued write is left.
 * Write and remote chains are counted per song and go with their last user.
 */
#include "art/song_art_repository.h"

#include "art/song_file_rows.h"
#include "core/clock.h"
#include "core/errors.h"
#include "db/tables/library_tables.h"
#include "db/tables/table_operations.h"

namespace qv {
namespace {

ArtToken freshToken() { return std::make_shared<const ArtTokenObject>(); }

bool holdsToken(const QHash<QString, ArtToken>& tokens, const QString& songId, const ArtToken& token) {
  auto at = tokens.constFind(songId);
  // A null token matches nothing, and after retire no token matches, so a forgotten song reads as
  // changed.
  return token && at != tokens.constEnd() && *at == token;
}

// The reference points into the hash and may not survive the next insert; callers copy the token
// at once.
ArtToken& tokenOf(QHash<QString, ArtToken>& tokens, const QString& songId) {
  ArtToken& token = tokens[songId];
  if (!token) token = freshToken();
  return token;
}

// A row that shows as artwork: not a removal marker, and mirroring no
// revision or a real one.
Condition liveRow(const SongArtTable& t) {
  // With pending removal off, null and 5 pass while 0 and -5 do not. Null needs its own test
  // because in SQL null > 0 is not true.
  return t.pendingRemoval.equals(false) && (t.syncedArtRev.isNull() || t.syncedArtRev.isGreaterThan(0));
}

SongArtRef refOf(const SongArtData& row) { return SongArtRef{row.fileName, row.byteSize, row.updatedAt}; }

}  // namespace

QCoro::Task<std::optional<SongArtRef>> DriftSongArtRepository::getForSong(const QueryExecutor& on,
                                                                          QString songId) const {
  const SongArtTable& t = libraryTables().songArt;
  auto reading = selectRows(on, t, RowQuery{t.songId.equals(songId) && liveRow(t)});
  const QList<SongArtData> rows = co_await reading;
  if (rows.isEmpty()) co_return std::nullopt;
  co_return refOf(rows.front());
}

QCoro::Task<std::optional<SongArtRef>> DriftSongArtRepository::getForSong(QString songId) const {
  return getForSong(*database_, std::move(songId));
}

QCoro::Task<> DriftSongArtRepository::upsert(const QueryExecutor& on, qint64 byteSize, QString fileName, QString songId,
                                             std::optional<qint64> syncedArtRev) {
  // Must come before songId is moved away below, and before the write can suspend.
  invalidate(songId);
  SongArtCompanion row = SongArtCompanion::insert(std::move(songId), std::move(fileName), byteSize, wholeSecondNow());
  row.syncedArtRev = syncedArtRev;
  // Follows the sign: -7 gives true, 7 or none gives false, so an upsert without a revision turns
  // a removal marker back into live artwork.
  row.pendingRemoval = syncedArtRev.has_value() && *syncedArtRev < 0;
  auto writing = upsertRow(on, libraryTables().songArt, row);
  co_await writing;
}

QCoro::Task<> DriftSongArtRepository::clear(const QueryExecutor& on, QString songId) {
  invalidate(songId);
  const SongArtTable& t = libraryTables().songArt;
  auto deleting = qv::deleteRows(on, t, t.songId.equals(songId));
  co_await deleting;
}

QCoro::Task<> DriftSongArtRepository::setSyncedRevision(const QueryExecutor& on, QString songId,
                                                        std::optional<qint64> revision) const {
  // Written as plain SQL, so the changed table is named too. A song without a row is left without
  // one.
  auto writing =
      on.customStatement(QStringLiteral("UPDATE song_art SET synced_art_rev = ? WHERE song_id = ?"),
                         {revision ? SqlValue(*revision) : SqlValue(), songId}, {QStringLiteral("song_art")});
  co_await writing;
}

QCoro::Task<> DriftSongArtRepository::markRemoved(const QueryExecutor& on, QString songId, qint64 serverRevision) {
  invalidate(songId);
  SongArtCompanion row = SongArtCompanion::insert(songId, songId + QStringLiteral(".jpg"), 0, wholeSecondNow());
  // Revision 7 is stored as -7, while 0 or below becomes null.
  row.syncedArtRev = serverRevision >= 1 ? std::optional<qint64>(-serverRevision) : std::nullopt;
  // Needed for the null case: liveRow accepts a null revision, so without this flag the marker
  // would show as artwork of 0 bytes.
  row.pendingRemoval = true;
  auto writing = upsertRow(on, libraryTables().songArt, row);
  co_await writing;
}

QCoro::Task<qint64> DriftSongArtRepository::countForBand(QString bandId) const {
  // Spells out the liveRow rule in SQL; the two must change together, or the count and the reads
  // disagree.
  auto counting = database_->select(
      QStringLiteral("SELECT COUNT(*) AS c FROM song_art a JOIN songs s ON s.id = a.song_id WHERE s.band_id = ? AND "
                     "s.deleted = 0 AND a.pending_removal = 0 AND (a.synced_art_rev IS NULL OR a.synced_art_rev > 0)"),
      {bandId});
  const QList<ResultRow> rows = co_await counting;
  co_return rows.isEmpty() ? 0 : rows.front().get(QStringLiteral("c"))->toInt();
}

Stream<QHash<QString, SongArtRef>> DriftSongArtRepository::watchAll() const {
  const SongArtTable& t = libraryTables().songArt;
  return watchRows(*database_, t, RowQuery{liveRow(t)}).map([](const QList<SongArtData>& rows) {
    QHash<QString, SongArtRef> live;
    for (const SongArtData& row : rows) live.insert(row.songId, refOf(row));
    return live;
  });
}

// Built on watchAll, so both streams show the same live rows.
Stream<QSet<QString>> DriftSongArtRepository::watchAllSongIds() const {
  return watchAll().map([](const QHash<QString, SongArtRef>& live) {
    QSet<QString> ids;
    ids.reserve(live.size());
    for (auto at = live.keyBegin(); at != live.keyEnd(); ++at) ids.insert(*at);
    return ids;
  });
}

// std::make_shared cannot reach the private constructor, hence the plain new.
std::shared_ptr<DriftSongArtRepository> DriftSongArtRepository::of(AppDatabase& database) {
  // Kept by the database itself: tokens and holds outlive every other
  // pointer to the repository, and die with the database, never reaching
  // a later database made at the same address.
  return database.companion<DriftSongArtRepository>(
      [&database] { return std::shared_ptr<DriftSongArtRepository>(new DriftSongArtRepository(database)); });
}

ArtToken DriftSongArtRepository::retain(const QString& songId) {
  ++holds_[songId];
  return tokenOf(ownerTokens_, songId);
}

void DriftSongArtRepository::release(const QString& songId) {
  auto at = holds_.find(songId);
  if (at == holds_.end()) throw StateError(QStringLiteral("Artwork of song %1 released without a hold").arg(songId));
  // An entry at 0 has to go, because retire tests for presence and not for the count.
  if (--*at == 0) holds_.erase(at);
  retire(songId);
}

void DriftSongArtRepository::invalidate(const QString& songId) {
  // With a hold or a queued write the new token stays and differs from the old one; otherwise
  // retire removes it, and isCurrent is false either way.
  ownerTokens_.insert(songId, freshToken());
  retire(songId);
}

bool DriftSongArtRepository::isCurrent(const QString& songId, const ArtToken& token) const {
  return holdsToken(ownerTokens_, songId, token);
}

// Takes no hold, so a token made for an unheld song lasts only until the next retire.
ArtToken DriftSongArtRepository::source(const QString& songId) { return tokenOf(sourceTokens_, songId); }

bool DriftSongArtRepository::isSource(const QString& songId, const ArtToken& token) const {
  return holdsToken(sourceTokens_, songId, token);
}

// Does not retire. Called after invalidate, it would leave an entry behind for a song that nothing
// holds.
void DriftSongArtRepository::renewSource(const QString& songId) { sourceTokens_.insert(songId, freshToken()); }

QCoro::Task<qint64> DriftSongArtRepository::deleteRows(const QueryExecutor& on, QStringList songIds) const {
  return detail::deleteSongFileRows(on, QStringLiteral("song_art"), std::move(songIds));
}

SerialChain& DriftSongArtRepository::beginWrite(const QString& songId) {
  Writes& writes = writes_[songId];
  // Counted before queueing: with two writes queued, the end of the first leaves 1 and the chain
  // stays for the second.
  ++writes.queued;
  return writes.chain;
}

void DriftSongArtRepository::endWrite(const QString& songId) {
  auto at = writes_.find(songId);
  if (at != writes_.end() && --at->queued == 0) writes_.erase(at);
  // Comes after the erase, since retire keeps the tokens while the song has an entry in writes_.
  retire(songId);
}

SerialChain& DriftSongArtRepository::beginRemote(const QString& songId) {
  Writes& steps = remotes_[songId];
  ++steps.queued;
  return steps.chain;
}

// retire does not look at remotes_, so work in a remote step that relies on a token needs a hold
// of its own.
void DriftSongArtRepository::endRemote(const QString& songId) {
  auto at = remotes_.find(songId);
  if (at != remotes_.end() && --at->queued == 0) remotes_.erase(at);
}

void DriftSongArtRepository::retire(const QString& songId) {
  if (writes_.contains(songId) || holds_.contains(songId)) return;
  ownerTokens_.remove(songId);
  sourceTokens_.remove(songId);
}

}  // namespace qv
