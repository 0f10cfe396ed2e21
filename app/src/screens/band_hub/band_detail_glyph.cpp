/*
 * Draws the glyphs of DetailGlyph from SVG path data on a 24-unit grid, as a pixmap, an icon or a
 * widget. shapeOf describes a glyph as a list of stroked paths and an optional filled one, and
 * paintGlyph scales the painter and draws them. detailGlyphPixmap, which also backs the icon, and
 * DetailGlyphView both end in paintGlyph, so they look the same at equal size and colour.
 */
#include "screens/band_hub/band_detail_glyph.h"

#include "ui/lucide_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace qv {

namespace {

const QString kCloud = QStringLiteral("M6.8 19A4.8 4.8 0 0 1 6.3 9.4A6.2 6.2 0 0 1 18 9.6A4.7 4.7 0 0 1 17.6 19z");
// Serves both as a visible stroke and as the shape cut from the filled cloud, so the gap follows
// the line if this path changes.
const QString kSlash = QStringLiteral("M3.5 3.5L20.5 20.5");
const QString kBin = QStringLiteral("M4.5 6.5h15M9.5 6.5V4h5v2.5M6.5 6.5l1 14h9l1 -14");

struct GlyphShape {
  QStringList stroked;
  QString filled;
  // The slash is cut out of the fill with a margin, so it reads on it.
  bool cutSlash = false;
};

GlyphShape shapeOf(DetailGlyph glyph) {
  switch (glyph) {
    case DetailGlyph::cloud: return {{kCloud}, {}, false};
    case DetailGlyph::cloudOff: return {{kCloud, kSlash}, {}, false};
    // The slash is listed as a stroke as well as being cut out: the cut makes the gap and the
    // stroke draws the line inside it.
    case DetailGlyph::cloudOffFilled: return {{kSlash}, kCloud, true};
    case DetailGlyph::phone:
      return {{QStringLiteral("M8 2.5h8a1.5 1.5 0 0 1 1.5 1.5v16a1.5 1.5 0 0 1 -1.5 1.5h-8a1.5 1.5 0 0 1 -1.5 "
                              "-1.5v-16a1.5 1.5 0 0 1 1.5 -1.5z"),
               QStringLiteral("M11 18.5h2")},
              {},
              false};
    case DetailGlyph::personOff:
      return {{QStringLiteral("M12 4a3.5 3.5 0 1 1 0 7a3.5 3.5 0 1 1 0 -7z"),
               QStringLiteral("M5 20v-1a5 5 0 0 1 5 -5h4a5 5 0 0 1 5 5v1"), kSlash},
              {},
              false};
    case DetailGlyph::deleteOutlined: return {{kBin}, {}, false};
    case DetailGlyph::deleteForever: return {{kBin, QStringLiteral("M10 11l4 4M14 11l-4 4")}, {}, false};
    case DetailGlyph::login:
      return {{QStringLiteral("M14 3.5h4a2 2 0 0 1 2 2v13a2 2 0 0 1 -2 2h-4"),
               QStringLiteral("M9.5 16.5l4.5 -4.5l-4.5 -4.5"), QStringLiteral("M14 12H3.5")},
              {},
              false};
  }
  // Reached only by a value outside the enumerators; an empty shape paints nothing.
  return {};
}

void paintGlyph(QPainter& painter, DetailGlyph glyph, qreal size, const QColor& color) {
  const GlyphShape shape = shapeOf(glyph);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / 24, size / 24);
  if (!shape.filled.isEmpty()) {
    QPainterPath fill = parseSvgPathData({shape.filled});
    if (shape.cutSlash) {
      QPainterPathStroker cut;
      // Wider than the 1.8 pen that strokes the slash afterwards, which leaves 1.6 units clear on
      // each side. Fill and slash share one colour, so without this gap the line would vanish in
      // the cloud.
      cut.setWidth(5);
      cut.setCapStyle(Qt::RoundCap);
      fill = fill.subtracted(cut.createStroke(parseSvgPathData({kSlash})));
    }
    painter.fillPath(fill, color);
  }
  // Strokes come after the fill, so the slash lands on top of the gap already cut.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  for (const QString& stroke : shape.stroked) painter.drawPath(parseSvgPathData({stroke}));
  painter.restore();
}

}  // namespace

QPixmap detailGlyphPixmap(DetailGlyph glyph, qreal size, const QColor& color, qreal devicePixelRatio) {
  // Rounded up so that a fractional size is not clipped: 18 at ratio 1.25 is 22.5 and gets 23 real
  // pixels.
  const int side = static_cast<int>(std::ceil(size * devicePixelRatio));
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  QPainter painter(&pixmap);
  paintGlyph(painter, glyph, size, color);
  return pixmap;
}

QIcon detailGlyphIcon(DetailGlyph glyph, qreal size, const QColor& color, qreal devicePixelRatio) {
  return QIcon(detailGlyphPixmap(glyph, size, color, devicePixelRatio));
}

DetailGlyphView::DetailGlyphView(DetailGlyph glyph, qreal size, QColor color, QWidget* parent)
    : QWidget(parent), glyph_(glyph), size_(size), color_(std::move(color)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Clicks and hovering go to the widget underneath, so a glyph placed on a button does not block
  // it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize DetailGlyphView::sizeHint() const {
  // Layouts work in whole pixels, so a size of 17.5 takes a square of 18, while painting still
  // uses 17.5 from the top left corner.
  const int side = static_cast<int>(std::ceil(size_));
  return {side, side};
}

void DetailGlyphView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintGlyph(painter, glyph_, size_, color_);
}

}  // namespace qv
