#pragma once

// Whether a device-local band holds anything worth moving into a cloud band
// the user manages, what would move and where, and whether the user
// already answered the offer. Sample content (the song tag "Sample", exact)
// never counts. Every list is read once as the first value of its watched
// query, songs as their summaries (no chart text). UI thread; the repositories outlive the tasks; their errors reach
// the caller.

#include "records/band.h"
#include "records/setlist.h"
#include "records/song.h"

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace qv {

class Repositories;

// The tag of the first-run and tour songs.
inline constexpr char16_t kSampleSongTag[] = u"Sample";
// A settings string set of "<local band id>|<uid>".
inline constexpr char16_t kLocalBandMergeAnsweredKey[] = u"localBandMergeAnswered";

struct LocalBandMergeOffer {
  Band localBand;
  // Its live songs not tagged "Sample", its live setlists not sample-only.
  qint64 songCount = 0;
  qint64 setlistCount = 0;
  // The cloud bands the user manages, in band list order; never empty.
  QList<Band> targets{};
  // Per target id: its live songs matching a moving song by title and artist.
  QHash<QString, qint64> duplicateCounts{};

  // "2 songs and 3 setlists", "1 song", "1 setlist"; "practice notes" when
  // only notes would move.
  QString itemSummary() const;
};

// A setlist with entries that are all song entries of `sampleSongIds`.
bool setlistIsSampleOnly(const Setlist& setlist, const QSet<QString>& sampleSongIds);

// The ids of the band's songs tagged "Sample": `songs` (its live songs when
// the caller already read them, else read here) and its trashed songs.
QCoro::Task<QSet<QString>> sampleSongIdsIn(QString bandId, const Repositories& repositories,
                                           std::optional<QList<SongSummary>> songs = std::nullopt);

// Nothing but sample songs, sample-only setlists and no notes.
QCoro::Task<bool> bandIsPristine(QString bandId, const Repositories& repositories);

// The bands of `bands` the user may merge into, in order: server-backed,
// live, not unsynced, and led by `uid`.
QCoro::Task<QList<Band>> writableCloudBands(QList<Band> bands, const Repositories& repositories, QString uid);

// The offer for `localBand` (none: the first live "LOCAL1" band that is not
// pristine), or none when there is nothing to offer.
QCoro::Task<std::optional<LocalBandMergeOffer>> resolveLocalBandMergeOffer(const Repositories& repositories,
                                                                           std::optional<Band> localBand, QString uid);

QCoro::Task<bool> mergePromptAnswered(QString localBandId, const Repositories& repositories, QString uid);
// True when the answer was new.
QCoro::Task<bool> markMergePromptAnswered(QString localBandId, const Repositories& repositories, QString uid);

}  // namespace qv
