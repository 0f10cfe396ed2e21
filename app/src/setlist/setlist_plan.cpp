#include "setlist/setlist_plan.h"

#include "chordpro/chordpro_parser.h"
#include "core/background_task.h"
#include "core/exit_flag.h"
#include "core/worker_run.h"
#include "db/exit_guard.h"
#include "reading/play_context.h"
#include "repositories/repositories.h"
#include "repositories/setlist_repository.h"
#include "repositories/song_repository.h"

#include <qcoro/qcorofuture.h>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QThread>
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

// A chart read from the bytes it was parsed from.
struct ParsedChart {
  QByteArray bytes;
  ChordProSongPtr chart;
};

// As the query layer decodes text: malformed bytes become U+FFFD and a
// leading U+FEFF stays part of the chart.
QString decodeChart(const QByteArray& bytes) {
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
  return decoder.decode(bytes);
}

// Up to this many changed charts are read on the UI thread (about 0.1 ms
// each at 3,000 characters); more, as on the first plan of a long setlist,
// are read on the worker pool in parallel, so the UI thread never spends
// tens of milliseconds on them.
constexpr qsizetype kChartsParsedInline = 2;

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

struct PlanWatch;
QCoro::Task<> parseOnWorkers(std::weak_ptr<PlanWatch> weak, quint64 generation, QList<QByteArray> charts);

// The live state of one listen.
struct PlanWatch : std::enable_shared_from_this<PlanWatch> {
  PlanWatch(const SongRepository* songs, Sink<std::optional<SetlistPlan>> sink) : songs(songs), sink(std::move(sink)) {}

  const SongRepository* songs;
  Sink<std::optional<SetlistPlan>> sink;
  Subscription setlistSubscription;
  Subscription factsSubscription;
  // The entries of the stored setlist by order; none while it has no row.
  std::optional<QList<SetlistEntry>> entries;
  QSet<QString> watchedIds;
  // The facts last read for watchedIds, and whether `known` is made of them.
  QList<SongChartFacts> latestFacts;
  bool factsArrived = false;
  // Counts the facts read; a parse for older facts only fills `parsed`.
  quint64 generation = 0;
  QHash<QString, ParsedChart> parsed;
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

  bool isParsed(const SongChartFacts& fact) const {
    const auto found = parsed.constFind(fact.id);
    return found != parsed.constEnd() && found->bytes == fact.chart;
  }

  // Reads the charts of `facts` that changed, then shows them.
  void takeFacts(QList<SongChartFacts> facts) {
    latestFacts = std::move(facts);
    const quint64 current = ++generation;
    QList<QByteArray> changed;
    for (const SongChartFacts& fact : latestFacts) {
      if (!isParsed(fact)) changed << fact.chart;
    }
    if (changed.size() > kChartsParsedInline) {
      runDetached(QStringLiteral("Reading the charts of a setlist"),
                  parseOnWorkers(weak_from_this(), current, std::move(changed)));
      return;
    }
    for (const SongChartFacts& fact : latestFacts) {
      if (!isParsed(fact)) parsed.insert(fact.id, ParsedChart{fact.chart, parseChordPro(decodeChart(fact.chart))});
    }
    install();
  }

  // Charts read on the workers, in the order they were asked for.
  void takeParsed(quint64 forGeneration, const QList<QByteArray>& charts, const QList<ChordProSongPtr>& read) {
    QHash<QByteArray, ChordProSongPtr> byBytes;
    for (qsizetype i = 0; i < charts.size(); ++i) byBytes.insert(charts[i], read[i]);
    for (const SongChartFacts& fact : latestFacts) {
      if (isParsed(fact)) continue;
      const auto found = byBytes.constFind(fact.chart);
      if (found != byBytes.constEnd()) parsed.insert(fact.id, ParsedChart{fact.chart, *found});
    }
    if (forGeneration == generation) install();
  }

  // `known` made of the latest facts, and the plan passed on.
  void install() {
    QHash<QString, KnownSong> next;
    QHash<QString, ParsedChart> kept;
    next.reserve(latestFacts.size());
    for (const SongChartFacts& fact : latestFacts) {
      const ParsedChart chart = parsed.value(fact.id);
      kept.insert(fact.id, chart);
      KnownSong song{.facts = fact, .chart = chart.chart, .own = {}};
      song.own = valuesOf(song, nullptr);
      next.insert(fact.id, std::move(song));
    }
    parsed = std::move(kept);
    known = std::move(next);
    factsArrived = true;
    if (entries) publish(plan());
  }
};

QCoro::Task<> parseOnWorkers(std::weak_ptr<PlanWatch> weak, quint64 generation, QList<QByteArray> charts) {
  // Half the pool: the database worker and the UI thread keep their cores.
  const qsizetype parts = std::clamp<qsizetype>(QThread::idealThreadCount() / 2, 1, charts.size());
  QList<QFuture<QList<ChordProSongPtr>>> running;
  for (qsizetype part = 0; part < parts; ++part) {
    QList<QByteArray> share;
    for (qsizetype i = part; i < charts.size(); i += parts) share << charts[i];
    running << runOnWorker([share] {
      QList<ChordProSongPtr> read;
      read.reserve(share.size());
      for (const QByteArray& bytes : share) read << parseChordPro(decodeChart(bytes));
      return read;
    });
  }
  QList<QList<ChordProSongPtr>> results;
  for (QFuture<QList<ChordProSongPtr>>& future : running) {
    const QList<ChordProSongPtr> part = co_await future;
    results << part;
  }
  const std::shared_ptr<PlanWatch> live = weak.lock();
  if (!live) co_return;
  QList<ChordProSongPtr> read(charts.size());
  for (qsizetype part = 0; part < parts; ++part) {
    for (qsizetype i = part, k = 0; i < charts.size(); i += parts, ++k) read[i] = results[part][k];
  }
  live->takeParsed(generation, charts, read);
}

void takeSetlist(const std::shared_ptr<PlanWatch>& watch, const std::optional<Setlist>& setlist) {
  if (!setlist) {
    watch->factsSubscription.cancel();
    watch->entries.reset();
    watch->watchedIds.clear();
    watch->latestFacts.clear();
    watch->factsArrived = false;
    ++watch->generation;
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
  const bool watching = watch->factsArrived || watch->factsSubscription.isActive();
  if (ids != watch->watchedIds || !watching) {
    watch->factsSubscription.cancel();
    watch->watchedIds = ids;
    watch->factsArrived = false;
    ++watch->generation;
    if (ids.isEmpty()) {
      watch->takeFacts({});
      return;
    }
    if (isExitInFlight()) return;
    const std::weak_ptr<PlanWatch> weak = watch;
    watch->factsSubscription = watch->songs->watchChartFacts(ids).listen(
        [weak](const QList<SongChartFacts>& facts) {
          if (const std::shared_ptr<PlanWatch> live = weak.lock()) live->takeFacts(facts);
        },
        [weak](std::exception_ptr error) {
          if (const std::shared_ptr<PlanWatch> live = weak.lock()) live->sink.addError(error);
        });
    return;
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
