#pragma once

#include "keyboard/one_shot_timers.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace qv {

class SettingsRepository;

// The setting that remembers a song's PDF zoom: "pdf_zoom_" + the song id,
// holding the scale × 100 as an integer (150 is 1.5).
QString pdfZoomSettingKey(const QString& songId);

// The zoom of the PDF chart shown, 1.0 (the page fills the view's width)
// to 4.0, remembered per song. A change is written 400 ms after the last
// one, or at once when another song is loaded or the controller is
// disposed; the write is not awaited and its failure only logged. A change
// made while a song's stored zoom is read wins over it. UI thread;
// `settings` and `timers` must outlive the controller and its writes.
class PdfZoomController final : public QObject {
  Q_OBJECT

 public:
  static constexpr double kMinScale = 1.0;
  static constexpr double kMaxScale = 4.0;
  static constexpr std::chrono::milliseconds kWriteDelay{400};

  explicit PdfZoomController(const SettingsRepository& settings, OneShotTimers& timers = systemTimers(),
                             QObject* parent = nullptr);

  double scale() const { return scale_; }
  const std::optional<QString>& songId() const { return songId_; }

  // Shows and persists `songId`'s zoom from now on: writes the pending
  // change of the song before, shows 1.0 at once, then the stored zoom
  // unless a change came first.
  QCoro::Task<> loadFor(QString songId);
  // A signed step; a target that is not finite is ignored.
  void zoomBy(double delta);
  void setScale(double scale);
  void resetToFit();
  // Writes a pending change; nothing notifies or writes after it.
  void dispose();

 signals:
  void scaleChanged(double scale);

 private:
  void change(double target);
  bool apply(double target);
  void flushPendingWrite();

  const SettingsRepository& settings_;
  OneShotTimers& timers_;
  std::optional<QString> songId_;
  double scale_ = kMinScale;
  int generation_ = 0;
  std::unique_ptr<OneShotTimer> pendingWrite_;
  bool disposed_ = false;
};

}  // namespace qv
