#pragma once

// Where a screen's top bar goes, and the width its bar and body may use.
// The placement model knows a bar along the top or as a side rail, and a
// clock band at the top-right corner; on this platform the bar is always at
// the top and no clock band shows. Callers read these again whenever the
// window resizes (its resize event reaches them). UI thread.

#include <QList>
#include <QMargins>
#include <QSizeF>
#include <QWidget>
#include <optional>

namespace qv {

enum class BarPlacement { top, left, right };

// Always top here.
BarPlacement barPlacementOf(const QWidget* view);
// Always false here.
bool duoClockBandOf(const QWidget* view);
// Whether a side rail has room for the autoscroll pill below its items;
// always false for top, so the pill floats over the chart.
bool barRailFitsTransport(QMargins padding, BarPlacement placement, QSizeF windowSize,
                          std::optional<double> itemsExtent);
// The width of `view`'s window less its left and right safe-area padding
// (none on this platform).
double barBodyWidthOf(const QWidget* view);
// barBodyWidthOf, less the clock band's 128 when one shows.
double barHeaderWidthOf(const QWidget* view);

// The bar in its side-rail form. It only holds what a rail would show; no
// placement of this platform shows it.
class BarRail final : public QWidget {
 public:
  // `items` and the other views become children of the rail.
  BarRail(QList<QWidget*> items, QWidget* trailing, QWidget* transport, std::optional<double> itemsExtent,
          QWidget* parent = nullptr);

  const QList<QWidget*>& items() const { return items_; }
  QWidget* trailing() const { return trailing_; }
  // The autoscroll pill, or null.
  QWidget* transport() const { return transport_; }
  // The height the items need, when known.
  std::optional<double> itemsExtent() const { return itemsExtent_; }

 private:
  QList<QWidget*> items_;
  QWidget* trailing_;
  QWidget* transport_;
  std::optional<double> itemsExtent_;
};

// A screen's bar and body laid out for a placement: for top, the bar at its
// own height above the body, both inside the safe area; the rail is kept
// hidden. Takes ownership of the three views.
class BarScaffold final : public QWidget {
 public:
  BarScaffold(BarPlacement placement, QWidget* bar, BarRail* rail, QWidget* body, QWidget* parent = nullptr);

  QWidget* bar() const { return bar_; }
  BarRail* rail() const { return rail_; }
  QWidget* body() const { return body_; }

 private:
  QWidget* bar_;
  BarRail* rail_;
  QWidget* body_;
};

}  // namespace qv
