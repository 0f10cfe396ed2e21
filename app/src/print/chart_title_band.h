#pragma once

// The band that heads every printed chart: a light grey strip with a black
// bar at its left edge, the title in large bold type, the artist, and the
// meta line (key, tempo, capo) flush right on the first line. Its height is
// known before anything is drawn, so layouts can take it off the first
// page. Immutable once made; any thread.

#include "print/print_canvas.h"
#include "print/print_fonts.h"
#include "print/print_text.h"

#include <QPointF>
#include <QString>
#include <optional>
#include <vector>

namespace qv {

class ChartTitleBand {
 public:
  // A printed text placed on a line, `x` from the start of the text area.
  struct Span {
    PrintedLine text;
    double x = 0;
  };
  struct Line {
    std::vector<Span> spans;
    double height = 0;
  };

  // All texts already printable; an empty `meta` means no meta line.
  ChartTitleBand(const std::optional<QString>& artist, const PrintContext& context, const PrintFonts& fonts,
                 const QString& meta, const QString& title, double bodySize, double width);

  double width() const { return width_; }
  // 6 plus the heights of the lines.
  double height() const;
  const std::vector<Line>& lines() const { return lines_; }
  // Draws the band with its top left corner at `origin`.
  void build(PrintCanvas& canvas, const QPointF& origin) const;

  // The lines of the trimmed title within `room`: cut before the last blank
  // of the longest start that fits, or inside a word that alone is too
  // wide; one empty line for a blank title.
  static std::vector<QString> _wrapTitle(const PrintContext& context, const PrintTextStyle& style, const QString& title,
                                         double room);

 private:
  double width_ = 0;
  std::vector<Line> lines_;
};

}  // namespace qv
