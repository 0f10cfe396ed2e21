/*
 * Builds each playback glyph once as a path on a 24 x 24 grid and paints it inside a round, flat
 * button. buildGlyph puts a path together from a few shape helpers, playbackGlyphPath keeps the
 * finished set, and paintPlaybackGlyph scales one of them into a box. PlaybackButton stores its
 * state and works out its colour while painting, so its setters and the scope events have nothing
 * to do but ask for an update.
 */
#include "ui/playback/playback_glyphs.h"

#include "ui/foundation/scope.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/icon_theme.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <array>

namespace qv {

namespace {

QPainterPath polygon(std::initializer_list<QPointF> points) {
  QPainterPath path;
  path.addPolygon(QPolygonF(QList<QPointF>(points)));
  path.closeSubpath();
  return path;
}

// Turns a line into the outline of its stroke. Glyphs are painted with fillPath alone, and an open
// line has no area to fill.
QPainterPath stroked(const QPainterPath& line, qreal width) {
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  return stroker.createStroke(line);
}

QPainterPath rect(qreal x, qreal y, qreal w, qreal h) {
  QPainterPath path;
  path.addRect(x, y, w, h);
  return path;
}

// The body is a box from x 3 to 7 that flares out to y 4 and 20 at x 12, which leaves the right
// half of the grid for the arcs or the cross.
QPainterPath speaker() { return polygon({{3, 9}, {7, 9}, {12, 4}, {12, 20}, {7, 15}, {3, 15}}); }

// An arc of the speaker's sound, from -45 to 45 degrees around (12, 12).
QPainterPath soundArc(qreal radius) {
  QPainterPath arc;
  const QRectF box(12 - radius, 12 - radius, 2 * radius, 2 * radius);
  // Qt counts angles counterclockwise from three o'clock, so a sweep of 90 from -45 ends at 45.
  // Without arcMoveTo, arcTo would first draw a line from the origin to the arc.
  arc.arcMoveTo(box, -45);
  arc.arcTo(box, -45, 90);
  return stroked(arc, 2);
}

QPainterPath buildGlyph(PlaybackGlyph glyph) {
  QPainterPath path;
  // Parts that overlap must add up. Under the default odd-even rule the point where the two
  // strokes of a cross meet would come out as a hole.
  path.setFillRule(Qt::WindingFill);
  switch (glyph) {
    case PlaybackGlyph::play: path.addPath(polygon({{8, 5}, {19, 12}, {8, 19}})); break;
    case PlaybackGlyph::pause:
      path.addPath(rect(6, 5, 4, 14));
      path.addPath(rect(14, 5, 4, 14));
      break;
    case PlaybackGlyph::stop: path.addPath(rect(6, 6, 12, 12)); break;
    case PlaybackGlyph::skipToStart:
      path.addPath(rect(6, 6, 2, 12));
      path.addPath(polygon({{18, 6}, {9.5, 12}, {18, 18}}));
      break;
    case PlaybackGlyph::rewind:
      path.addPath(polygon({{11, 6}, {2.5, 12}, {11, 18}}));
      path.addPath(polygon({{20, 6}, {11.5, 12}, {20, 18}}));
      break;
    case PlaybackGlyph::fastForward:
      path.addPath(polygon({{4, 6}, {12.5, 12}, {4, 18}}));
      path.addPath(polygon({{13, 6}, {21.5, 12}, {13, 18}}));
      break;
    case PlaybackGlyph::volumeUp:
      path.addPath(speaker());
      path.addPath(soundArc(4));
      path.addPath(soundArc(8));
      break;
    case PlaybackGlyph::volumeDown:
      path.addPath(speaker());
      path.addPath(soundArc(4.5));
      break;
    case PlaybackGlyph::volumeOff: {
      path.addPath(speaker());
      QPainterPath cross;
      cross.moveTo(15, 9);
      cross.lineTo(21, 15);
      cross.moveTo(21, 9);
      cross.lineTo(15, 15);
      path.addPath(stroked(cross, 2));
      break;
    }
    case PlaybackGlyph::soundWave: {
      const std::array<qreal, 5> heights{6, 12, 20, 12, 6};
      // Bars 2 wide start every 4 units from x 3 and are centred on y 12. The middle one, i = 2
      // with height 20, starts at x 11 and runs from y 2 to 22.
      for (int i = 0; i < 5; ++i) path.addPath(rect(3 + 4 * i, 12 - heights[i] / 2, 2, heights[i]));
      break;
    }
    case PlaybackGlyph::videoScreen: {
      QPainterPath screen;
      screen.addRoundedRect(QRectF(2, 4, 20, 13), 1.5, 1.5);
      path.addPath(stroked(screen, 2));
      path.addPath(rect(8, 19, 8, 2));
      path.addPath(polygon({{10, 7.5}, {15, 10.5}, {10, 13.5}}));
      break;
    }
    case PlaybackGlyph::aspectRatio: {
      QPainterPath frame;
      frame.addRoundedRect(QRectF(2, 5, 20, 14), 1.5, 1.5);
      path.addPath(stroked(frame, 2));
      QPainterPath corners;
      corners.moveTo(6, 12);
      corners.lineTo(6, 9);
      corners.lineTo(9, 9);
      corners.moveTo(18, 12);
      corners.lineTo(18, 15);
      corners.lineTo(15, 15);
      path.addPath(stroked(corners, 2));
      break;
    }
    case PlaybackGlyph::close: {
      QPainterPath cross;
      cross.moveTo(6, 6);
      cross.lineTo(18, 18);
      cross.moveTo(18, 6);
      cross.lineTo(6, 18);
      path.addPath(stroked(cross, 2));
      break;
    }
  }
  return path;
}

// Holds only while `close` is the last enumerator and the values run from 0 without gaps. A glyph
// added after it would index past the end of the array in playbackGlyphPath.
constexpr int kGlyphCount = static_cast<int>(PlaybackGlyph::close) + 1;

// The glyph inside the ring, as a share of the ring's diameter.
constexpr qreal kRingedGlyphShare = 0.6;

}  // namespace

// The set is a function-local static, built in full on the first call, so the returned reference
// stays valid for later paints.
const QPainterPath& playbackGlyphPath(PlaybackGlyph glyph) {
  static const std::array<QPainterPath, kGlyphCount> paths = [] {
    std::array<QPainterPath, kGlyphCount> built;
    for (int i = 0; i < kGlyphCount; ++i) built[i] = buildGlyph(static_cast<PlaybackGlyph>(i));
    return built;
  }();
  return paths[static_cast<int>(glyph)];
}

void paintPlaybackGlyph(QPainter& painter, PlaybackGlyph glyph, const QRectF& box, const QColor& color) {
  // The caller gets its transform and render hint back. ReferenceMarks draws several glyphs with
  // one painter, and the scaling would otherwise pile up.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(box.topLeft());
  painter.scale(box.width() / 24, box.height() / 24);
  painter.fillPath(playbackGlyphPath(glyph), color);
  painter.restore();
}

PlaybackButton::PlaybackButton(PlaybackGlyph glyph, qreal glyphSize, QSize slot, bool ringed, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), glyphSize_(glyphSize), slot_(slot), ringed_(ringed) {
  setFixedSize(slot);
  // Makes Qt repaint the button when the pointer enters or leaves, which the hover layer needs
  // because paintEvent merely reads underMouse().
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  // Tab reaches the button, while a click leaves the keyboard focus where it was.
  setFocusPolicy(Qt::TabFocus);
}

void PlaybackButton::setGlyph(PlaybackGlyph glyph) {
  if (glyph == glyph_) return;
  glyph_ = glyph;
  update();
}

void PlaybackButton::setForeground(std::optional<QColor> foreground) {
  if (foreground == foreground_) return;
  foreground_ = foreground;
  update();
}

// Nothing is cached: the scopes are read again at each paint, and event() asks for that paint when
// a scope changes.
QColor PlaybackButton::resolvedForeground() {
  if (foreground_) return *foreground_;
  return iconThemeOf(this).color.value_or(themeForPainting(this).scheme.onSurface);
}

QSize PlaybackButton::sizeHint() const { return slot_; }

void PlaybackButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor color = resolvedForeground();
  // Scales the alpha the colour already has: 0.5 becomes 0.19.
  if (!isEnabled()) color.setAlphaF(color.alphaF() * 0.38);
  const QPointF centre = QRectF(rect()).center();
  // The layer reaches 8 beyond the glyph on each side but stays within the slot: a 22 glyph gets
  // 38 in a 40 x 40 slot, and would get 30 in a slot 30 high.
  const qreal hoverSide = std::min<qreal>(std::min(width(), height()), glyphSize_ + 16);
  if (isEnabled() && (underMouse() || isDown() || hasFocus())) {
    QColor layer = color;
    layer.setAlphaF(isDown() ? 0.12 : 0.08);
    painter.setPen(Qt::NoPen);
    painter.setBrush(layer);
    painter.drawEllipse(centre, hoverSide / 2, hoverSide / 2);
  }
  qreal side = glyphSize_;
  if (ringed_) {
    painter.setPen(QPen(color, 1.5));
    painter.setBrush(Qt::NoBrush);
    // The pen straddles the ellipse, so the radius is half a pen width short. For size 22 it is
    // 10.25, the outer edge lands on 11, and the glyph inside shrinks to 13.2.
    painter.drawEllipse(centre, glyphSize_ / 2 - 0.75, glyphSize_ / 2 - 0.75);
    side = glyphSize_ * kRingedGlyphShare;
  }
  paintPlaybackGlyph(painter, glyph_, QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), color);
}

bool PlaybackButton::event(QEvent* event) {
  if (event->type() == ScopeChangeEvent::type() || event->type() == QEvent::EnabledChange) update();
  return QAbstractButton::event(event);
}

void PlaybackButton::keyPressEvent(QKeyEvent* event) {
  // The base class handles Space; Return and Enter are added here. Repeats are left out, so
  // holding the key clicks once.
  if (!event->isAutoRepeat() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    click();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

}  // namespace qv
