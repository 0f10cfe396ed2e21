#include "setlist/setlist_plan.h"

#include "chordpro/chordpro_parser.h"
#include "core/exit_flag.h"
#include "db/exit_guard.h"
#include "reading/play_context.h"
#include "repositories/repositories.h"
#include "repositories/setlist_repository.h"
#include "repositories/song_repository.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <memory>

namespace qv {

bool operator==(const SetlistPlanRow& a, const SetlistPlanRow& b) {
  return a.entry.songId == b.entry.songId && a.entry.order == b.entry.order &&
         a.entry.keyOverride == b.entry.keyOverride && a.entry.tempoOverride == b.entry.tempoOverride &&
         a.entry.capoOverride == b.entry.capoOverride && a.isBreak == b.isBreak && a.removed == b.removed &&
         a.durationSeconds == b.durationSeconds && a.played == b.played && a.own == b.own;
}

namespace {

// One song of the last facts read, its chart parsed once per stored text.
struct KnownSong {
  SongChartFacts facts;
  ChordProSongPtr chart;
  SetlistSongValues own;
};

// As the query layer decodes text: malformed bytes become U+FFFD and a
// leading U+FEFF stays part of the chart.
QString decodeChart(const QByteArray& bytes) {
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
  return decoder.decode(bytes);
}

SetlistSongValues valuesOf(const KnownSong& song, const SetlistEntry* entry) {
  const ChordProSong& chart = *song.chart;
  return SetlistSongValues{
      .key = resolveEffectiveKey(entry, song.facts.songKey, chart),
      .tempo = resolveEffectiveTempo(entry, song.facts.tempo, chart),
      .capo = resolveCapoFret(chart, entry),
      .timeSignature = resolveTimeSignature(chart),
      .beatsPerBar = resolveBeatsPerBar(chart),
  };
}

// The live state of one listen.
struct PlanWatch {
  PlanWatch(const SongRepository* songs, Sink<std::optional<SetlistPlan>> sink) : songs(songs), sink(std::move(sink)) {}

  const SongRepository* songs;
  Sink<std::optional<SetlistPlan>> sink;
  Subscription setlistSubscription;
  Subscription factsSubscription;
  // The entries of the stored setlist by order; none while it has no row.
  std::optional<QList<SetlistEntry>> entries;
  QSet<QString> watchedIds;
  bool factsArrived = false;
  QHash<QString, KnownSong> known;
  // What was passed on last; none before the first.
  std::optional<std::optional<SetlistPlan>> last;

  void publish(std::optional<SetlistPlan> plan) {
    if (last && *last == plan) return;
    last = plan;
    sink.add(plan);
  }

  SetlistPlan plan() const {
    SetlistPlan out;
    QHash<QString, std::optional<qint64>> durations;
    out.rows.reserve(entries->size());
    for (const SetlistEntry& entry : *entries) {
      SetlistPlanRow row{.entry = entry, .isBreak = entry.isBreak()};
      if (!row.isBreak) {
        const auto song = known.constFind(entry.songId);
        if (song == known.constEnd() || song->facts.deleted) {
          row.removed = true;
        } else {
          row.durationSeconds = song->facts.durationSeconds;
          row.played = valuesOf(*song, &entry);
          row.own = song->own;
          durations.insert(entry.songId, song->facts.durationSeconds);
        }
      }
      out.rows.push_back(std::move(row));
    }
    out.durations = SetlistDurations::compute(*entries, durations);
    return out;
  }

  void takeFacts(const QList<SongChartFacts>& facts) {
    QHash<QString, KnownSong> next;
    next.reserve(facts.size());
    for (const SongChartFacts& fact : facts) {
      const auto before = known.constFind(fact.id);
      KnownSong song{.facts = fact, .chart = nullptr, .own = {}};
      if (before != known.constEnd() && before->facts.chart == fact.chart) {
        song.chart = before->chart;
      } else {
        song.chart = parseChordPro(decodeChart(fact.chart));
      }
      song.own = valuesOf(song, nullptr);
      next.insert(fact.id, std::move(song));
    }
    known = std::move(next);
    factsArrived = true;
  }
};

void takeSetlist(const std::shared_ptr<PlanWatch>& watch, const std::optional<Setlist>& setlist) {
  if (!setlist) {
    watch->factsSubscription.cancel();
    watch->entries.reset();
    watch->watchedIds.clear();
    watch->factsArrived = false;
    watch->known.clear();
    watch->publish(std::nullopt);
    return;
  }
  QList<SetlistEntry> entries = setlist->entries;
  std::stable_sort(entries.begin(), entries.end(),
                   [](const SetlistEntry& a, const SetlistEntry& b) { return a.order < b.order; });
  QSet<QString> ids;
  for (const SetlistEntry& entry : entries) {
    if (!entry.isBreak()) ids.insert(entry.songId);
  }
  watch->entries = std::move(entries);
  if (ids != watch->watchedIds || (!watch->factsArrived && !watch->factsSubscription.isActive())) {
    watch->factsSubscription.cancel();
    watch->watchedIds = ids;
    watch->factsArrived = false;
    if (ids.isEmpty()) {
      watch->takeFacts({});
    } else {
      if (isExitInFlight()) return;
      const std::weak_ptr<PlanWatch> weak = watch;
      watch->factsSubscription = watch->songs->watchChartFacts(ids).listen(
          [weak](const QList<SongChartFacts>& facts) {
            const std::shared_ptr<PlanWatch> live = weak.lock();
            if (!live) return;
            live->takeFacts(facts);
            live->publish(live->plan());
          },
          [weak](std::exception_ptr error) {
            if (const std::shared_ptr<PlanWatch> live = weak.lock()) live->sink.addError(error);
          });
      return;
    }
  }
  if (watch->factsArrived) watch->publish(watch->plan());
}

}  // namespace

Stream<std::optional<SetlistPlan>> watchSetlistPlan(const Repositories& repositories, QString setlistId) {
  const SongRepository* songs = &repositories.songs();
  const SetlistRepository* setlists = &repositories.setlists();
  Stream<std::optional<SetlistPlan>> plans([songs, setlists, setlistId](Sink<std::optional<SetlistPlan>> sink) {
    if (isExitInFlight()) {
      sink.close();
      return std::function<void()>();
    }
    auto watch = std::make_shared<PlanWatch>(songs, sink);
    const std::weak_ptr<PlanWatch> weak = watch;
    watch->setlistSubscription = setlists->watchById(setlistId).listen(
        [weak](const std::optional<Setlist>& setlist) {
          if (const std::shared_ptr<PlanWatch> live = weak.lock()) takeSetlist(live, setlist);
        },
        [weak](std::exception_ptr error) {
          if (const std::shared_ptr<PlanWatch> live = weak.lock()) live->sink.addError(error);
        });
    return std::function<void()>([watch] {
      watch->setlistSubscription.cancel();
      watch->factsSubscription.cancel();
    });
  });
  return abandonWatchOnExit(QStringLiteral("setlist plan"), plans);
}

}  // namespace qv
