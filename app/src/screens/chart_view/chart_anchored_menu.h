#pragma once

// The small menu a right-click on a chart line or section heading opens at
// the pointer: entries with an icon, a title and a muted one-line subtitle.
// A menu of one entry runs it at once without showing anything.
//
// Thread: the UI thread.

#include <qcoro/qcorotask.h>
#include <QPointF>
#include <QString>
#include <functional>
#include <vector>

class QPainter;
class QRectF;
class QColor;
class QWidget;

namespace qv {

enum class AnchoredMenuIcon { comment, addComment, agenda, pushPin };

struct AnchoredMenuItem {
  AnchoredMenuIcon icon = AnchoredMenuIcon::pushPin;
  QString title;
  QString subtitle;
  std::function<QCoro::Task<>()> action;
};

// The entry's outline glyph in `box`; the chart view's menu rows for
// comments share it.
void paintAnchoredMenuIcon(QPainter& painter, AnchoredMenuIcon icon, const QRectF& box, const QColor& color,
                           qreal ratio);

// Opens the menu over `context`'s window at `globalPosition`, at most the
// window's width less 16 wide, and awaits the chosen entry's action; a
// dismissed menu (Esc, a press outside) runs nothing. Completes when the
// action has.
QCoro::Task<> runAnchoredMenu(QWidget* context, QPointF globalPosition, std::vector<AnchoredMenuItem> items);

}  // namespace qv
