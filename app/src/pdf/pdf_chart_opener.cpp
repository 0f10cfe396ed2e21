/*
 * Opens a PDF chart file on one shared engine and turns failures into one of two messages a screen
 * can show. After a check on a worker that the file exists, a detached open and a timer race to
 * settle one promise while the caller awaits its future. The settled flag decides the race, so the
 * promise is finished once and a renderer that arrives late is disposed. The opener can be
 * replaced through its reference; the process reset puts the default back and drops the engine.
 */
#include "pdf/pdf_chart_opener.h"

#include "core/background_task.h"
#include "core/process_state.h"
#include "core/worker_run.h"
#include "pdf/pdf_engine.h"
#include "pdf/pdf_errors.h"
#include "pdf/pdf_font_info.h"
#include "pdf/pdf_limits.h"
#include "pdf/pdfium_chart_renderer.h"

#include <qcoro/qcorofuture.h>
#include <QFileInfo>
#include <QPromise>

namespace qv {
namespace {

using SharedChartRenderer = std::shared_ptr<PdfChartRenderer>;

std::unique_ptr<PdfEngine>& processChartEngine() {
  static std::unique_ptr<PdfEngine> engine;
  return engine;
}

// A fresh process has no chart engine, hence no worker: a test that counts
// workers must not see the one an earlier test started.
const ProcessStateReset kPdfChartOpenerReset([] {
  processChartEngine().reset();
  pdfChartRendererOpener() = [](QString file) { return openPdfiumChartRenderer(std::move(file)); };
});

// An open racing its time limit: whichever settles first wins, and an open
// that loses closes what it opened.
struct PdfOpenRace {
  QPromise<SharedChartRenderer> outcome;
  std::unique_ptr<OneShotTimer> limit;
  bool settled = false;

  void fail(std::exception_ptr error) {
    // The loser of the race ends here: an open that fails after the limit has its error dropped.
    if (settled) return;
    settled = true;
    limit.reset();
    outcome.setException(std::move(error));
    outcome.finish();
  }
};

QCoro::Task<> openInRace(PdfEngine& engine, QString file, std::shared_ptr<PdfOpenRace> race) {
  const std::weak_ptr<const void> engineAlive = engine.lifetime();
  std::shared_ptr<PdfiumChartRenderer> renderer;
  try {
    auto opening = engine.openFile(std::move(file));
    const PdfDocumentId document = co_await opening;
    // The engine may have been closed during the wait, so the weak token is checked before the
    // engine is used again.
    if (engineAlive.expired()) throw StateError(QStringLiteral("The PDF engine was closed"));
    auto wrapping = PdfiumChartRenderer::over(engine, document);
    renderer = co_await wrapping;
  } catch (...) {
    race->fail(std::current_exception());
    co_return;
  }
  if (race->settled) {
    renderer->dispose();  // opened after the limit: nobody will show it
    co_return;
  }
  race->settled = true;
  race->limit.reset();
  race->outcome.addResult(std::move(renderer));
  race->outcome.finish();
}

}  // namespace

QString pdfChartMissingMessage() { return QStringLiteral("This song's PDF chart file is missing from this device."); }

QString pdfChartCorruptedMessage() {
  return QStringLiteral("Couldn't open this PDF - it may be corrupted or password-protected.");
}

PdfEngine& pdfChartEngine() {
  auto& engine = processChartEngine();
  if (!engine) engine = std::make_unique<PdfEngine>();
  return *engine;
}

QCoro::Task<std::shared_ptr<PdfChartRenderer>> openPdfiumChartRenderer(QString file, OneShotTimers& timers) {
  auto checking = runOnWorker([file] { return QFileInfo::exists(file); });
  if (!co_await checking) throw PdfChartOpenException(pdfChartMissingMessage());

  auto race = std::make_shared<PdfOpenRace>();
  race->outcome.start();
  QFuture<SharedChartRenderer> outcome = race->outcome.future();
  // The callback holds the race weakly because the race owns the timer; a strong pointer would
  // keep both alive in a cycle.
  race->limit = timers.start(kPdfOpenLimit, [weak = std::weak_ptr<PdfOpenRace>(race)] {
    if (const auto held = weak.lock()) {
      held->fail(std::make_exception_ptr(PdfJobTimeoutError(QStringLiteral("The PDF chart did not open in time"))));
    }
  });
  runDetached(QStringLiteral("Opening a PDF chart"), openInRace(pdfChartEngine(), std::move(file), race));

  SharedChartRenderer renderer;
  bool opened = true;
  try {
    renderer = co_await outcome;
  } catch (const std::exception&) {
    // The cause is dropped: a time-out, a closed engine and a damaged file all show the same
    // message. The throw waits until the font information has been restored, which happens on
    // success too.
    opened = false;
  }
  restorePlatformPdfiumFontInfo();
  if (!opened) throw PdfChartOpenException(pdfChartCorruptedMessage());
  co_return renderer;
}

PdfChartRendererOpener& pdfChartRendererOpener() {
  static PdfChartRendererOpener opener = [](QString file) { return openPdfiumChartRenderer(std::move(file)); };
  return opener;
}

}  // namespace qv
