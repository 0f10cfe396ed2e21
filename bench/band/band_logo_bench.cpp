// Band logos:
//   normalizeBandLogo of a 20 MiB, 48-megapixel noisy JPEG on its worker
//   (aim: 3 s), with the longest gap between two turns of the UI loop
//   meanwhile (aim: 16 ms) as "stall_ms";
//   the palette path over a noisy 512 x 512 canvas (aim: 300 ms);
//   resolve of a stored published logo (aim: 1 ms).
// Each reports the process's CPU time per iteration as "cpu_ms" (the worker
// included), beside the wall time.
#include "band/band_logo_file_store.h"
#include "band/band_logo_image.h"
#include "band/band_logo_resolver.h"
#include "core/worker_run.h"
#include "support/bench_runner.h"
#include "support/stall_probe.h"

#include <benchmark/benchmark.h>
#include <qcoro/qcorofuture.h>
#include <sys/resource.h>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using qv::bench::run;

double processCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

using qv::bench::StallProbe;

QCoro::Task<QByteArray> awaited(QFuture<QByteArray> future) { co_return co_await future; }

QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setQuality(quality);
  if (!writer.write(image)) qv::bench::failRun(writer.errorString());
  return bytes;
}

// 8000 x 6000 of coloured noise over a gradient, as a JPEG just under the
// 20 MiB input bound.
const QByteArray& noisyPhoto() {
  static const QByteArray jpeg = [] {
    QImage image(8000, 6000, QImage::Format_RGB32);
    QRandomGenerator random(48);
    for (int y = 0; y < image.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        const quint32 bits = random.generate();
        line[x] = qRgb((x / 32 + int(bits & 0x3f)) & 0xff, (y / 24 + int((bits >> 8) & 0x3f)) & 0xff,
                       int((bits >> 16) & 0x3f) + 96);
      }
    }
    for (int quality = 95; quality > 5; quality -= 3) {
      QByteArray bytes = encoded(image, "jpeg", quality);
      if (bytes.size() <= qv::kBandLogoMaxInputBytes) return bytes;
    }
    qv::bench::failRun(QStringLiteral("the noisy photo does not fit 20 MiB"));
  }();
  return jpeg;
}

// The longest gap of the UI loop over `duration` with nothing to do: what
// the machine's load alone costs.
double idleStallMs(std::chrono::milliseconds duration) {
  StallProbe probe;
  QElapsedTimer elapsed;
  elapsed.start();
  qv::bench::turnLoopUntil([&] { return elapsed.elapsed() >= duration.count(); });
  return probe.longestMs();
}

void NormalizeNoisyJpegOnWorker(benchmark::State& state) {
  const QByteArray& jpeg = noisyPhoto();
  state.counters["idle_stall_ms"] = idleStallMs(std::chrono::seconds(3));
  double stall = 0;
  double cpu = 0;
  for (auto _ : state) {
    StallProbe probe;
    const double before = processCpuMs();
    auto normalising = qv::runOnWorker([&jpeg] { return qv::normalizeBandLogo(jpeg); });
    const QByteArray png = run(awaited(std::move(normalising)));
    cpu += processCpuMs() - before;
    benchmark::DoNotOptimize(png.size());
    stall = std::max(stall, probe.longestMs());
  }
  state.counters["stall_ms"] = stall;
  state.counters["cpu_ms"] = cpu / double(state.iterations());
  state.counters["input_mib"] = double(jpeg.size()) / (1024.0 * 1024.0);
}
QV_BENCHMARK(NormalizeNoisyJpegOnWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void NormalizePaletteCanvas(benchmark::State& state) {
  QImage noisy(512, 512, QImage::Format_RGBA8888);
  QRandomGenerator random(79);
  for (int y = 0; y < 512; ++y) {
    auto* line = reinterpret_cast<quint32*>(noisy.scanLine(y));
    for (int x = 0; x < 512; ++x) line[x] = random.generate();
  }
  const QByteArray png = encoded(noisy, "png");
  double cpu = 0;
  for (auto _ : state) {
    const double before = processCpuMs();
    const QByteArray logo = qv::normalizeBandLogo(png);
    cpu += processCpuMs() - before;
    benchmark::DoNotOptimize(logo.size());
  }
  state.counters["cpu_ms"] = cpu / double(state.iterations());
}
QV_BENCHMARK(NormalizePaletteCanvas)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void ResolveStoredLogo(benchmark::State& state) {
  static QTemporaryDir dir;  // the data directory is resolved once per process
  qputenv("QUORVELLA_DATA_DIR", dir.path().toUtf8());
  const qv::BandLogoFileStore& store = qv::bandLogoFileStore();
  QImage image(512, 512, QImage::Format_RGBA8888);
  image.fill(Qt::red);
  run(store.writeLogo(QStringLiteral("b1"), 3, encoded(image, "png")));
  qv::StoredBandLogoResolver resolver(store);
  qv::Band band;
  band.id = QStringLiteral("b1");
  band.logoRev = 3;
  double cpu = 0;
  for (auto _ : state) {
    const double before = processCpuMs();
    const std::optional<QString> file = run(resolver.resolve(band));
    cpu += processCpuMs() - before;
    if (!file) qv::bench::failRun(QStringLiteral("the stored logo was not found"));
  }
  state.counters["cpu_ms"] = cpu / double(state.iterations());
}
QV_BENCHMARK(ResolveStoredLogo)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
