// The link functions over the links of a 4,000-song library: a Spotify
// track link, a YouTube watch link and an audio-file link per song, 12,000
// in all, each read for what the song list and the artwork read of it
// (aim: 4 ms for all).
#include "reference/audio_url_guard.h"
#include "reference/reference_links.h"

#include <benchmark/benchmark.h>
#include <QStringList>

namespace {

QStringList libraryLinks() {
  QStringList links;
  for (int i = 0; i < 4000; ++i) {
    const QString n = QString::number(i).rightJustified(11, u'0');
    links << QStringLiteral("https://open.spotify.com/track/%1?si=abcdef")
                 .arg(n.left(10) + QStringLiteral("AbCdEfGhIjKl"))
          << QStringLiteral("https://www.youtube.com/watch?v=%1&t=42").arg(n)
          << QStringLiteral("https://cdn.example.com/band/take-%1.mp3").arg(i);
  }
  return links;
}

void BM_LinkFunctionsOverALibrary(benchmark::State& state) {
  const QStringList links = libraryLinks();
  for (auto _ : state) {
    int found = 0;
    for (const QString& link : links) {
      found += qv::spotifyOEmbedLookupUrl(link).has_value();
      found += qv::youtubeVideoId(link).has_value();
      found += qv::audioUrlRejection(link).has_value();
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * links.size());
}
BENCHMARK(BM_LinkFunctionsOverALibrary)->Unit(benchmark::kMillisecond);

}  // namespace
