#pragma once

// What the small pop-up menus share: a raised, rounded surface holding a
// column of rows, and the rows' hover and focus tint. Esc closes the
// surface; Up, Down and Tab move between the enabled rows; Enter or Space
// chooses the focused one, a click the one under the pointer. Each menu
// paints its own row content and opens the surface on the overlay itself.
//
// Thread: the UI thread.

#include "ui/theme/color_scheme.h"

#include <QPoint>
#include <QWidget>
#include <functional>
#include <vector>

class QPainter;
class QVBoxLayout;

namespace qv {

// One row of a pop-up menu. A disabled row takes no focus, no tint and no
// choice.
class PopupMenuRow : public QWidget {
 public:
  PopupMenuRow(std::function<void()> choose, bool enabled, int height, QWidget* parent);

  bool enabledRow() const { return enabled_; }
  void choose() const {
    if (enabled_ && choose_) choose_();
  }
  // The width the content needs, one pixel over so that rounding never
  // elides a text that fits.
  virtual int wantedWidth() const = 0;

 protected:
  // Paints the content over the tint.
  virtual void paintContent(QPainter& painter, const ColorScheme& scheme) = 0;
  void paintEvent(QPaintEvent* event) final;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> choose_;
  bool enabled_;
};

// How a menu's surface sits: the column's top and bottom padding, the
// corner radius, the width bounds, and how much narrower than its window
// it stays.
struct PopupMenuMetrics {
  int padY = 8;
  qreal radius = 4;
  int minWidth = 0;
  int maxWidth = 280;
  int windowMargin = 0;
};

class PopupMenuSurface final : public QWidget {
 public:
  // `close` runs on Esc; the surface belongs to `parent` (the overlay's
  // barrier).
  PopupMenuSurface(QWidget* parent, PopupMenuMetrics metrics, std::function<void()> close);

  void addRow(PopupMenuRow* row);
  const std::vector<PopupMenuRow*>& rows() const { return rows_; }

  // Shows the surface as wide as its widest row allows, with its top-left
  // corner at `global`, moved left to stay inside `window` and opened
  // upwards from the point when there is no room below, then focuses it.
  void placeAt(QWidget* window, QPoint global);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Tab stays among the rows.
  bool focusNextPrevChild(bool next) override;

 private:
  void moveFocus(int step);

  PopupMenuMetrics metrics_;
  std::function<void()> close_;
  QVBoxLayout* column_;
  std::vector<PopupMenuRow*> rows_;
};

}  // namespace qv
