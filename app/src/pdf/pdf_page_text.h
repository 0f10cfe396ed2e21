#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace qv {

// A box on a PDF page in page units (points), y growing upwards: top is
// greater than bottom.
struct PdfBox {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  bool operator==(const PdfBox&) const = default;
};

// One piece of text as printed on a page: its span of the page's full text,
// its bounding box, and the boxes of its characters (charBoxes[i] belongs to
// fullText[start + i]). The list may stop before the span ends and an entry
// may be empty: the engine measures only the characters that the character
// width or a split needs, and a space it put in has no box.
struct PdfTextFragment {
  int start = 0;
  int length = 0;
  PdfBox bounds;
  QList<std::optional<PdfBox>> charBoxes;
  bool operator==(const PdfTextFragment&) const = default;
};

// The structured text of one page: the full text and its fragments in the
// engine's order.
struct PdfPageText {
  QString fullText;
  QList<PdfTextFragment> fragments;
  bool operator==(const PdfPageText&) const = default;
};

}  // namespace qv
