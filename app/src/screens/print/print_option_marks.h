#pragma once

// The six small marks that stand for the print preview's options in its
// bar, its choice lists and its menu rows: chord position, chord shading,
// columns, margins, paper and line spacing. Each is a KeylineMark whose
// painter draws on a design grid in grid units, in one ink (and an accent
// for the chord glyph), so it follows the theme at any size.
//
// The ink is the colour given, else the icon colour around the mark, else
// the theme's text colour on surfaces.
//
// Thread: the UI thread.

#include "settings/print_page_settings.h"
#include "ui/widgets/keyline_mark.h"

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <optional>

namespace qv {

// The grid a mark draws on and the box it fills in its square.
struct PrintMarkFrame {
  QSizeF grid;
  qreal keyline = 0.75;
};

// A mark's drawing in grid units with its resolved ink and accent.
using PrintMarkDrawing = std::function<void(QPainter& painter, const QColor& ink, const QColor& accent)>;

// A mark of `frame` at `size` drawing `drawing`; the ink and accent are
// resolved at each paint.
KeylineMark* printOptionMark(PrintMarkFrame frame, qreal size, std::optional<QColor> color,
                             std::optional<QColor> accent, PrintMarkDrawing drawing, QWidget* parent = nullptr);

// The ink of a mark placed at `mark` given `color`.
QColor printMarkInk(QWidget* mark, const std::optional<QColor>& color);

// The chord glyph G7 in `box`, strokes 2.2 wide with butt ends and mitred
// joins.
void paintG7(QPainter& painter, const QRectF& box, const QColor& color);

KeylineMark* chordPositionMark(bool inlineChords, qreal size, std::optional<QColor> color = std::nullopt,
                               std::optional<QColor> accent = std::nullopt, QWidget* parent = nullptr);
KeylineMark* chordShadingMark(bool shaded, qreal size, std::optional<QColor> color = std::nullopt,
                              QWidget* parent = nullptr);
KeylineMark* columnsMark(PrintColumns columns, qreal size, std::optional<QColor> color = std::nullopt,
                         QWidget* parent = nullptr);
KeylineMark* marginsMark(PrintMargins margins, qreal size, std::optional<QColor> color = std::nullopt,
                         QWidget* parent = nullptr);
KeylineMark* paperMark(PrintPaper paper, qreal size, std::optional<QColor> color = std::nullopt,
                       QWidget* parent = nullptr);
KeylineMark* lineSpacingMark(PrintLineSpacing spacing, qreal size, std::optional<QColor> color = std::nullopt,
                             QWidget* parent = nullptr);

// What the marks write and how far apart they draw, in grid units.
QString paperMarkLetters(PrintPaper paper);
qreal lineSpacingMarkGap(PrintLineSpacing spacing);

}  // namespace qv
