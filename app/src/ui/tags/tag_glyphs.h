#pragma once

// The two glyphs the tag views draw that the icon set lacks, the tag and
// the check mark, drawn by us on a 24 × 24 grid and stroked; and the short
// bar that marks a tag on some of the songs.
//
// Thread: the UI thread.

#include <QColor>
#include <QRectF>
#include <QWidget>
#include <optional>

class QPainter;

namespace qv {

enum class TagGlyph { tag, check };

// The glyph stroked in `box` (square); the mark of a tag on some of the
// songs (TagMixedMark), an 8 × 1.6 rounded bar centred in `box`.
void paintTagGlyph(QPainter& painter, TagGlyph glyph, const QRectF& box, const QColor& color);
void paintTagMixedMark(QPainter& painter, const QRectF& box, const QColor& color);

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

}  // namespace qv
