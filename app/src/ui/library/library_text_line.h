#pragma once

// One line of a library row or tile: plain text cut with an ellipsis, in
// the on-surface colour (or on-surface-variant when muted) of the theme it
// stands under, read when it paints, since rows are built before they
// stand in their list.
//
// Thread: the UI thread.

#include "ui/metrics/text_width.h"
#include "ui/setlist_value_mark.h"

#include <QLabel>
#include <optional>
#include <vector>

class QPainter;

namespace qv {

// How a line reads beyond its size and weight: a row that stands for
// something missing reads muted, slanted and faded.
struct LibraryLineLook {
  bool muted = false;
  bool italic = false;
  // Of the line's colour, 0 … 1.
  qreal opacity = 1;
};

// The font of a line of `size` and `weight` over `base`.
QFont libraryLineFont(const QFont& base, qreal size, int weight);

// Draws `text` as a LibraryTextLine does: cut with an ellipsis to `box`, at
// its left and centred vertically, clipped to it.
void paintLibraryTextLine(QPainter& painter, const QRect& box, const QString& text, const QFont& font,
                          const QColor& color);

// A view set inline after the first `after` runs of a runs line.
struct InlineRunsSlot {
  int after = 0;
  qreal padding = 0;
  qreal width = 0;
};

// Lays `runs` out on one line of `size` as a LibraryRunsLine does, each in
// its own style over `base` under `scaler`, in `lineColor` where a run has
// none; with a painter it draws them from (0, 0), else it only measures.
// Returns where the inline view goes, or -1 when it is cut off.
qreal layoutLibraryRunsLine(QPainter* painter, QSize size, const std::vector<StyledRun>& runs, const QFont& base,
                            const TextScaler& scaler, const QColor& lineColor,
                            std::optional<InlineRunsSlot> slot = std::nullopt);

class LibraryTextLine final : public QLabel {
  Q_OBJECT
 public:
  LibraryTextLine(const QString& text, qreal size, int weight, bool muted, QWidget* parent = nullptr);

  // QLabel's hints, measured once per text, font and margins.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool muted_;
};

// One line of styled runs (a lyric snippet with its match in bold), cut
// with an ellipsis where the width ends. Every run takes the line's `size`;
// a run without a colour of its own takes the line's: on-surface, or
// on-surface-variant when muted. Runs are painted as plain text.
class LibraryRunsLine final : public QWidget {
  Q_OBJECT
 public:
  LibraryRunsLine(std::vector<StyledRun> runs, qreal size, bool muted, QWidget* parent = nullptr);

  const std::vector<StyledRun>& runs() const { return runs_; }
  // The runs' texts joined.
  QString text() const;
  // Places `view` (taken as a child) inline after the first `runs` runs,
  // `padding` to its left and centred on the line; the runs after it move
  // right by its width and padding.
  void setInlineView(int runs, QWidget* view, qreal padding);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Paints (with a painter) or only measures the runs; returns where the
  // inline view goes, or -1 when it is cut off.
  qreal layoutRuns(QPainter* painter) const;

  std::vector<StyledRun> runs_;
  bool muted_;
  QWidget* inline_ = nullptr;
  int inlineAfter_ = 0;
  qreal inlinePadding_ = 0;
};

}  // namespace qv
