/*
 * Turns setlist entries into printable charts, and those charts into one PDF with its plain text.
 * Loading runs first; the build then goes to a worker, where one SheetBuilder does the work. It
 * makes unwrapped rows once, then measures a body size and composes page items in two passes: the
 * first wraps for the text, the second for the print at the chosen line spacing. Rendering walks
 * the page items in order, closes the current piece at an imported PDF and joins all pieces at the
 * end. Caches of rows, title bands and page counts are shared by these steps.
 */
#include "print/setlist_charts_sheet.h"

#include "art/pdf_chart_store.h"
#include "chords/unique_chords.h"
#include "core/errors.h"
#include "core/first_value.h"
#include "core/worker_run.h"
#include "print/chart_sheet_layout.h"
#include "print/chart_sheet_page.h"
#include "print/chart_sheet_wrap.h"
#include "print/print_pdf_writer.h"
#include "print/printable_text.h"
#include "reading/play_context.h"
#include "repositories/repositories.h"
#include "repositories/song_repository.h"

#include "chordpro/chordpro_parser.h"

#include <qcoro/qcorofuture.h>
#include <QElapsedTimer>
#include <QHash>
#include <algorithm>
#include <map>
#include <tuple>

namespace qv {

namespace {

// Slack for sums of floating-point heights: a chart that exactly fills a page still fits when its
// rows add up to a hair more.
constexpr double kFitTolerance = 1e-7;

const QString& nothingToPrint() {
  static const QString text = QStringLiteral("Nothing to print.");
  return text;
}

// Pagination and drawing both take the gap from here, so the space reserved between two charts is
// the space left on the page.
double chartGap(double bodySize) { return bodySize * kCompactFactor; }

std::optional<QString> nonBlank(const std::optional<QString>& text) {
  if (!text || text->trimmed().isEmpty()) return std::nullopt;
  return text->trimmed();
}

}  // namespace

// ---------------------------------------------------------------- loading

SetlistChartPtr setlistTextChart(const Song& song, const SetlistEntry& entry) {
  const ChordProSongPtr parsed = parseChordPro(song.chordproBody);
  // The key is resolved twice: without an entry, for the song's own key, and with the entry, whose
  // override then counts. The transposition is the distance between the two results.
  const auto effective =
      nonBlank(resolveEffectiveKey(static_cast<const SetlistEntry*>(nullptr), song.songKey, *parsed));
  const auto target = nonBlank(resolveEffectiveKey(&entry, song.songKey, *parsed));
  const int capo = resolveCapoFret(*parsed, &entry);
  const int declared = resolveDeclaredCapoFret(*parsed);
  const int offset = signedTransposeOffset(effective, target);
  auto chart = std::make_shared<SetlistChart>();
  chart->title = song.title;
  chart->artist = song.artist;
  // The key handed over here comes from the song's own key and declared capo; the entry's changes
  // enter through the offset and the capo.
  chart->chart = parsed->transposeInKey(offset, capo, soundingKeyForDisplay(*parsed, effective, declared));
  chart->key = target;
  chart->tempo = resolveEffectiveTempo(&entry, song.tempo, *parsed);
  chart->capo = capo;
  // A declared capo of 4 and a resolved capo of 1 give −3; equal capos give 0.
  chart->shapeShift = capo - declared;
  return chart;
}

// The entries are taken by value because the coroutine still reads them after suspending. The
// repositories are held by reference and must outlive the task.
QCoro::Task<std::vector<SetlistChartPtr>> loadSetlistCharts(const Repositories& repositories,
                                                            QList<SetlistEntry> entries) {
  // A set, so a song listed several times is fetched once; the loop below walks the entries
  // themselves and so keeps their order and repeats.
  QSet<QString> ids;
  for (const auto& entry : entries) {
    if (!entry.isBreak()) ids.insert(entry.songId);
  }
  auto songsRead = repositories.songs().getByIds(ids);
  const QList<Song> songs = co_await songsRead;
  auto pdfIdsRead = firstValueOf(repositories.pdfCharts().watchAllSongIds());
  const QSet<QString> pdfIds = co_await pdfIdsRead;
  QHash<QString, Song> byId;
  for (const auto& song : songs) byId.insert(song.id, song);

  // Remembers absent files too, so a repeated song is read from the store once either way. Its
  // charts also share one byte buffer, as QByteArray copies do until written, and the page count
  // cache is keyed by that buffer's address.
  QHash<QString, std::optional<QByteArray>> files;
  std::vector<SetlistChartPtr> charts;
  for (const auto& entry : entries) {
    if (entry.isBreak()) continue;
    const auto found = byId.constFind(entry.songId);
    if (found == byId.constEnd() || found->deleted) continue;
    const Song& song = *found;
    if (pdfIds.contains(song.id)) {
      if (!files.contains(song.id)) {
        auto read = repositories.pdfChartStore().bytesFor(song.id);
        std::optional<QByteArray> bytes = co_await read;
        files.insert(song.id, std::move(bytes));
      }
      // A stored file wins over ChordPro text. If the store has no bytes after all, control falls
      // through to the text, which is used unless the song is marked as PDF or the text is blank.
      if (const auto& bytes = files.value(song.id)) {
        auto chart = std::make_shared<SetlistChart>();
        chart->title = song.title;
        chart->pdf = *bytes;
        charts.push_back(std::move(chart));
        continue;
      }
    }
    if (song.chartIsPdf || song.chordproBody.trimmed().isEmpty()) continue;
    charts.push_back(setlistTextChart(song, entry));
  }
  co_return charts;
}

bool setlistChartsHaveText(const std::vector<SetlistChartPtr>& charts) {
  return std::any_of(charts.begin(), charts.end(), [](const SetlistChartPtr& chart) { return !chart->isPdf(); });
}

// ---------------------------------------------------------------- pagination

double SetlistChartRows::height() const { return band->height() + chartSheetItemsHeight(rows, bodySize); }

// Only the first part counts the band, in step with rendering, which draws the header for that
// part alone.
double SetlistChartFragment::height() const {
  return (first ? rows->band->height() : 0) + chartSheetItemsHeight(items, rows->bodySize);
}

// Fills pages greedily in list order. With 700 usable and charts of 300, 350 and 100 at body size
// 10, the first two take 300 + 11.6 + 350 = 661.6. The third would need 111.6 more, so it opens a
// new page and counts there as 100.
std::vector<SetlistFragmentPage> paginateSetlistCharts(const std::vector<SetlistChartRowsPtr>& group,
                                                       double usableHeight) {
  std::vector<SetlistFragmentPage> pages;
  SetlistFragmentPage current;
  double running = 0;
  const auto close = [&] {
    if (!current.empty()) pages.push_back(std::move(current));
    // A moved-from vector has no guaranteed content, so it is replaced before the next page is
    // filled.
    current = {};
    running = 0;
  };
  for (const auto& chart : group) {
    const double whole = chart->height();
    // The page in progress is closed before an oversized chart, and the chart's parts go straight
    // to the result. The page in progress stays empty, so the next chart starts a fresh page even
    // if the last part leaves room.
    if (whole > usableHeight + kFitTolerance) {
      close();
      // The first part has less room because the title band sits above it.
      const auto parts =
          paginateChartSheet(chart->rows, chart->bodySize, usableHeight - chart->band->height(), usableHeight);
      for (size_t i = 0; i < parts.size(); ++i) pages.push_back({{chart, parts[i], i == 0}});
      continue;
    }
    const double need = whole + (current.empty() ? 0 : chartGap(chart->bodySize));
    if (running + need > usableHeight + kFitTolerance) close();
    // The gap is worked out again rather than taken from the sum above, because close() may have
    // emptied the page, and a chart at the top has no gap.
    running += whole + (current.empty() ? 0 : chartGap(chart->bodySize));
    current.push_back({chart, chart->rows, true});
  }
  close();
  return pages;
}

// After the payload and height come the flags for permitting a break after the entry, for dropping
// it and for spanning, then the level. A gap is droppable, and neither a gap nor a band permits a
// break after itself, which ties both to what follows.
std::vector<ChartColumnEntry<SetlistColumnItem>> setlistColumnEntries(const std::vector<SetlistChartRowsPtr>& group) {
  std::vector<ChartColumnEntry<SetlistColumnItem>> entries;
  for (size_t i = 0; i < group.size(); ++i) {
    const auto& chart = group[i];
    if (i > 0)
      entries.push_back({{true, std::nullopt, chart}, chartGap(chart->bodySize), false, true, false, std::nullopt});
    entries.push_back({{false, std::nullopt, chart}, chart->band->height(), false, false, false, 0});
    for (auto& entry : chartSheetColumnEntries(chart->rows, chart->bodySize)) {
      entries.push_back({{false, std::move(entry.payload), chart},
                         entry.height,
                         entry.allowsBreakAfter,
                         entry.droppable,
                         entry.spans,
                         entry.level});
    }
  }
  return entries;
}

std::vector<SetlistColumnPage> paginateSetlistColumns(const std::vector<SetlistChartRowsPtr>& group,
                                                      double usableHeight) {
  // The call below reads the first chart, so an empty group must leave here. That chart's body
  // size sets the band gap for the whole group, which therefore has to share one size.
  if (group.empty()) return {};
  return flowChartColumns(setlistColumnEntries(group), chartSheetBandGap(group.front()->bodySize), usableHeight,
                          usableHeight);
}

// Charts too tall even at 9 must be split anyway, so they have no say. If one chart fits up to 12,
// another up to 10 and a third not at 9, then 12 and 11 fail on the second and the answer is 10.
double setlistDocumentBodySize(const std::vector<SetlistChartPtr>& textCharts, double usableHeight,
                               const std::function<SetlistChartRowsPtr(const SetlistChartPtr&, double)>& rowsAt) {
  const auto fits = [&](const SetlistChartPtr& chart, double size) {
    return rowsAt(chart, size)->height() <= usableHeight + kFitTolerance;
  };
  std::vector<SetlistChartPtr> fitting;
  for (const auto& chart : textCharts) {
    if (fits(chart, 9)) fitting.push_back(chart);
  }
  if (fitting.empty()) return 10;
  for (const double size : {12.0, 11.0, 10.0}) {
    if (std::all_of(fitting.begin(), fitting.end(), [&](const SetlistChartPtr& c) { return fits(c, size); })) {
      return size;
    }
  }
  return 9;
}

// ---------------------------------------------------------------- building

namespace {

// One page of output, except that a PDF item stands for all the pages of its file. Only the member
// matching the kind is filled.
struct PageItem {
  enum class Kind { pdf, fragments, columns };
  Kind kind = Kind::fragments;
  SetlistChartPtr pdf;
  SetlistFragmentPage fragments;
  SetlistColumnPage bands;
};

// Keeps references to its arguments, which must outlive it. The unwrapped rows must exist before
// measure(), and measure() must have filled the chosen rows before either compose method reads
// them.
class SheetBuilder {
 public:
  SheetBuilder(const PrintFonts& fonts, const std::vector<SetlistChartPtr>& charts, const PrintChartOptions& options,
               const QString& title, const PrintPdfJoining& joining, SetlistSheetWork& work)
      : fonts_(fonts),
        charts_(charts),
        options_(options),
        title_(printableLatin1(title)),
        joining_(joining),
        work_(work) {}

  PrintDocument run();

 private:
  // Measuring and composing must use the same footer value, or charts sized to fit one page may no
  // longer do so.
  double usableHeight(bool footer) const {
    const auto& f = options_.format;
    return f.height - f.marginTop - f.marginBottom - (footer ? kChartSheetFooterReserve : 0) - kChartSheetSafetyMargin;
  }
  std::vector<SetlistChartPtr> textCharts() const;
  QString chartMeta(const SetlistChart& chart) const;
  std::shared_ptr<const ChartTitleBand> bandAt(const SetlistChartPtr& chart, double size, bool narrow);
  SetlistChartRowsPtr rowsAt(const SetlistChartPtr& chart, double size, bool narrow = false);
  void measure(bool footer);
  std::vector<PageItem> compose(bool footer);
  std::vector<PageItem> composeColumns(bool footer, double columnSize);
  int pdfPages(const SetlistChart& chart);
  int countPages(const std::vector<PageItem>& items);
  std::vector<PageItem> measuredAndComposed();
  QString setlistText(const std::vector<PageItem>& items) const;
  const ChartSheetPage& rendererFor(const SetlistChartRowsPtr& rows);
  PrintDocument render(const std::vector<PageItem>& items, std::optional<double> columnSize);

  const PrintFonts& fonts_;
  const std::vector<SetlistChartPtr>& charts_;
  const PrintChartOptions& options_;
  const QString title_;
  const PrintPdfJoining& joining_;
  SetlistSheetWork& work_;
  const PrintContext context_ = printMeasurementContext();
  // Affects how rows are wrapped but is not in the key of the row cache, so that cache must be
  // emptied whenever this changes.
  bool textPreserving_ = true;
  std::map<const SetlistChart*, std::vector<ChartSheetItem>> unwrapped_;
  // Sizes are compared exactly; a repeated request hits because it passes the identical value
  // again.
  std::map<std::tuple<const SetlistChart*, double, bool>, SetlistChartRowsPtr> rows_;
  std::map<std::tuple<const SetlistChart*, double, bool>, std::shared_ptr<const ChartTitleBand>> bands_;
  // The one-column rows at the body size in force, one entry for each text chart.
  std::map<const SetlistChart*, SetlistChartRowsPtr> chosen_;
  // Compares buffer addresses, not contents.
  std::map<const char*, int> pageCounts_;
  // std::map keeps its elements in place, so a renderer reference stays valid while others are
  // added. The page items keep the rows used as keys alive during rendering.
  std::map<const SetlistChartRows*, ChartSheetPage> renderers_;
};

std::vector<SetlistChartPtr> SheetBuilder::textCharts() const {
  std::vector<SetlistChartPtr> out;
  for (const auto& chart : charts_) {
    if (!chart->isPdf()) out.push_back(chart);
  }
  return out;
}

QString SheetBuilder::chartMeta(const SetlistChart& chart) const {
  if (chart.isPdf()) return QString();
  const auto key = chart.key ? std::optional(displayKey(*chart.key, options_.notation)) : std::nullopt;
  return chartSheetMeta(chart.capo, key, chart.tempo);
}

// The map reference is null on the first request and is filled in place, so the next request for
// the same chart, size and width is a hit.
std::shared_ptr<const ChartTitleBand> SheetBuilder::bandAt(const SetlistChartPtr& chart, double size, bool narrow) {
  auto& band = bands_[{chart.get(), size, narrow}];
  ++(band ? work_.bandHits : work_.bandMisses);
  if (!band) {
    const double width = narrow ? chartSheetColumnWidth(options_.format, 2) : options_.format.contentWidth();
    band = std::make_shared<const ChartTitleBand>(chartSheetArtist(chart->artist), context_, fonts_,
                                                  printableLatin1(chartMeta(*chart)), printableLatin1(chart->title),
                                                  size, width);
  }
  return band;
}

// Uses the same fill-in-place scheme as bandAt(), which supplies the band. A chart whose unwrapped
// rows are not yet built makes at() throw.
SetlistChartRowsPtr SheetBuilder::rowsAt(const SetlistChartPtr& chart, double size, bool narrow) {
  auto& rows = rows_[{chart.get(), size, narrow}];
  ++(rows ? work_.rowHits : work_.rowMisses);
  if (!rows) {
    const auto& format = options_.format;
    const int full = chartSheetColumns(format, size);
    const auto wrapped = narrow ? wrapChartSheetRows(unwrapped_.at(chart.get()), chartSheetColumns(format, size, 2),
                                                     textPreserving_, full)
                                : wrapChartSheetRows(unwrapped_.at(chart.get()), full, textPreserving_);
    rows =
        std::make_shared<const SetlistChartRows>(SetlistChartRows{chart, wrapped, size, bandAt(chart, size, narrow)});
  }
  return rows;
}

// Fixes the body size and stores the rows for it. A given size is clamped, so 8 becomes 9 and 24
// becomes 20; otherwise one size is sought for all text charts. With PDF charts alone, nothing is
// chosen.
void SheetBuilder::measure(bool footer) {
  chosen_.clear();
  const auto texts = textCharts();
  // A lone text chart, even among PDF charts, gets its automatic size from the single-chart
  // layout. That layout asks for the band height at whatever size it tries.
  if (texts.size() == 1 && !options_.bodySize) {
    const auto& chart = texts.front();
    const auto layout = layoutChartSheet(
        unwrapped_.at(chart.get()), options_.format, [&](double s) { return bandAt(chart, s, false)->height(); },
        std::nullopt, 1, textPreserving_, footer);
    chosen_[chart.get()] = rowsAt(chart, layout.bodySize);
    return;
  }
  const double size =
      options_.bodySize ? std::clamp(*options_.bodySize, 9.0, 20.0)
                        : setlistDocumentBodySize(texts, usableHeight(footer),
                                                  [this](const SetlistChartPtr& c, double s) { return rowsAt(c, s); });
  for (const auto& chart : texts) chosen_[chart.get()] = rowsAt(chart, size);
}

// Text charts gather in a group until a PDF chart or the end of the list flushes it, which keeps
// the order. An empty group yields no pages, so neighbouring PDF charts leave no blank page
// between them.
std::vector<PageItem> SheetBuilder::compose(bool footer) {
  std::vector<PageItem> items;
  std::vector<SetlistChartRowsPtr> group;
  const auto flush = [&] {
    for (auto& page : paginateSetlistCharts(group, usableHeight(footer))) {
      items.push_back({PageItem::Kind::fragments, nullptr, std::move(page), {}});
    }
    group.clear();
  };
  for (const auto& chart : charts_) {
    if (chart->isPdf()) {
      flush();
      items.push_back({PageItem::Kind::pdf, chart, {}, {}});
    } else {
      group.push_back(chosen_.at(chart.get()));
    }
  }
  flush();
  return items;
}

// A group holds charts of one mode only, so a change of mode starts a new page just as a PDF chart
// does.
std::vector<PageItem> SheetBuilder::composeColumns(bool footer, double columnSize) {
  const double usable = usableHeight(footer);
  std::vector<PageItem> items;
  std::vector<SetlistChartRowsPtr> group;
  bool columns = true;
  const auto flush = [&] {
    if (columns) {
      for (auto& page : paginateSetlistColumns(group, usable)) {
        items.push_back({PageItem::Kind::columns, nullptr, {}, std::move(page)});
      }
    } else {
      for (auto& page : paginateSetlistCharts(group, usable)) {
        items.push_back({PageItem::Kind::fragments, nullptr, std::move(page), {}});
      }
    }
    group.clear();
  };
  for (const auto& chart : charts_) {
    if (chart->isPdf()) {
      flush();
      items.push_back({PageItem::Kind::pdf, chart, {}, {}});
      continue;
    }
    const auto narrow = rowsAt(chart, columnSize, true);
    const auto& one = chosen_.at(chart.get());
    // In automatic mode both layouts are tried on this chart alone, and two columns must save a
    // page to win: one page against two picks columns, one against one stays in one column.
    const bool mode = options_.columns == 2 ||
                      paginateSetlistColumns({narrow}, usable).size() < paginateSetlistCharts({one}, usable).size();
    if (mode != columns) {
      // Flushing comes before the switch, because flush reads the mode to decide how the charts
      // gathered so far are laid out.
      flush();
      columns = mode;
    }
    group.push_back(mode ? narrow : one);
  }
  flush();
  return items;
}

// The count is stored only once the file has opened, so a failure leaves no entry behind.
int SheetBuilder::pdfPages(const SetlistChart& chart) {
  const char* key = chart.pdf->constData();
  const auto found = pageCounts_.find(key);
  if (found != pageCounts_.end()) return found->second;
  const PrintPdfPtr opened = openPrintPdf(*chart.pdf, chart.title, joining_);
  return pageCounts_[key] = printPdfPageCount(*opened);
}

int SheetBuilder::countPages(const std::vector<PageItem>& items) {
  int count = 0;
  for (const auto& item : items) count += item.kind == PageItem::Kind::pdf ? pdfPages(*item.pdf) : 1;
  return count;
}

// The first round assumes a single page without a footer. If more pages result, measuring starts
// over as well as composing, since the reduced height can change the body size and not just the
// breaks. The second result stands, whatever its page count.
std::vector<PageItem> SheetBuilder::measuredAndComposed() {
  measure(false);
  auto items = compose(false);
  if (countPages(items) > 1) {
    measure(true);
    items = compose(true);
  }
  return items;
}

// Reads fragments and PDF items but no column bands, so it must be given one-column pages. A
// continued chart adds only its rows, so page breaks leave no mark in the text.
QString SheetBuilder::setlistText(const std::vector<PageItem>& items) const {
  QString text;
  bool firstHeader = true;
  const auto header = [&](const SetlistChart& chart) {
    if (!firstHeader) text += u'\n' + chartSheetTextRule() + u'\n';
    firstHeader = false;
    text += chartSheetHeaderText(chart.title, chart.artist, chartMeta(chart));
  };
  for (const auto& item : items) {
    if (item.kind == PageItem::Kind::pdf) {
      header(*item.pdf);
      continue;
    }
    for (const auto& fragment : item.fragments) {
      if (fragment.first) header(*fragment.rows->chart);
      text += chartSheetRowsText(fragment.items);
    }
  }
  return text + u'\n';
}

const ChartSheetPage& SheetBuilder::rendererFor(const SetlistChartRowsPtr& rows) {
  auto found = renderers_.find(rows.get());
  if (found == renderers_.end()) {
    found = renderers_
                .emplace(rows.get(), ChartSheetPage(*rows->band, rows->bodySize, options_.sectionColours,
                                                    options_.chordShading, options_.format.contentWidth(), fonts_))
                .first;
  }
  return found->second;
}

PrintDocument SheetBuilder::render(const std::vector<PageItem>& items, std::optional<double> columnSize) {
  const auto& format = options_.format;
  const QRectF body(format.marginLeft, format.marginTop, format.contentWidth(), format.bodyHeight());
  // Counted before drawing, since the first footer already names the total. Two chart pages, a PDF
  // of three pages and a last chart page make 6, and the drawn footers carry the numbers 1, 2 and
  // 6.
  const int total = countPages(items);
  QElapsedTimer clock;
  clock.start();
  std::vector<PrintDocument> pieces;
  std::vector<QString> titles;
  std::unique_ptr<PrintPdfWriter> writer;
  // Ends a run of drawn pages as one piece. Pieces and titles grow together, so the same index in
  // both describes the same piece.
  const auto flushDocument = [&] {
    if (writer && writer->pageCount() > 0) {
      PrintDocument piece;
      piece.pageCount = writer->pageCount();
      piece.bytes = writer->finish();
      pieces.push_back(std::move(piece));
      titles.push_back(title_);
    }
    writer.reset();
  };
  const auto footer = [&](const ChartSheetPage& renderer, int page) {
    if (total > 1) renderer.buildFooter(*writer, context_, chartSheetFooter(title_, page, total), body);
  };
  int page = 0;
  for (const auto& item : items) {
    if (item.kind == PageItem::Kind::pdf) {
      // Pages drawn so far must become a piece first, or the imported file would come out ahead of
      // them.
      flushDocument();
      const int count = pdfPages(*item.pdf);
      pieces.push_back({*item.pdf->pdf, count, std::nullopt, std::nullopt, std::nullopt});
      titles.push_back(item.pdf->title);
      page += count;
      continue;
    }
    ++page;
    // Made on demand, so PDF charts at either end or in a row produce no empty piece.
    if (!writer) writer = makePrintPdfWriter(QString());
    writer->beginPage(format.width, format.height);
    QPointF cursor = body.topLeft();
    if (item.kind == PageItem::Kind::fragments) {
      for (size_t k = 0; k < item.fragments.size(); ++k) {
        const auto& fragment = item.fragments[k];
        const auto& renderer = rendererFor(fragment.rows);
        // The same gap that pagination reckoned with; a larger one could push the last rows past
        // the usable height.
        if (k > 0) cursor.ry() += chartGap(fragment.rows->bodySize);
        if (fragment.first) cursor.ry() += renderer.header(*writer, cursor);
        for (const auto& row : fragment.items) cursor.ry() += renderer.row(*writer, context_, row, cursor);
      }
      if (!item.fragments.empty()) footer(rendererFor(item.fragments.front().rows), page);
      continue;
    }
    const double size = columnSize.value_or(12);
    // Answers the height an entry takes. A gap draws nothing, and an entry without a row is a
    // title band.
    const ChartSheetItemDrawer<SetlistColumnItem> draw = [&](const SetlistColumnItem& entry, const QPointF& at,
                                                             double width) {
      if (entry.gap) return chartGap(size);
      const auto& renderer = rendererFor(entry.rows);
      if (!entry.row) return renderer.header(*writer, at);
      return renderer.row(*writer, context_, *entry.row, at, width);
    };
    chartSheetBandWidgets(*writer, item.bands, chartSheetBandGap(size), draw, format.contentWidth(), cursor);
    for (const auto& band : item.bands) {
      // The footer only needs some renderer of this page, so the first entry of the first band
      // with content will do, from the right column if the left is empty. The break keeps it to
      // one footer.
      const auto& first = band.left.empty() ? band.right : band.left;
      if (first.empty()) continue;
      footer(rendererFor(first.front().rows), page);
      break;
    }
  }
  flushDocument();
  work_.writeSeconds += double(clock.nsecsElapsed()) / 1e9;
  clock.restart();
  PrintDocument merged = mergeChartDocumentsNow(pieces, joining_, titles);
  work_.joinSeconds += double(clock.nsecsElapsed()) / 1e9;
  return merged;
}

PrintDocument SheetBuilder::run() {
  if (charts_.empty()) throw StateError(nothingToPrint());
  // A single text chart goes to the chart sheet's own builder unless one column is set; the title,
  // the joining settings and the work counts play no part there.
  if (options_.columns != 1 && charts_.size() == 1 && !charts_.front()->isPdf()) {
    const auto& chart = *charts_.front();
    if (!chart.chart) throw StateError(nothingToPrint());
    return chartSheetDocument(
        fonts_, {chart.chart, chart.title, chart.artist, chart.key, chart.tempo, chart.capo, chart.shapeShift},
        options_);
  }
  // One object serves the whole loop: the fields that differ between charts are overwritten each
  // time, so nothing carries over from the chart before.
  ChartSheetRowOptions rowOptions;
  rowOptions.inlineChords = options_.inlineChords;
  rowOptions.notation = options_.notation;
  rowOptions.showChords = options_.showChords;
  rowOptions.showComments = options_.showComments;
  for (const auto& chart : textCharts()) {
    rowOptions.artist = chart->artist;
    rowOptions.key = chart->key;
    rowOptions.tempo = chart->tempo;
    rowOptions.title = chart->title;
    rowOptions.shapeShift = chart->shapeShift;
    unwrapped_[chart.get()] = buildChartSheetRows(chart->chart, rowOptions);
  }

  // First pass: the text, wrapped as text keeps it.
  textPreserving_ = true;
  const auto textItems = measuredAndComposed();
  if (textItems.empty()) throw StateError(nothingToPrint());
  // Taken before the second pass, which wraps the rows differently and may turn the pages into
  // columns.
  const QString text = setlistText(textItems);

  // Second pass: the print, at the chosen line spacing.
  textPreserving_ = false;
  for (auto& [chart, rows] : unwrapped_) {
    for (auto& row : rows) row = row.withSpacing(options_.lineSpacing);
  }
  // Neither the wrapping mode nor the line spacing is in the cache key, so rows from the first
  // pass would be handed out again. Title bands depend on neither and stay cached.
  rows_.clear();
  chosen_.clear();
  // Needed for columns too, as composeColumns() compares against the one-column rows chosen here.
  auto items = measuredAndComposed();

  std::optional<double> columnSize;
  const auto texts = textCharts();
  if (options_.columns != 1) {
    // Without a given size, a size passes the test when the rows of all text charts fit the
    // characters of a half-width column, so one size serves every column page.
    columnSize = options_.bodySize ? std::clamp(*options_.bodySize, 9.0, 20.0) : chartSheetNoWrapSize([&](double s) {
      const int characters = chartSheetColumns(options_.format, s, 2);
      return std::all_of(texts.begin(), texts.end(), [&](const SetlistChartPtr& chart) {
        return chartSheetRowsFit(unwrapped_.at(chart.get()), characters);
      });
    });
    items = composeColumns(false, *columnSize);
    // Only composing is repeated for the footer: the column size does not depend on the page's
    // usable height.
    if (countPages(items) > 1) items = composeColumns(true, *columnSize);
  }

  PrintDocument document = render(items, columnSize);
  document.text = text;
  std::vector<double> sizes;
  // The range covers the sizes on the pages. In automatic mode, column pages at 11 and one-column
  // pages at 12 give 11 and 12. PDF charts add no size, so a document of PDFs alone leaves both
  // limits unset.
  if (!texts.empty()) {
    if (options_.columns == 2) {
      sizes.push_back(*columnSize);
    } else if (options_.columns == 0) {
      for (const auto& item : items) {
        if (item.kind == PageItem::Kind::columns) sizes.push_back(*columnSize);
        for (const auto& fragment : item.fragments) sizes.push_back(fragment.rows->bodySize);
      }
    } else {
      for (const auto& [chart, rows] : chosen_) sizes.push_back(rows->bodySize);
    }
  }
  if (!sizes.empty()) {
    document.minBodySize = *std::min_element(sizes.begin(), sizes.end());
    document.maxBodySize = *std::max_element(sizes.begin(), sizes.end());
  }
  return document;
}

}  // namespace

PrintDocument setlistChartsDocument(const PrintFonts& fonts, const std::vector<SetlistChartPtr>& charts,
                                    const PrintChartOptions& options, const QString& title,
                                    const PrintPdfJoining& joining, SetlistSheetWork* work) {
  // Gives the builder something to count into when the caller passes no work.
  SetlistSheetWork ignored;
  return SheetBuilder(fonts, charts, options, title, joining, work ? *work : ignored).run();
}

QCoro::Task<PrintDocument> buildSetlistChartsSheet(std::vector<SetlistChartPtr> charts, PrintChartOptions options,
                                                   QString title, PrintPdfJoining joining) {
  if (charts.empty()) throw StateError(nothingToPrint());
  auto loading = loadPrintFonts();
  const PrintFonts fonts = co_await loading;
  // The closure owns all it reads, so the worker does not reach into this coroutine's state.
  auto building = runOnWorker(
      [fonts, charts = std::move(charts), options = std::move(options), title = std::move(title),
       joining = std::move(joining)] { return setlistChartsDocument(fonts, charts, options, title, joining); });
  co_return co_await building;
}

}  // namespace qv
