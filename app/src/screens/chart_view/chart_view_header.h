#pragma once

// The chart view's header row under the top bar: the song's pills on the
// left (scrolling sideways, faded at the right edge while more lie beyond
// it), the sequence position with previous and next, the transposition and
// capo steppers with their help, the save control and the metronome toggle
// on the right. When the window is narrow the arrows and then the steppers
// move into the global menu's pinned area, which this row also builds.
//
// Thread: the UI thread.

#include "screens/chart_view/chart_view_texts.h"

#include <QFont>
#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <optional>
#include <tuple>

namespace qv {

class MetadataPill;
class StepperControl;

namespace detail {

class ChartViewScreenState;

// Widths of control texts, measured once per (text, size, boldness) while
// the font stays the same.
class ChartTextWidths {
 public:
  double width(const QFont& base, const QString& text, qreal size, bool bold);
  int measurements() const { return measurements_; }

 private:
  QHash<QString, double> cache_;
  std::optional<QFont> measuredWith_;
  int measurements_ = 0;
};

// The pills' horizontal scroll view; the fade at the right edge follows
// whether more pills lie beyond it, at most once a frame.
class ChartHeaderPillsViewport final : public QScrollArea {
  Q_OBJECT
 public:
  explicit ChartHeaderPillsViewport(QWidget* row, QWidget* parent = nullptr);
  bool fadeEnd() const { return fadeEnd_; }
  QWidget* fade() const { return fade_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void measure();
  void placeFade();

  QWidget* fade_;
  bool fadeEnd_ = false;
  bool pendingFadeEnd_ = false;
  bool updateScheduled_ = false;
};

class ChartViewHeader final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHorizontalPadding = 12;
  static constexpr int kVerticalPadding = 4;

  ChartViewHeader(ChartViewScreenState& state, QWidget* parent = nullptr);

  // Builds the row for the width offered to it.
  void rebuild(int width);

  // The fold and the roomy flag at the window's body width.
  ChartControlLayout controlLayout();
  // The column the global menu pins at its top, or null.
  QWidget* pinnedMenuControls(QWidget* parent);

  // Texts and measures.
  std::optional<QString> positionLabel() const;
  double controlTextWidth(const QString& text, bool bold = false);
  double sequenceTextWidth(const QString& text, qreal size = 12.5);
  double stepperValueWidthOf(const QString& text);
  double saveWidth();
  ChartTextWidths& textWidths() { return widths_; }

  MetadataPill* pill(const QString& objectName) const;
  ChartHeaderPillsViewport* pillsViewport() const { return pills_; }
  QWidget* controls() const { return controls_; }

 private:
  QList<QWidget*> headerPills(bool hideSample, QWidget* parent);
  QWidget* sequenceCluster(const QString& label, const std::optional<QString>& next, bool showArrows, QWidget* parent);
  QWidget* transposeCapoChips(bool inMenu, QWidget* parent);
  QWidget* saveControl(bool compact, QWidget* parent);
  QWidget* keyWarning(bool inMenu, QWidget* parent);
  QWidget* menuPager(QWidget* parent);
  // The position label as it fits: whole, without blanks, or an empty
  // target.
  void fitSequenceLabel();

  ChartViewScreenState& state_;
  ChartTextWidths widths_;
  ChartHeaderPillsViewport* pills_ = nullptr;
  QWidget* controls_ = nullptr;
};

// The control chip: its child on the raised surface, rounded 7, with a
// 1-px outline.
class ChartControlChip final : public QWidget {
  Q_OBJECT
 public:
  explicit ChartControlChip(QWidget* child, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace detail
}  // namespace qv
