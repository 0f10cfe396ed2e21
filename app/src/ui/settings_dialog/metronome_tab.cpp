/*
 * Builds the stepper row and places its parts by hand. The focus ring wraps a content widget that
 * holds the label and a line, and the line holds the stepper. A button press only reports the
 * neighbouring index through onSelect; the shown value changes when the owner calls setOptions,
 * which updates the texts in place or rebuilds the stepper. place() picks the wide or narrow form
 * from the window's width and runs after each resize and rebuild.
 */
#include "ui/settings_dialog/metronome_tab.h"

#include "ui/dialog_text.h"
#include "ui/foundation/plain_text.h"
#include "ui/foundation/scope.h"
#include "ui/stepper_control.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/focus_ring.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/theme_watch.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

constexpr int kMetronomeWideWindow = 520;
constexpr int kMetronomeWideLineHeight = 30;
constexpr qreal kMetronomeNarrowLineHeight = 27.6;
constexpr int kLabelBox = 96;
constexpr int kRingPaddingX = 8;
constexpr qreal kValueMinimumWidth = 58;
constexpr qreal kIconSize = 22;
constexpr qreal kValueFontSize = 13;
constexpr int kValueFontWeight = 600;

}  // namespace

// The line's content inside the ring: its height follows its width, and
// the row places its children.
class StepperRowContent : public QWidget {
 public:
  explicit StepperRowContent(StepperSettingsRow* row) : row_(row) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  bool hasHeightForWidth() const override { return true; }
  // The form depends on the window, not on `width`, so the same width can give two heights;
  // place() calls updateGeometry() when the form switches.
  int heightForWidth(int width) const override { return row_->contentHeight(width, row_->isWide()); }
  QSize sizeHint() const override { return {400, heightForWidth(400)}; }
  QSize minimumSizeHint() const override { return {0, heightForWidth(400)}; }

 protected:
  void resizeEvent(QResizeEvent*) override { row_->place(); }

 private:
  StepperSettingsRow* row_;
};

namespace {

// Widget geometry is in whole pixels: 27.6 becomes 28, so the line is never shorter than asked.
int narrowLineHeight() { return static_cast<int>(std::ceil(kMetronomeNarrowLineHeight)); }

}  // namespace

QString countInLabel(int bars) {
  if (bars == 0) return u"Off"_s;
  if (bars == 1) return u"1 bar"_s;
  return QString::number(bars) + u" bars"_s;
}

QStringList countInLabels() {
  QStringList labels;
  // The upper bound is included, so a label's index equals its bar count: 0 to 8 bars give nine
  // labels.
  for (int bars = 0; bars <= kMaxCountInBars; ++bars) labels << countInLabel(bars);
  return labels;
}

StepperSettingsRow::StepperSettingsRow(StepperSettingsRowOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  content_ = new StepperRowContent(this);
  ring_ = new FocusRing(content_, 0, 8, false, this);
  ring_->setObjectName(u"stepper-row-ring"_s);
  // The same inset as the choice rows', so the labels of a tab line up.
  const QMargins m = ring_->layout()->contentsMargins();
  ring_->layout()->setContentsMargins(m.left() + kRingPaddingX, m.top(), m.right() + kRingPaddingX, m.bottom());
  layout->addWidget(ring_);
  label_ = plainLabel(options_.label, content_);
  label_->setObjectName(u"stepper-row-label"_s);
  watchTheme(label_, [this](const AppTheme& theme) { applyTextStyle(label_, dialogBodyStyle(theme.scheme)); });
  line_ = new QWidget(content_);
  line_->setObjectName(u"stepper-row-line"_s);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // Comes after label_, content_ and line_ exist: the stepper is a child of line_, and the place()
  // call at its end uses all three.
  rebuildStepper();
  ring_->setFocused(options_.focused);
}

// Must agree with what place() lays out. Narrow adds the label's height at this width to the line:
// a 20-px label gives 20 + 28 = 48.
int StepperSettingsRow::contentHeight(int width, bool wide) const {
  if (wide) return kMetronomeWideLineHeight;
  return label_->heightForWidth(std::max(1, width)) + narrowLineHeight();
}

void StepperSettingsRow::setOptions(StepperSettingsRowOptions options) {
  const int count = static_cast<int>(options.options.size());
  const auto atEnds = [count](const StepperSettingsRowOptions& o) {
    return std::pair{o.selectedIndex <= 0, o.selectedIndex >= count - 1};
  };
  // A button has a handler only while its direction is open, so the stepper can stay only if both
  // ends are as before. With nine options, 3 to 4 keeps it, while 1 to 0 rebuilds it. Using the
  // new count for the old options is fine, as differing lists force a rebuild anyway.
  const bool sameButtons = atEnds(options) == atEnds(options_) && options.options == options_.options;
  options_ = std::move(options);
  label_->setText(options_.label);
  ring_->setFocused(options_.focused);
  if (sameButtons) {
    stepper_->setValueText(options_.options.value(options_.selectedIndex));
    value_->setText(options_.options.value(options_.selectedIndex));
    valueRing_->setFocused(options_.focused);
  } else {
    rebuildStepper();
  }
  content_->updateGeometry();
}

void StepperSettingsRow::rebuildStepper() {
  delete stepper_;
  const int count = static_cast<int>(options_.options.size());
  const int selected = options_.selectedIndex;
  // QStringList::value gives an empty text for an index outside the list, so an empty list is no
  // error here.
  const QString valueText = options_.options.value(selected);

  value_ = plainLabel(valueText);
  value_->setObjectName(u"stepper-row-value"_s);
  value_->setAlignment(Qt::AlignCenter);
  // The theme callback holds this label itself, because the member value_ points to another label
  // after the next rebuild.
  QLabel* value = value_;
  watchTheme(value, [value](const AppTheme& theme) {
    TextStyle style;
    style.size = kValueFontSize;
    style.weight = kValueFontWeight;
    style.color = theme.scheme.onSurface;
    applyTextStyle(value, style);
  });
  valueRing_ = new FocusRing(value_, 0, 8, true);
  valueRing_->setObjectName(u"stepper-row-value-ring"_s);
  valueRing_->setFocused(options_.focused);

  StepperControlOptions o;
  o.valueText = valueText;
  o.valueView = valueRing_;
  // The actions read the options of the moment: setOptions keeps the
  // stepper while neither end is reached or left.
  if (selected > 0) o.onDecrement = [this] { options_.onSelect(options_.selectedIndex - 1); };
  // Neither handler is set for an empty list: with count 0 and index 0, both 0 > 0 and 0 < -1
  // fail.
  if (selected < count - 1) o.onIncrement = [this] { options_.onSelect(options_.selectedIndex + 1); };
  o.decrementTooltip = u"Fewer bars"_s;
  o.incrementTooltip = u"More bars"_s;
  o.decrementKeys = u"Left"_s;
  o.incrementKeys = u"Right"_s;
  o.minimumValueWidth = kValueMinimumWidth;
  o.compact = true;
  o.large = false;
  o.iconSize = kIconSize;
  stepper_ = new StepperControl(std::move(o), line_);
  stepper_->setObjectName(u"stepper-row-stepper"_s);
  // Qt leaves a child hidden when it is created under an already visible parent, as happens on a
  // rebuild, until it is shown.
  stepper_->show();
  place();
}

// Measures the whole window, so the row's own insets don't shift the breakpoint; exactly 520
// counts as wide.
bool StepperSettingsRow::isWide() const { return window()->width() >= kMetronomeWideWindow; }

void StepperSettingsRow::place() {
  const bool wide = isWide();
  const int width = content_->width();
  const QSize stepperSize = stepper_ ? stepper_->sizeHint() : QSize();
  if (wide) {
    label_->setGeometry(0, 0, kLabelBox, kMetronomeWideLineHeight);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The line takes what the label box leaves: a content width of 400 gives 304, and a width
    // below 96 gives 0 instead of a negative size.
    line_->setGeometry(kLabelBox, 0, std::max(0, width - kLabelBox), kMetronomeWideLineHeight);
  } else {
    const int labelHeight = label_->heightForWidth(std::max(1, width));
    label_->setGeometry(0, 0, width, labelHeight);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    line_->setGeometry(0, labelHeight, width, narrowLineHeight());
  }
  if (stepper_) {
    // Left-aligned at its hinted width and centred vertically: a 24-px stepper in the 30-px line
    // starts at y = 3.
    stepper_->setGeometry(0, (line_->height() - stepperSize.height()) / 2, stepperSize.width(), stepperSize.height());
  }
  // Reports a new height only when the form flips, so ordinary resizes don't ask for another
  // layout pass.
  if (wide != placedWide_) {
    placedWide_ = wide;
    content_->updateGeometry();
  }
}

void StepperSettingsRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

bool StepperSettingsRow::event(QEvent* event) {
  if (event->type() == ScopeChangeEvent::type()) content_->updateGeometry();
  return QWidget::event(event);
}

}  // namespace qv
