#pragma once

// One ChordPro chart as a finished print: the PDF pages (title band on the
// first, a footer on each when there are two or more) and the plain text of
// the same chart, wrapped as a one-column compact print would be. The small
// text functions are shared with the setlist charts sheet.

#include "chordpro/chart_model.h"
#include "chordpro/notation.h"
#include "print/chart_sheet_rows.h"
#include "print/print_document.h"
#include "print/print_fonts.h"
#include "settings/print_page_settings.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>
#include <vector>

namespace qv {

// How charts print: the options the print preview offers.
struct PrintChartOptions {
  // None is automatic.
  std::optional<double> bodySize = std::nullopt;
  bool chordShading = false;
  bool sectionColours = false;
  // 0 automatic, 1 or 2.
  int columns = 1;
  bool inlineChords = false;
  PrintLineSpacing lineSpacing = PrintLineSpacing::compact;
  ChordNotation notation = ChordNotation::standard;
  PrintPageFormat format = printPageFormat(PrintPageFormat::letter());
  bool showChords = true;
  bool showComments = true;
};

// One chart to print with the values its title band shows.
struct ChartSheetChart {
  // Parsed and already transposed for printing.
  ChordProSongPtr chart;
  QString title;
  std::optional<QString> artist = std::nullopt;
  // In standard notation.
  std::optional<QString> key = std::nullopt;
  std::optional<qint64> tempo = std::nullopt;
  // Shown in the meta line when not 0.
  int capo = 0;
  // The capo minus the chart's declared capo; lowers printed chord shapes.
  int shapeShift = 0;
};

// The document of `chart`. Fonts are loaded on the calling (UI) thread; the
// layout and the PDF are made on one worker. Font and writer failures are
// passed on.
QCoro::Task<PrintDocument> buildChartSheet(ChartSheetChart chart, PrintChartOptions options);

// The same, made synchronously with fonts already loaded. Any thread.
PrintDocument chartSheetDocument(const PrintFonts& fonts, const ChartSheetChart& chart,
                                 const PrintChartOptions& options);

// "Key <key>", "<tempo> bpm" and "Capo <fret>" (each only when present; no
// capo 0), joined by " · ".
QString chartSheetMeta(int capo, const std::optional<QString>& key, std::optional<qint64> tempo);
// The title, " - " and the artist when there is one, a line break; the
// meta and a line break when there is meta; a blank line.
QString chartSheetHeaderText(const QString& title, const std::optional<QString>& artist, const QString& meta);
// The header, the rows' text, and one more line break.
QString chartSheetText(const QString& title, const std::vector<ChartSheetItem>& rows,
                       const std::optional<QString>& artist, const QString& meta);
// 60 "=": the line between charts in a setlist's text.
QString chartSheetTextRule();
// "<title> - <page>/<count>".
QString chartSheetFooter(const QString& title, int page, int pageCount);

// The printable form of a trimmed artist; none when missing or blank.
std::optional<QString> chartSheetArtist(const std::optional<QString>& artist);

}  // namespace qv
