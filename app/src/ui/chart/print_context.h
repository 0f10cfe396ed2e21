#pragma once

// The measuring seam between chart pieces and the printed sheet: the print
// module implements it over its fonts and draws what the pieces describe.

#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>

namespace qv {

// A text style of the printed sheet, in points. A missing colour is the
// document's default ink.
struct PrintedTextStyle {
  QStringList families;
  qreal size = 10;
  int weight = 400;
  bool italic = false;
  std::optional<QColor> color;

  bool operator==(const PrintedTextStyle&) const = default;
};

class PrintContext {
 public:
  virtual ~PrintContext() = default;
  // The width in points of `text` printed in `style` on one unbounded line.
  virtual qreal measurePrintedText(const PrintedTextStyle& style, const QString& text) const = 0;
  // The printable form of `text`, cut to the longest prefix that fits
  // `maxWidth` with "..." appended when it does not fit; unchanged when it
  // fits, is empty or `maxWidth` is not above 0.
  virtual QString fitPrintedText(const PrintedTextStyle& style, const QString& text, qreal maxWidth) const = 0;
};

}  // namespace qv
