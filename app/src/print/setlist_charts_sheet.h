#pragma once

// The charts of a setlist (or of songs picked in the library) as one PDF:
// ChordPro charts laid out with the chart sheet, packed onto pages in one
// column, two columns or the automatic mode at one body size, and imported
// PDF charts inserted page for page in their place; footers number the
// pages across the inserted ones. Loading reads the repositories on the UI
// thread; a build lays out and renders on one worker, opens PDFs on
// workers, and hands its document back to the loop.

#include "chordpro/chart_model.h"
#include "print/chart_columns.h"
#include "print/chart_sheet.h"
#include "print/chart_sheet_rows.h"
#include "print/chart_title_band.h"
#include "print/print_document.h"
#include "print/print_pdf_join.h"
#include "records/setlist.h"
#include "records/song.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

class Repositories;

// One printable chart. Compared by identity: a song listed twice gives two.
struct SetlistChart {
  QString title;
  // None for a PDF chart.
  std::optional<QString> artist;
  // Already transposed; none for a PDF chart.
  ChordProSongPtr chart;
  // The imported file; present exactly for a PDF chart.
  std::optional<QByteArray> pdf;
  // The target key, in standard notation.
  std::optional<QString> key;
  std::optional<qint64> tempo;
  int capo = 0;
  // The capo minus the chart's declared capo; may be negative.
  int shapeShift = 0;

  bool isPdf() const { return pdf.has_value(); }
};
using SetlistChartPtr = std::shared_ptr<const SetlistChart>;

// The printable charts of `entries` in order: breaks, missing and deleted
// songs, songs marked as PDF whose file is gone and blank charts are left
// out; a song with a stored PDF file is a PDF chart (its file read once per
// song). UI thread.
QCoro::Task<std::vector<SetlistChartPtr>> loadSetlistCharts(const Repositories& repositories,
                                                            QList<SetlistEntry> entries);

// The song's chart transposed to the entry's key override (blank counts as
// none), with the entry's capo and tempo overrides applied.
SetlistChartPtr setlistTextChart(const Song& song, const SetlistEntry& entry);

bool setlistChartsHaveText(const std::vector<SetlistChartPtr>& charts);

// A text chart laid out at one body size and width.
struct SetlistChartRows {
  SetlistChartPtr chart;
  std::vector<ChartSheetItem> rows;
  double bodySize = 12;
  std::shared_ptr<const ChartTitleBand> band;

  // The band plus every row.
  double height() const;
};
using SetlistChartRowsPtr = std::shared_ptr<const SetlistChartRows>;

// The part of one chart placed on one page; the first part carries the
// title band.
struct SetlistChartFragment {
  SetlistChartRowsPtr rows;
  std::vector<ChartSheetItem> items;
  bool first = true;

  double height() const;
};
using SetlistFragmentPage = std::vector<SetlistChartFragment>;

// One entry of the two-column flow: a gap between charts, a chart's title
// band (no row) or one of its rows.
struct SetlistColumnItem {
  bool gap = false;
  std::optional<ChartSheetItem> row;
  SetlistChartRowsPtr rows;
};
using SetlistColumnPage = std::vector<ChartColumnBand<SetlistColumnItem>>;

// Charts packed onto pages of `usableHeight`, separated by gaps of body
// size × 1.16; a chart taller than a page is split over pages of its own.
std::vector<SetlistFragmentPage> paginateSetlistCharts(const std::vector<SetlistChartRowsPtr>& group,
                                                       double usableHeight);
// The column entries of a group: a gap before every chart but the first,
// the title band kept with what follows it, then the chart's own entries.
std::vector<ChartColumnEntry<SetlistColumnItem>> setlistColumnEntries(const std::vector<SetlistChartRowsPtr>& group);
// The group flowed into two-column pages; nothing for an empty group.
std::vector<SetlistColumnPage> paginateSetlistColumns(const std::vector<SetlistChartRowsPtr>& group,
                                                      double usableHeight);

// One body size for every text chart: the first of 12, 11, 10 at which
// every chart that fits one page at 9 fits, else 9; 10 when none fits at 9.
// `rowsAt` gives a chart's one-column rows at a size.
double setlistDocumentBodySize(const std::vector<SetlistChartPtr>& textCharts, double usableHeight,
                               const std::function<SetlistChartRowsPtr(const SetlistChartPtr&, double)>& rowsAt);

// The document of `charts`; `title` (the setlist's name) heads the footers.
// Fails with "Nothing to print." for an empty list, and with libqpdf's
// message or the open time-out for an imported PDF that does not open;
// every document opened for the build is closed first.
QCoro::Task<PrintDocument> buildSetlistChartsSheet(std::vector<SetlistChartPtr> charts, PrintChartOptions options,
                                                   QString title, PrintPdfJoining joining = {});

// How much work a build did, for benchmarks: cache hits and misses of the
// wrapped rows and title bands, and the time spent writing and joining.
struct SetlistSheetWork {
  int rowHits = 0;
  int rowMisses = 0;
  int bandHits = 0;
  int bandMisses = 0;
  double writeSeconds = 0;
  double joinSeconds = 0;
};

// The same with fonts loaded, synchronously. A worker. `work`, when given,
// is raised by this build's counts.
PrintDocument setlistChartsDocument(const PrintFonts& fonts, const std::vector<SetlistChartPtr>& charts,
                                    const PrintChartOptions& options, const QString& title,
                                    const PrintPdfJoining& joining = {}, SetlistSheetWork* work = nullptr);

}  // namespace qv
