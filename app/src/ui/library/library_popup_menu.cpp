/*
 * Builds a pop-up action menu from a list of entries and wires each row's choice to the popup's
 * closing. The popup is opened first, since its barrier becomes the parent of the surface and its
 * close function is handed both to the surface and to each row. One row widget per entry is then
 * added, and the surface is placed at the requested point last. A row measures and paints itself
 * with the same scaled theme font, so the width it asks for matches what it draws.
 */
#include "ui/library/library_popup_menu.h"

#include "keyboard/action.h"
#include "ui/control_paint.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/popup_menu_surface.h"
#include "ui/tags/tag_popup.h"
#include "ui/theme/app_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

constexpr int kPopupMenuPadX = 16;
constexpr int kPopupMenuKeysGap = 24;
constexpr PopupMenuMetrics kPopupMenuMetrics{.padY = 8, .radius = 4, .minWidth = 112, .maxWidth = 280};
constexpr qreal kPopupMenuDimmed = 0.38;

// One row: the label at the start, the keys at the end.
class LibraryPopupRow final : public PopupMenuRow {
 public:
  LibraryPopupRow(const LibraryMenuEntry& entry, std::function<void()> choose, QWidget* parent)
      : PopupMenuRow(std::move(choose), entry.enabled, static_cast<int>(std::ceil(entry.height)), parent),
        entry_(entry) {
    setObjectName(u"library-popup-row"_s);
    setAccessibleName(entry.label);
  }

  // Adds up both side pads, the label, and, when there are keys, the gap and their width. A label
  // 100 wide with keys 40 wide asks for 32 + 100 + 24 + 40 = 196, plus one spare pixel: 197. The
  // spare pixel keeps rounding from eliding a label that should just fit.
  int wantedWidth() const override {
    const QFontMetricsF metrics(labelFont());
    qreal width = 2 * kPopupMenuPadX + metrics.horizontalAdvance(entry_.label);
    if (!entry_.keysLabel.isEmpty()) width += kPopupMenuKeysGap + metrics.horizontalAdvance(entry_.keysLabel);
    return static_cast<int>(std::ceil(width)) + 1;
  }

 protected:
  void paintContent(QPainter& painter, const ColorScheme& s) override {
    const QFont font = labelFont();
    painter.setFont(font);
    const QRect inner = rect().adjusted(kPopupMenuPadX, 0, -kPopupMenuPadX, 0);
    const QFontMetricsF metrics(font);
    // The keys keep their full width and the label gives way. At a row width of 197 with keys 40
    // wide, 165 lies between the pads and 165 - 64 = 101 is left for the label; in a narrower row
    // the label is elided, down to no room at all.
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

 private:
  QFont labelFont() const {
    // The theme and text-scale lookups take a mutable view; they only read.
    auto* self = const_cast<LibraryPopupRow*>(this);
    return textScaleOf(self).scaled(themeForPainting(self).text.bodyMedium.font(font()));
  }

  LibraryMenuEntry entry_;
};

}  // namespace

QWidget* showLibraryPopupMenu(QWidget* context, QPoint global, std::vector<LibraryMenuEntry> entries,
                              std::function<void()> onClosed) {
  if (!context || entries.empty()) return nullptr;
  QWidget* window = context->window();
  TagPopup popup = openTagPopup(context, std::move(onClosed));
  CloseTagPopup close = popup.close;
  auto* surface = new PopupMenuSurface(popup.barrier, kPopupMenuMetrics, close);
  surface->setObjectName(u"library-popup-menu"_s);
  // Each choice holds its own copies of the close function, the callback and the label, because
  // `entries` is gone once this function returns and the click comes later. An entry without a
  // callback just closes the menu.
  for (const LibraryMenuEntry& entry : entries) {
    // The menu goes first, so a choice that opens a dialog or a new menu
    // finds the window free.
    auto choose = [close, chosen = entry.onChosen, label = entry.label] {
      close();
      if (chosen) runGuarded(u"menu choice "_s + label, chosen);
    };
    surface->addRow(new LibraryPopupRow(entry, std::move(choose), surface));
  }
  surface->placeAt(window, global);
  return surface;
}

}  // namespace qv
