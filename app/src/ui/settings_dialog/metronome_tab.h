#pragma once

// The Metronome tab's own pieces: the count-in labels and the stepper row
// that sets the count-in (the row list and its writes live with the
// dialog).
//
// Thread: the UI thread.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;

namespace qv {

class FocusRing;
class StepperControl;

// The longest count-in, in bars.
inline constexpr int kMaxCountInBars = 8;

// "Off" for 0, "1 bar" for 1, "n bars" otherwise.
QString countInLabel(int bars);
// The labels of 0 to kMaxCountInBars bars, in order.
QStringList countInLabels();

struct StepperSettingsRowOptions {
  QString label{};
  QStringList options{};  // the value labels, in order
  int selectedIndex = 0;
  bool focused = false;  // the dialog's highlight is on this row
  // Called with the index one below or above the selected one; never past
  // either end (that button is disabled). Runs inside runGuarded.
  std::function<void(int)> onSelect{};
};

// A setting row whose value steps through its options: the label in the
// dialog body style and a compact StepperControl ("Fewer bars" on Left,
// "More bars" on Right, value 13 px at 600 in a compact focus ring, value
// slot at least 58 wide, icons 22). From a window 520 wide: one 30-px line
// with the label in a 96-px box and the stepper beside it; narrower: the
// label above a 27.6-px line holding the stepper. Either way a focus ring
// around all of it shows while the row is focused. The owner holds the
// value and passes it back with setOptions.
class StepperSettingsRow : public QWidget {
  Q_OBJECT
 public:
  explicit StepperSettingsRow(StepperSettingsRowOptions options, QWidget* parent = nullptr);

  // Shows new options in place (the focus widget stays where it is).
  void setOptions(StepperSettingsRowOptions options);
  const StepperSettingsRowOptions& options() const { return options_; }

  // The line form of a window at least 520 wide.
  bool isWide() const;
  QLabel* labelView() const { return label_; }
  StepperControl* stepper() const { return stepper_; }
  FocusRing* ring() const { return ring_; }
  FocusRing* valueRing() const { return valueRing_; }
  QLabel* valueView() const { return value_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  friend class StepperRowContent;
  void rebuildStepper();
  int contentHeight(int width, bool wide) const;
  void place();

  StepperSettingsRowOptions options_;
  FocusRing* ring_;
  QWidget* content_;
  QLabel* label_;
  QWidget* line_;
  StepperControl* stepper_ = nullptr;
  FocusRing* valueRing_ = nullptr;
  QLabel* value_ = nullptr;
  bool placedWide_ = true;
};

}  // namespace qv
