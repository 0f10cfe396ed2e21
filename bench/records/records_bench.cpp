/*
 * Times two operations on song records: building the tag palette of a band library and asking it
 * for each song's tags, and comparing two songs as field maps. The songs are made before the timed
 * loops, while the palette and the maps are built anew on every pass and so count towards the
 * time.
 */
#include "core/plain_value.h"
#include "records/band_tags.h"
#include "records/song_fields.h"

#include <benchmark/benchmark.h>

namespace {

// A band library of 4,000 songs with 5 tags each, drawn from 60 tags in mixed
// spellings, some of them coloured.
QList<qv::SongSummary> library() {
  QList<qv::SongSummary> songs;
  songs.reserve(4000);
  for (int i = 0; i < 4000; ++i) {
    qv::SongSummary s;
    s.id = QStringLiteral("song-%1").arg(i);
    for (int t = 0; t < 5; ++t) {
      const int tag = (i * 7 + t * 13) % 60;
      // The spelling follows the slot, so one tag occurs both ways: song 0 has "Tag 13" at t = 1,
      // song 19 has " tag 13" at t = 0.
      s.tags << (t % 2 ? QStringLiteral("Tag %1").arg(tag) : QStringLiteral(" tag %1").arg(tag));
      // The colour depends on the song too, so songs disagree: tag 0 gets colour 1 from song 0 and
      // 61 from song 60.
      if ((i + t) % 3 == 0) s.tagColors.insert(QStringLiteral("tag %1").arg(tag), 1 + (i + tag) % 99);
    }
    songs << s;
  }
  return songs;
}

void BM_BandTagsOfLibraryThenEveryDisplay(benchmark::State& state) {
  const QList<qv::SongSummary> songs = library();
  for (auto _ : state) {
    const auto palette = qv::BandTags::of(songs);
    qsizetype shown = 0;
    for (const qv::SongSummary& s : songs) shown += palette->displayFor(s.id).tags().size();
    benchmark::DoNotOptimize(shown);
  }
}
BENCHMARK(BM_BandTagsOfLibraryThenEveryDisplay)->Unit(benchmark::kMillisecond);

qv::Song songWithChart(QChar variant) {
  QString chart;
  const QString line = QStringLiteral("[G]Amazing [D/F#]grace, how [Em]sweet the [C]sound\n");
  while (chart.size() < 10000) chart += line;
  chart.truncate(10000);
  // Set after the cut, which makes index 9999 the last character; two variants agree in the 9,999
  // before it, so the difference comes as late as it can.
  chart[9999] = variant;
  qv::Song s;
  s.id = QStringLiteral("s");
  s.title = QStringLiteral("Amazing Grace");
  s.artist = QStringLiteral("Traditional");
  s.songKey = QStringLiteral("G");
  s.tempo = 90;
  s.tags = {QStringLiteral("hymn"), QStringLiteral("slow")};
  s.tagColors = {{QStringLiteral("hymn"), 4}};
  s.chordproBody = chart;
  s.updatedAt = QDateTime::fromMSecsSinceEpoch(1704067200000, Qt::UTC);
  s.updatedBy = QStringLiteral("u1");
  return s;
}

// What band sync does per row: both versions to field maps, then compare.
void BM_SongFieldsCompareOfTwoLongCharts(benchmark::State& state) {
  const qv::Song a = songWithChart(u'a');
  const qv::Song b = songWithChart(u'b');
  for (auto _ : state) {
    const bool same = qv::Value(qv::songToFields(a)) == qv::Value(qv::songToFields(b));
    benchmark::DoNotOptimize(same);
  }
}
BENCHMARK(BM_SongFieldsCompareOfTwoLongCharts)->Unit(benchmark::kMicrosecond);

}  // namespace
