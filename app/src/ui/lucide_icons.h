#pragma once

// Icons that the views' own drawings lack, drawn from the path data of the
// Lucide icon set (ISC licence; see lucide_icons.cpp): stroked outlines on a
// 24 x 24 grid, turned into painter paths by a parser of our own.
//
// The parser and the paths are pure (any thread); the views are UI thread
// only.

#include <QColor>
#include <QPainterPath>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <variant>
#include <vector>

class QPainter;

namespace qv {

// The glyphs, each an ordered list of path-data texts (one per stroke
// element of the Lucide icon of that name).
enum class LucideGlyph { turtle, rabbit, download };

const QStringList& lucideGlyphPathData(LucideGlyph glyph);

// The glyph's path in grid units, parsed on first use and kept for the life
// of the process.
const QPainterPath& lucideGlyphPath(LucideGlyph glyph);

// One path holding every text of `texts`, each begun at (0, 0): the
// commands M, L, H, V, C, A and Z in both cases. Throws FormatError on text
// it cannot read ("Invalid double", "unexpected character …", "unsupported
// SVG path command …").
QPainterPath parseSvgPathData(const QStringList& texts);

namespace lucide_icons_detail {

// A command letter or a number.
using SvgPathToken = std::variant<QChar, double>;

// The tokens of one path-data text; throws FormatError as parseSvgPathData.
std::vector<SvgPathToken> tokenize(const QString& text);

}  // namespace lucide_icons_detail

// What a LucideIcon paints: the glyph scaled from 24 to its box, stroked in
// the colour with round caps and joins, never filled.
struct LucidePainter {
  LucideGlyph glyph;
  QColor color;
  qreal strokeWidth;

  void paint(QPainter& painter, const QSizeF& box) const;
  // Whether a painter replacing `old` draws differently.
  bool shouldRepaint(const LucidePainter& old) const;
};

// One glyph in a square box of `size` (42 at the autoscroll controls), in
// the icon colour where it sits (iconThemeOf; black with none). It repaints
// only when the glyph, the colour or the stroke width changes.
class LucideIcon : public QWidget {
  Q_OBJECT
 public:
  LucideIcon(LucideGlyph glyph, qreal size, qreal strokeWidth = 2, QWidget* parent = nullptr);

  void setGlyph(LucideGlyph glyph);
  void setStrokeWidth(qreal strokeWidth);
  // The painter of the next paint.
  LucidePainter painter() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void replacePainter(LucidePainter next);

  qreal size_;
  LucidePainter painter_;
};

}  // namespace qv
