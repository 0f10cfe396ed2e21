/*
 * Turns a sheet type into a small glyph that takes its size and colour from its surroundings.
 * sheetTypeAreaPainter() picks one painter out of a variant, which the widget draws into a band
 * three quarters as high as it is wide; chords have no such painter and get a ChordDiagramIcon
 * child instead. refresh() runs at construction and on each scope change and settles the edge, the
 * colour and which of the two is set; paintEvent() only reads that state.
 */
#include "ui/chord_help/sheet_type_glyph.h"

#include "ui/chord_help/chord_diagram_icon.h"
#include "ui/foundation/scope.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/icon_theme.h"

#include <QPainter>
#include <cmath>
#include <numbers>

namespace qv {

namespace {

constexpr qreal kDefaultEdge = 24;

// The staff's design positions; the first and last span the height.
constexpr std::array<qreal, 6> kStaffPositions = {5.0, 7.8, 10.6, 13.4, 16.2, 19.0};

void paintGeometryAt(QPainter& painter, const QRectF& rect, const DiagramGeometry& geometry) {
  painter.save();
  painter.translate(rect.topLeft());
  paintDiagramGeometry(painter, geometry);
  painter.restore();
}

// Whether `next` draws differently from `previous`.
bool repaints(const SheetTypeAreaPainter& next, const SheetTypeAreaPainter& previous) {
  // A painter of another kind always counts as different, since get_if yields null; one of the
  // same kind decides through its own shouldRepaint().
  return std::visit(
      [&previous](const auto& painter) {
        const auto* same = std::get_if<std::decay_t<decltype(painter)>>(&previous);
        return !same || painter.shouldRepaint(*same);
      },
      next);
}

}  // namespace

std::array<qreal, 6> TabStaffGlyphPainter::lineYs(qreal height) {
  // 14 is the design span from 5 to 19, and the pixel taken off leaves half a pixel at each end. A
  // height of 18 gives k of about 1.214 and lines at 0.5, 3.5, 7.5, 10.5, 14.5 and 17.5, so the
  // gaps may differ by a pixel.
  const qreal k = (height - 1) / 14;
  std::array<qreal, 6> ys{};
  // std::round takes halves away from zero; the half moves onto the pixel centre.
  for (size_t i = 0; i < ys.size(); ++i) ys[i] = std::round((kStaffPositions[i] - 5) * k) + 0.5;
  return ys;
}

DiagramGeometry TabStaffGlyphPainter::geometry(const QSizeF& size) const {
  const qreal k = (size.height() - 1) / 14;
  const qreal mid = size.width() / 2;
  // The staff is 17 design units wide and centred, so its width follows the height alone: in 24 by
  // 18 it runs from about 1.7 to 22.3.
  const qreal left = mid - 8.5 * k;
  const std::array<qreal, 6> ys = lineYs(size.height());
  DiagramGeometry g;
  for (qreal y : ys) g.add(DiagramLine{{left, y}, {mid + 8.5 * k, y}, 1.1 * k, color, Qt::RoundCap});
  g.add(DiagramLine{{left, ys.front()}, {left, ys.back()}, 1.6 * k, color, Qt::RoundCap});
  const qreal side = 2.6 * k;
  // (design x, staff line from the top) of each fret mark.
  for (const auto& [u, line] : {std::pair{8.5, size_t{3}}, std::pair{12.5, size_t{2}}, std::pair{16.5, size_t{1}}}) {
    // Design x 12 is the middle, so in 24 by 18 the first mark is at 12 - 3.5 × 1.214 = 7.75. Its
    // y comes from the rounded lines, which keeps the square centred on its line.
    const QPointF centre(mid + (u - 12) * k, ys[line]);
    g.add(DiagramRect{QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), 0.6 * k, 0.6 * k, color,
                      std::nullopt});
  }
  return g;
}

void TabStaffGlyphPainter::paint(QPainter& painter, const QRectF& rect) const {
  paintGeometryAt(painter, rect, geometry(rect.size()));
}

// Compares the colour only; the geometry also depends on the size, which refresh() checks for
// itself.
bool TabStaffGlyphPainter::shouldRepaint(const TabStaffGlyphPainter& previous) const { return color != previous.color; }

DiagramGeometry SnareDrumGlyphPainter::geometry(const QSizeF& size) const {
  const qreal w = size.width();
  const qreal h = size.height();
  const qreal bottom = h - 0.5;
  DiagramGeometry g;
  // The sticks meet their tips half a pixel below the top edge.
  g.add(DiagramLine{{0.25 * w, 0.42 * h}, {0.63 * w, 0.5}, 1, color});
  g.add(DiagramLine{{0.75 * w, 0.42 * h}, {0.42 * w, 0.5}, 1, color});
  g.add(
      DiagramOval{QRectF(QPointF(0.12 * w, 0.42 * h), QPointF(0.88 * w, 0.67 * h)), 0, 2 * std::numbers::pi, 1, color});
  // The sides run between the middles of the two ovals: in 24 by 18 from 7.56 + 2.25 = 9.81 down
  // to 17.5 - 2.25 = 15.25.
  for (qreal x : {0.12 * w, 0.88 * w}) g.add(DiagramLine{{x, 0.42 * h + 0.125 * h}, {x, bottom - 0.125 * h}, 1, color});
  g.add(DiagramOval{QRectF(QPointF(0.12 * w, bottom - 0.25 * h), QPointF(0.88 * w, bottom)), 0, std::numbers::pi, 1,
                    color});
  return g;
}

void SnareDrumGlyphPainter::paint(QPainter& painter, const QRectF& rect) const {
  paintGeometryAt(painter, rect, geometry(rect.size()));
}

bool SnareDrumGlyphPainter::shouldRepaint(const SnareDrumGlyphPainter& previous) const {
  return color != previous.color;
}

// refresh() dereferences the result for every type but chords, so a new sheet type needs a case
// here that returns a painter.
std::optional<SheetTypeAreaPainter> sheetTypeAreaPainter(UgSheetType type, const QColor& color) {
  switch (type) {
    case UgSheetType::chords: return std::nullopt;
    case UgSheetType::tab: return TabStaffGlyphPainter{color};
    case UgSheetType::bass: return InstrumentGlyphPainter{ChordDiagramInstrument::bass4, color, false};
    case UgSheetType::ukulele: return InstrumentGlyphPainter{ChordDiagramInstrument::ukulele, color, true};
    case UgSheetType::drums: return SnareDrumGlyphPainter{color};
  }
  return std::nullopt;
}

// An edge of 24 gives an area 18 high at y 3. The offset is floored to a whole pixel so that the
// staff lines stay on pixel centres.
QRectF sheetTypePaintArea(qreal s) { return {0, std::floor((s - 0.75 * s) / 2), s, 0.75 * s}; }

SheetTypeGlyph::SheetTypeGlyph(UgSheetType type, std::optional<qreal> size, QWidget* parent)
    : QWidget(parent), type_(type), size_(size) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Also when it was made where no scope stood and is moved below one.
  onScopeChainChange(this, [this] { refresh(); });
  refresh();
}

QColor SheetTypeGlyph::color() const {
  if (chordIcon_) return chordIcon_->look().color;
  // Valid because the constructor's refresh() leaves either chordIcon_ or painter_ set.
  return std::visit([](const auto& painter) { return painter.color; }, *painter_);
}

QSize SheetTypeGlyph::sizeHint() const {
  const int side = static_cast<int>(std::ceil(edge_));
  return {side, side};
}

void SheetTypeGlyph::refresh() {
  const IconTheme ambient = iconThemeOf(this);
  const qreal edge = size_.value_or(ambient.size.value_or(kDefaultEdge));
  const QColor color = ambient.color ? *ambient.color : themeForPainting(this).scheme.onSurface;
  // edge_ starts at 0, so the first run counts as a resize and fixes the widget's size.
  const bool resized = edge != edge_;
  if (resized) {
    edge_ = edge;
    const int side = static_cast<int>(std::ceil(edge));
    setFixedSize(side, side);
  }
  if (type_ == UgSheetType::chords) {
    if (chordIcon_ && !resized && chordIcon_->look().color == color) return;
    // The icon is replaced, not recoloured, so a pointer from chordIcon() does not outlive a
    // change of look. Deleting null on the first run is harmless.
    delete chordIcon_;
    chordIcon_ = new ChordDiagramIcon(edge, color, edge * 5 / 6, this);
    // Qt leaves a child hidden when it is added to a parent that is already visible, as happens on
    // a later refresh.
    chordIcon_->show();
    return;
  }
  const SheetTypeAreaPainter next = *sheetTypeAreaPainter(type_, color);
  // The order matters: painter_ is empty on the first run, and the test before repaints() keeps it
  // from being dereferenced.
  const bool repaint = resized || !painter_ || repaints(next, *painter_);
  painter_ = next;
  if (repaint) update();
}

void SheetTypeGlyph::paintEvent(QPaintEvent*) {
  if (!painter_) return;
  QPainter painter(this);
  const QRectF area = sheetTypePaintArea(edge_);
  std::visit([&](const auto& areaPainter) { areaPainter.paint(painter, area); }, *painter_);
}

bool SheetTypeGlyph::event(QEvent* event) {
  if (event->type() == ScopeChangeEvent::type()) refresh();
  return QWidget::event(event);
}

}  // namespace qv
