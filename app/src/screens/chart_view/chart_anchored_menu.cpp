#include "screens/chart_view/chart_anchored_menu.h"

#include "ui/control_paint.h"
#include "ui/tags/tag_popup.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/view_assets.h"

#include <qcoro/qcorofuture.h>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPromise>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

constexpr int kAnchoredMenuMargin = 16;
constexpr int kAnchoredMenuPadX = 14;
constexpr int kAnchoredMenuPadY = 6;
constexpr int kAnchoredMenuIconSize = 20;
constexpr int kAnchoredMenuIconGap = 14;
constexpr int kAnchoredMenuRowHeight = 56;
constexpr int kAnchoredMenuMaxWidth = 360;
constexpr qreal kAnchoredMenuRadius = 6;

// The outline glyphs of the entries, drawn on a 24-unit grid.
void paintAnchoredMenuIcon(QPainter& painter, AnchoredMenuIcon icon, const QRectF& box, const QColor& color,
                           qreal ratio) {
  if (icon == AnchoredMenuIcon::pushPin) {
    painter.drawPixmap(box.toRect(), viewIconPixmap(ViewIcon::pushPin, box.width(), color, ratio));
    return;
  }
  painter.save();
  painter.translate(box.topLeft());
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

// One entry: icon, title, and the subtitle below in smaller muted text.
class AnchoredMenuRow final : public QWidget {
 public:
  AnchoredMenuRow(const AnchoredMenuItem& item, std::function<void()> choose, QWidget* parent)
      : QWidget(parent), item_(item), choose_(std::move(choose)) {
    setObjectName(u"chart-anchored-menu-row"_s);
    setAccessibleName(item.title);
    setAccessibleDescription(item.subtitle);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kAnchoredMenuRowHeight);
  }
  const AnchoredMenuItem& item() const { return item_; }
  void choose() const { choose_(); }
  int wantedWidth() const {
    const qreal text = std::max(QFontMetricsF(titleFont()).horizontalAdvance(item_.title),
                                QFontMetricsF(subtitleFont()).horizontalAdvance(item_.subtitle));
    return static_cast<int>(std::ceil(2 * kAnchoredMenuPadX + kAnchoredMenuIconSize + kAnchoredMenuIconGap + text)) + 1;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = themeForPainting(this).scheme;
    if (underMouse() || hasFocus()) {
      QColor tint = s.onSurface;
      tint.setAlphaF(hasFocus() ? 0.12 : 0.08);
      painter.fillRect(rect(), tint);
    }
    const QRectF icon(kAnchoredMenuPadX, (height() - kAnchoredMenuIconSize) / 2.0, kAnchoredMenuIconSize,
                      kAnchoredMenuIconSize);
    paintAnchoredMenuIcon(painter, item_.icon, icon, s.onSurfaceVariant, devicePixelRatioF());
    const int textLeft = kAnchoredMenuPadX + kAnchoredMenuIconSize + kAnchoredMenuIconGap;
    const int textWidth = std::max(0, width() - textLeft - kAnchoredMenuPadX);
    const QFontMetrics title(titleFont());
    const QFontMetrics subtitle(subtitleFont());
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
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) choose();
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
  std::function<void()> choose_;
};

class AnchoredMenuSurface final : public QWidget {
 public:
  AnchoredMenuSurface(QWidget* parent, std::function<void()> close) : QWidget(parent), close_(std::move(close)) {
    setObjectName(u"chart-anchored-menu"_s);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 90));
    setGraphicsEffect(shadow);
  }
  std::vector<AnchoredMenuRow*> rows;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = themeForPainting(this).scheme;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kAnchoredMenuRadius, kAnchoredMenuRadius);
    painter.fillPath(shape, orElse(s.surfaceContainer, s.surface));
  }
  void keyPressEvent(QKeyEvent* event) override {
    switch (event->key()) {
      case Qt::Key_Escape: close_(); return;
      case Qt::Key_Up: moveFocus(-1); return;
      case Qt::Key_Down: moveFocus(1); return;
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Space:
        for (AnchoredMenuRow* row : rows) {
          if (row->hasFocus()) return row->choose();
        }
        return;
      default: event->accept();
    }
  }
  bool focusNextPrevChild(bool next) override {
    moveFocus(next ? 1 : -1);
    return true;
  }

 private:
  void moveFocus(int step) {
    const int size = static_cast<int>(rows.size());
    const auto current = std::find_if(rows.begin(), rows.end(), [](auto* r) { return r->hasFocus(); });
    const int at = current == rows.end() ? (step > 0 ? -1 : size) : static_cast<int>(current - rows.begin());
    rows[static_cast<size_t>(((at + step) % size + size) % size)]->setFocus(Qt::TabFocusReason);
  }
  std::function<void()> close_;
};

// Ends the wait for a choice when the menu goes without one, also when its
// window goes with it.
class AnchoredMenuEnd final : public QObject {
 public:
  AnchoredMenuEnd(std::function<void()> end, QObject* parent) : QObject(parent), end_(std::move(end)) {}
  ~AnchoredMenuEnd() override { end_(); }

 private:
  std::function<void()> end_;
};

// Shows the menu; the promise gets the chosen index, or -1 when dismissed.
void openAnchoredMenu(QWidget* context, QPointF globalPosition, const std::vector<AnchoredMenuItem>& items,
                      const std::shared_ptr<QPromise<int>>& chosen) {
  auto finish = [chosen](int index) {
    if (chosen->future().isFinished()) return;
    chosen->addResult(index);
    chosen->finish();
  };
  QWidget* window = context->window();
  TagPopup popup = openTagPopup(context, [finish] { finish(-1); });
  CloseTagPopup close = popup.close;
  auto* surface = new AnchoredMenuSurface(popup.barrier, close);
  new AnchoredMenuEnd([finish] { finish(-1); }, surface);
  auto* column = new QVBoxLayout(surface);
  column->setContentsMargins(0, kAnchoredMenuPadY, 0, kAnchoredMenuPadY);
  column->setSpacing(0);
  for (size_t i = 0; i < items.size(); ++i) {
    // The choice is taken before the menu closes, so its close reports it.
    auto choose = [close, finish, index = static_cast<int>(i)] {
      finish(index);
      close();
    };
    auto* row = new AnchoredMenuRow(items[i], std::move(choose), surface);
    column->addWidget(row);
    surface->rows.push_back(row);
  }
  surface->show();
  int width = 0;
  for (AnchoredMenuRow* row : surface->rows) width = std::max(width, row->wantedWidth());
  const int widest = std::max(0, window->width() - kAnchoredMenuMargin);
  width = std::min({width, kAnchoredMenuMaxWidth, widest});
  const int height = std::min(column->sizeHint().height(), window->height());
  QPoint at = window->mapFromGlobal(globalPosition.toPoint());
  at.setX(std::clamp(at.x(), 0, std::max(0, window->width() - width)));
  if (at.y() + height > window->height()) at.setY(std::max(0, at.y() - height));
  surface->setGeometry(at.x(), at.y(), width, height);
  surface->setFocus(Qt::PopupFocusReason);
}

}  // namespace

QCoro::Task<> runAnchoredMenu(QWidget* context, QPointF globalPosition, std::vector<AnchoredMenuItem> items) {
  if (items.empty() || !context) co_return;
  if (items.size() == 1) {
    QCoro::Task<> running = items.front().action();
    co_await std::move(running);
    co_return;
  }
  auto chosen = std::make_shared<QPromise<int>>();
  chosen->start();
  openAnchoredMenu(context, globalPosition, items, chosen);
  QFuture<int> future = chosen->future();
  const int index = co_await future;
  if (index < 0 || index >= static_cast<int>(items.size())) co_return;
  QCoro::Task<> running = items[static_cast<size_t>(index)].action();
  co_await std::move(running);
}

}  // namespace qv
