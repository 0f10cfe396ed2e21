/*
 * Finds a device-only band with content of the user's own and describes what merging it into a
 * server-backed band they lead would involve. resolveLocalBandMergeOffer gathers the targets
 * first, then takes the first candidate that fails the pristine test, and finally counts its songs
 * and setlists and the matches in each target. Data comes from the first value of each watched
 * stream, so an offer is a snapshot that later changes do not update. Whether the prompt was
 * already answered is kept separately in the settings, and the resolver does not consult it. The
 * repositories are held by reference and must outlive each coroutine.
 */
#include "band/local_band_merge_offer.h"

#include "band/band_id_sets.h"
#include "band/band_roles.h"
#include "core/first_value.h"
#include "repositories/band_repository.h"
#include "repositories/membership_repository.h"
#include "repositories/note_repository.h"
#include "repositories/repositories.h"
#include "repositories/setlist_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/settings_string_set.h"
#include "repositories/song_repository.h"

namespace qv {
namespace {

bool isSample(const QStringList& tags) { return tags.contains(QStringView(kSampleSongTag).toString()); }

QString dedupeKey(const QString& title, const QString& artist) {
  // The NUL between the parts keeps title "ab" with artist "c" apart from title "a" with artist
  // "bc". Trimming and lower-casing make " Hey " and "hey" equal.
  return title.trimmed().toLower() + QChar(u'\0') + artist.trimmed().toLower();
}

QString answerKey(const QString& localBandId, const QString& uid) { return localBandId + u'|' + uid; }

}  // namespace

QString LocalBandMergeOffer::itemSummary() const {
  QStringList parts;
  if (songCount > 0) parts << (songCount == 1 ? QStringLiteral("1 song") : QStringLiteral("%1 songs").arg(songCount));
  if (setlistCount > 0) {
    parts << (setlistCount == 1 ? QStringLiteral("1 setlist") : QStringLiteral("%1 setlists").arg(setlistCount));
  }
  // An offer with both counts at zero comes from a band that failed the pristine test through its
  // notes alone.
  if (parts.isEmpty()) return QStringLiteral("practice notes");
  return parts.join(QStringLiteral(" and "));
}

bool setlistIsSampleOnly(const Setlist& setlist, const QSet<QString>& sampleSongIds) {
  // An empty setlist counts as the user's own; without this line the loop would find nothing to
  // object to and return true.
  if (setlist.entries.isEmpty()) return false;
  for (const SetlistEntry& entry : setlist.entries) {
    // One break or one song outside the samples is enough to make the whole setlist the user's
    // own.
    if (entry.isBreak() || !sampleSongIds.contains(entry.songId)) return false;
  }
  return true;
}

QCoro::Task<QSet<QString>> sampleSongIdsIn(QString bandId, const Repositories& repositories,
                                           std::optional<QList<SongSummary>> songs) {
  QList<SongSummary> live;
  if (songs) {
    live = std::move(*songs);
  } else {
    QCoro::Task<QList<SongSummary>> reading = firstValueOf(repositories.songs().watchAllSummaries(bandId));
    live = co_await std::move(reading);
  }
  // Trashed samples are included because a setlist entry may still name one; without them such a
  // setlist would count as the user's own content.
  QCoro::Task<QList<Song>> readingTrash = firstValueOf(repositories.songs().watchDeleted(bandId));
  const QList<Song> trashed = co_await std::move(readingTrash);
  QSet<QString> ids;
  for (const SongSummary& song : live) {
    if (isSample(song.tags)) ids.insert(song.id);
  }
  for (const Song& song : trashed) {
    if (isSample(song.tags)) ids.insert(song.id);
  }
  co_return ids;
}

namespace {

// bandIsPristine over the band's live songs, already read.
QCoro::Task<bool> isPristineWith(QString bandId, const Repositories& repositories, QList<SongSummary> songs) {
  // The songs already in hand are tested first, so a single non-sample song settles the answer
  // without reading setlists or notes.
  for (const SongSummary& song : songs) {
    if (!isSample(song.tags)) co_return false;
  }
  QCoro::Task<QList<Setlist>> readingSetlists = firstValueOf(repositories.setlists().watchAll(bandId));
  const QList<Setlist> setlists = co_await std::move(readingSetlists);
  if (!setlists.isEmpty()) {
    QCoro::Task<QSet<QString>> sampling = sampleSongIdsIn(bandId, repositories, songs);
    const QSet<QString> samples = co_await std::move(sampling);
    for (const Setlist& setlist : setlists) {
      if (!setlistIsSampleOnly(setlist, samples)) co_return false;
    }
  }
  QCoro::Task<QList<Note>> readingNotes = firstValueOf(repositories.notes().watchAll(bandId));
  const QList<Note> notes = co_await std::move(readingNotes);
  // Notes have no sample exemption: a single one makes the band worth offering.
  co_return notes.isEmpty();
}

}  // namespace

QCoro::Task<bool> bandIsPristine(QString bandId, const Repositories& repositories) {
  QCoro::Task<QList<SongSummary>> readingSongs = firstValueOf(repositories.songs().watchAllSummaries(bandId));
  QList<SongSummary> songs = co_await std::move(readingSongs);
  QCoro::Task<bool> testing = isPristineWith(std::move(bandId), repositories, std::move(songs));
  co_return co_await std::move(testing);
}

QCoro::Task<QList<Band>> writableCloudBands(QList<Band> bands, const Repositories& repositories, QString uid) {
  QCoro::Task<std::optional<QString>> readingUnsynced =
      repositories.settings().get(QStringView(kUnsyncedBandIdsKey).toString());
  const BandIdSet unsynced = parseUnsyncedBandIds(co_await std::move(readingUnsynced));
  QList<Band> writable;
  for (const Band& band : bands) {
    // Bands that are local, deleted or marked unsynced are dropped before their memberships are
    // read.
    if (!isServerBacked(band) || band.deleted || unsynced.contains(band.id)) continue;
    QCoro::Task<QList<Membership>> readingMembers = firstValueOf(repositories.memberships().watchAll(band.id));
    const QList<Membership> memberships = co_await std::move(readingMembers);
    const std::optional<Membership> own = ownMembership(memberships, uid);
    // The user's own leader row is required. A band whose rows are still empty is left out, unlike
    // in canEditBandContent, which allows editing then.
    if (own && own->role == MembershipRole::Leader) writable << band;
  }
  co_return writable;
}

QCoro::Task<std::optional<LocalBandMergeOffer>> resolveLocalBandMergeOffer(const Repositories& repositories,
                                                                           std::optional<Band> localBand, QString uid) {
  QCoro::Task<QList<Band>> readingBands = firstValueOf(repositories.bands().watchAll());
  const QList<Band> bands = co_await std::move(readingBands);
  // Ends early when no band is server-backed, before any settings or memberships are read.
  if (std::none_of(bands.begin(), bands.end(), [](const Band& b) { return isServerBacked(b); })) co_return std::nullopt;
  QCoro::Task<QList<Band>> choosingTargets = writableCloudBands(bands, repositories, uid);
  QList<Band> targets = co_await std::move(choosingTargets);
  if (targets.isEmpty()) co_return std::nullopt;

  // Each candidate's songs are read once, for the pristine test and the
  // offer.
  std::optional<Band> source;
  QList<SongSummary> songs;
  QList<Band> candidates;
  if (localBand) {
    if (isServerBacked(*localBand)) co_return std::nullopt;
    // A band passed in must still be in the current list; one removed since the caller obtained it
    // gives no offer.
    const bool listed = std::any_of(bands.begin(), bands.end(), [&](const Band& b) { return b.id == localBand->id; });
    if (!listed) co_return std::nullopt;
    candidates << *localBand;
  } else {
    for (const Band& band : bands) {
      if (!isServerBacked(band)) candidates << band;
    }
  }
  // Candidates are tried in list order and the first non-pristine one becomes the source, so one
  // call offers at most one band even if several hold content.
  for (const Band& candidate : candidates) {
    QCoro::Task<QList<SongSummary>> readingSongs = firstValueOf(repositories.songs().watchAllSummaries(candidate.id));
    QList<SongSummary> candidateSongs = co_await std::move(readingSongs);
    QCoro::Task<bool> testing = isPristineWith(candidate.id, repositories, candidateSongs);
    const bool pristine = co_await std::move(testing);
    if (pristine) continue;
    source = candidate;
    // Moving is possible only because isPristineWith was given its own copy of the list.
    songs = std::move(candidateSongs);
    break;
  }
  if (!source) co_return std::nullopt;
  QSet<QString> keys;
  qint64 songCount = 0;
  for (const SongSummary& song : songs) {
    // Samples are neither counted nor keyed. Two local songs with the same title and artist add 2
    // to the count but only one key.
    if (isSample(song.tags)) continue;
    ++songCount;
    keys.insert(dedupeKey(song.title, song.artist));
  }
  QCoro::Task<QList<Setlist>> readingSetlists = firstValueOf(repositories.setlists().watchAll(source->id));
  const QList<Setlist> setlists = co_await std::move(readingSetlists);
  qint64 setlistCount = 0;
  if (!setlists.isEmpty()) {
    QCoro::Task<QSet<QString>> sampling = sampleSongIdsIn(source->id, repositories, songs);
    const QSet<QString> samples = co_await std::move(sampling);
    for (const Setlist& setlist : setlists) {
      // This is the same test the pristine check uses, so a setlist that made the band
      // non-pristine is also counted here.
      if (!setlistIsSampleOnly(setlist, samples)) ++setlistCount;
    }
  }
  QHash<QString, qint64> duplicates;
  for (const Band& target : targets) {
    QCoro::Task<QList<SongSummary>> readingSummaries = firstValueOf(repositories.songs().watchAllSummaries(target.id));
    const QList<SongSummary> summaries = co_await std::move(readingSummaries);
    // Counts songs of the target, not of the source: one local song that the target holds twice
    // gives 2.
    qint64 matches = 0;
    for (const SongSummary& summary : summaries) {
      if (keys.contains(dedupeKey(summary.title, summary.artist))) ++matches;
    }
    // Stored even when nothing matches, so every offered target has an entry.
    duplicates.insert(target.id, matches);
  }
  co_return LocalBandMergeOffer{*source, songCount, setlistCount, std::move(targets), std::move(duplicates)};
}

QCoro::Task<bool> mergePromptAnswered(QString localBandId, const Repositories& repositories, QString uid) {
  QCoro::Task<QStringList> reading =
      readSettingsStringSet(repositories.settings(), QStringView(kLocalBandMergeAnsweredKey).toString());
  const QStringList answered = co_await std::move(reading);
  // The key joins band and uid, so an answer given under one account does not silence the prompt
  // for another.
  co_return answered.contains(answerKey(localBandId, uid));
}

QCoro::Task<bool> markMergePromptAnswered(QString localBandId, const Repositories& repositories, QString uid) {
  QCoro::Task<bool> adding = addToSettingsStringSet(
      repositories.settings(), QStringView(kLocalBandMergeAnsweredKey).toString(), answerKey(localBandId, uid));
  co_return co_await std::move(adding);
}

}  // namespace qv
