/*
 * Measures turning ChordPro text into a song, writing a song back as text, transposing it, and
 * reading single chord symbols. Parsing runs over one chart from chartAtLimit and over a generated
 * corpus of small mixed charts, and both report a cost per character so that they can be compared
 * despite their different sizes. Inputs are built before the timed loops; the writing and
 * transposing benchmarks also parse their song there, so parsing is not part of their time.
 */
#include "chordpro/chordpro_parser.h"
#include "chordpro/chordpro_writer.h"
#include "fixtures/charts/chart_fixtures.h"

#include <benchmark/benchmark.h>
#include <QStringList>
#include <random>

namespace {

using qv::fixtures::chartAtLimit;

// A library's worth of small charts: 200 charts of 40 to 80 lines, every
// third with a grid of 4 to 16 rows, the others with tabs, comments and
// choruses. Fixed seed, so every run parses the same text.
std::vector<QString> chartCorpus() {
  std::mt19937 random(20240611);
  // Both ends are included: pick(4, 8) takes the remainder by 5 and adds 4, giving 4 to 8. high
  // must not be below low, since high = low - 1 would divide by zero.
  const auto pick = [&random](int low, int high) { return low + static_cast<int>(random() % (high - low + 1)); };
  const QStringList chords = {QStringLiteral("G"),   QStringLiteral("D/F#"),  QStringLiteral("Em7"),
                              QStringLiteral("C"),   QStringLiteral("Am"),    QStringLiteral("Bb"),
                              QStringLiteral("F#m"), QStringLiteral("Dsus4"), QStringLiteral("A7")};
  const QStringList words = {QStringLiteral("river"), QStringLiteral("light"),  QStringLiteral("home"),
                             QStringLiteral("along"), QStringLiteral("the"),    QStringLiteral("night"),
                             QStringLiteral("we"),    QStringLiteral("wander"), QStringLiteral("slow")};
  const auto chord = [&] { return chords[pick(0, static_cast<int>(chords.size()) - 1)]; };
  // Four to eight words, about one in three with a chord directly in front of it, as in "[G]river
  // light [Am]home slow". Trimming drops the space after the last word before the line break is
  // added.
  const auto lyricLine = [&] {
    QString line;
    for (int w = pick(4, 8); w > 0; --w) {
      if (pick(0, 2) == 0) line += u'[' + chord() + u']';
      line += words[pick(0, static_cast<int>(words.size()) - 1)] + u' ';
    }
    return line.trimmed() + u'\n';
  };
  // Two to four bars of four cells each, for example "| G . C . | Am % . . |". About a quarter of
  // the rows open with "|:" and about a quarter close with "|.", so the different bar lines are
  // parsed too.
  const auto gridRow = [&] {
    QString row = pick(0, 3) == 0 ? QStringLiteral("|:") : QStringLiteral("|");
    for (int bar = pick(2, 4); bar > 0; --bar) {
      row += u' ' + chord() + (pick(0, 1) ? QStringLiteral(" . ") : QStringLiteral(" % ")) +
             (pick(0, 1) ? chord() : QStringLiteral(".")) + QStringLiteral(" . |");
    }
    return row + (pick(0, 3) == 0 ? QStringLiteral(".\n") : QStringLiteral("\n"));
  };
  std::vector<QString> charts;
  for (int c = 0; c < 200; ++c) {
    QString chart = QStringLiteral("{title: Song %1}\n{key: G}\n{tempo: %2}\n\n").arg(c).arg(pick(60, 160));
    const int target = pick(40, 80);
    // Starts at 4 for the header just written: three directives and a blank line. add keeps the
    // count in step from here on, so text appended without it would throw off the length check.
    int lines = 4;
    int block = 0;
    const auto add = [&](const QString& text) {
      chart += text;
      lines += static_cast<int>(text.count(u'\n'));
    };
    if (c % 3 == 0) {
      const int rows = pick(4, 16);
      add(pick(0, 1) ? QStringLiteral("{start_of_grid: Intro}\n") : QStringLiteral("{sog 4x4 Solo}\n"));
      for (int r = 0; r < rows; ++r) add(gridRow());
      add(QStringLiteral("{eog}\n\n"));
    }
    // The target is a lower limit, because only whole blocks are added. A verse of six lyric lines
    // takes nine lines, so a chart that stands one line short can end eight lines past its target.
    while (lines < target) {
      // Charts with a grid are filled up with verses only. The others go through verse, chorus,
      // comment and tab in turn; block restarts at 0 for each chart, so they all begin with a
      // verse.
      switch (c % 3 == 0 ? 0 : block++ % 4) {
        case 0:
          add(QStringLiteral("{start_of_verse}\n"));
          for (int l = pick(3, 6); l > 0; --l) add(lyricLine());
          add(QStringLiteral("{end_of_verse}\n\n"));
          break;
        case 1:
          add(QStringLiteral("{soc}\n"));
          for (int l = pick(2, 4); l > 0; --l) add(lyricLine());
          add(QStringLiteral("{eoc}\n\n"));
          break;
        case 2: add(QStringLiteral("{c: Softly}\n[Bridge]\n") + lyricLine() + u'\n'); break;
        default: add(QStringLiteral("{sot}\ne|--0--2--3--|\nB|--1--3-----|\nG|--0--------|\n{eot}\n\n"));
      }
    }
    charts.push_back(chart);
  }
  return charts;
}

// Each of `chars` characters per iteration, as a cost per character.
benchmark::Counter perCharacter(qsizetype chars) {
  // The library multiplies the value by the iterations and divides by the time, and kInvert turns
  // that rate into seconds per character. For 10,000 characters parsed in 500 us the rate is 20
  // million per second, shown inverted as 50 ns.
  return benchmark::Counter(static_cast<double>(chars),
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ParseChordPro(benchmark::State& state) {
  const QString chart = chartAtLimit();
  for (auto _ : state) benchmark::DoNotOptimize(qv::parseChordPro(chart));
  state.counters["chars"] = static_cast<double>(chart.size());
  state.counters["lines"] = static_cast<double>(chart.count(u'\n'));
  state.counters["per_char"] = perCharacter(chart.size());
}
BENCHMARK(BM_ParseChordPro)->Unit(benchmark::kMicrosecond);

void BM_ParseChordProCorpus(benchmark::State& state) {
  const std::vector<QString> corpus = chartCorpus();
  qsizetype chars = 0;
  qsizetype lines = 0;
  for (const QString& chart : corpus) {
    chars += chart.size();
    lines += chart.count(u'\n');
  }
  // One iteration parses the whole corpus, so the reported time is for 200 charts; per_char is the
  // figure to compare with BM_ParseChordPro.
  for (auto _ : state) {
    for (const QString& chart : corpus) benchmark::DoNotOptimize(qv::parseChordPro(chart));
  }
  state.counters["chars"] = static_cast<double>(chars);
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["per_char"] = perCharacter(chars);
}
BENCHMARK(BM_ParseChordProCorpus)->Unit(benchmark::kMicrosecond);

void BM_ToChordPro(benchmark::State& state) {
  const auto song = qv::parseChordPro(chartAtLimit());
  for (auto _ : state) benchmark::DoNotOptimize(song->toChordPro());
}
BENCHMARK(BM_ToChordPro)->Unit(benchmark::kMicrosecond);

void BM_TransposeInKeyAndWrite(benchmark::State& state) {
  const auto song = qv::parseChordPro(chartAtLimit());
  // Times the transposition and the writing together; the difference from BM_ToChordPro is roughly
  // the transposition's share.
  for (auto _ : state) benchmark::DoNotOptimize(song->transposeInKey(3, 2, std::nullopt)->toChordPro());
}
BENCHMARK(BM_TransposeInKeyAndWrite)->Unit(benchmark::kMicrosecond);

void BM_ChordParse(benchmark::State& state) {
  // Mixes plain symbols with harder input: slash basses, a Unicode flat sign, surrounding spaces
  // and "N.C.".
  const QStringList chords = {QStringLiteral("G"),     QStringLiteral("D/F#"),      QStringLiteral("Em7"),
                              QStringLiteral("Cmaj7"), QStringLiteral("E\u266Dm7"), QStringLiteral(" Bb/D "),
                              QStringLiteral("N.C."),  QStringLiteral("Asus4")};
  for (auto _ : state) {
    for (const QString& chord : chords) benchmark::DoNotOptimize(qv::Chord::parse(chord));
  }
  // Counts each symbol as an item, eight per iteration, so the items rate is per chord and not per
  // pass over the list.
  state.SetItemsProcessed(state.iterations() * chords.size());
}
BENCHMARK(BM_ChordParse);

}  // namespace
