#include "ui/library/library_popup_menu.h"

#include "keyboard/action.h"
#include "ui/control_paint.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/tags/tag_popup.h"
#include "ui/theme/app_theme.h"

#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

constexpr int kPopupMenuPadX = 16;
constexpr int kPopupMenuPadY = 8;
constexpr int kPopupMenuKeysGap = 24;
constexpr int kPopupMenuMinWidth = 112;
constexpr int kPopupMenuMaxWidth = 280;
constexpr qreal kPopupMenuRadius = 4;
constexpr qreal kPopupMenuDimmed = 0.38;
constexpr qreal kPopupMenuHoverTint = 0.08;
constexpr qreal kPopupMenuFocusTint = 0.12;

// One row: the label at the start, the keys at the end.
class PopupMenuRow : public QWidget {
 public:
  PopupMenuRow(const LibraryMenuEntry& entry, std::function<void()> choose, QWidget* parent)
      : QWidget(parent), entry_(entry), choose_(std::move(choose)) {
    setObjectName(u"library-popup-row"_s);
    setAccessibleName(entry.label);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(entry.enabled ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(entry.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFixedHeight(static_cast<int>(std::ceil(entry.height)));
  }

  bool enabledRow() const { return entry_.enabled; }
  void choose() const {
    if (entry_.enabled) choose_();
  }

  int wantedWidth() const {
    const QFontMetricsF metrics(labelFont());
    qreal width = 2 * kPopupMenuPadX + metrics.horizontalAdvance(entry_.label);
    if (!entry_.keysLabel.isEmpty()) width += kPopupMenuKeysGap + metrics.horizontalAdvance(entry_.keysLabel);
    // One pixel over, so that rounding never elides a label that fits.
    return static_cast<int>(std::ceil(width)) + 1;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const ColorScheme& s = themeForPainting(this).scheme;
    if (entry_.enabled && (hasFocus() || underMouse())) {
      painter.fillRect(rect(), withAlpha(s.onSurface, hasFocus() ? kPopupMenuFocusTint : kPopupMenuHoverTint));
    }
    const QFont font = labelFont();
    painter.setFont(font);
    const QRect inner = rect().adjusted(kPopupMenuPadX, 0, -kPopupMenuPadX, 0);
    const QFontMetricsF metrics(font);
    qreal labelRoom = inner.width();
    if (!entry_.keysLabel.isEmpty()) {
      painter.setPen(withAlpha(onSurfaceVariantOf(s), entry_.enabled ? 1 : kPopupMenuDimmed));
      painter.drawText(inner, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, entry_.keysLabel);
      labelRoom -= metrics.horizontalAdvance(entry_.keysLabel) + kPopupMenuKeysGap;
    }
    painter.setPen(entry_.enabled ? s.onSurface : withAlpha(s.onSurface, kPopupMenuDimmed));
    labelRoom = std::max<qreal>(0, labelRoom);
    painter.drawText(QRectF(inner.left(), 0, labelRoom, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(entry_.label, Qt::ElideRight, labelRoom));
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) choose();
  }

 private:
  QFont labelFont() const {
    // The theme and text-scale lookups take a mutable view; they only read.
    auto* self = const_cast<PopupMenuRow*>(this);
    return textScaleOf(self).scaled(themeForPainting(self).text.bodyMedium.font(font()));
  }

  LibraryMenuEntry entry_;
  std::function<void()> choose_;
};

// The surface: rounded, raised, the rows in a column.
class PopupMenuSurface : public QWidget {
 public:
  PopupMenuSurface(QWidget* parent, std::function<void()> close) : QWidget(parent), close_(std::move(close)) {
    setObjectName(u"library-popup-menu"_s);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 90));
    setGraphicsEffect(shadow);
  }

  std::vector<PopupMenuRow*> rows;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = themeForPainting(this).scheme;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kPopupMenuRadius, kPopupMenuRadius);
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
        for (PopupMenuRow* row : rows) {
          if (row->hasFocus()) return row->choose();
        }
        return;
      default: event->accept();
    }
  }

  // Tab stays among the rows.
  bool focusNextPrevChild(bool next) override {
    moveFocus(next ? 1 : -1);
    return true;
  }

 private:
  void moveFocus(int step) {
    std::vector<PopupMenuRow*> enabled;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(enabled), [](auto* r) { return r->enabledRow(); });
    if (enabled.empty()) return;
    const auto current = std::find_if(enabled.begin(), enabled.end(), [](auto* r) { return r->hasFocus(); });
    const int size = static_cast<int>(enabled.size());
    const int at = current == enabled.end() ? (step > 0 ? -1 : size) : static_cast<int>(current - enabled.begin());
    enabled[static_cast<size_t>(((at + step) % size + size) % size)]->setFocus(Qt::TabFocusReason);
  }

  std::function<void()> close_;
};

}  // namespace

QWidget* showLibraryPopupMenu(QWidget* context, QPoint global, std::vector<LibraryMenuEntry> entries,
                              std::function<void()> onClosed) {
  if (!context || entries.empty()) return nullptr;
  QWidget* window = context->window();
  TagPopup popup = openTagPopup(context, std::move(onClosed));
  CloseTagPopup close = popup.close;
  auto* surface = new PopupMenuSurface(popup.barrier, close);
  auto* column = new QVBoxLayout(surface);
  column->setContentsMargins(0, kPopupMenuPadY, 0, kPopupMenuPadY);
  column->setSpacing(0);
  for (const LibraryMenuEntry& entry : entries) {
    // The menu goes first, so a choice that opens a dialog or a new menu
    // finds the window free.
    auto choose = [close, chosen = entry.onChosen, label = entry.label] {
      close();
      if (chosen) runGuarded(u"menu choice "_s + label, chosen);
    };
    auto* row = new PopupMenuRow(entry, std::move(choose), surface);
    column->addWidget(row);
    surface->rows.push_back(row);
  }
  // Measured once shown: only then do the rows have the fonts they paint with.
  surface->show();
  int width = kPopupMenuMinWidth;
  for (PopupMenuRow* row : surface->rows) width = std::max(width, row->wantedWidth());
  width = std::min(width, std::min(kPopupMenuMaxWidth, window->width()));
  const int height = std::min(column->sizeHint().height(), window->height());
  QPoint at = window->mapFromGlobal(global);
  at.setX(std::clamp(at.x(), 0, std::max(0, window->width() - width)));
  // A menu with no room below opens upwards from the point.
  if (at.y() + height > window->height()) at.setY(std::max(0, at.y() - height));
  surface->setGeometry(at.x(), at.y(), width, height);
  surface->setFocus(Qt::PopupFocusReason);
  return surface;
}

}  // namespace qv
