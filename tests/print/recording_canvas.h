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
  };
  // "fillRect", "circle", "clip", ... in drawing order.
  std::vector<QString> shapes;
  std::vector<Text> texts;

  void fillRect(const QRectF&, const PrintColor&) override { shapes.push_back(QStringLiteral("fillRect")); }
  void strokeRect(const QRectF&, const PrintColor&, double) override { shapes.push_back(QStringLiteral("strokeRect")); }
  void fillRoundedRect(const QRectF&, double, const PrintColor&) override {
    shapes.push_back(QStringLiteral("fillRoundedRect"));
  }
  void strokeRoundedRect(const QRectF&, double, const PrintColor&, double) override {
    shapes.push_back(QStringLiteral("strokeRoundedRect"));
  }
  void fillCircle(const QPointF&, double, const PrintColor&) override { shapes.push_back(QStringLiteral("circle")); }
  void drawLine(const QPointF&, const QPointF&, const PrintColor&, double) override {
    shapes.push_back(QStringLiteral("line"));
  }
  void pushClip(const QRectF&) override { shapes.push_back(QStringLiteral("clip")); }
  void popClip() override { shapes.push_back(QStringLiteral("unclip")); }
  void drawText(const PrintedLine& line, const QRectF& box) override {
    QString text;
    for (const auto& run : line.runs) {
      for (const auto& glyph : run.glyphs) {
        const char32_t cp = glyph.codePoint;
        text += QString::fromUcs4(&cp, 1);
      }
    }
    texts.push_back({text, box, printedBaseline(line, box), line.width});
    shapes.push_back(QStringLiteral("text"));
  }
};

}  // namespace qv::test
