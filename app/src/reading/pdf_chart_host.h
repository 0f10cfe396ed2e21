#pragma once

#include "art/pdf_chart_repository.h"
#include "art/pdf_chart_store.h"
#include "keyboard/one_shot_timers.h"
#include "keyboard/shortcut_entry.h"
#include "pdf/pdf_zoom_controller.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

class SettingsRepository;

// What a reading screen (the chart view, the stage view) answers for its
// PDF chart.
class PdfChartHostHooks {
 public:
  virtual ~PdfChartHostHooks() = default;
  // The id of the song shown.
  virtual QString pdfChartSongId() const = 0;
  virtual const SettingsRepository& pdfChartSettings() const = 0;
  virtual DriftPdfChartRepository pdfChartRepository() const = 0;
  // The screen's shortcut rows as they stand (without the rows that do not
  // apply to a PDF while one is shown).
  virtual std::vector<ShortcutEntry> buildShortcutEntries() const = 0;
  // "Chart View" or "Performance".
  virtual QString pdfChartShortcutScreenName() const = 0;
  // False once the screen is closing.
  virtual bool isPdfChartHostMounted() const = 0;
  // The PDF state changed: show the PDF chart view over pdfChartFile()
  // while it is set, the ChordPro chart otherwise.
  virtual void rebuildPdfChart() = 0;
};

// The PDF chart of a reading screen: finds the current song's stored PDF,
// keeps the screen's shortcut rows registered in step with whether a PDF is
// shown, and owns the zoom. The screen owns it (as `owner`, also the owner
// of the shortcut registration) and calls resetPdfChart whenever it enters
// a song, disposePdfChartHost when it closes. UI thread; `hooks` and
// `timers` must outlive it.
class PdfChartHost final : public QObject {
  Q_OBJECT

 public:
  PdfChartHost(PdfChartHostHooks& hooks, QObject* owner, OneShotTimers& timers = systemTimers());

  // Looks the current song's PDF chart up and shows it. A lookup that
  // finishes after the song changed, or after the screen closed, changes
  // nothing.
  void loadPdfChart();
  // Forgets the shown PDF chart, then loadPdfChart.
  void resetPdfChart();
  // Registers the screen's rows again when whether a PDF is shown changed
  // (always the first time).
  void syncShortcutRegistration();
  // Disposes the zoom, which writes a pending change.
  void disposePdfChartHost();

  // The file of the PDF chart shown; none: the ChordPro chart shows.
  const std::optional<QString>& pdfChartFile() const { return file_; }
  // Whether the lookup for the current song finished, whatever it found.
  bool pdfChartLoaded() const { return loaded_; }
  // The stored row of the file shown, so that a replaced file reopens.
  const std::optional<PdfChartRef>& pdfChartStoredRef() const { return storedRef_; }

  // Built on first use.
  const PdfChartStore& pdfChartStore();
  PdfZoomController& pdfZoom();

 private:
  QCoro::Task<> lookUp(QString songId, int serial);

  PdfChartHostHooks& hooks_;
  QObject* owner_;
  OneShotTimers& timers_;
  std::optional<QString> file_;
  bool loaded_ = false;
  std::optional<PdfChartRef> storedRef_;
  std::optional<bool> registeredPdfState_;
  std::optional<PdfChartStore> store_;
  std::unique_ptr<PdfZoomController> zoom_;
  int lookupSerial_ = 0;
};

}  // namespace qv
