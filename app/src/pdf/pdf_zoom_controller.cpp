/*
 * Holds the zoom of the current song, clamps it and saves it after a pause. User changes go
 * through change(), which also starts the write timer; loadFor() calls apply() directly, so a
 * value just read is not written back. The timer, the next load and dispose() all save through
 * flushPendingWrite(), where a set pendingWrite_ means there is something unsaved.
 */
#include "pdf/pdf_zoom_controller.h"

#include "core/background_task.h"
#include "core/errors.h"
#include "core/log.h"
#include "repositories/settings_repository.h"

#include <algorithm>
#include <cmath>

namespace qv {
namespace {

QCoro::Task<> writePdfZoom(const SettingsRepository& settings, QString key, qint64 value) {
  try {
    auto writing = settings.setInt(key, value);
    co_await writing;
  } catch (...) {
    debugLog(QStringLiteral("PDF zoom of %1 not saved: %2").arg(key, describeException(std::current_exception())));
  }
}

}  // namespace

QString pdfZoomSettingKey(const QString& songId) { return QStringLiteral("pdf_zoom_") + songId; }

PdfZoomController::PdfZoomController(const SettingsRepository& settings, OneShotTimers& timers, QObject* parent)
    : QObject(parent), settings_(settings), timers_(timers) {}

void PdfZoomController::zoomBy(double delta) { change(scale_ + delta); }

void PdfZoomController::setScale(double scale) { change(scale); }

void PdfZoomController::resetToFit() { change(kMinScale); }

void PdfZoomController::change(double target) {
  if (disposed_ || !std::isfinite(target)) return;  // a degenerate pinch would reach the widths as NaN
  // Counted even when the scale stays the same: a reset at 1.0 still stops a running load from
  // replacing it.
  ++generation_;
  if (!apply(target)) return;
  pendingWrite_ = timers_.start(kWriteDelay, [this] { flushPendingWrite(); });
}

bool PdfZoomController::apply(double target) {
  const double clamped = std::clamp(target, kMinScale, kMaxScale);
  if (clamped == scale_) return false;
  scale_ = clamped;
  emit scaleChanged(scale_);
  return true;
}

void PdfZoomController::flushPendingWrite() {
  if (!pendingWrite_) return;
  pendingWrite_.reset();
  if (!songId_) return;
  runDetached(QStringLiteral("Saving a PDF zoom"),
              writePdfZoom(settings_, pdfZoomSettingKey(*songId_), std::lround(scale_ * 100)));
}

QCoro::Task<> PdfZoomController::loadFor(QString songId) {
  // Must come before songId_ and scale_ change, or the old song's zoom would be saved under the
  // new song's key.
  flushPendingWrite();
  songId_ = songId;
  const int generation = ++generation_;
  apply(kMinScale);
  const StillThere alive(this);
  std::optional<qint64> stored;
  try {
    auto reading = settings_.getInt(pdfZoomSettingKey(songId));
    stored = co_await reading;
  } catch (...) {
    debugLog(QStringLiteral("PDF zoom of %1 not read: %2").arg(songId, describeException(std::current_exception())));
  }
  // `alive` is tested first because the other conditions read members, which are gone if the
  // controller is.
  if (!alive || disposed_ || generation != generation_ || !stored) co_return;
  // A stored 150 gives 1.5; a stored 900 gives 9.0, which apply() clamps to 4.0.
  apply(static_cast<double>(*stored) / 100.0);
}

void PdfZoomController::dispose() {
  if (disposed_) return;
  flushPendingWrite();
  disposed_ = true;
  disconnect(this, &PdfZoomController::scaleChanged, nullptr, nullptr);
}

}  // namespace qv
