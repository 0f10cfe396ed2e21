/*
 * Adds up song durations in one pass over a setlist's entries, for the whole list and for each
 * set. Both compute overloads wrap their map in a lookup and hand it to walk, which keeps two
 * running sums. A set is filed under the position of its break in the list passed in, so setAt and
 * songsAt need that position, not the entry's order.
 */
#include "setlist/setlist_durations.h"

#include "chordpro/duration.h"

namespace qv {

QString DurationFigure::label() const {
  QString text = formatDurationClock(totalSeconds);
  if (missingCount > 0) text += QLatin1Char('+');
  return text;
}

std::optional<QString> DurationFigure::tooltip() const {
  if (missingCount == 0) return std::nullopt;
  return QStringLiteral("%1 %2 no duration")
      .arg(missingCount)
      .arg(missingCount == 1 ? QStringLiteral("song has") : QStringLiteral("songs have"));
}

namespace {

// What a lookup answers for one song entry.
struct Found {
  bool inLibrary = false;
  std::optional<qint64> seconds;
};

struct Sum {
  qint64 seconds = 0;
  qint64 missing = 0;
  qint64 known = 0;
  int songs = 0;

  void add(const Found& found) {
    if (!found.inLibrary) return;
    if (found.seconds) {
      seconds += *found.seconds;
      ++known;
    } else {
      ++missing;
    }
  }
};

}  // namespace

template <class Lookup>
SetlistDurations SetlistDurations::walk(const QList<SetlistEntry>& entries, const Lookup& durationOf) {
  SetlistDurations out;
  Sum total;
  std::optional<int> setIndex;
  Sum set;
  // Files the running set, or does nothing before the first break. A set without any known
  // duration still gets its song count, but no figure.
  const auto close = [&] {
    if (!setIndex) return;
    out.songCounts_.insert(*setIndex, set.songs);
    if (set.known > 0) out.sets_.insert(*setIndex, DurationFigure{set.seconds, set.missing});
  };
  for (int i = 0; i < entries.size(); ++i) {
    const SetlistEntry& entry = entries[i];
    if (entry.isBreak()) {
      close();
      setIndex = i;
      set = Sum{};
      continue;
    }
    const Found found = durationOf(entry.songId);
    total.add(found);
    if (setIndex) {
      // Counted even when the song is not in the library, unlike the sums in add. A break followed
      // by songs of 200 s, no duration and an unknown id gives a count of 3 and the figure {200,
      // 1}.
      ++set.songs;
      set.add(found);
    }
  }
  // No break follows the last set, so it is filed here.
  close();
  if (total.known > 0) out.total_ = DurationFigure{total.seconds, total.missing};
  return out;
}

SetlistDurations SetlistDurations::compute(const QList<SetlistEntry>& entries,
                                           const QHash<QString, SongSummary>& songs) {
  return walk(entries, [&songs](const QString& id) {
    const auto song = songs.constFind(id);
    // An absent id is skipped by add, while a song present without a duration counts as missing.
    return song == songs.constEnd() ? Found{} : Found{true, song->durationSeconds};
  });
}

SetlistDurations SetlistDurations::compute(const QList<SetlistEntry>& entries,
                                           const QHash<QString, std::optional<qint64>>& durations) {
  return walk(entries, [&durations](const QString& id) {
    const auto duration = durations.constFind(id);
    return duration == durations.constEnd() ? Found{} : Found{true, *duration};
  });
}

std::optional<DurationFigure> SetlistDurations::setAt(int entryIndex) const {
  const auto found = sets_.constFind(entryIndex);
  if (found == sets_.constEnd()) return std::nullopt;
  return *found;
}

int SetlistDurations::songsAt(int entryIndex) const { return songCounts_.value(entryIndex, 0); }

}  // namespace qv
