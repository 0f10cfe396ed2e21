#pragma once

#include "records/setlist.h"
#include "records/song.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace qv {

// One sum of playing time and how many of its songs have no duration.
struct DurationFigure {
  qint64 totalSeconds = 0;
  qint64 missingCount = 0;

  // The total as a clock ("6:25", "1:02:05"), "+" after it when some song
  // has no duration.
  QString label() const;
  // "1 song has no duration", "2 songs have no duration"; none when every
  // song has one.
  std::optional<QString> tooltip() const;

  friend bool operator==(const DurationFigure&, const DurationFigure&) = default;
};

// The playing time of a setlist, in all and per set (the songs after a
// break). A value.
class SetlistDurations {
 public:
  // No total and no sets.
  SetlistDurations() = default;

  // Walks `entries` in order. A song counts in its set (none before the
  // first break: the total only); a song missing from `songs` adds neither
  // time nor a missing count; a set appears in setAt only when one of its
  // songs has a known duration, and the total only when some song has.
  static SetlistDurations compute(const QList<SetlistEntry>& entries, const QHash<QString, SongSummary>& songs);
  // The same over the durations of the songs by id (absent value: no
  // duration; absent id: not in the library).
  static SetlistDurations compute(const QList<SetlistEntry>& entries,
                                  const QHash<QString, std::optional<qint64>>& durations);

  const std::optional<DurationFigure>& total() const { return total_; }
  // The figure of the set that the break at `entryIndex` starts.
  std::optional<DurationFigure> setAt(int entryIndex) const;
  // The number of song entries in that set; 0 when no set starts there.
  int songsAt(int entryIndex) const;

  friend bool operator==(const SetlistDurations&, const SetlistDurations&) = default;

 private:
  template <class Lookup>
  static SetlistDurations walk(const QList<SetlistEntry>& entries, const Lookup& durationOf);

  std::optional<DurationFigure> total_;
  QHash<int, DurationFigure> sets_;
  QHash<int, int> songCounts_;
};

}  // namespace qv
