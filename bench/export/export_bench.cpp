/*
 * Times file naming and metadata merging together, over songs built before the clock starts; names
 * already taken carry over from song to song within a round.
 */
#include "export/filename.h"
#include "export/metadata_merge.h"
#include "fixtures/charts/chart_fixtures.h"
#include "records/song.h"

#include <benchmark/benchmark.h>

namespace {

// A whole library's export: 4,000 songs of 3,000-character charts named
// into one folder. Aim: 300 ms; the parse dominates.
void BM_ExportLibrary(benchmark::State& state) {
  const QString chart = qv::fixtures::chartAtLimit().left(3000);
  QList<qv::Song> songs;
  for (int i = 0; i < 4000; ++i) {
    qv::Song song;
    // Each title comes up four times: songs 5, 1005, 2005 and 3005 are all "Song 5", so repeated
    // titles are part of the measured load.
    song.title = QStringLiteral("Song %1").arg(i % 1000);
    song.artist = QStringLiteral("Example Band");
    song.tempo = 96;
    song.chordproBody = chart;
    songs.push_back(song);
  }
  for (auto _ : state) {
    QSet<QString> used;
    for (const qv::Song& song : songs) {
      const QString name = qv::uniqueFilename(song.title, used);
      used.insert(name);
      benchmark::DoNotOptimize(qv::mergeMetadataForExport(song));
    }
  }
}
BENCHMARK(BM_ExportLibrary)->Unit(benchmark::kMillisecond);

}  // namespace
