/*
 * Prints a setlist as a large-type list of numbered songs and breaks. The entries are first turned
 * into rows with running totals, then split into pages at the smallest type size, and each page is
 * finally enlarged on its own as far as its rows allow. Pagination, the choice of size and drawing
 * share the same row and header heights, all multiples of the font size, so a change to one drawn
 * height has to be made in the measuring functions as well.
 */
#include "print/stage_sheet.h"

#include "chordpro/duration.h"
#include "core/worker_run.h"
#include "print/print_fonts.h"
#include "print/print_pdf_writer.h"
#include "print/print_text.h"
#include "print/printable_text.h"

#include <qcoro/qcorofuture.h>
#include <algorithm>

namespace qv {

namespace {

constexpr double kSmallest = 16;
constexpr double kLargest = 30;
const PrintColor kNumberInk = PrintColor::grey(138 / 255.0);
const PrintColor kLengthInk = PrintColor::grey(102 / 255.0);

// The title row, a rule 1 thick and the space below it: 24 + 1 + 8 = 33 at size 20. It must equal
// what the page's header() moves down by, or the rows would not fit as measured.
double headerHeight(double s) { return 1.2 * s + 1 + 0.4 * s; }

// Rows and available height both depend on the size, so each is worked out afresh for every size
// tried. The tiny tolerance keeps rounding from rejecting an exact fit.
bool fits(const std::vector<StageSheetItem>& rows, const PrintPageFormat& format, bool footnote, double s) {
  double used = 0;
  for (const auto& row : rows) used += stageSheetItemHeight(row, s);
  return used <= stageSheetBodyHeight(format, footnote, s) + 1e-9;
}

// One page of the sheet at its own size.
class StageSheetPage {
 public:
  StageSheetPage(const StageSheetContent& content, const PrintFonts& fonts, double size, double width)
      : content_(content),
        s_(size),
        width_(width),
        boldFonts_{fonts.sansBold, fonts.monoBold, fonts.symbols},
        plainFonts_{fonts.sans, fonts.mono, fonts.symbols} {}

  void draw(PrintCanvas& canvas, const std::vector<StageSheetItem>& rows, const QRectF& body) const {
    double y = header(canvas, body.topLeft());
    for (const auto& row : rows) {
      const QPointF at(body.left(), y);
      if (const auto* song = std::get_if<StageSheetSong>(&row)) {
        songRow(canvas, *song, at);
      } else {
        breakRow(canvas, std::get<StageSheetBreak>(row), at);
      }
      y += stageSheetItemHeight(row, s_);
    }
    if (content_.showsFootnote()) {
      // This takes 0.75 of the 1.15 font sizes set aside for the footnote; the other 0.4 stays
      // clear above it.
      const double height = 0.75 * s_;
      line(canvas, stageSheetFootnote(content_.missingCount), lengthStyle(),
           QRectF(body.left(), body.bottom() - height, width_, height));
    }
  }

 private:
  PrintTextStyle bold(double size) const { return {boldFonts_, size, 0, {}}; }
  PrintTextStyle lengthStyle() const { return {plainFonts_, 0.55 * s_, 0, kLengthInk}; }

  // `text` on one line in `box`, flush left or right, fitted to the box.
  void line(PrintCanvas& canvas, const QString& text, const PrintTextStyle& style, const QRectF& box,
            bool right = false) const {
    const PrintedLine printed = printedText(context_, printableLatin1(text), style, box.width());
    // Flush right uses the width of the text as printed, so the last glyph ends at the box edge.
    const double x = right ? box.right() - printed.width : box.left();
    canvas.drawText(printed, QRectF(x, box.top(), printed.width, box.height()));
  }

  double header(PrintCanvas& canvas, const QPointF& at) const {
    const QRectF row(at, QSizeF(width_, 1.2 * s_));
    // The name stops 4 font sizes short of the right edge, 80 at size 20, to leave room for the
    // total drawn in the same row.
    line(canvas, content_.name, bold(0.6 * s_), QRectF(row.topLeft(), QSizeF(width_ - 4 * s_, row.height())));
    if (content_.anyLength) {
      const QString total =
          QStringLiteral("Total ") + formatSpanDuration(content_.totalSeconds, content_.missingCount > 0);
      line(canvas, total, bold(0.7 * s_), row, true);
    }
    canvas.fillRect(QRectF(at.x(), row.bottom(), width_, 1), PrintColor{});
    return row.bottom() + 1 + 0.4 * s_;
  }

  // The columns are laid from left to right, each box() call moving x on by its width, so the
  // calls must stay in this order. Apart from the title they use 1 + 0.4 + 1.7 + 0.4 + 1.7 = 5.2
  // font sizes, plus 1.8 for lengths. At size 20 on a width of 500 the title gets 500 − 104 − 36 =
  // 360.
  void songRow(PrintCanvas& canvas, const StageSheetSong& song, const QPointF& at) const {
    const double h = 1.45 * s_;
    const bool lengths = content_.anyLength;
    double x = at.x();
    const auto box = [&](double width) {
      const QRectF out(x, at.y(), width, h);
      x += width;
      return out;
    };
    line(canvas, QString::number(song.number), {plainFonts_, 0.5 * s_, 0, kNumberInk}, box(s_), true);
    x += 0.4 * s_;
    line(canvas, song.title, bold(s_), box(width_ - 5.2 * s_ - (lengths ? 1.8 * s_ : 0)));
    // A missing tempo is drawn as empty text rather than skipped, because its box still has to
    // move x on to the key column.
    line(canvas, song.tempo ? QString::number(*song.tempo) : QString(), bold(0.7 * s_), box(1.7 * s_), true);
    x += 0.4 * s_;
    line(canvas, song.key.value_or(QString()), bold(0.7 * s_), box(1.7 * s_), true);
    if (lengths) line(canvas, formatSongDuration(song.seconds), lengthStyle(), box(1.8 * s_), true);
  }

  void breakRow(PrintCanvas& canvas, const StageSheetBreak& item, const QPointF& at) const {
    const double h = 1.6 * s_;
    const bool subtotal = item.hasLength && content_.anyLength;
    const double subtotalWidth = subtotal ? 3.5 * s_ : 0;
    const PrintedLine label = printedText(context_, printableLatin1(item.label), bold(0.6 * s_), 0.4 * width_);
    // Two equal rules share what the label, its two half-size gaps and the subtotal leave. With
    // width 500, size 20, label 100 and subtotal 70 each rule is (500 − 70 − 100 − 20) / 2 = 155.
    // A negative rest becomes 0.
    const double rule = std::max(0.0, (width_ - subtotalWidth - label.width - s_) / 2);
    const double middle = at.y() + h / 2;
    canvas.fillRect(QRectF(at.x(), middle - 0.35, rule, 0.7), kLengthInk);
    const double labelX = at.x() + rule + 0.5 * s_;
    canvas.drawText(label, QRectF(labelX, at.y(), label.width, h));
    canvas.fillRect(QRectF(labelX + label.width + 0.5 * s_, middle - 0.35, rule, 0.7), kLengthInk);
    if (subtotal) {
      line(canvas, formatSpanDuration(item.seconds, item.missingLength), lengthStyle(),
           QRectF(at.x() + width_ - subtotalWidth, at.y(), subtotalWidth, h), true);
    }
  }

  const StageSheetContent& content_;
  const PrintContext context_ = printMeasurementContext();
  double s_;
  double width_;
  std::vector<PrintFontPtr> boldFonts_;
  std::vector<PrintFontPtr> plainFonts_;
};

}  // namespace

PrintDocument stageSheetDocument(const PrintFonts& fonts, const StageSheetContent& content,
                                 const PrintPageFormat& format) {
  const bool footnote = content.showsFootnote();
  const QRectF body(format.marginLeft, format.marginTop, format.contentWidth(), format.bodyHeight());
  const auto writer = makePrintPdfWriter(printableLatin1(content.name));
  // The footnote flag must be the same for paginating, sizing and drawing, since it takes height
  // from every page.
  for (const auto& rows : paginateStageSheet(content.rows, format, footnote)) {
    const double size = stageSheetFontSize(rows, format, footnote);
    writer->beginPage(format.width, format.height);
    StageSheetPage(content, fonts, size, body.width()).draw(*writer, rows, body);
  }
  PrintDocument document;
  document.pageCount = writer->pageCount();
  document.bytes = writer->finish();
  return document;
}

// Must match the row heights used by songRow() and breakRow().
double stageSheetItemHeight(const StageSheetItem& item, double fontSize) {
  return std::holds_alternative<StageSheetSong>(item) ? 1.45 * fontSize : 1.6 * fontSize;
}

StageSheetContent buildStageSheetContent(QList<SetlistEntry> entries, const QString& name,
                                         const QHash<QString, SongSummary>& songs) {
  // Stable, so entries with equal order values keep the sequence they came in.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const SetlistEntry& a, const SetlistEntry& b) { return a.order < b.order; });
  StageSheetContent content;
  content.name = name;
  // An index and not a pointer, because adding rows may move the vector's storage.
  std::optional<size_t> openBreak;
  StageSheetBreak set;
  // Writes the sums gathered since the last break back into that break's row, so a break shows the
  // length of the songs after it. Songs of 200 seconds and of unknown length give "3 min+". Songs
  // before the first break count only towards the overall total.
  const auto closeSet = [&] {
    if (!openBreak) return;
    auto& item = std::get<StageSheetBreak>(content.rows[*openBreak]);
    item.seconds = set.seconds;
    item.missingLength = set.missingLength;
    item.hasLength = set.hasLength;
  };
  int number = 0;
  for (const auto& entry : entries) {
    if (entry.isBreak()) {
      closeSet();
      content.rows.push_back(StageSheetBreak{entry.breakLabel()});
      openBreak = content.rows.size() - 1;
      // Starts the next sum from zero; without it a break would include the songs of earlier sets.
      set = {};
      continue;
    }
    const auto found = songs.constFind(entry.songId);
    // Skipped before the number is raised, so an unknown song leaves no hole in the numbering.
    if (found == songs.constEnd()) continue;
    const SongSummary& song = *found;
    if (song.durationSeconds) {
      set.seconds += *song.durationSeconds;
      set.hasLength = true;
      content.totalSeconds += *song.durationSeconds;
      content.anyLength = true;
    } else {
      set.missingLength = true;
      ++content.missingCount;
    }
    StageSheetSong row;
    row.number = ++number;
    row.title = song.title;
    row.tempo = entry.tempoOverride ? entry.tempoOverride : song.tempo;
    if (entry.keyOverride) {
      row.key = entry.keyOverride;
    } else if (song.songKey && !song.songKey->isEmpty()) {
      row.key = song.songKey;
    }
    row.seconds = song.durationSeconds;
    content.rows.push_back(std::move(row));
  }
  closeSet();
  return content;
}

// Tries whole steps from 30 down to 17 and takes the first that fits. 16 needs no test, because
// pagination already filled the page at that size.
double stageSheetFontSize(const std::vector<StageSheetItem>& rows, const PrintPageFormat& format, bool footnote) {
  for (double s = kLargest; s > kSmallest; --s) {
    if (fits(rows, format, footnote, s)) return s;
  }
  return kSmallest;
}

// For a page 842 high with margins of 40 and size 16, the header takes 26.6 and the footnote 18.4,
// which leaves 717.
double stageSheetBodyHeight(const PrintPageFormat& format, bool footnote, double fontSize) {
  return format.height - format.marginTop - format.marginBottom - headerHeight(fontSize) -
         (footnote ? 1.15 * fontSize : 0);
}

// Measuring at the smallest size puts as many rows on a page as can be. With a room of 717, 30
// songs of 23.2 take 696 and the next one starts a new page. No rows still give one empty page, so
// the sheet has its header.
std::vector<std::vector<StageSheetItem>> paginateStageSheet(const std::vector<StageSheetItem>& rows,
                                                            const PrintPageFormat& format, bool footnote) {
  const double room = stageSheetBodyHeight(format, footnote, kSmallest);
  std::vector<std::vector<StageSheetItem>> pages(1);
  double used = 0;
  for (const auto& row : rows) {
    const double h = stageSheetItemHeight(row, kSmallest);
    // The check for an empty page lets a row taller than the room stand alone instead of leaving a
    // blank page before it.
    if (!pages.back().empty() && used + h > room + 1e-9) {
      pages.emplace_back();
      used = 0;
    }
    pages.back().push_back(row);
    used += h;
  }
  return pages;
}

// Seconds are dropped, not rounded: 3599 gives "59 min", 3600 gives "1:00" and 5000 with plus
// gives "1:23+".
QString formatSpanDuration(qint64 seconds, bool plus) {
  const qint64 minutes = seconds / 60;
  const QString text = seconds < 3600 ? QString::number(minutes) + QStringLiteral(" min")
                                      : QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QChar(u'0'));
  return plus ? text + u'+' : text;
}

QString formatSongDuration(std::optional<qint64> seconds) {
  return seconds ? formatDurationSeconds(*seconds) : QString();
}

QString stageSheetFootnote(int count) {
  if (count == 1) return QStringLiteral("+ 1 song has no duration");
  return QStringLiteral("+ %1 songs have no duration").arg(count);
}

QCoro::Task<PrintDocument> buildSetlistStageSheet(QList<SetlistEntry> entries, PrintPageFormat format, QString name,
                                                  QHash<QString, SongSummary> songs) {
  auto loading = loadPrintFonts();
  const PrintFonts fonts = co_await loading;
  // The closure owns copies of all its inputs, so sorting, layout and drawing on the worker share
  // nothing with this coroutine.
  auto building =
      runOnWorker([fonts, entries = std::move(entries), format, name = std::move(name), songs = std::move(songs)] {
        return stageSheetDocument(fonts, buildStageSheetContent(entries, name, songs), format);
      });
  co_return co_await building;
}

}  // namespace qv
