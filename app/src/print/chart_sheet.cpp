/*
 * Turns one parsed chart into a finished PDF and a plain-text copy of it. buildChartSheet waits
 * for the fonts and hands the rest to a worker, where chartSheetDocument builds the rows, lays
 * them out twice and draws the first layout. That one follows the chosen spacing and columns; the
 * second is compact and one column wide and only supplies the text. Both layouts and the page
 * drawer take the title band from one cache keyed by body size.
 */
#include "print/chart_sheet.h"

#include "core/worker_run.h"
#include "print/chart_sheet_layout.h"
#include "print/chart_sheet_page.h"
#include "print/chart_title_band.h"
#include "print/print_pdf_writer.h"
#include "print/printable_text.h"

#include <qcoro/qcorofuture.h>
#include <QStringList>
#include <map>

namespace qv {

namespace {

std::optional<QString> shownKey(const std::optional<QString>& key, ChordNotation notation) {
  if (!key) return std::nullopt;
  return displayKey(*key, notation);
}

}  // namespace

// A blank key counts as no key, and only a capo of exactly 0 is left out. Key " G ", tempo 120 and
// capo 2 give "Key G · 120 bpm · Capo 2"; with nothing to show the result is empty, and
// chartSheetHeaderText then drops the whole meta line.
QString chartSheetMeta(int capo, const std::optional<QString>& key, std::optional<qint64> tempo) {
  QStringList parts;
  if (key && !key->trimmed().isEmpty()) parts << QStringLiteral("Key ") + key->trimmed();
  if (tempo) parts << QString::number(*tempo) + QStringLiteral(" bpm");
  if (capo != 0) parts << QStringLiteral("Capo ") + QString::number(capo);
  return parts.join(QStringLiteral(" \u00B7 "));
}

QString chartSheetHeaderText(const QString& title, const std::optional<QString>& artist, const QString& meta) {
  QString out = printableLatin1(title);
  // Trimming only decides whether there is an artist; the text added is untrimmed.
  // chartSheetDocument passes an artist that chartSheetArtist has already trimmed.
  if (artist && !artist->trimmed().isEmpty()) out += QStringLiteral(" - ") + printableLatin1(*artist);
  out += u'\n';
  if (!meta.isEmpty()) out += printableLatin1(meta) + u'\n';
  out += u'\n';
  return out;
}

QString chartSheetText(const QString& title, const std::vector<ChartSheetItem>& rows,
                       const std::optional<QString>& artist, const QString& meta) {
  return chartSheetHeaderText(title, artist, meta) + chartSheetRowsText(rows) + u'\n';
}

QString chartSheetTextRule() { return QString(60, u'='); }

QString chartSheetFooter(const QString& title, int page, int pageCount) {
  return title + QStringLiteral(" - ") + QString::number(page) + u'/' + QString::number(pageCount);
}

std::optional<QString> chartSheetArtist(const std::optional<QString>& artist) {
  if (!artist || artist->trimmed().isEmpty()) return std::nullopt;
  return printableLatin1(artist->trimmed());
}

PrintDocument chartSheetDocument(const PrintFonts& fonts, const ChartSheetChart& chart,
                                 const PrintChartOptions& options) {
  ChartSheetRowOptions rowOptions;
  rowOptions.artist = chart.artist;
  rowOptions.key = chart.key;
  rowOptions.tempo = chart.tempo;
  rowOptions.title = chart.title;
  rowOptions.shapeShift = chart.shapeShift;
  rowOptions.inlineChords = options.inlineChords;
  rowOptions.notation = options.notation;
  rowOptions.showChords = options.showChords;
  rowOptions.showComments = options.showComments;
  rowOptions.lineSpacing = options.lineSpacing;
  const auto rows = buildChartSheetRows(chart.chart, rowOptions);

  const QString title = printableLatin1(chart.title);
  const auto artist = chartSheetArtist(chart.artist);
  const auto context = printMeasurementContext();
  const PrintPageFormat& format = options.format;
  const double width = format.contentWidth();
  const QString meta = chartSheetMeta(chart.capo, shownKey(chart.key, options.notation), chart.tempo);
  const QString printableMeta = printableLatin1(meta);
  std::map<double, ChartTitleBand> bands;
  // Builds the band for a size on first request and keeps it, since the layouts ask for the same
  // sizes repeatedly. Handing out references works because inserting into a std::map leaves its
  // existing elements in place.
  const auto bandAt = [&](double s) -> const ChartTitleBand& {
    auto found = bands.find(s);
    if (found == bands.end()) {
      found = bands.emplace(s, ChartTitleBand(artist, context, fonts, printableMeta, title, s, width)).first;
    }
    return found->second;
  };
  const TitleBandHeight bandHeight = [&](double s) { return bandAt(s).height(); };

  const auto print = layoutChartSheet(rows, format, bandHeight, options.bodySize, options.columns);
  std::vector<ChartSheetItem> compactRows;
  compactRows.reserve(rows.size());
  for (const auto& row : rows) compactRows.push_back(row.withSpacing(PrintLineSpacing::compact));
  // Text-preserving and in one column whatever the print uses. With an automatic body size this
  // layout picks its own, which may differ from the printed one, so its rows must not be drawn
  // with print.bodySize.
  const auto text = layoutChartSheet(compactRows, format, bandHeight, options.bodySize, 1, true);

  const auto writer = makePrintPdfWriter(title);
  const ChartSheetPage page(bandAt(print.bodySize), print.bodySize, options.sectionColours, options.chordShading, width,
                            fonts);
  const QRectF body(format.marginLeft, format.marginTop, width, format.bodyHeight());
  const int count = int(print.pages.size());
  for (int j = 0; j < count; ++j) {
    writer->beginPage(format.width, format.height);
    // Only documents of two or more pages get a footer, the same condition under which the layout
    // keeps space for it.
    const std::optional<QString> footer =
        count >= 2 ? std::optional(chartSheetFooter(title, j + 1, count)) : std::nullopt;
    // Bands are set only by a two-column layout, which fills one entry of print.pages per page of
    // bands, so j indexes both.
    if (print.bands) {
      page.buildColumns(*writer, context, (*print.bands)[size_t(j)], footer, j == 0, body);
    } else {
      page.build(*writer, context, print.pages[size_t(j)], footer, j == 0, body);
    }
  }

  // Page divisions mean nothing in the text, so the pages are joined again; blanks dropped at the
  // top of later pages stay dropped.
  std::vector<ChartSheetItem> textRows;
  for (const auto& each : text.pages) textRows.insert(textRows.end(), each.begin(), each.end());
  PrintDocument document;
  document.bytes = writer->finish();
  document.pageCount = count;
  document.text = chartSheetText(title, textRows, artist, meta);
  document.minBodySize = print.bodySize;
  document.maxBodySize = print.bodySize;
  return document;
}

// Chart and options are taken by value because the coroutine may suspend while the fonts load,
// after the caller's arguments are gone. The worker gets its own copies.
QCoro::Task<PrintDocument> buildChartSheet(ChartSheetChart chart, PrintChartOptions options) {
  auto loading = loadPrintFonts();
  const PrintFonts fonts = co_await loading;
  auto building = runOnWorker([fonts, chart = std::move(chart), options = std::move(options)] {
    return chartSheetDocument(fonts, chart, options);
  });
  co_return co_await building;
}

}  // namespace qv
