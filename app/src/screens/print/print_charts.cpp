/*
 * Loads the charts of a list of songs and opens them in the print preview, one run at a time for
 * the whole process. printCharts reads the display options from the widget, loads charts and
 * stored settings, and hands the preview two functions that lay out the sheet on demand. Errors
 * end in a message to the user and do not reach the caller.
 */
#include "screens/print/print_charts.h"

#include "core/background_task.h"
#include "core/errors.h"
#include "core/process_state.h"
#include "export/filename.h"
#include "print/chart_sheet.h"
#include "print/setlist_charts_sheet.h"
#include "repositories/repositories.h"
#include "repositories/settings_repository.h"
#include "screens/print/print_preview_screen.h"
#include "ui/foundation/settings_scopes.h"
#include "ui/widgets/validation_feedback.h"

namespace qv {
namespace {

PrintChartsRun printRunState = PrintChartsRun::idle;
const ProcessStateReset resetPrintRun([] { printRunState = PrintChartsRun::idle; });

// Clears the run on every way out of it.
struct PrintRunEnd {
  PrintRunEnd() = default;
  PrintRunEnd(const PrintRunEnd&) = delete;
  PrintRunEnd& operator=(const PrintRunEnd&) = delete;
  ~PrintRunEnd() { printRunState = PrintChartsRun::idle; }
};

// A setting that was never stored counts as on.
QCoro::Task<bool> settingOrTrue(const DriftSettingsRepository& settings, QString key) {
  QCoro::Task<std::optional<bool>> reading = settings.getBool(std::move(key));
  const std::optional<bool> stored = co_await std::move(reading);
  const bool value = stored.value_or(true);
  co_return value;
}

}  // namespace

PrintChartsRun printChartsRun() { return printRunState; }

// The list position becomes the order, and a repeated id gives a repeated entry: ids a, b, a get
// the orders 0, 1, 2.
QList<SetlistEntry> plainChartEntries(const QStringList& songIds) {
  QList<SetlistEntry> entries;
  entries.reserve(songIds.size());
  for (qsizetype index = 0; index < songIds.size(); ++index) {
    SetlistEntry entry;
    entry.songId = songIds.at(index);
    entry.order = index;
    entries.push_back(std::move(entry));
  }
  return entries;
}

QCoro::Task<> printCharts(QWidget* context, QList<SetlistEntry> entries,
                          std::shared_ptr<const Repositories> repositories, QString title) {
  // This return must stay ahead of PrintRunEnd; otherwise a refused second call would reset the
  // state of the run in progress.
  if (printRunState != PrintChartsRun::idle) co_return;
  printRunState = PrintChartsRun::running;
  const PrintRunEnd end;
  // The scopes are read before the first co_await, since `context` may be destroyed while the task
  // is suspended.
  PrintChartOptions base;
  base.notation = ChordNotationScope::read(context);
  base.inlineChords = ChordPositionScope::of(context).value() == ChordPosition::inline_;
  base.chordShading = ChordShadingScope::of(context).value() != ChordShading::off;
  base.sectionColours = SectionColourScope::of(context).value();
  const StillThere alive(context);
  try {
    printRunState = PrintChartsRun::loading;
    QCoro::Task<std::vector<SetlistChartPtr>> loading = loadSetlistCharts(*repositories, std::move(entries));
    const std::vector<SetlistChartPtr> charts = co_await std::move(loading);
    QCoro::Task<bool> readingChords = settingOrTrue(repositories->settings(), QStringLiteral("show_chords"));
    base.showChords = co_await std::move(readingChords);
    QCoro::Task<bool> readingComments = settingOrTrue(repositories->settings(), QStringLiteral("show_comments"));
    base.showComments = co_await std::move(readingComments);
    // From here to the opening of the preview nothing suspends, so one check covers the uses of
    // `context` in between.
    if (!alive) co_return;
    if (charts.empty()) {
      showValidationMessage(context, QStringLiteral("Nothing to print."));
      co_return;
    }
    PrintPreviewRequest request;
    request.title = title;
    request.fileName = sanitizeFilename(title);
    // The first layout ignores any earlier choice of size, columns or spacing. Both functions
    // capture by value, as the preview may call them when this frame is gone.
    request.build = [charts, base, title](PrintPageFormat format) {
      PrintChartOptions options = base;
      options.format = format;
      options.bodySize = std::nullopt;
      options.columns = 1;
      options.lineSpacing = PrintLineSpacing::compact;
      return buildSetlistChartsSheet(charts, options, title);
    };
    // Notation, section colours and comments still come from `base`; the preview's choices replace
    // only the rest.
    request.rebuild = [charts, base, title](PrintPageFormat format, PrintRebuildOptions chosen) {
      PrintChartOptions options = base;
      options.format = format;
      options.bodySize = chosen.bodySize;
      options.chordShading = chosen.chordShading;
      options.columns = chosen.columns;
      options.inlineChords = chosen.inlineChords;
      options.lineSpacing = chosen.lineSpacing;
      options.showChords = chosen.showChords;
      return buildSetlistChartsSheet(charts, options, title);
    };
    request.showChords = base.showChords;
    request.inlineChords = base.inlineChords;
    request.chordShading = base.chordShading;
    // Points at the settings but shares ownership of the whole repositories object, which keeps it
    // alive as long as the request holds this pointer.
    request.settings = std::shared_ptr<const SettingsRepository>(repositories, &repositories->settings());
    request.hasText = setlistChartsHaveText(charts);
    QCoro::Task<> opening = showPrintPreview(context, std::move(request));
    co_await std::move(opening);
    printRunState = PrintChartsRun::previewOpened;
  } catch (...) {
    // With the widget gone there is nowhere to show the message, so the error is dropped.
    if (alive) {
      showValidationMessage(context,
                            QStringLiteral("Could not print charts: ") + describeException(std::current_exception()));
    }
  }
}

}  // namespace qv
