#pragma once

// The one minus / value / plus control: an optional label, a decrement
// button, the value and an increment button, each button with a tooltip
// naming its keys; it can be shown disabled with a reason. The owner holds
// the value: a button reports a step through its action (run inside
// runGuarded) and the owner sets the new value text.
//
// Thread: the UI thread.

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;

namespace qv {

inline constexpr qreal kStepperDefaultMinimumWidth = 24;

// The largest of `minimumWidth` and each sample's measured width.
qreal stepperValueWidth(const QStringList& samples, const std::function<qreal(const QString&)>& measure,
                        qreal minimumWidth = kStepperDefaultMinimumWidth);

struct StepperControlOptions {
  std::optional<QColor> color;  // of the value text; on-surface without
  std::optional<QString> disabledReason;
  std::optional<QString> label;
  QString valueText;
  std::function<void()> onDecrement;  // a button without its action is disabled
  std::function<void()> onIncrement;
  std::optional<QString> decrementTooltip;
  std::optional<QString> incrementTooltip;
  std::optional<QString> decrementKeys;
  std::optional<QString> incrementKeys;
  qreal minimumValueWidth = kStepperDefaultMinimumWidth;
  std::optional<QStringList> widthSamples;
  std::optional<qreal> fontSize;
  std::optional<int> fontWeight;
  QWidget* valueView = nullptr;  // shown instead of the value text; owned
  bool compact = false;
  bool large = false;
  std::optional<qreal> iconSize;
};

// Sizes: icons 14 and value 11.5 when compact, else 17 and 13; value weight
// 600. Large: a text "−" and a plus icon on 34 x 34 outlined buttons
// (radius 4) with 16 on each side of the value; compact: 26 x 26 buttons;
// otherwise the standard icon button. The value slot is the widest width
// sample (or the minimum width), so the buttons never move as the value
// changes. Disabled: the blocked icon in the slot, no reaction, the row at
// 0.38 without its own tooltips, and the reason with the keys as tooltip.
class StepperControl : public QWidget {
  Q_OBJECT
 public:
  explicit StepperControl(StepperControlOptions options, QWidget* parent = nullptr);

  void setValueText(const QString& text);
  const StepperControlOptions& options() const { return options_; }
  QAbstractButton* decrementButton() const { return decrement_; }
  QAbstractButton* incrementButton() const { return increment_; }
  // The tooltips the buttons offer (the defaults filled in).
  QString decrementTooltip() const;
  QString incrementTooltip() const;
  qreal iconSize() const;
  qreal valueFontSize() const;
  int valueFontWeight() const;
  // The width of the value slot.
  qreal valueWidth() const;

 private:
  QFont valueFont() const;
  void applyLook();

  StepperControlOptions options_;
  QWidget* row_;
  QLabel* labelView_ = nullptr;
  QWidget* valueSlot_;
  QAbstractButton* decrement_;
  QAbstractButton* increment_;
};

}  // namespace qv
