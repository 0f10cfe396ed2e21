#pragma once

// A small pop-up list of choices that stays open while the user tries
// them: a pick applies at once and leaves the list open. It sits under the
// control that opened it, in the window's overlay layer at the pop-up level
// (above an open dialog, below the message bar and tooltips), reads the
// control's scopes (its theme), never leaves the window, is driven fully
// by keyboard, and gives the focus back when it closes.
//
// Thread: the UI thread. Callbacks run inside runGuarded; none runs after
// the list closed.

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace qv {

// Rows are 40 high; the list adds 6 above and below.
inline constexpr int kChoiceListRowHeight = 40;
inline constexpr int kChoiceListPadding = 6;

struct ChoiceListOption {
  QString label;
  // The option's icon view at a size and colour; the list owns it.
  std::function<QWidget*(qreal size, const QColor& color)> iconBuilder;
  std::optional<QString> detail;  // right-aligned at the row's end
};

struct ChoiceListConfig {
  std::vector<ChoiceListOption> options;  // at least one
  std::function<int()> selectedIndex;     // asked at every paint
  std::function<void(int)> onSelect;
  qreal width = 176;

  // The label of the option at the current selected index; empty when the
  // index is outside the options.
  QString valueLabel() const;
};

// Closes the list it came from; later calls do nothing.
using CloseChoiceList = std::function<void()>;

// The list's rectangle in an overlay of `overlay` size, opened at `origin`
// (the control's bottom-left corner): width clamped to the overlay, height
// n × 40 + 12, left clamped to 0 … W − width and top to 0 … max(0, H − height).
QRectF choiceListPlacement(QPointF origin, QSize overlay, qreal width, int optionCount);

// Shows the list of `config` under `control` and returns its close
// function. After its first frame the list takes the focus; closing gives
// it back to the widget that had it at opening, when that still exists.
// With `followControl` the list moves with the control (scrolling, moves)
// and hides while it is hidden. The list closes by Escape, by a tap outside
// it, by its close function or when `control` goes away. `onChanged` runs
// after each pick. Throws ArgumentError for a config without options.
CloseChoiceList showPersistentChoiceList(QWidget* control, ChoiceListConfig config, bool followControl = false,
                                         std::function<void()> onChanged = {});

// A control with its list: `build` makes the control, given the function
// that opens the list under it. Opening again replaces the open list (one
// at a time); destroying the anchor closes it.
class ChoiceListAnchor : public QWidget {
  Q_OBJECT
 public:
  ChoiceListAnchor(ChoiceListConfig config, const std::function<QWidget*(std::function<void()> open)>& build,
                   QWidget* parent = nullptr);
  ~ChoiceListAnchor() override;

  void open();
  // Closes the list the anchor opened, if still open.
  void close();
  QWidget* control() const { return control_; }

 private:
  ChoiceListConfig config_;
  QWidget* control_;
  CloseChoiceList close_;
};

namespace choice_list_detail {

// The list surface (the entry's child): rows, highlight, keys.
class ChoiceListView : public QWidget {
  Q_OBJECT
 public:
  ChoiceListView(ChoiceListConfig config, CloseChoiceList close, std::function<void()> onChanged, QWidget* parent);

  int highlighted() const { return highlighted_; }
  // The selected index as last asked.
  int current() const { return current_; }
  const ChoiceListConfig& config() const { return config_; }
  std::vector<QWidget*> rows() const { return rows_; }
  void pick(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  ChoiceListConfig config_;
  CloseChoiceList close_;
  std::function<void()> onChanged_;
  int highlighted_ = -1;
  int current_ = -1;
  std::vector<QWidget*> rows_;
};

}  // namespace choice_list_detail

}  // namespace qv
