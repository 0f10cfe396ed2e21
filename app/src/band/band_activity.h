#pragma once

// The active band's recent activity, derived on the device from the band's
// library rows (who changed each last, and when) and its member roster:
// who updated or removed which chart, setlist or note and who joined, with
// bursts of one person's same action folded into one line. Nothing is
// stored for it.

#include "core/stream.h"
#include "records/note.h"
#include "records/setlist.h"
#include "records/song.h"
#include "sync/remote/member_doc.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace qv {

class Repositories;

// The latest lists of one band, each the last value of its watched query.
struct BandActivityContent {
  QList<Song> songs;
  QList<Song> removedSongs;
  QList<Setlist> setlists;
  QList<Setlist> removedSetlists;
  QList<Note> notes;
};

// One line of the feed.
struct BandActivityEvent {
  QDateTime at;
  QString text;
  friend bool operator==(const BandActivityEvent&, const BandActivityEvent&) = default;
};

// The feed's limits: its length, its age, and the longest pause inside one
// burst.
inline constexpr int kBandActivityMaxEvents = 30;
inline constexpr qint64 kBandActivityMaxAgeSeconds = 30LL * 24 * 3600;
inline constexpr qint64 kBandActivityBurstGapSeconds = 3600;

// A broadcast stream of the band's content: the first listener subscribes
// to the five watched queries (songs, removed songs, setlists, removed
// setlists, notes), nothing is emitted until all five have delivered, then
// every delivery of any emits the five latest lists; the last listener
// leaving cancels the five in that order. UI thread; the repositories
// outlive the stream's listeners.
Stream<BandActivityContent> watchBandActivityContent(const Repositories& repositories, const QString& bandId);

// The feed, newest first, at most 30 lines, of the events strictly younger
// than 30 days before `now`; runs of four or more of one actor's same
// action with no pause over an hour fold into one line. Private notes never
// show. Pure; any thread.
QList<BandActivityEvent> buildBandActivityFeed(const QList<Setlist>& removedSetlists, const QList<Song>& removedSongs,
                                               const QList<BandMemberInfo>& roster, const QList<Note>& notes,
                                               const QList<Setlist>& setlists, const QList<Song>& songs,
                                               const QDateTime& now);

}  // namespace qv
