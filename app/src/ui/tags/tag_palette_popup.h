#pragma once

// The colour palette of a tag: 18 swatches in two rows of nine (1 … 9, then
// 10 … 18) on a small pop-up under (or over) the dot that opened it. The
// current colour's swatch has the focus and its ring; Left and Right step
// and wrap, Up and Down move a row and stop at the grid's edge; a click or
// the activation keys choose, Esc closes without a value.
//
// Thread: the UI thread.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace qv {

// "Red" … "Ink" for 1 … 18; empty outside.
QString tagColorName(int index);

// The pop-up as placed: 260 × 64, its left 4 left of the anchor's, kept
// within 8 … screen width − 268 (8 wins), its top 4 below the anchor's
// bottom, or 68 above its top (at least 8) when it would end below the
// screen height − 8.
inline constexpr QSizeF kTagPaletteSize{260, 64};
QPointF tagPalettePlacement(const QRectF& anchor, const QSizeF& screen);

// The swatch grid; each swatch ("tag-swatch-" + index) a focusable 28 × 28
// target named by its colour.
class TagPalettePopup : public QWidget {
  Q_OBJECT
 public:
  TagPalettePopup(int current, std::function<void(std::optional<int>)> choose, QWidget* parent = nullptr);

  // The swatch of `index` (1 … 18).
  QWidget* swatch(int index) const;
  int current() const { return current_; }
  // The swatch the focus starts on: the current one, or 1 outside 1 … 18.
  int initialSwatch() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  int focusedSwatch() const;

  int current_;
  std::function<void(std::optional<int>)> choose_;
  std::vector<QWidget*> swatches_;
};

// Opens the palette for `anchor` (a laid-out, shown view) with `current`
// marked; `done` runs once with the chosen index, or none for Esc and a
// click outside. Nothing opens, and false comes back, when the anchor is not
// on screen. The pop-up closes with the anchor, without calling `done`.
bool openTagPalettePopup(QWidget* anchor, int current, std::function<void(std::optional<int>)> done);

}  // namespace qv
