// The Trash's list over 4,000 trashed songs, without its views: the first
// list the trash stream delivers turned into the shown items (target 3 ms)
// and one filtering keystroke over it (target 3 ms). The screen as shown,
// with its tile builds and frames, is in bench/screens/songs.
#include "screens/trash/trash_list.h"

#include <benchmark/benchmark.h>
#include <QDateTime>
#include <QStringList>

namespace {

using namespace qv;

constexpr int kTrashedSongs = 4000;

// Titles from two of ten words and a number, a key, a tempo and two tags,
// latest deleted first, as the stream orders them.
QList<TrashedItem> trashedSongs() {
  const QStringList words = {u"river"_qs, u"night"_qs, u"gold"_qs,  u"blue"_qs,  u"road"_qs,
                             u"fire"_qs,  u"home"_qs,  u"heart"_qs, u"stone"_qs, u"rain"_qs};
  QList<TrashedItem> items;
  items.reserve(kTrashedSongs);
  for (int i = kTrashedSongs; i >= 1; --i) {
    Song song;
    song.id = u"t"_qs + QString::number(i);
    song.bandId = u"t"_qs;
    song.title = words[i % 10] + u' ' + words[i / 10 % 10] + u' ' + QString::number(i);
    song.artist = u"Artist "_qs + QString::number(i % 300);
    song.songKey = u"G"_qs;
    song.tempo = 96 + i % 40;
    song.tags = {words[i % 7], words[i % 3]};
    song.updatedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000 + i * 600);
    song.deleted = true;
    items.push_back(TrashedSong{std::move(song)});
  }
  return items;
}

void BM_TrashFirstList(benchmark::State& state) {
  const QList<TrashedItem> items = trashedSongs();
  TrashList list;
  for (auto _ : state) {
    list.setItems(items);
    benchmark::DoNotOptimize(list.filter(QString()).data());
  }
}
BENCHMARK(BM_TrashFirstList)->Unit(benchmark::kMillisecond);

void BM_TrashFilterKeystroke(benchmark::State& state) {
  TrashList list;
  list.setItems(trashedSongs());
  list.filter(QString());
  const QStringList queries = {u"r"_qs, u"ri"_qs, u"riv"_qs, u"rive"_qs, u"river"_qs};
  int at = 0;
  for (auto _ : state) benchmark::DoNotOptimize(list.filter(queries[at++ % queries.size()]).data());
  state.counters["shown"] = static_cast<double>(list.visible().size());
}
BENCHMARK(BM_TrashFilterKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
