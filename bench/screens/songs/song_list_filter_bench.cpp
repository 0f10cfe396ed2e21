// The Songs tab's filtering over a band of 4,000 songs: one keystroke
// (the visible list for a query, target 3 ms median), the lyrics index of
// 4,000 charts of about 3 KB built on a worker (target 1 s) and a
// keystroke with lyrics on (target 10 ms).
#include "chordpro/lyrics_search_text.h"
#include "screens/songs/song_list_filter.h"
#include "ui/tags/tag_filter_controller.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QRandomGenerator>

namespace {

using namespace qv;

// Shared by the songs and the charts, whose ids both run from song-0 to song-3999, so each song
// has its chart.
constexpr int kBandSongs = 4000;

SongListSnapshot benchSongs() {
  const QStringList words = {u"river"_qs, u"night"_qs, u"gold"_qs,  u"blue"_qs,  u"road"_qs,
                             u"fire"_qs,  u"home"_qs,  u"heart"_qs, u"stone"_qs, u"rain"_qs};
  // The fixed seed gives the same songs on each run, which keeps timings comparable.
  QRandomGenerator random(11);
  QList<SongSummary> songs;
  for (int i = 0; i < kBandSongs; ++i) {
    SongSummary song;
    song.id = u"song-"_qs + QString::number(i);
    // bounded(10) yields 0 to 9, the indexes of the ten words. The number at the end makes each
    // title unique.
    song.title = words[random.bounded(10)] + u' ' + words[random.bounded(10)] + u' ' + QString::number(i);
    song.artist = u"Artist "_qs + QString::number(random.bounded(300));
    song.tags = {words[random.bounded(10)], words[random.bounded(10)]};
    song.updatedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000 + i * 600);
    songs.push_back(song);
  }
  return std::make_shared<const QList<SongSummary>>(std::move(songs));
}

QHash<QString, QString> benchCharts() {
  QHash<QString, QString> charts;
  // The verse has 77 characters, so 40 repeats make a chart of 3,080. All charts have the same
  // text, so a query matches the lyrics of all of them or of none.
  const QString verse = u"[C]Down by the [G]river where the [Am]night is long\n[F]Singing out a [C]song\n"_qs;
  for (int i = 0; i < kBandSongs; ++i) charts.insert(u"song-"_qs + QString::number(i), verse.repeated(40));
  return charts;
}

SongListFilterInputs benchInputs() {
  SongListFilterInputs inputs;
  inputs.readBodies = []() -> QCoro::Task<QHash<QString, QString>> { co_return QHash<QString, QString>{}; };
  return inputs;
}

void BM_FilterKeystroke(benchmark::State& state) {
  TagFilterController tags;
  SongListFilter filter(&tags, benchInputs());
  const SongListSnapshot songs = benchSongs();
  // One call before the loop keeps any first-use work out of the timing.
  filter.visibleSongs(songs, {});
  const QStringList queries = {u"r"_qs, u"ri"_qs, u"riv"_qs, u"rive"_qs, u"river"_qs};
  int at = 0;
  for (auto _ : state) {
    // Types "river" letter by letter and then starts over, so no round repeats the query before
    // it.
    benchmark::DoNotOptimize(filter.visibleSongs(songs, queries[at++ % queries.size()]));
  }
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond);

void BM_LyricsIndex(benchmark::State& state) {
  const QHash<QString, QString> charts = benchCharts();
  for (auto _ : state) benchmark::DoNotOptimize(lyricsIndexOf(charts));
}
BENCHMARK(BM_LyricsIndex)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LyricsKeystroke(benchmark::State& state) {
  TagFilterController tags;
  SongListFilterInputs inputs;
  const QHash<QString, QString> charts = benchCharts();
  // The charts live in the closure, not in the coroutine's frame, so the closure must outlast the
  // read it starts.
  inputs.readBodies = [charts]() -> QCoro::Task<QHash<QString, QString>> { co_return charts; };
  SongListFilter filter(&tags, std::move(inputs));
  const SongListSnapshot songs = benchSongs();
  // Lyrics search is switched on before the index is asked for. The loop below then runs events
  // until the state leaves `searching`, so the rounds do not time the index build.
  filter.lyricsSearchChanged(true);
  filter.ensureLyrics(songs);
  while (filter.lyricsState() == LyricsState::searching) QCoreApplication::processEvents();
  // From "si" on, no title word, tag or artist contains the query, which leaves the "Singing" in
  // the charts to match.
  const QStringList queries = {u"s"_qs, u"si"_qs, u"sin"_qs, u"sing"_qs, u"singi"_qs};
  int at = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(filter.visibleWithLyrics(songs, queries[at++ % queries.size()]));
  }
}
BENCHMARK(BM_LyricsKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
