#pragma once

// The remove-from-setlist glyph: three bars and a cross, the delete icon
// of the setlist detail screen's selection bar.
//
// Thread: the UI thread.

#include <QColor>
#include <QPainterPath>
#include <QSizeF>

class QWidget;

namespace qv {

class KeylineMark;

// The glyph's outline in its 18 × 16 unit box, scaled to `box`.
QPainterPath playlistRemovePath(const QSizeF& box);

// A 40-px mark (keyline 0.75, aspect 1.125) filled in the icon theme's
// colour, else on-surface.
KeylineMark* makePlaylistRemoveMark(QWidget* parent = nullptr);

}  // namespace qv
