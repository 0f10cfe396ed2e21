/*
 * Draws the laid-out rows of a chart onto a canvas, one page per call. build and buildColumns
 * start a cursor at the top of the body, draw the title band if asked, then the rows or bands
 * below it, and last the footer at the bottom. Each row goes through row, which picks the drawing
 * for its kind and returns the height the layout counted for it. Chord boxes and inline chips are
 * placed on a raster of 0.6 × the body size per character, so they rely on the monospaced fonts.
 */
#include "print/chart_sheet_page.h"

#include "chordpro/chart_geometry.h"
#include "print/chart_sheet_wrap.h"
#include "print/printed_heading.h"
#include "print/section_heading_colours.h"

#include <algorithm>

namespace qv {

namespace {

constexpr double kChordBoxRadius = 1.5;
constexpr double kFooterLine = 9.86;
constexpr double kCommentPadding = 3;
// Has to equal kChartSheetColumnGutter, which the layout uses for the column width that rows are
// wrapped to.
constexpr double kGutter = 18;
const PrintColor kShading = PrintColor::grey(226 / 255.0);
const PrintColor kInlineShadedOutline = PrintColor::grey(189 / 255.0);
const PrintColor kInlineOutline = PrintColor::grey(138 / 255.0);
const PrintColor kMuted = PrintColor::grey(102 / 255.0);
const PrintColor kColumnRule = PrintColor::grey(189 / 255.0);

PrintColor printColorOf(const QColor& colour) { return {colour.redF(), colour.greenF(), colour.blueF()}; }

// The heading colours of paper, resolved once for the process.
const SectionHeadingColours& paperHeadings() {
  return SectionHeadingColours::resolve(Qt::black, QColor(0x22, 0x22, 0x22), QColor(0x44, 0x44, 0x44), Qt::white);
}

PrintTextStyle styleOf(std::vector<PrintFontPtr> fonts, double size, PrintColor color = {}) {
  return PrintTextStyle{std::move(fonts), size, 0, color};
}

// `text` on one line in a box of `height`, left aligned and centred.
void line(PrintCanvas& canvas, const PrintContext& context, const QString& text, const PrintTextStyle& style,
          const QRectF& box) {
  canvas.drawText(printedText(context, text, style), box);
}

// A column past the end of the mask counts as lyric, so the mask may be shorter than the text.
bool chordColumn(const QString& mask, qsizetype i) { return i < mask.size() && mask[i] != u' '; }

}  // namespace

// The styles are built from the member fonts_, as the parameter has been moved from by then;
// fonts_ must therefore be declared before them in the class. Sizes follow the body size, so 12
// gives labels of 9 and comments of 11.4, except for the footer, which stays at 8.5.
ChartSheetPage::ChartSheetPage(ChartTitleBand band, double bodySize, bool sectionColours, bool chordShading,
                               double contentWidth, PrintFonts fonts)
    : band_(std::move(band)),
      bodySize_(bodySize),
      sectionColours_(sectionColours),
      chordShading_(chordShading),
      width_(contentWidth),
      fonts_(std::move(fonts)),
      lyric_(styleOf({fonts_.mono, fonts_.symbols}, bodySize)),
      chord_(styleOf({fonts_.monoBold, fonts_.symbols}, bodySize)),
      label_(
          styleOf({fonts_.sansBold, fonts_.monoBold, fonts_.symbols}, 0.75 * bodySize, PrintColor::grey(66 / 255.0))),
      comment_(styleOf({fonts_.mono, fonts_.symbols}, 0.95 * bodySize, kMuted)),
      italicComment_(styleOf({fonts_.monoItalic, fonts_.symbols}, 0.95 * bodySize, kMuted)),
      footer_(styleOf({fonts_.sans, fonts_.mono, fonts_.symbols}, 8.5, kMuted)) {
  label_.letterSpacing = 1.2;
}

// The ink set here replaces the grey that label_ was built with. Chorus and bridge get their own
// colours only when section colours are on; other kinds use the standard one.
PrintTextStyle ChartSheetPage::labelStyle(SectionKind kind) const {
  const auto& palette = paperHeadings();
  PrintTextStyle style = label_;
  QColor ink = palette.standard;
  if (sectionColours_ && kind == SectionKind::chorus) ink = palette.chorus;
  if (sectionColours_ && kind == SectionKind::bridge) ink = palette.bridge;
  style.color = printColorOf(ink);
  return style;
}

// Returns the height from the row model, not what was actually drawn. The layout paged the rows by
// that same height, so a drawing that grows taller needs a matching change in
// ChartSheetItem::height, or it runs into the next row.
double ChartSheetPage::row(PrintCanvas& canvas, const PrintContext& context, const ChartSheetItem& item,
                           const QPointF& origin, std::optional<double> width) const {
  const double w = width.value_or(width_);
  const double s = bodySize_;
  const double f = lineHeightFactor(item.spacing);
  const double height = item.height(s);
  switch (item.kind) {
    case ChartSheetKind::grid: grid(canvas, context, item, origin, w); break;
    case ChartSheetKind::pair: pair(canvas, context, item, origin, w); break;
    case ChartSheetKind::blank: break;
    case ChartSheetKind::tab: line(canvas, context, item.text, lyric_, QRectF(origin, QSizeF(w, s * f))); break;
    case ChartSheetKind::comment: comment(canvas, context, item, origin, w); break;
    case ChartSheetKind::label:
      printedSectionHeading(context, item.first, item.text, labelStyle(item.sectionKind), 0.75 * s * f,
                            f / kCompactFactor, w)
          .draw(canvas, origin);
      break;
  }
  return height;
}

// The order of the tests matters. A summary or chords-only row is handled before the check for
// missing chords, and the last two branches are reached only with chords set, which is what lets
// the final one dereference them.
void ChartSheetPage::pair(PrintCanvas& canvas, const PrintContext& context, const ChartSheetItem& item,
                          const QPointF& origin, double width) const {
  const double s = bodySize_;
  const double f = lineHeightFactor(item.spacing);
  if (item.summary) {
    PrintTextStyle style = styleOf({fonts_.monoItalic, fonts_.symbols}, 0.6 * s, kMuted);
    line(canvas, context, item.text, style, QRectF(origin, QSizeF(width, s * f * 0.6)));
  } else if (item.chordsOnly) {
    chordRow(canvas, context, item.chords.value_or(QString()), QRectF(origin, QSizeF(width, s * f)));
  } else if (!item.chords) {
    line(canvas, context, item.text, lyric_, QRectF(origin, QSizeF(width, s * f)));
  } else if (item.isInline) {
    inlineLine(canvas, context, item, QRectF(origin, QSizeF(width, s * f)));
  } else {
    // Stacks a small gap, the chord line and a taller lyric line, 2.32 × s × k in all. With s = 12
    // and k = 1 the chords take 2.04 to 14.04 and the lyric 14.04 to 27.84.
    const double k = f / kCompactFactor;
    const double top = 0.17 * s * k;
    chordRow(canvas, context, *item.chords, QRectF(origin.x(), origin.y() + top, width, s * k));
    line(canvas, context, item.text, lyric_, QRectF(origin.x(), origin.y() + top + s * k, width, 1.15 * s * k));
  }
}

void ChartSheetPage::chordRow(PrintCanvas& canvas, const PrintContext& context, const QString& text,
                              const QRectF& box) const {
  if (chordShading_) {
    const double cw = 0.6 * bodySize_;
    // Each box reaches a fifth of a character past its chord on both sides. At size 10 a run over
    // columns 4 to 6 starts at 24 - 1.2 = 22.8 and is 18 + 2.4 = 20.4 wide. The boxes are filled
    // first so that the text lies on top.
    const double p = 0.2 * cw;
    for (const auto& run : chartSheetChordRuns(text)) {
      canvas.fillRoundedRect(
          QRectF(box.x() + double(run.start) * cw - p, box.y(), double(run.end - run.start) * cw + 2 * p, box.height()),
          kChordBoxRadius, kShading);
    }
  }
  line(canvas, context, text, chord_, box);
}

void ChartSheetPage::inlineLine(PrintCanvas& canvas, const PrintContext& context, const ChartSheetItem& item,
                                const QRectF& box) const {
  const double s = bodySize_;
  const double cw = 0.6 * s;
  const QString mask = item.chords.value_or(QString());
  for (const auto& run : chartSheetChordRuns(mask, true)) {
    // The chip starts and ends 0.45 of a character inside the run, within the cells of the
    // brackets it replaces. At size 10 a run over columns 2 to 5 gives a chip at 14.7, 18.6 wide
    // and 10.8 high, centred in the line.
    const QRectF chip(box.x() + (double(run.start) + 0.45) * cw, box.y() + (box.height() - 1.08 * s) / 2,
                      (double(run.end - run.start) - 0.9) * cw, 1.08 * s);
    if (chordShading_) {
      canvas.fillRoundedRect(chip, kChordBoxRadius, kShading);
      canvas.strokeRoundedRect(chip, kChordBoxRadius, kInlineShadedOutline, 0.5);
    } else {
      canvas.strokeRoundedRect(chip, kChordBoxRadius, kInlineOutline, 0.6);
    }
  }
  // Brackets become spaces rather than being removed, so the columns of text and mask still match.
  const QString text = chartSheetUnbracketed(item.text, mask);
  // Cuts the text into the longest stretches of one style and sets them end to end. If the mask
  // marks columns 2 to 5 of ten, the pieces are columns 0 to 1, 2 to 5 and 6 to 9. The pieces
  // advance by measured width while the chips use 0.6 × size, so both line up only if the two
  // fonts have that character width.
  double x = box.x();
  qsizetype start = 0;
  while (start < text.size()) {
    const bool chord = chordColumn(mask, start);
    qsizetype end = start + 1;
    while (end < text.size() && chordColumn(mask, end) == chord) ++end;
    const PrintedLine piece = printedText(context, text.mid(start, end - start), chord ? chord_ : lyric_);
    canvas.drawText(piece, QRectF(x, box.y(), piece.width, box.height()));
    x += piece.width;
    start = end;
  }
}

void ChartSheetPage::comment(PrintCanvas& canvas, const PrintContext& context, const ChartSheetItem& item,
                             const QPointF& origin, double width) const {
  const double s = bodySize_;
  const double f = lineHeightFactor(item.spacing);
  const PrintTextStyle& style = item.commentStyle == CommentStyle::italic ? italicComment_ : comment_;
  if (item.commentStyle != CommentStyle::box) {
    line(canvas, context, item.text, style, QRectF(origin, QSizeF(width, s * f)));
    return;
  }
  // A boxed comment is 1.5 lines high, and its text is centred in that height.
  const QRectF frame(origin, QSizeF(width, s * (f / kCompactFactor) * 1.5));
  // The inset is half the stroke width, so the outer edge of the line stays within the row's
  // rectangle.
  canvas.strokeRect(frame.adjusted(0.25, 0.25, -0.25, -0.25), kMuted, 0.5);
  line(canvas, context, item.text, style, frame.adjusted(kCommentPadding, 0, -kCommentPadding, 0));
}

void ChartSheetPage::grid(PrintCanvas& canvas, const PrintContext& context, const ChartSheetItem& item,
                          const QPointF& origin, double width) const {
  const double s = bodySize_;
  // Grid cells use proportional fonts, so their widths have to be measured. The same styleFor must
  // serve both measuring and drawing, or the text would not fit the computed cells.
  PrintTextStyle chordCell = chord_;
  chordCell.fonts = {fonts_.sansBold, fonts_.symbols};
  PrintTextStyle textCell = lyric_;
  textCell.fonts = {fonts_.sans, fonts_.symbols};
  const auto styleFor = [&](const GridToken& token) -> const PrintTextStyle& {
    return token.chord() ? chordCell : textCell;
  };
  const GridLayout layout(
      *item.grid,
      [&](const GridToken& token) { return measurePrintedText(context, styleFor(token), item.gridText(token)); }, s);
  // Shrinks a grid that is too wide but leaves a narrow one at its size: 600 points in a width of
  // 450 give 0.75, and an offset of 200 becomes 150. An empty grid has no width to divide by and
  // gets 1.
  const double b = layout.gridWidth > 0 ? std::min(1.0, width / layout.gridWidth) : 1.0;
  const double a = item.height(s);
  const auto& tokens = item.grid->tokens();
  for (size_t i = 0; i < tokens.size() && i < layout.tokenOffsets.size(); ++i) {
    const GridToken& token = *tokens[i];
    const double x = origin.x() + layout.tokenOffsets[i] * b;
    if (token.isBar()) {
      // Marks are given as fractions of the bar's width and of the row's height; both are scaled
      // by b, so bars shrink with the text beside them.
      for (const auto& mark : gridBarMarks(token.text())) {
        const QRectF rect(x + mark.x * layout.barWidth * b, origin.y() + mark.y * a * b,
                          mark.width * layout.barWidth * b, mark.height * a * b);
        if (mark.dot) {
          canvas.fillCircle(rect.center(), std::min(rect.width(), rect.height()) / 2, kMuted);
        } else {
          canvas.fillRect(rect, kMuted);
        }
      }
      continue;
    }
    // Positions come from the finished layout, so leaving a chord out does not move the other
    // cells. Bars were handled above and are still drawn.
    if (!item.showChords && token.chord()) continue;
    const QString text = item.gridText(token);
    PrintTextStyle style = styleFor(token);
    style.size = s * b;
    // Text other than chords may be reduced further to fit its cell. It is measured at the
    // unscaled size because the layout was computed at that size; b is already in style.size.
    if (!token.chord()) style.size *= layout.cellScale(measurePrintedText(context, styleFor(token), text));
    // At the row's top, where the bar marks are measured from; the canvas
    // centres a line in its box, so the box is the line's own height.
    const PrintedLine printed = printedText(context, text, style);
    canvas.drawText(printed, QRectF(x, origin.y(), width, printed.height));
  }
}

double ChartSheetPage::header(PrintCanvas& canvas, const QPointF& origin) const {
  band_.build(canvas, origin);
  return band_.height();
}

void ChartSheetPage::build(PrintCanvas& canvas, const PrintContext& context, const std::vector<ChartSheetItem>& rows,
                           const std::optional<QString>& footer, bool showHeader, const QRectF& body) const {
  QPointF cursor = body.topLeft();
  // The cursor moves down by the band's height, the same amount the layout took off the first
  // page.
  if (showHeader) cursor.ry() += header(canvas, cursor);
  for (const auto& item : rows) cursor.ry() += row(canvas, context, item, cursor, width_);
  if (footer) buildFooter(canvas, context, *footer, body);
}

void ChartSheetPage::buildColumns(PrintCanvas& canvas, const PrintContext& context,
                                  const std::vector<ChartColumnBand<ChartSheetItem>>& bands,
                                  const std::optional<QString>& footer, bool showHeader, const QRectF& body) const {
  QPointF cursor = body.topLeft();
  if (showHeader) cursor.ry() += header(canvas, cursor);
  // Passes on the width of the band's column; without it, row would fall back to the full content
  // width.
  const ChartSheetItemDrawer<ChartSheetItem> draw = [&](const ChartSheetItem& item, const QPointF& at, double w) {
    return row(canvas, context, item, at, w);
  };
  // The gap has to match chartSheetBandGap, which the flow used when it filled the page.
  chartSheetBandWidgets(canvas, bands, 0.6 * bodySize_, draw, width_, cursor);
  if (footer) buildFooter(canvas, context, *footer, body);
}

// Placed from the bottom right corner of the body, whatever the rows took up; only the layout's
// reserve keeps rows from reaching it. With the body ending at 756 the line starts at 746.14.
void ChartSheetPage::buildFooter(PrintCanvas& canvas, const PrintContext& context, const QString& text,
                                 const QRectF& body) const {
  const PrintedLine printed = printedText(context, text, footer_);
  // The 6 points above the line are the rest of the footer reserve.
  const double top = body.bottom() - kFooterLine;
  canvas.drawText(printed, QRectF(body.right() - printed.width, top, printed.width, kFooterLine));
}

double chartSheetLineHeight(double bodySize, PrintLineSpacing spacing) { return bodySize * lineHeightFactor(spacing); }

// Keeps the length of the line. For "[G]la" and a run over columns 0 to 2 the result is " G la".
// The bounds checks allow a mask longer than the line, and a run of one column has no separate
// closing bracket to replace.
QString chartSheetUnbracketed(const QString& line, const QString& mask) {
  const auto runs = chartSheetChordRuns(mask, true);
  if (runs.empty()) return line;
  QString out = line;
  for (const auto& run : runs) {
    if (run.start < out.size() && out[run.start] == u'[') out[run.start] = u' ';
    const qsizetype close = run.end - 1;
    if (close > run.start && close < out.size() && out[close] == u']') out[close] = u' ';
  }
  return out;
}

// Walks down the bands and leaves the content to the callback, left side before right. `spanning`
// needs an entry for each height. The result is the full height used, with gaps only between
// bands.
double chartSheetBandWidgets(PrintCanvas& canvas, const std::vector<double>& bandHeights,
                             const std::vector<bool>& spanning, double bandGap, double contentWidth,
                             const QPointF& origin,
                             const std::function<void(size_t band, bool right, const QPointF&, double)>& column) {
  // A content width of 540 gives columns of 261, the right one starting at 279, with the rule at
  // 270 in the middle of the gutter.
  const double c = (contentWidth - kGutter) / 2;
  double y = origin.y();
  for (size_t i = 0; i < bandHeights.size(); ++i) {
    if (i > 0) y += bandGap;
    if (spanning[i]) {
      column(i, false, QPointF(origin.x(), y), contentWidth);
    } else {
      column(i, false, QPointF(origin.x(), y), c);
      const double ruleX = origin.x() + c + kGutter / 2;
      // The rule is as long as its band, so it breaks at gaps and at spanning bands.
      canvas.drawLine(QPointF(ruleX, y), QPointF(ruleX, y + bandHeights[i]), kColumnRule, 0.5);
      column(i, true, QPointF(origin.x() + c + kGutter, y), c);
    }
    y += bandHeights[i];
  }
  return y - origin.y();
}

}  // namespace qv
