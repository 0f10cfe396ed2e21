#pragma once

// Grid rows: one row of a ChordPro grid on a fixed cell raster shared by
// every row of its section, so the cells line up in columns. The raster is
// GridLayout of chordpro/chart_geometry.h, which the printed sheet builds
// too with its own measure; GridRow draws a row on the chart canvas: chord cells in the chord style (on a patch
// when shading is on), other cells in the lyric style shrunk to their cell,
// bar lines as small marks. A chord cell is a keyed accessible button, and a
// click on it opens the chord help for the chord as played with the capo.
//
// Thread: the UI thread (fonts).

#include "chordpro/chart_geometry.h"
#include "chordpro/chart_model.h"
#include "chordpro/notation.h"
#include "ui/chart/chart_row_item.h"
#include "ui/chart/chart_text_style.h"
#include "ui/chart/chord_patch.h"

#include <QHash>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace qv {

// Section cell widths kept for one build of a chart, so a section's
// catalogue is measured once, not once per row.
class GridCellWidths {
 public:
  // Texts are measured through `metrics` when it is given.
  qreal cellWidthFor(const GridLine& line, int capo, ChordNotation notation, const ChartTextStyle& chordStyle,
                     const ChartTextStyle& textStyle, ChartTextMetrics* metrics = nullptr);

 private:
  struct Key {
    const void* catalogue;
    int capo;
    ChordNotation notation;
    bool operator==(const Key&) const = default;
  };
  friend size_t qHash(const Key& key, size_t seed) {
    return qHashMulti(seed, key.catalogue, key.capo, static_cast<int>(key.notation));
  }
  QHash<Key, qreal> widths_;
  std::optional<std::pair<ChartTextStyle, ChartTextStyle>> styles_;
};

// The layout of a grid row as the chart shows it: the chord style's size,
// widths of the shown texts measured on one line without text scaling (chord
// tokens in the chord style, the others in the text style). With `widths`
// the section's cell width is measured once per build; with `metrics` each
// text is measured once for all rows.
GridLayout gridRowLayout(const GridLine& line, int capo, ChordNotation notation, const ChartTextStyle& chordStyle,
                         const ChartTextStyle& textStyle, GridCellWidths* widths = nullptr,
                         ChartTextMetrics* metrics = nullptr);

// Opens the chord help for a tapped grid chord; the row's default opens
// showGridChordHelp over the canvas.
using GridChordTap = std::function<void(const Chord& chord)>;

class GridRow final : public ChartRowItem {
 public:
  struct Options {
    int capo = 0;
    ChordNotation notation = ChordNotation::standard;
    ChartTextStyle chordStyle;
    ChartTextStyle textStyle;
    bool showChords = true;
    qreal rowHeight = 0;  // 1.9 × the chord size
    std::optional<ChordPatch> patch;
    GridChordTap onChordTap;  // none: the chord help dialog over the canvas
    GridCellWidths* widths = nullptr;
    // The chart's text measures and shapings, shared with its other rows.
    ChartTextMetrics* metrics = nullptr;
    ChartShapingCache* shapings = nullptr;
  };

  GridRow(std::shared_ptr<const GridLine> line, Options options);
  ~GridRow() override;

  const GridLayout& gridLayout() const { return layout_; }
  // The uniform shrink of the last layout (1 when it fits).
  qreal scale() const { return scale_; }

  // One drawn bar mark, in unscaled row coordinates.
  struct Mark {
    QRectF rect;
    bool dot;
  };
  const std::vector<Mark>& marks() const { return marks_; }
  // One cell as drawn (a blank chord cell keeps its slot without a text).
  struct Cell {
    GridTokenPtr token;
    QString text;
    qreal left = 0;
    qreal fontSize = 0;
    bool patched = false;
    bool shown = false;
  };
  const std::vector<Cell>& cells() const { return cells_; }

  QSizeF drySize(const ChartHeaderConstraints& constraints) const override;
  qreal maxIntrinsicWidth() const override { return layout_.gridWidth; }
  QSizeF layout(const ChartHeaderConstraints& constraints) override;
  void paint(QPainter& painter) const override;
  bool hitTest(const QPointF& point) const override;
  void pointerPress(const QPointF& point) override;
  void pointerRelease(const QPointF& point) override;
  QList<ChartAccessibleElement> accessibleElements() const override;

 private:
  QSizeF sizeFor(const ChartHeaderConstraints& constraints) const;
  // The chord cell under `point` (item coordinates), or -1.
  int chordCellAt(const QPointF& point) const;
  QRectF cellRect(size_t index) const;  // unscaled

  std::shared_ptr<const GridLine> line_;
  Options options_;
  GridLayout layout_;
  std::vector<Mark> marks_;
  std::vector<Cell> cells_;
  std::vector<std::unique_ptr<ChordPatchText>> texts_;  // one per cell, null where it shows nothing
  qreal scale_ = 1;
  int pressed_ = -1;
};

}  // namespace qv
