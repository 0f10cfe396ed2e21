/*
 * Works out the preview's option values from plain inputs: zoom in tenths, page format, next body
 * size, text bytes and labels.
 */
#include "screens/print/print_preview_options.h"

#include <algorithm>
#include <cmath>

namespace qv {

double roundPrintZoom(double value) {
  // Rounding in whole tenths keeps repeated steps of 0.1 from drifting: 1.26 becomes 13 and then
  // 1.3, and 3.4 is held at 30, so 3.0.
  const double tenths = std::clamp(std::round(value * 10), kPrintMinZoom * 10, kPrintMaxZoom * 10);
  return tenths / 10;
}

PrintPageFormat printPreviewFormat(bool reflows, PrintPaper paper, PrintMargins margins) {
  if (!reflows) return printPageFormat(PrintPageFormat::letter(), PrintMargins::standard);
  return printPageFormat(paper == PrintPaper::a4 ? PrintPageFormat::a4() : PrintPageFormat::letter(), margins);
}

std::optional<double> steppedBodySize(std::optional<double> chosen, const std::optional<PrintDocument>& last,
                                      int step) {
  std::optional<double> base = chosen;
  // With sizes from 10 to 14 and none chosen, a step up gives 15 and a step down 9, so the first
  // step goes beyond the document's whole range.
  if (!base && last) base = step < 0 ? last->minBodySize : last->maxBodySize;
  if (!base) return std::nullopt;
  const double next = std::clamp(*base + step, kPrintMinBodySize, kPrintMaxBodySize);
  // At a limit, such as 20 plus 1, the clamp gives back the chosen size; returning none spares the
  // caller a useless rebuild.
  if (chosen && next == *chosen) return std::nullopt;
  return next;
}

QByteArray printTextFileBytes(const QString& text) { return QByteArray("\xEF\xBB\xBF", 3) + text.toUtf8(); }

QString marginDetail(PrintMargins margins) { return QString::number(marginInches(margins)) + QStringLiteral(" in"); }

bool samePaperSize(const PrintPageFormat& a, const PrintPageFormat& b) {
  // The same paper may come from different sources, so its sides are not compared for exact
  // equality.
  constexpr double kSlack = 0.01;
  return std::abs(a.width - b.width) < kSlack && std::abs(a.height - b.height) < kSlack;
}

}  // namespace qv
