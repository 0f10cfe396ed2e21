#include "chordpro/chordpro_parser.h"
#include "chordpro/chordpro_writer.h"

#include <benchmark/benchmark.h>
#include <QStringList>

namespace {

// A chart at the chart limit (10,000 characters, about 300 lines) mixing
// directives, sections, comments, a grid and a tab, as charts are written.
QString chartAtLimit() {
  const QString head =
      QStringLiteral("{title: Morning Road}\n{artist: The Quiet Band}\n{key: D}\n{tempo: 96}\n{capo: 2}\n\n");
  const QStringList blocks = {
      QStringLiteral("{start_of_verse: Verse}\n[D]Down the morning [A/C#]road we go, the [Bm]fields are wide\n"
                     "[Bm]Where the river [G]flows so slow beside the [A]old mill side\n"
                     "[Em7]Every step a[A7]long the way we [D]leave the town behind\n"
                     "[D]Brings us [A]home at [D]end of day with [G]nothing on our mind\n{end_of_verse}\n\n"),
      QStringLiteral("{soc}\n[G]Sing it [D]loud, [A]sing it [Bm]clear, sing it [G]all night long\n"
                     "{comment_italic: softly}\n[G]All the [A]way back [D]home my dear, [Bm]where we both belong\n"
                     "[D] [A] | [Bm] [G] x2\n{eoc}\n\n"),
      QStringLiteral("{sog: Solo}\n| D . A . | Bm . G . |\n|: G . :| D . A/C# . |.\n{eog}\n\n"),
      QStringLiteral("{sot: Riff}\ne|-----2-3-------2-3-----|\nB|---3-----3---3-----3---|\n"
                     "G|-2-----------2---------|\n{eot}\n\n"),
      QStringLiteral(
          "[Bridge]\n[F#m]Oh the [Bm]night is [E\u266D]long and the [G]stars are far away\n"
          "# a note for the band\n{c: Build up}\n[G]Till the [A]morning [Dsus4]comes and [D]brings another day\n\n"),
  };
  QString out = head;
  for (int i = 0; out.size() < 10000; ++i) out += blocks[i % blocks.size()];
  out.truncate(10000);
  return out;
}

void BM_ParseChordPro(benchmark::State& state) {
  const QString chart = chartAtLimit();
  for (auto _ : state) benchmark::DoNotOptimize(qv::parseChordPro(chart));
  state.counters["lines"] = static_cast<double>(chart.count(u'\n'));
}
BENCHMARK(BM_ParseChordPro)->Unit(benchmark::kMicrosecond);

void BM_ToChordPro(benchmark::State& state) {
  const auto song = qv::parseChordPro(chartAtLimit());
  for (auto _ : state) benchmark::DoNotOptimize(song->toChordPro());
}
BENCHMARK(BM_ToChordPro)->Unit(benchmark::kMicrosecond);

void BM_TransposeInKeyAndWrite(benchmark::State& state) {
  const auto song = qv::parseChordPro(chartAtLimit());
  for (auto _ : state) benchmark::DoNotOptimize(song->transposeInKey(3, 2, std::nullopt)->toChordPro());
}
BENCHMARK(BM_TransposeInKeyAndWrite)->Unit(benchmark::kMicrosecond);

void BM_ChordParse(benchmark::State& state) {
  const QStringList chords = {QStringLiteral("G"),     QStringLiteral("D/F#"),      QStringLiteral("Em7"),
                              QStringLiteral("Cmaj7"), QStringLiteral("E\u266Dm7"), QStringLiteral(" Bb/D "),
                              QStringLiteral("N.C."),  QStringLiteral("Asus4")};
  for (auto _ : state) {
    for (const QString& chord : chords) benchmark::DoNotOptimize(qv::Chord::parse(chord));
  }
  state.SetItemsProcessed(state.iterations() * chords.size());
}
BENCHMARK(BM_ChordParse);

}  // namespace
