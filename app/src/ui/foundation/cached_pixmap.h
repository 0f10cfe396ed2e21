#pragma once

// A picture painted once and kept in the process's pixmap cache: shapes
// that many views draw alike at every frame (a card's surface, a label's
// border), where the antialiased path cost more than drawing the copy.
//
// Thread: the UI thread (the pixmap cache is the GUI thread's).

#include <QPixmap>
#include <QSizeF>
#include <QString>
#include <functional>

class QPainter;

namespace qv {

// The cached picture of `key` at `size` (logical pixels) and `ratio`, else
// painted by `paint` on a transparent picture (antialiased, in logical
// pixels) and cached. `key` names what is painted; size and ratio join it.
QPixmap cachedPaintedPixmap(const QString& key, QSizeF size, qreal ratio, const std::function<void(QPainter&)>& paint);

}  // namespace qv
