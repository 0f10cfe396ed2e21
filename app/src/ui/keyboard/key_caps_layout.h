#pragma once

#include <QRectF>
#include <QSizeF>
#include <vector>

namespace qv {

// Where each item of a key-caps label goes.
struct KeyCapsLayout {
  struct Placed {
    QRectF rect;        // after scaling
    qreal scale = 1.0;  // below 1 when the item was wider than the space
  };
  std::vector<Placed> items;
  QSizeF size;
};

// Flows items of the given natural sizes left to right in wrapping runs:
// `spacing` between items of a run, `runSpacing` between runs, each item
// centred vertically on its run. An item wider than `maxWidth` is scaled
// down (both ways) to fit it. A negative `maxWidth` means unbounded.
KeyCapsLayout flowKeyCaps(const std::vector<QSizeF>& sizes, qreal spacing, qreal runSpacing, qreal maxWidth);

}  // namespace qv
