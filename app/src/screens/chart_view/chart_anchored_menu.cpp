/*
 * Turns a list of entries into one running action, asking through a popup only when there is a
 * choice to make. runAnchoredMenu creates a promise and waits on its future; openAnchoredMenu
 * shares that promise with the rows, the popup's close callback and a guard object owned by the
 * menu surface. The first of them to report settles the index, later reports are dropped, and the
 * coroutine then runs the chosen entry's action or ends on -1.
 */
#include "screens/chart_view/chart_anchored_menu.h"

#include "ui/popup_menu_surface.h"
#include "ui/tags/tag_popup.h"
#include "ui/widgets/view_assets.h"

#include <qcoro/qcorofuture.h>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <algorithm>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

constexpr PopupMenuMetrics kAnchoredMenuMetrics{.padY = 6, .radius = 6, .maxWidth = 360, .windowMargin = 16};
constexpr int kAnchoredMenuPadX = 14;
constexpr int kAnchoredMenuIconSize = 20;
constexpr int kAnchoredMenuIconGap = 14;
constexpr int kAnchoredMenuRowHeight = 56;

// One entry: icon, title, and the subtitle below in smaller muted text.
class AnchoredMenuRow final : public PopupMenuRow {
 public:
  AnchoredMenuRow(const AnchoredMenuItem& item, std::function<void()> choose, QWidget* parent)
      : PopupMenuRow(std::move(choose), true, kAnchoredMenuRowHeight, parent), item_(item) {
    setObjectName(u"chart-anchored-menu-row"_s);
    setAccessibleName(item.title);
    setAccessibleDescription(item.subtitle);
  }
  // The wider of the two texts plus 2 * 14 + 20 + 14 = 62 for padding, icon and gap: a text of
  // 150.3 wants ceil(212.3) + 1 = 214. The spare pixel is slack for paintContent, which elides
  // with whole-pixel metrics.
  int wantedWidth() const override {
    const qreal text = std::max(QFontMetricsF(titleFont()).horizontalAdvance(item_.title),
                                QFontMetricsF(subtitleFont()).horizontalAdvance(item_.subtitle));
    return static_cast<int>(std::ceil(2 * kAnchoredMenuPadX + kAnchoredMenuIconSize + kAnchoredMenuIconGap + text)) + 1;
  }

 protected:
  void paintContent(QPainter& painter, const ColorScheme& s) override {
    const QRectF icon(kAnchoredMenuPadX, (height() - kAnchoredMenuIconSize) / 2.0, kAnchoredMenuIconSize,
                      kAnchoredMenuIconSize);
    paintAnchoredMenuIcon(painter, item_.icon, icon, s.onSurfaceVariant, devicePixelRatioF());
    const int textLeft = kAnchoredMenuPadX + kAnchoredMenuIconSize + kAnchoredMenuIconGap;
    // A row narrower than its 62 fixed pixels gets a text width of 0, not a negative one.
    const int textWidth = std::max(0, width() - textLeft - kAnchoredMenuPadX);
    const QFontMetrics title(titleFont());
    const QFontMetrics subtitle(subtitleFont());
    // The two lines are centred as one block: in a row 56 high, line heights of 18 and 15 start at
    // (56 - 33) / 2 = 11.
    const int top = (height() - title.height() - subtitle.height()) / 2;
    painter.setFont(titleFont());
    painter.setPen(s.onSurface);
    painter.drawText(QRect(textLeft, top, textWidth, title.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     title.elidedText(item_.title, Qt::ElideRight, textWidth));
    painter.setFont(subtitleFont());
    painter.setPen(s.onSurfaceVariant);
    painter.drawText(QRect(textLeft, top + title.height(), textWidth, subtitle.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, subtitle.elidedText(item_.subtitle, Qt::ElideRight, textWidth));
  }

 private:
  QFont titleFont() const {
    QFont f = font();
    f.setPointSizeF(11);
    f.setWeight(QFont::Medium);
    return f;
  }
  QFont subtitleFont() const {
    QFont f = font();
    f.setPointSizeF(9);
    return f;
  }

  AnchoredMenuItem item_;
};

// Ends the wait for a choice when the menu goes without one, also when its
// window goes with it.
class AnchoredMenuEnd final : public QObject {
 public:
  AnchoredMenuEnd(std::function<void()> end, QObject* parent) : QObject(parent), end_(std::move(end)) {}
  // Runs when the owning surface is destroyed, after a choice too, so end_ has to tolerate a call
  // that comes late.
  ~AnchoredMenuEnd() override { end_(); }

 private:
  std::function<void()> end_;
};

// Shows the menu; the promise gets the chosen index, or -1 when dismissed.
void openAnchoredMenu(QWidget* context, QPointF globalPosition, const std::vector<AnchoredMenuItem>& items,
                      const std::shared_ptr<QPromise<int>>& chosen) {
  // Each closure holds the promise by shared pointer, so it lives until the last of them is gone.
  // The check lets the first report win: choosing row 2 finishes with 2, and a -1 sent while the
  // menu goes away finds the future finished.
  auto finish = [chosen](int index) {
    if (chosen->future().isFinished()) return;
    chosen->addResult(index);
    chosen->finish();
  };
  QWidget* window = context->window();
  TagPopup popup = openTagPopup(context, [finish] { finish(-1); });
  CloseTagPopup close = popup.close;
  auto* surface = new PopupMenuSurface(popup.barrier, kAnchoredMenuMetrics, close);
  surface->setObjectName(u"chart-anchored-menu"_s);
  new AnchoredMenuEnd([finish] { finish(-1); }, surface);
  for (size_t i = 0; i < items.size(); ++i) {
    // The choice is taken before the menu closes, so its close reports it.
    auto choose = [close, finish, index = static_cast<int>(i)] {
      finish(index);
      close();
    };
    surface->addRow(new AnchoredMenuRow(items[i], std::move(choose), surface));
  }
  surface->placeAt(window, globalPosition.toPoint());
}

}  // namespace

// Drawn on a 24-unit grid.
void paintAnchoredMenuIcon(QPainter& painter, AnchoredMenuIcon icon, const QRectF& box, const QColor& color,
                           qreal ratio) {
  // This glyph is a ready pixmap, so it returns before the painter's state is saved or scaled.
  if (icon == AnchoredMenuIcon::pushPin) {
    painter.drawPixmap(box.toRect(), viewIconPixmap(ViewIcon::pushPin, box.width(), color, ratio));
    return;
  }
  painter.save();
  painter.translate(box.topLeft());
  // A box of 20 pixels scales by 20 / 24, which also thins the 1.8 pen to 1.5 pixels.
  painter.scale(box.width() / 24.0, box.height() / 24.0);
  painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  switch (icon) {
    case AnchoredMenuIcon::comment:
    case AnchoredMenuIcon::addComment: {
      QPainterPath bubble;
      bubble.addRoundedRect(QRectF(3, 4, 18, 13), 2, 2);
      painter.drawPath(bubble);
      painter.drawLine(QPointF(7, 17), QPointF(5, 21));
      painter.drawLine(QPointF(5, 21), QPointF(11, 17));
      if (icon == AnchoredMenuIcon::addComment) {
        // The plus crosses at (12, 10.5), the middle of the bubble's rectangle.
        painter.drawLine(QPointF(12, 7.5), QPointF(12, 13.5));
        painter.drawLine(QPointF(9, 10.5), QPointF(15, 10.5));
      } else {
        painter.drawLine(QPointF(7, 9), QPointF(17, 9));
        painter.drawLine(QPointF(7, 12.5), QPointF(14, 12.5));
      }
      break;
    }
    case AnchoredMenuIcon::agenda:
      painter.drawRoundedRect(QRectF(4, 3, 16, 18), 2, 2);
      painter.drawLine(QPointF(8, 8), QPointF(16, 8));
      painter.drawLine(QPointF(8, 12), QPointF(16, 12));
      painter.drawLine(QPointF(8, 16), QPointF(13, 16));
      break;
    case AnchoredMenuIcon::pushPin: break;
  }
  painter.restore();
}

QCoro::Task<> runAnchoredMenu(QWidget* context, QPointF globalPosition, std::vector<AnchoredMenuItem> items) {
  // A null context ends here even for a single entry, which would need no menu.
  if (items.empty() || !context) co_return;
  if (items.size() == 1) {
    // The closure stays in items, held by this coroutine's frame, while its task runs: a coroutine
    // lambda keeps its captures in the closure, not in the task.
    QCoro::Task<> running = items.front().action();
    co_await std::move(running);
    co_return;
  }
  auto chosen = std::make_shared<QPromise<int>>();
  chosen->start();
  openAnchoredMenu(context, globalPosition, items, chosen);
  QFuture<int> future = chosen->future();
  const int index = co_await future;
  // Dismissal arrives as -1; with three entries only 0 to 2 get past this and index the list.
  if (index < 0 || index >= static_cast<int>(items.size())) co_return;
  QCoro::Task<> running = items[static_cast<size_t>(index)].action();
  co_await std::move(running);
}

}  // namespace qv
