#pragma once

// The print preview's rules that need no view: zoom rounding, the page
// format of the current options, the next body size, the text file's bytes
// and the option lists' texts. Pure.

#include "print/print_document.h"
#include "settings/print_page_settings.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace qv {

inline constexpr double kPrintMinZoom = 0.5;
inline constexpr double kPrintMaxZoom = 3.0;
inline constexpr double kPrintZoomStep = 0.1;
inline constexpr double kPrintMinBodySize = 9;
inline constexpr double kPrintMaxBodySize = 20;

// value × 10 rounded (halves away from zero), clamped to 5 … 30, over 10.
double roundPrintZoom(double value);

// The paper and margins the preview lays out on: the chosen paper and
// margins when the document reflows, else Letter with standard margins.
PrintPageFormat printPreviewFormat(bool reflows, PrintPaper paper, PrintMargins margins);

// The body size after one step (+1 or -1) from the chosen size, else from
// the last document's largest (+1) or smallest (-1) size, clamped to 9 … 20;
// none when there is no base or the size would not change.
std::optional<double> steppedBodySize(std::optional<double> chosen, const std::optional<PrintDocument>& last, int step);

// The UTF-8 byte order mark EF BB BF and the text in UTF-8.
QByteArray printTextFileBytes(const QString& text);

// "0.4 in", "0.25 in".
QString marginDetail(PrintMargins margins);

// Whether two formats have the same paper size (margins aside).
bool samePaperSize(const PrintPageFormat& a, const PrintPageFormat& b);

}  // namespace qv
