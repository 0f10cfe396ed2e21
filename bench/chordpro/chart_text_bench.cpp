// The chart text operations at the sizes the library meets: a 10,000-character
// chart for the per-save edits, 4,000 charts of about 3,000 characters for the
// lyrics search index. Each should stay well inside its budget (1 ms per edit,
// 2 s for the index on one worker).

#include "chordpro/chordpro_parser.h"
#include "chordpro/lyrics_search_text.h"
#include "chordpro/metadata_edit.h"
#include "chords/unique_chords.h"

#include <benchmark/benchmark.h>
#include <QStringList>

namespace {

// A chart of `size` characters: a metadata header, then verses, choruses, a
// tab and a grid in turn, numbered so that lines differ.
QString chartOfSize(qsizetype size) {
  QString out = QStringLiteral("{title: River Lights}\n{artist: Night Shift}\n{key: A}\n{tempo: 104}\n{capo: 1}\n\n");
  for (int i = 0; out.size() < size; ++i) {
    const QString n = QString::number(i);
    switch (i % 4) {
      case 0:
        out += QStringLiteral(
                   "{sov}\n[A]Lights along the [E]river %1\n[F#m]Shining on the [D]water\n"
                   "[A/C#]Every night we [Bm7]wander\n[E]home\n{eov}\n\n")
                   .arg(n);
        break;
      case 1:
        out += QStringLiteral(
                   "{soc: Chorus %1}\n[D]Oh the [A]lights, [E]oh the [F#m]lights\n{c: hold}\n"
                   "[D] [E] | [A] x2\n{eoc}\n\n")
                   .arg(n);
        break;
      case 2: out += QStringLiteral("{sot}\ne|--0--2--%1--|\nB|--2--3-----|\n{eot}\n\n").arg(n); break;
      default: out += QStringLiteral("{sog}\n| A . E . | F#m . D . |\n{eog}\n{duration: 3:%1}\n\n").arg(i % 50 + 10);
    }
  }
  out.truncate(size);
  return out;
}

void BM_SetMetadataDirective(benchmark::State& state) {
  const QString chart = chartOfSize(10000);
  for (auto _ : state)
    benchmark::DoNotOptimize(qv::setMetadataDirective(chart, QStringLiteral("tempo"), QStringLiteral("96")));
}
BENCHMARK(BM_SetMetadataDirective)->Unit(benchmark::kMicrosecond);

void BM_SetSongCapo(benchmark::State& state) {
  const QString chart = chartOfSize(10000);
  for (auto _ : state) benchmark::DoNotOptimize(qv::setSongCapo(chart, 3));
}
BENCHMARK(BM_SetSongCapo)->Unit(benchmark::kMicrosecond);

void BM_ReconcileSongDirectives(benchmark::State& state) {
  const QString chart = chartOfSize(10000);
  const qv::Value base(chart);
  const qv::Value carried(qv::setMetadataDirective(chart, QStringLiteral("key"), QStringLiteral("Bb")));
  const qv::Value chosen(chart + QStringLiteral("\nnew words"));
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::reconcileSongDirectives(QStringLiteral("chordproBody"), base, carried, chosen));
  }
}
BENCHMARK(BM_ReconcileSongDirectives)->Unit(benchmark::kMicrosecond);

void BM_ChartAuthoredContent(benchmark::State& state) {
  const QString chart = chartOfSize(10000);
  for (auto _ : state) benchmark::DoNotOptimize(qv::chartAuthoredContent(chart));
}
BENCHMARK(BM_ChartAuthoredContent)->Unit(benchmark::kMicrosecond);

void BM_DisplayedChordsAndSoundingKey(benchmark::State& state) {
  const auto song = qv::parseChordPro(chartOfSize(10000));
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::uniqueDisplayedChords(*song, 0, 1));
    benchmark::DoNotOptimize(qv::soundingKeyForDisplay(*song, QStringLiteral("A"), 1));
  }
}
BENCHMARK(BM_DisplayedChordsAndSoundingKey)->Unit(benchmark::kMicrosecond);

void BM_LyricsSearchTextOfLibrary(benchmark::State& state) {
  QHash<QString, QString> charts;
  for (int i = 0; i < 4000; ++i) charts.insert(QString::number(i), chartOfSize(2800 + i % 400));
  for (auto _ : state) benchmark::DoNotOptimize(qv::lyricsSearchText(charts));
  state.counters["charts"] = static_cast<double>(charts.size());
}
BENCHMARK(BM_LyricsSearchTextOfLibrary)->Unit(benchmark::kMillisecond);

}  // namespace
