#pragma once

// The metronome glyph of buttons and menus: an outline form and a filled
// one (the rod, weight and base bar cut out of a solid body). Both paths
// are built once, in a 13.24 × 20 design grid, and shared by all marks.
//
// Thread: the UI thread.

#include <QColor>
#include <QPainterPath>
#include <QSizeF>
#include <QWidget>
#include <optional>

class QPainter;

namespace qv {

class KeylineMark;

// The mark's path in the design grid: the filled or the outline form.
const QPainterPath& metronomeMarkPath(bool filled);

// Fills the form's path scaled to the box.
struct MetronomePainter {
  QColor color;
  bool filled = false;

  void paint(QPainter& painter, const QSizeF& box) const;
  // Whether a painter replacing `old` draws differently.
  bool shouldRepaint(const MetronomePainter& old) const { return old.color != color || old.filled != filled; }
};

// A square mark of `size` (none: the ambient icon size, else 24) in `color`
// (none: the ambient icon colour, else the theme's on-surface colour).
class MetronomeMark final : public QWidget {
  Q_OBJECT
 public:
  static constexpr qreal kKeyline = 20.0 / 24.0;
  static constexpr qreal kAspect = 13.24 / 20.0;

  explicit MetronomeMark(bool on, std::optional<qreal> size = std::nullopt, std::optional<QColor> color = std::nullopt,
                         QWidget* parent = nullptr);

  void setOn(bool on);
  void setColor(std::optional<QColor> color);
  // What the next paint draws with.
  MetronomePainter painter() const;
  qreal resolvedSize() const;
  QSize sizeHint() const override;

 protected:
  bool event(QEvent* event) override;

 private:
  void refresh();

  bool on_;
  std::optional<qreal> size_;
  std::optional<QColor> color_;
  KeylineMark* mark_ = nullptr;
  qreal markSize_ = 0;
  MetronomePainter shown_;
};

}  // namespace qv
