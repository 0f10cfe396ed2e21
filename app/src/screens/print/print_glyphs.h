#pragma once

// The print preview's icons, drawn with strokes on a 24-unit grid in one
// colour: zoom in and out, fit to screen, music note, smaller and bigger
// text, save, PDF file and printer.
//
// Thread: the UI thread.

#include <QColor>
#include <QRectF>
#include <QWidget>
#include <optional>

class QPainter;

namespace qv {

enum class PrintGlyph { zoomIn, zoomOut, fitScreen, musicNote, textDecrease, textIncrease, save, pdfFile, printer };

void paintPrintGlyph(QPainter& painter, PrintGlyph glyph, const QRectF& box, const QColor& color);

// A glyph as a view of `size`; without a colour it takes the icon colour
// around it, else the theme's text colour.
class PrintGlyphView final : public QWidget {
 public:
  PrintGlyphView(PrintGlyph glyph, qreal size, std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);
  PrintGlyph glyph() const { return glyph_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PrintGlyph glyph_;
  std::optional<QColor> color_;
};

}  // namespace qv
