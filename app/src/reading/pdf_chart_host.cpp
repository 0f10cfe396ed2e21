/*
 * Runs a song's PDF lookup as a detached coroutine and publishes the result after the last
 * suspension. Each lookup takes a new serial, so a later one supersedes those still in flight. The
 * file, flag and stored row are set before the screen is asked to rebuild and to list its
 * shortcuts, because both callbacks can read them through the accessors.
 */
#include "reading/pdf_chart_host.h"

#include "core/background_task.h"
#include "core/errors.h"
#include "core/log.h"
#include "keyboard/shortcut_registry.h"

namespace qv {

PdfChartHost::PdfChartHost(PdfChartHostHooks& hooks, QObject* owner, OneShotTimers& timers)
    : QObject(owner), hooks_(hooks), owner_(owner), timers_(timers) {}

void PdfChartHost::loadPdfChart() {
  loaded_ = false;
  runDetached(this, QStringLiteral("Looking up a PDF chart"), lookUp(hooks_.pdfChartSongId(), ++lookupSerial_));
}

QCoro::Task<> PdfChartHost::lookUp(QString songId, int serial) {
  const StillThere alive(this);
  std::optional<PdfChartRef> ref;
  std::optional<QString> file;
  try {
    auto reading = hooks_.pdfChartRepository().getForSong(songId);
    ref = co_await reading;
    if (!alive) co_return;
    if (ref) {
      auto resolving = pdfChartStore().fileFor(songId);
      file = co_await resolving;
    }
  } catch (...) {
    // The chart then shows as text; nothing the reader could act on.
    debugLog(
        QStringLiteral("PDF chart of %1 not looked up: %2").arg(songId, describeException(std::current_exception())));
    ref.reset();
    file.reset();
  }
  // `alive` is tested first because the other operands read members. The serial also rejects an
  // older lookup for the same song, which comparing ids would let through.
  if (!alive || serial != lookupSerial_ || !hooks_.isPdfChartHostMounted() || hooks_.pdfChartSongId() != songId) {
    co_return;
  }
  file_ = file;
  loaded_ = true;
  storedRef_ = file ? ref : std::nullopt;
  hooks_.rebuildPdfChart();
  syncShortcutRegistration();
  if (file_) runDetached(this, QStringLiteral("Loading a PDF zoom"), pdfZoom().loadFor(songId));
}

void PdfChartHost::resetPdfChart() {
  file_.reset();
  storedRef_.reset();
  loadPdfChart();
}

void PdfChartHost::syncShortcutRegistration() {
  const bool showsPdf = file_.has_value();
  // An empty optional never equals a bool, so the first call registers even when no PDF is shown.
  if (registeredPdfState_ == showsPdf) return;
  registeredPdfState_ = showsPdf;
  AppShortcutRegistry::registerScreen(hooks_.pdfChartShortcutScreenName(), hooks_.buildShortcutEntries(), owner_);
}

void PdfChartHost::disposePdfChartHost() {
  // Tests zoom_ directly, as pdfZoom() would build a controller just to dispose of it.
  if (zoom_) zoom_->dispose();
}

const PdfChartStore& PdfChartHost::pdfChartStore() {
  if (!store_) store_.emplace(hooks_.pdfChartRepository());
  return *store_;
}

PdfZoomController& PdfChartHost::pdfZoom() {
  if (!zoom_) zoom_ = std::make_unique<PdfZoomController>(hooks_.pdfChartSettings(), timers_);
  return *zoom_;
}

}  // namespace qv
