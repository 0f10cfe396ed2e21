// The invite card's QR symbol of a join link, offscreen: encoding the link
// alone, and encoding it and painting the 128-pixel square at the screen's
// ratios. Aim: generation and paint in 1 ms.
#include "band/join_links.h"
#include "screens/band_hub/band_code_qr.h"

#include <benchmark/benchmark.h>
#include <QImage>
#include <QPainter>

namespace {

// Read after start-up: the join host comes from a compiled-in resource.
QString joinLink() { return qv::bandJoinUrl(QStringLiteral("K7MPQ4")); }

void BM_QrGeneration(benchmark::State& state) {
  const QString link = joinLink();
  for (auto _ : state) benchmark::DoNotOptimize(qv::qrModulesOf(link).side);
}
BENCHMARK(BM_QrGeneration)->Unit(benchmark::kMicrosecond);

void BM_QrGenerationAndPaint(benchmark::State& state) {
  const qreal ratio = static_cast<qreal>(state.range(0));
  QImage image(QSize(qv::kBandCodeQrSide, qv::kBandCodeQrSide) * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  const QString link = joinLink();
  for (auto _ : state) {
    const qv::QrModules modules = qv::qrModulesOf(link);
    QPainter painter(&image);
    qv::paintBandCodeQr(painter, QRectF(0, 0, qv::kBandCodeQrSide, qv::kBandCodeQrSide), modules);
  }
  benchmark::DoNotOptimize(image.pixel(0, 0));
}
BENCHMARK(BM_QrGenerationAndPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
