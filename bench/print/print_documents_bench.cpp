// The printed documents end to end: the single-chart sheet, the setlist
// charts sheet with imported pages, the stage sheet and the joining layer.
#include "chordpro/chordpro_parser.h"
#include "fixtures/charts/chart_fixtures.h"
#include "print/bench_print_fonts.h"
#include "print/chart_sheet.h"
#include "print/print_fonts.h"
#include "print/print_pdf_join.h"
#include "print/setlist_charts_sheet.h"
#include "print/stage_sheet.h"

#include <benchmark/benchmark.h>

namespace {

using qv::bench::printFonts;
using qv::fixtures::chartAtLimit;

qv::ChartSheetChart limitChart() {
  // Filled by position, so the order must follow the fields of ChartSheetChart: parsed chart,
  // title, artist, key, then the numbers.
  return {qv::parseChordPro(chartAtLimit()),
          QStringLiteral("At the limit"),
          QStringLiteral("The Band"),
          QStringLiteral("G"),
          96,
          0,
          0};
}

// A chart of about `characters` characters in verses and choruses.
QString fixtureOfLength(int characters, int seed) {
  // Adds whole sections until the length is reached, so the result can run over by less than one
  // section: 1500 with seed 0 gives seven sections and 1546 characters. The lines are numbered
  // seed to seed + 3, and each section repeats those four.
  QString text;
  int section = 0;
  while (text.size() < characters) {
    text += section % 2 ? QStringLiteral("{start_of_chorus}\n") : QStringLiteral("{start_of_verse}\n");
    for (int l = 0; l < 4; ++l) {
      text += QStringLiteral("[G]Line %1 of the [C]song goes [D]on and [Em]on\n").arg(seed + l);
    }
    text += section % 2 ? QStringLiteral("{end_of_chorus}\n") : QStringLiteral("{end_of_verse}\n");
    // Steps on only after the closing tag, since both tags choose verse or chorus from the same
    // value of section.
    ++section;
  }
  return text;
}

// Aim: at most 50 ms (one column), 80 ms (automatic columns).
void BM_BuildChartSheet(benchmark::State& state) {
  const auto chart = limitChart();
  qv::PrintChartOptions options;
  options.columns = int(state.range(0));
  int pages = 0;
  for (auto _ : state) {
    const auto document = qv::chartSheetDocument(printFonts(), chart, options);
    pages = document.pageCount;
    benchmark::DoNotOptimize(document);
  }
  state.counters["pages"] = pages;
}
BENCHMARK(BM_BuildChartSheet)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Aim: at most 3 s.
void BM_BuildSetlistChartsSheet(benchmark::State& state) {
  qv::PrintChartOptions threePages;
  threePages.bodySize = 12;
  // Printed once, ahead of the loop, by the chart sheet itself, so the imported charts hold real
  // pages without a PDF on disk.
  const QByteArray imported =
      qv::chartSheetDocument(printFonts(), {qv::parseChordPro(fixtureOfLength(5200, 0)), QStringLiteral("Imported")},
                             threePages)
          .bytes;
  std::vector<qv::SetlistChartPtr> charts;
  for (int i = 0; i < 300; ++i) {
    auto chart = std::make_shared<qv::SetlistChart>();
    chart->title = QStringLiteral("Song %1").arg(i);
    // Makes songs 49, 99 and so on to 299 imported, six of the 300; they get a title and PDF bytes
    // but no parsed chart.
    if (i % 50 == 49) {
      chart->pdf = imported;
    } else {
      chart->artist = QStringLiteral("The Band");
      // 37 shares no factor with 1500, so the 300 target lengths all differ and stay within 1500
      // to 2999: song 40 asks for 2980, song 41 wraps round to 1517.
      chart->chart = qv::parseChordPro(fixtureOfLength(1500 + (i * 37) % 1500, i));
      chart->key = QStringLiteral("G");
    }
    charts.push_back(std::move(chart));
  }
  qv::SetlistSheetWork work;
  int pages = 0;
  for (auto _ : state) {
    // Starts the counts afresh, so the hits, misses and seconds reported are those of the last
    // pass and not a sum.
    work = {};
    const auto document = qv::setlistChartsDocument(printFonts(), charts, {}, QStringLiteral("Tour"), {}, &work);
    pages = document.pageCount;
    benchmark::DoNotOptimize(document);
  }
  state.counters["pages"] = pages;
  state.counters["row_hits"] = work.rowHits;
  state.counters["row_misses"] = work.rowMisses;
  state.counters["band_hits"] = work.bandHits;
  state.counters["band_misses"] = work.bandMisses;
  state.counters["write_s"] = work.writeSeconds;
  state.counters["join_s"] = work.joinSeconds;
}
BENCHMARK(BM_BuildSetlistChartsSheet)->Unit(benchmark::kMillisecond)->Iterations(2);

// Aim: at most 100 ms.
void BM_BuildStageSheet(benchmark::State& state) {
  QList<qv::SetlistEntry> entries;
  QHash<QString, qv::SongSummary> songs;
  for (int i = 0; i < 300; ++i) {
    // Puts a break ahead of songs 0, 20 and so on to 280, 15 in all, which makes 315 entries; a
    // break is given the same i as the song after it.
    if (i % 20 == 0) entries << qv::SetlistEntry::breakEntry(QStringLiteral("Set %1").arg(i / 20 + 1), i);
    const QString id = QStringLiteral("s%1").arg(i);
    entries << qv::SetlistEntry{id, i, {}, {}, {}};
    qv::SongSummary song;
    song.id = id;
    song.title = QStringLiteral("Song number %1").arg(i);
    song.songKey = QStringLiteral("G");
    song.tempo = 100 + i % 60;
    // Leaves songs 0, 7, 14 and so on without a duration, 43 of them, so the sheet also meets
    // songs of unknown length.
    if (i % 7) song.durationSeconds = 180 + i % 90;
    songs.insert(id, song);
  }
  const auto format = qv::printPageFormat(qv::PrintPageFormat::letter());
  int pages = 0;
  for (auto _ : state) {
    const auto document = qv::stageSheetDocument(
        printFonts(), qv::buildStageSheetContent(entries, QStringLiteral("Tour"), songs), format);
    pages = document.pageCount;
    benchmark::DoNotOptimize(document);
  }
  state.counters["pages"] = pages;
}
BENCHMARK(BM_BuildStageSheet)->Unit(benchmark::kMillisecond);

// Aim: at most 150 ms.
void BM_MergeChartDocuments(benchmark::State& state) {
  const auto piece =
      qv::chartSheetDocument(printFonts(), {qv::parseChordPro(fixtureOfLength(1500, 0)), QStringLiteral("Piece")}, {});
  // Thirty copies of one document, made ahead of the loop so that only the joining is timed.
  const std::vector<qv::PrintDocument> pieces(30, piece);
  int pages = 0;
  for (auto _ : state) {
    const auto merged = qv::mergeChartDocumentsNow(pieces);
    pages = merged.pageCount;
    benchmark::DoNotOptimize(merged);
  }
  state.counters["pages"] = pages;
}
BENCHMARK(BM_MergeChartDocuments)->Unit(benchmark::kMillisecond);

}  // namespace
