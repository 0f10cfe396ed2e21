// A generated 56-px tile must paint in under 0.2 ms, so that 500 fit in one
// frame. Decoding 100 covers of 640 × 640 at 80 through the resample gate is
// shown beside the reader's own scaled decode of the same files, with the
// process's peak resident memory after each.
#include "support/bench_runner.h"
#include "ui/artwork/cover_resize_image.h"
#include "ui/artwork/generated_art.h"
#include "ui/theme/app_theme.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>

namespace {

using namespace qv;

// The kernel keeps this as a high-water mark for the whole process, in KiB on Linux, so it never
// falls. A benchmark that runs later in the same process reports at least the peak of those before
// it.
double peakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// Hues run from 0 to 297 in steps of 3, inside the 0 to 359 that fromHsv accepts, so no two covers
// share a fill.
QList<QByteArray> covers() {
  QList<QByteArray> out;
  for (int i = 0; i < 100; ++i) {
    QImage image(640, 640, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(i * 3, 200, 200));
    QPainter painter(&image);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(i));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    out << bytes;
  }
  return out;
}

void BM_GeneratedArtTile(benchmark::State& state) {
  const ColorScheme scheme = buildAppTheme(AppThemeChoice::backstage).scheme;
  QImage canvas(56, 56, QImage::Format_ARGB32_Premultiplied);
  int i = 0;
  for (auto _ : state) {
    QPainter painter(&canvas);
    GeneratedArt::paint(painter, QRectF(0, 0, 56, 56), QStringLiteral("Song %1|Band").arg(i++ % 64), scheme);
  }
}
BENCHMARK(BM_GeneratedArtTile)->Unit(benchmark::kMicrosecond);

// Takes the list by pointer, so the caller must keep it alive until the task ends. Covers are
// decoded one after another, and one without a frame adds 0 pixels.
QCoro::Task<int> decodeAll(const QList<QByteArray>* bytes) {
  int pixels = 0;
  for (const QByteArray& cover : *bytes) {
    auto decoding = decodeCover(cover, 80);
    DecodedCover decoded = co_await decoding;
    auto first = decoded.nextFrame();
    const std::optional<QImage> frame = co_await first;
    pixels += frame ? frame->width() * frame->height() : 0;
  }
  co_return pixels;
}

void BM_DecodeCoversThroughTheGate(benchmark::State& state) {
  const QList<QByteArray> bytes = covers();
  for (auto _ : state) benchmark::DoNotOptimize(bench::run(decodeAll(&bytes)));
  state.counters["peak_MiB"] = peakResidentMiB();
}
QV_BENCHMARK(BM_DecodeCoversThroughTheGate)->Unit(benchmark::kMillisecond);

void BM_DecodeCoversWithScaledReads(benchmark::State& state) {
  const QList<QByteArray> bytes = covers();
  for (auto _ : state) {
    int pixels = 0;
    // The copy gives QBuffer the non-const array it needs; the bytes stay shared, since the buffer
    // only reads.
    for (QByteArray cover : bytes) {
      QBuffer buffer(&cover);
      buffer.open(QIODevice::ReadOnly);
      QImageReader reader(&buffer);
      // Must be set before read(), which then returns the image already reduced eightfold, from
      // 640 to 80.
      reader.setScaledSize(QSize(80, 80));
      // A failed read gives a null image of width 0, so 100 good covers add up to 8,000.
      pixels += reader.read().width();
    }
    benchmark::DoNotOptimize(pixels);
  }
  state.counters["peak_MiB"] = peakResidentMiB();
}
BENCHMARK(BM_DecodeCoversWithScaledReads)->Unit(benchmark::kMillisecond);

}  // namespace
