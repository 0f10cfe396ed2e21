#pragma once

// The autoscroll control: a vertical pill with play/pause, slower and
// faster, which floats above everything else in the window. The host's
// layout holds an AutoscrollPillSlot (50 × 158); the pill itself is an
// entry of the window's overlay layer painted at the slot's place, hidden
// while the slot's route is not current and while the global menu is open.
//
// Thread: the UI thread.

#include <QPointer>
#include <QWidget>
#include <functional>

class QAbstractButton;

namespace qv {

struct AutoscrollPillInputs {
  bool playing = false;
  // The whole chart fits: nothing to scroll, every control is off.
  bool wholeChartFits = false;
  std::function<void()> onToggle;
  std::function<void()> onFaster;
  std::function<void()> onSlower;
  // The dark stage look.
  bool stageStyling = false;
  // In a side rail of the bar.
  bool inRail = false;
};

class AutoscrollTransportPill final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 50;
  static constexpr int kHeight = 158;
  static constexpr double kDimmedOpacity = 0.38;

  explicit AutoscrollTransportPill(AutoscrollPillInputs inputs, QWidget* parent = nullptr);

  void setInputs(AutoscrollPillInputs inputs);
  const AutoscrollPillInputs& inputs() const { return inputs_; }
  QAbstractButton* toggleButton() const { return toggle_; }
  QAbstractButton* slowerButton() const { return slower_; }
  QAbstractButton* fasterButton() const { return faster_; }
  // 0.38 while the chart fits, else 1.
  double paintOpacity() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void refresh();

  AutoscrollPillInputs inputs_;
  QWidget* toggleGlyph_;
  QAbstractButton* toggle_;
  QAbstractButton* slower_;
  QAbstractButton* faster_;
};

// The pill's place in the host's layout; it shows the pill floating above
// the window's content at that place.
class AutoscrollPillSlot final : public QWidget {
  Q_OBJECT
 public:
  explicit AutoscrollPillSlot(AutoscrollPillInputs inputs, QWidget* parent = nullptr);
  ~AutoscrollPillSlot() override;

  void setInputs(AutoscrollPillInputs inputs);
  // The floating pill; null until the slot was first shown in a window.
  AutoscrollTransportPill* pill() const { return pill_; }
  // Whether the pill shows now: the slot is shown, its route is current and
  // the global menu is closed.
  bool pillShown() const;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ensurePill();
  void follow();
  void sync();

  AutoscrollPillInputs inputs_;
  QPointer<AutoscrollTransportPill> pill_;
  QList<QPointer<QObject>> watched_;
};

}  // namespace qv
