#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace qv {

// The line icons of the window chrome, drawn into `box` in `color`.
enum class ChromeIcon { minus, square, cross, backArrow };

void paintChromeIcon(QPainter& painter, ChromeIcon icon, const QRectF& box, const QColor& color);

}  // namespace qv
