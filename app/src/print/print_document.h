#pragma once

// What every sheet builder hands to the print preview, and the paper it is
// laid out on. Print geometry is in PDF points (1/72 inch). Pure values.

#include "settings/print_page_settings.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace qv {

// A finished printable document. Immutable.
struct PrintDocument {
  // The complete PDF file.
  QByteArray bytes;
  int pageCount = 0;
  // The printed content as plain text, for "Save as text..."; none when the
  // document has no text form.
  std::optional<QString> text;
  // The smallest and largest body text size the layout used; both none
  // when no chart text was laid out.
  std::optional<double> minBodySize;
  std::optional<double> maxBodySize;
};

// A paper size and its four margins, in points.
struct PrintPageFormat {
  double width = 0;
  double height = 0;
  double marginTop = 0;
  double marginBottom = 0;
  double marginLeft = 0;
  double marginRight = 0;

  // 612 × 792.
  static PrintPageFormat letter();
  // 210 × 297 mm: 595.2756 × 841.8898.
  static PrintPageFormat a4();

  // The width and height inside the margins (never below 0).
  double contentWidth() const;
  double bodyHeight() const;

  bool operator==(const PrintPageFormat& other) const = default;
};

// `format` with all four margins set to `margins` (0.4 in = 28.8 pt
// standard, 0.25 in = 18 pt narrow).
PrintPageFormat printPageFormat(const PrintPageFormat& format, PrintMargins margins = PrintMargins::standard);

}  // namespace qv
