#pragma once

// Draws laid-out chart rows onto a page: the text styles of a printed
// chart, every row kind, rows stacked in one column or in two-column bands,
// the title band on the first page and the page footer. Every row is drawn
// within the height the row model gives it, so pagination holds on paper.
// Immutable once made; one document's worker at a time draws with it.

#include "print/chart_columns.h"
#include "print/chart_sheet_rows.h"
#include "print/chart_title_band.h"
#include "print/print_canvas.h"
#include "print/print_fonts.h"
#include "print/print_text.h"

#include <QPointF>
#include <QRectF>
#include <functional>
#include <optional>
#include <vector>

namespace qv {

class ChartSheetPage {
 public:
  ChartSheetPage(ChartTitleBand band, double bodySize, bool sectionColours, bool chordShading, double contentWidth,
                 PrintFonts fonts);

  const ChartTitleBand& band() const { return band_; }
  double bodySize() const { return bodySize_; }

  // Draws `item` with its top left corner at `origin`, `width` wide (the
  // content width when none); returns the row's height.
  double row(PrintCanvas& canvas, const PrintContext& context, const ChartSheetItem& item, const QPointF& origin,
             std::optional<double> width = std::nullopt) const;
  // Draws the title band at `origin`; returns its height.
  double header(PrintCanvas& canvas, const QPointF& origin) const;
  // A page body in one column inside `body`: the header when shown, the
  // rows, and the footer (when given) at the bottom of the body.
  void build(PrintCanvas& canvas, const PrintContext& context, const std::vector<ChartSheetItem>& rows,
             const std::optional<QString>& footer, bool showHeader, const QRectF& body) const;
  // The same with two-column bands in place of the rows.
  void buildColumns(PrintCanvas& canvas, const PrintContext& context,
                    const std::vector<ChartColumnBand<ChartSheetItem>>& bands, const std::optional<QString>& footer,
                    bool showHeader, const QRectF& body) const;
  // The footer at the bottom of `body`: 6 points of space, then a line 9.86
  // high with `text` flush right.
  void buildFooter(PrintCanvas& canvas, const PrintContext& context, const QString& text, const QRectF& body) const;

  // The text styles; each lists the symbol font last.
  const PrintTextStyle& lyricStyle() const { return lyric_; }
  const PrintTextStyle& chordStyle() const { return chord_; }
  // The label style in the ink of the section kind's heading.
  PrintTextStyle labelStyle(SectionKind kind) const;

 private:
  void pair(PrintCanvas& canvas, const PrintContext& context, const ChartSheetItem& item, const QPointF& origin,
            double width) const;
  void chordRow(PrintCanvas& canvas, const PrintContext& context, const QString& text, const QRectF& box) const;
  void inlineLine(PrintCanvas& canvas, const PrintContext& context, const ChartSheetItem& item,
                  const QRectF& box) const;
  void comment(PrintCanvas& canvas, const PrintContext& context, const ChartSheetItem& item, const QPointF& origin,
               double width) const;
  void grid(PrintCanvas& canvas, const PrintContext& context, const ChartSheetItem& item, const QPointF& origin,
            double width) const;

  ChartTitleBand band_;
  double bodySize_;
  bool sectionColours_;
  bool chordShading_;
  double width_;
  PrintFonts fonts_;
  PrintTextStyle lyric_;
  PrintTextStyle chord_;
  PrintTextStyle label_;
  PrintTextStyle comment_;
  PrintTextStyle italicComment_;
  PrintTextStyle footer_;
};

// s × the line-height factor of `spacing`.
double chartSheetLineHeight(double bodySize, PrintLineSpacing spacing = PrintLineSpacing::compact);

// The inline line with the brackets of the mask's chords blanked, so the
// chord names keep their columns between blanks.
QString chartSheetUnbracketed(const QString& line, const QString& mask);

// Draws one item at a position and width and gives its height.
template <class T>
using ChartSheetItemDrawer = std::function<double(const T& item, const QPointF& origin, double width)>;

// Draws a page's bands from `origin` down: a spanning band's items across
// `contentWidth`, a two-column band's items in columns of (W − 18) / 2 with
// a 0.5-point rule in the gutter, `bandGap` between bands. Returns the
// height drawn.
double chartSheetBandWidgets(PrintCanvas& canvas, const std::vector<double>& bandHeights,
                             const std::vector<bool>& spanning, double bandGap, double contentWidth,
                             const QPointF& origin,
                             const std::function<void(size_t band, bool right, const QPointF&, double)>& column);

template <class T>
double chartSheetBandWidgets(PrintCanvas& canvas, const std::vector<ChartColumnBand<T>>& bands, double bandGap,
                             const ChartSheetItemDrawer<T>& draw, double contentWidth, const QPointF& origin) {
  std::vector<double> heights;
  std::vector<bool> spanning;
  for (const auto& band : bands) {
    heights.push_back(band.height);
    spanning.push_back(band.spanning);
  }
  return chartSheetBandWidgets(canvas, heights, spanning, bandGap, contentWidth, origin,
                               [&](size_t index, bool right, const QPointF& at, double width) {
                                 QPointF cursor = at;
                                 for (const auto& item : right ? bands[index].right : bands[index].left) {
                                   cursor.ry() += draw(item, cursor, width);
                                 }
                               });
}

}  // namespace qv
