#pragma once

// The stage strip's small drawn glyphs, in a 24 grid scaled to their box.
//
// Thread: the UI thread.

#include <QColor>
#include <QWidget>

namespace qv::detail {

enum class StageGlyphKind { close, musicNote, comment, textSmaller, textBigger, sun, moon, sidebar, sidebarFilled };

class StageGlyph final : public QWidget {
 public:
  StageGlyph(StageGlyphKind kind, QColor color, QWidget* parent = nullptr);
  StageGlyphKind kind() const { return kind_; }
  const QColor& color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  StageGlyphKind kind_;
  QColor color_;
};

}  // namespace qv::detail
