#pragma once

#include "core/stream.h"
#include "records/song.h"
#include "repositories/database_binding.h"
#include "repositories/sync_owner.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace qv {

// What a new song is made of (all of create's named parameters).
struct NewSong {
  QString bandId{};
  QString title{};
  QString artist{};
  // The author; also stamped as the creator.
  QString updatedBy{};
  // A new UUID v4 unless given.
  std::optional<QString> id{};
  std::optional<QString> songKey{};
  std::optional<qint64> tempo{};
  QStringList tags{};
  std::optional<qint64> durationSeconds{};
  QString chordproBody{};
  std::optional<QString> spotifyUrl{};
  std::optional<QString> audioUrl{};
  std::optional<QString> youtubeUrl{};
  std::optional<qint64> autoscrollSeconds{};
  // Set for a conflict copy, which a full band never refuses.
  std::optional<QString> conflictOf{};
};

// What a setlist needs of one song to show its values as played: read
// without any date-time mapping, the chart as the stored UTF-8 bytes, so a
// re-run costs a comparison of bytes until the chart really changed.
struct SongChartFacts {
  QString id{};
  std::optional<QString> songKey{};
  std::optional<qint64> tempo{};
  std::optional<qint64> durationSeconds{};
  bool deleted = false;
  // chordpro_body as UTF-8 bytes, a leading byte-order mark kept.
  QByteArray chart{};

  friend bool operator==(const SongChartFacts&, const SongChartFacts&) = default;
};

// How screens and services read and write songs. Every write normalises
// title and artist, derives key, tempo and capo from the chart, checks the
// field limits (InputLimitException before anything is written), stamps one
// wholeSecondNow reading and raises the pending-sync flag; only the sync
// stores clear it.
//
// UI thread. Operations keep nothing of the repository once they suspend,
// so it may be a temporary. Watches emit on listen and after every commit
// that wrote the songs table; a row that cannot be read (tags that are not
// a JSON list of texts) fails the read or arrives as the watch's error, and
// is never repaired. Database errors reach the caller unchanged.
class SongRepository {
 public:
  virtual ~SongRepository() = default;

  // The band's live songs as list rows, by title in binary order (so "B"
  // before "a"); the chart text is never read. A new list is passed on only
  // when some selected value changed, so sync bookkeeping (pending flag,
  // sync base, sync time) alone passes nothing on. The rows are read into
  // records on a worker thread.
  virtual Stream<QList<SongSummary>> watchAllSummaries(QString bandId) const = 0;
  // The band's live songs, by title in binary order.
  virtual Stream<QList<Song>> watchAll(QString bandId) const = 0;
  // The band's trash: newest update first, then by title, then by id.
  virtual Stream<QList<Song>> watchDeleted(QString bandId) const = 0;
  // The song, deleted or not; absent while no row has the id.
  virtual Stream<std::optional<Song>> watchById(QString songId) const = 0;
  // The facts of every stored song among `songIds`, deleted or not, by id;
  // ids without a row are left out. Any number of ids is one statement. A
  // re-run that reads the same facts passes nothing on.
  virtual Stream<QList<SongChartFacts>> watchChartFacts(QSet<QString> songIds) const = 0;
  // How many live songs the band has (0 when none).
  virtual Stream<qint64> watchActiveCount(QString bandId) const = 0;
  // How many songs the band has in the trash.
  virtual Stream<qint64> watchDeletedCount(QString bandId) const = 0;
  // The latest update time of the band's live songs, absent when none; an
  // equal value is not passed on again.
  virtual Stream<std::optional<QDateTime>> watchLatestUpdatedAt(QString bandId) const = 0;

  // The song, deleted or not; absent when no row has the id.
  virtual QCoro::Task<std::optional<Song>> getById(QString songId) const = 0;
  // Every stored song with one of the ids, deleted or not, in the order the
  // database gives them; an empty set gives [] without a query. Reads at
  // most 900 ids per statement, in one read transaction.
  virtual QCoro::Task<QList<Song>> getByIds(QSet<QString> songIds) const = 0;
  // Song id to chart text of the band's live songs whose chart is neither a
  // PDF nor empty.
  virtual QCoro::Task<QHash<QString, QString>> readLyricsBodies(QString bandId) const = 0;
  // The "chordproBody" of the song's stored sync base: absent without the
  // song or a base, "" when the base lacks the member or holds null. Throws
  // FormatError when the base is not a JSON object.
  virtual QCoro::Task<std::optional<QString>> syncBaseChordproBody(QString songId) const = 0;

  // Inserts the song and gives back the row it wrote as a record, in one
  // transaction (a savepoint when bound to a running one): unless it is a
  // conflict copy, the band's capacity is checked first (a full synced band
  // is refused even when a field is also too long), then the fields. Created and updated now by
  // `updatedBy` on this device, chart stamped now, pending; a stored id
  // fails with the database's constraint error and writes nothing.
  virtual QCoro::Task<Song> create(NewSong song) const = 0;
  // Writes the song's editable fields, updated now, pending; `updatedBy`,
  // `updatedDevice`, `chartUpdatedAt` and `chartParentHash` are written as
  // the song holds them (the caller stamps them). Band, tag colours, PDF
  // flag, creation, conflict, deleted flag, sync time and base stay as
  // stored. One statement. Gives the song as written (normalised, derived,
  // updated now: the record of the whole row made of it, so its tag colours
  // are canonical), also when no row has the id and nothing was written.
  virtual QCoro::Task<Song> update(Song song) const = 0;
  // Stores the colours' canonical text, updated now, pending, when it
  // differs from the stored text; equal colours write nothing. Never takes
  // over the song's attribution (updatedBy, device and chart time stay).
  virtual QCoro::Task<> setTagColors(QString songId, TagColorMap colors) const = 0;
  // Sets the PDF flag, stamping now, `updatedBy`, this device and the chart
  // time; pending.
  virtual QCoro::Task<> setChartIsPdf(QString songId, QString updatedBy, bool chartIsPdf) const = 0;

  // Moves the live songs among `songIds` to the trash in one transaction:
  // deleted, pending, stamped now by `updatedBy` on this device, chart time
  // and sync time now (trash expiry counts from it). Songs already in the
  // trash are left alone; notes, setlist entries and files are untouched.
  // An empty list runs nothing.
  virtual QCoro::Task<> softDeleteMany(QStringList songIds, QString updatedBy) const = 0;
  QCoro::Task<> softDelete(QString songId, QString updatedBy) const;
  // Brings the songs back from the trash in one transaction: refused as a
  // whole (InputLimitException) when the trashed ones among them, each
  // counted once, would take a synced band over its capacity. Every listed
  // row, live ones too, is then un-deleted, pending and stamped now by
  // `updatedBy` on this device with the chart time; the sync time stays.
  // An empty list runs nothing.
  virtual QCoro::Task<> restoreMany(QStringList songIds, QString updatedBy) const = 0;
  QCoro::Task<> restore(QString songId, QString updatedBy) const;
  // Removes the songs for good in one transaction: renews their artwork
  // tokens, records purge receipts under each song's band, turns their
  // notes into deletion markers or removes them, then deletes their PDF
  // chart, artwork and song rows. Files on disk, setlist entries and local
  // audio references stay. An empty list runs nothing.
  virtual QCoro::Task<> purgeMany(QStringList songIds) const = 0;
  QCoro::Task<> purge(QString songId) const;
};

// SongRepository over the songs table. `syncOwner` gives the user who owns
// live sync writes (liveSyncOwnerUid): a purge turns that user's synced
// notes into pending deletion markers and only hides other members' notes.
// Holds only its binding and the provider; when bound to a running
// transaction, its own transactions are savepoints of that one.
class DriftSongRepository : public SongRepository {
 public:
  using SyncOwner = std::function<std::optional<QString>()>;

  explicit DriftSongRepository(DatabaseBinding binding, SyncOwner syncOwner = liveSyncOwnerUid);

  Stream<QList<SongSummary>> watchAllSummaries(QString bandId) const override;
  Stream<QList<Song>> watchAll(QString bandId) const override;
  Stream<QList<Song>> watchDeleted(QString bandId) const override;
  Stream<std::optional<Song>> watchById(QString songId) const override;
  Stream<QList<SongChartFacts>> watchChartFacts(QSet<QString> songIds) const override;
  Stream<qint64> watchActiveCount(QString bandId) const override;
  Stream<qint64> watchDeletedCount(QString bandId) const override;
  Stream<std::optional<QDateTime>> watchLatestUpdatedAt(QString bandId) const override;

  QCoro::Task<std::optional<Song>> getById(QString songId) const override;
  QCoro::Task<QList<Song>> getByIds(QSet<QString> songIds) const override;
  QCoro::Task<QHash<QString, QString>> readLyricsBodies(QString bandId) const override;
  QCoro::Task<std::optional<QString>> syncBaseChordproBody(QString songId) const override;

  QCoro::Task<Song> create(NewSong song) const override;
  QCoro::Task<Song> update(Song song) const override;
  QCoro::Task<> setTagColors(QString songId, TagColorMap colors) const override;
  QCoro::Task<> setChartIsPdf(QString songId, QString updatedBy, bool chartIsPdf) const override;
  QCoro::Task<> softDeleteMany(QStringList songIds, QString updatedBy) const override;
  QCoro::Task<> restoreMany(QStringList songIds, QString updatedBy) const override;
  QCoro::Task<> purgeMany(QStringList songIds) const override;

 private:
  DatabaseBinding binding_;
  SyncOwner syncOwner_;
};

}  // namespace qv
