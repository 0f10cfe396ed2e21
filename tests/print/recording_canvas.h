#pragma once

// A canvas that keeps what is drawn on it, for tests of page drawing.

#include "print/print_canvas.h"

#include <QString>
#include <vector>

namespace qv::test {

class RecordingCanvas final : public PrintCanvas {
 public:
  struct Text {
    QString text;
    QRectF box;
    double baseline;
    double width;
    double size = 0;
    PrintColor color;
    // The family of the first run's font.
    QString family;
    // Where the line's top lands: the baseline less its ascent.
    double top = 0;
  };
  // A shape with its geometry: for a line, `rect` spans its two ends; for a
  // circle, its bounding square.
  struct Shape {
    QString kind;
    QRectF rect;
    PrintColor color;
    double lineWidth = 0;
    double radius = 0;
  };
  // "fillRect", "circle", "clip", ... in drawing order.
  std::vector<QString> shapes;
  std::vector<Shape> drawn;
  std::vector<Text> texts;

  void fillRect(const QRectF& r, const PrintColor& c) override { add(u"fillRect", r, c); }
  void strokeRect(const QRectF& r, const PrintColor& c, double w) override { add(u"strokeRect", r, c, w); }
  void fillRoundedRect(const QRectF& r, double radius, const PrintColor& c) override {
    add(u"fillRoundedRect", r, c, 0, radius);
  }
  void strokeRoundedRect(const QRectF& r, double radius, const PrintColor& c, double w) override {
    add(u"strokeRoundedRect", r, c, w, radius);
  }
  void fillCircle(const QPointF& centre, double radius, const PrintColor& c) override {
    add(u"circle", QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), c);
  }
  void drawLine(const QPointF& from, const QPointF& to, const PrintColor& c, double w) override {
    add(u"line", QRectF(from, to), c, w);
  }
  void pushClip(const QRectF& r) override { add(u"clip", r, {}); }
  void popClip() override { add(u"unclip", {}, {}); }
  void drawText(const PrintedLine& line, const QRectF& box) override {
    QString text;
    for (const auto& run : line.runs) {
      for (const auto& glyph : run.glyphs) {
        const char32_t cp = glyph.codePoint;
        text += QString::fromUcs4(&cp, 1);
      }
    }
    const QString family = line.runs.empty() ? QString() : line.runs.front().font->metrics.family();
    const double baseline = printedBaseline(line, box);
    texts.push_back({text, box, baseline, line.width, line.size, line.color, family, baseline - line.ascent});
    shapes.push_back(QStringLiteral("text"));
  }

  // The drawn shapes of one kind, in order.
  std::vector<Shape> of(QStringView kind) const {
    std::vector<Shape> out;
    for (const auto& shape : drawn) {
      if (shape.kind == kind) out.push_back(shape);
    }
    return out;
  }

 private:
  void add(QStringView kind, const QRectF& rect, const PrintColor& color, double lineWidth = 0, double radius = 0) {
    shapes.push_back(kind.toString());
    drawn.push_back({kind.toString(), rect, color, lineWidth, radius});
  }
};

}  // namespace qv::test
