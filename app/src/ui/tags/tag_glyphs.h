#pragma once

// The two glyphs the tag views draw that the icon set lacks, the tag and
// the check mark, drawn by us on a 24 × 24 grid and stroked; and the short
// bar that marks a tag on some of the songs.
//
// Thread: the UI thread.

#include <QColor>
#include <QWidget>
#include <optional>

namespace qv {

enum class TagGlyph { tag, check };

// The glyph in a square box of `size`, stroked in its own colour, else the
// icon colour where it sits (iconThemeOf), else on-surface.
class TagGlyphView : public QWidget {
  Q_OBJECT
 public:
  TagGlyphView(TagGlyph glyph, qreal size, std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);

  TagGlyph glyph() const { return glyph_; }
  void setColor(std::optional<QColor> color);
  QColor resolvedColor() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  TagGlyph glyph_;
  qreal size_;
  std::optional<QColor> color_;
};

// An 8 × 1.6 rounded bar in `color`, centred in its box.
class TagMixedMark : public QWidget {
  Q_OBJECT
 public:
  explicit TagMixedMark(QWidget* parent = nullptr);
  void setColor(const QColor& color);
  QSize sizeHint() const override { return {8, 2}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
};

}  // namespace qv
