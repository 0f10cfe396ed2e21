// The chart-service parsers on hostile and large pages: a 2 MB search page
// (aim: 30 ms) and a 5 MB page of "<div " noise without a store, where the
// store must be found missing in linear time (aim: 50 ms).
#include "core/plain_value.h"
#include "import/import_hosts.h"
#include "import/ultimate_guitar.h"

#include <benchmark/benchmark.h>

namespace {

QString attributeEscaped(QString text) {
  text.replace(u'&', QStringLiteral("&amp;"));
  text.replace(u'"', QStringLiteral("&quot;"));
  text.replace(u'<', QStringLiteral("&lt;"));
  text.replace(u'>', QStringLiteral("&gt;"));
  return text;
}

// About 1 MB of ordinary markup around a store of 2,500 results (about
// 1 MB of escaped JSON), as a search page with its scripts and lists.
QString searchPage() {
  qv::ValueList results;
  const QString url =
      QStringLiteral("https://tabs.") + qv::kChartServiceHost.toString() + QStringLiteral("/tab/band/song-");
  for (int i = 0; i < 2500; ++i) {
    results.push_back(qv::Value(qv::ValueMap{
        {QStringLiteral("id"), i},
        {QStringLiteral("song_name"), QStringLiteral("Song &amp; Title %1").arg(i)},
        {QStringLiteral("artist_name"), QStringLiteral("Caf&eacute; Band")},
        {QStringLiteral("type"), i % 7 == 0 ? QStringLiteral("Video") : QStringLiteral("Chords")},
        {QStringLiteral("tab_access_type"), QStringLiteral("public")},
        {QStringLiteral("tab_url"), url + QString::number(i)},
        {QStringLiteral("rating"), 4.71234},
        {QStringLiteral("votes"), QStringLiteral("%1").arg(i * 3)},
        {QStringLiteral("version"), 1 + i % 4},
        {QStringLiteral("date"), QStringLiteral("1234567890")},
        {QStringLiteral("tonality_name"), QStringLiteral("Am")},
    }));
  }
  const qv::Value store(qv::ValueMap{
      {QStringLiteral("store"),
       qv::Value(qv::ValueMap{
           {QStringLiteral("page"),
            qv::Value(qv::ValueMap{{QStringLiteral("data"),
                                    qv::Value(qv::ValueMap{{QStringLiteral("results"), qv::Value(results)}})}})}})}});
  const QString markup = QStringLiteral(
      "<div class=\"row\"><a href=\"/artist/band\" class=\"link\">Band</a><span class=\"rating\">4.7</span></div>\n");
  return QStringLiteral("<!DOCTYPE html><html><head><script>var a = 1;</script></head><body>") +
         markup.repeated(10'000) + QStringLiteral("<div class=\"js-store\" data-content=\"") +
         attributeEscaped(qv::writeJson(store)) + QStringLiteral("\"></div>") + markup.repeated(500) +
         QStringLiteral("</body></html>");
}

void BM_ParseSearchPage(benchmark::State& state) {
  const QString page = searchPage();
  for (auto _ : state) benchmark::DoNotOptimize(qv::parseSearch(page));
  state.counters["MB"] = static_cast<double>(page.size()) / 1e6;
  state.counters["hits"] = static_cast<double>(qv::parseSearch(page).value->size());
}
BENCHMARK(BM_ParseSearchPage)->Unit(benchmark::kMillisecond);

void BM_MissingStoreInDivNoise(benchmark::State& state) {
  const QString page = QStringLiteral("<div ").repeated(1'000'000);
  for (auto _ : state) benchmark::DoNotOptimize(qv::parseSearch(page));
  state.counters["MB"] = static_cast<double>(page.size()) / 1e6;
}
BENCHMARK(BM_MissingStoreInDivNoise)->Unit(benchmark::kMillisecond);

// The same noise with the store's class on every tag but no data-content:
// each tag is read once.
void BM_ClassWithoutContentNoise(benchmark::State& state) {
  const QString page = QStringLiteral("<div class=\"js-store\" ").repeated(230'000);
  for (auto _ : state) benchmark::DoNotOptimize(qv::parseSearch(page));
  state.counters["MB"] = static_cast<double>(page.size()) / 1e6;
}
BENCHMARK(BM_ClassWithoutContentNoise)->Unit(benchmark::kMillisecond);

}  // namespace
