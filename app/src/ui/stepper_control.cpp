/*
 * Builds a row of minus button, value and plus button and turns clicks into calls of the owner's
 * actions. The constructor moves the options into options_, and later code reads them from there.
 * A click runs onDecrement or onIncrement through runGuarded and does not touch the value text
 * itself; setValueText does that. applyLook, run at the end of construction and by the theme
 * watch, restyles the label and value and fixes the slot's width from valueWidth, which measures
 * in the font given to the value text.
 */
#include "ui/stepper_control.h"

#include "keyboard/action.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/control_paint.h"
#include "ui/dialog_text.h"
#include "ui/foundation/plain_text.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/metrics/text_width.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/icon_theme.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/theme_watch.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

constexpr int kLargeButton = 34;
constexpr int kCompactButton = 26;
constexpr int kLargeGap = 16;
// Used at two levels: a button that is disabled fades its own sign, and a control with a
// disabledReason also fades the whole row.
constexpr qreal kDisabledOpacity = 0.38;
// The standard icon button at compact density: 48 less 8.
constexpr int kStandardButton = 40;

// A step button: a plus, a minus as text, or a circled sign as icon; its
// foreground passes to its icon through an IconThemeScope.
class StepButton : public QAbstractButton {
 public:
  StepButton(std::optional<ViewIcon> icon, qreal iconSize, int side, bool outlined, QWidget* parent)
      : QAbstractButton(parent), iconSize_(iconSize), outlined_(outlined) {
    setFixedSize(side, side);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // Created before the theme watch below, because passForeground looks this scope up on the
    // button and dereferences it.
    new IconThemeScope(this, {});
    if (icon) {
      auto* layout = new QHBoxLayout(this);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->addWidget(new IconView(*icon, iconSize), 0, Qt::AlignCenter);
    }
    watchTheme(this, [this](const AppTheme&) { passForeground(); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& scheme = themeForPainting(this).scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1 wide pen is centred on the path, so the half-pixel inset keeps the outline inside the
    // widget: at side 34 the path runs from 0.5 to 33.5 and the stroke covers 0 to 34.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isEnabled() && (underMouse() || isDown())) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(withAlpha(foreground(), isDown() ? 0.12 : 0.08));
      painter.drawRoundedRect(box, 4, 4);
    }
    if (outlined_) {
      painter.setPen(QPen(outlineVariantOf(scheme), 1));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(box, 4, 4);
    }
    if (hasFocus() && focusShown_) {
      painter.setPen(QPen(scheme.primary, 1.2));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(box.adjusted(0.6, 0.6, -0.6, -0.6), 4, 4);
    }
    if (!text().isEmpty()) {
      // The minus sign as text, at the icon size with line height 1.
      QFont f = font();
      f.setPixelSize(std::max(1, static_cast<int>(std::lround(iconSize_))));
      painter.setFont(f);
      painter.setPen(foreground());
      painter.drawText(rect(), Qt::AlignCenter, text());
    }
  }

  bool event(QEvent* e) override {
    if (e->type() == QEvent::EnabledChange) passForeground();
    // The hover fill depends on underMouse(), so entering and leaving must request a repaint.
    if (e->type() == QEvent::Enter || e->type() == QEvent::Leave) update();
    return QAbstractButton::event(e);
  }

  void keyPressEvent(QKeyEvent* e) override {
    // Return and Enter click on the press itself. Auto-repeats go to the base class instead, so
    // holding the key makes one step.
    if (!e->isAutoRepeat() && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
      click();
      return;
    }
    QAbstractButton::keyPressEvent(e);
  }

  void focusInEvent(QFocusEvent* e) override {
    // The ring is for keyboard users: focus that arrives for another reason, such as the window
    // becoming active again, clears the flag and the button stays focused without a ring.
    focusShown_ = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(e);
  }

 private:
  QColor foreground() const {
    QColor c = onSurfaceVariantOf(themeForPainting(const_cast<StepButton*>(this)).scheme);
    if (!isEnabled()) c.setAlphaF(kDisabledOpacity);
    return c;
  }
  void passForeground() {
    attachedTo<IconThemeScope>(this)->setIconTheme({std::nullopt, foreground()});
    update();
  }

  qreal iconSize_;
  bool outlined_;
  bool focusShown_ = false;
};

// Keys "A" and "B" give "A / B"; with one of them unset the other stands alone without a slash,
// and with neither the result is empty.
QString joinedKeys(const StepperControlOptions& o) {
  QStringList keys;
  if (o.decrementKeys) keys << *o.decrementKeys;
  if (o.incrementKeys) keys << *o.incrementKeys;
  return keys.join(u" / "_s);
}

}  // namespace

qreal stepperValueWidth(const QStringList& samples, const std::function<qreal(const QString&)>& measure,
                        qreal minimumWidth) {
  // Starting from the minimum makes an empty sample list return it. With a minimum of 24, samples
  // measuring 18.2 and 31.4 give 31.4, which applyLook rounds up to 32.
  qreal width = minimumWidth;
  for (const QString& sample : samples) width = std::max(width, measure(sample));
  return width;
}

StepperControl::StepperControl(StepperControlOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), row_(new QWidget(this)) {
  const bool disabled = options_.disabledReason.has_value();
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(row_);
  auto* row = new QHBoxLayout(row_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  if (options_.label) {
    labelView_ = plainLabel(*options_.label + u" "_s);
    row->addWidget(labelView_, 0, Qt::AlignVCenter);
  }
  const qreal icon = iconSize();
  // Reads the icon size, tooltips, keys and actions from options_. The large minus gets no icon
  // but a text sign, which StepButton::paintEvent draws at the icon size; the other variants carry
  // an IconView.
  const auto makeButton = [&](bool up) -> QAbstractButton* {
    StepButton* b = nullptr;
    if (options_.large) {
      b = new StepButton(up ? std::optional(ViewIcon::add) : std::nullopt, icon, kLargeButton, true, row_);
      if (!up) b->setText(u"\u2212"_s);
    } else {
      const ViewIcon circled = up ? ViewIcon::addCircleOutline : ViewIcon::removeCircleOutline;
      b = new StepButton(circled, icon, options_.compact ? kCompactButton : kStandardButton, false, row_);
    }
    b->setObjectName(up ? u"stepper-increment"_s : u"stepper-decrement"_s);
    const std::function<void()>& action = up ? options_.onIncrement : options_.onDecrement;
    b->setEnabled(static_cast<bool>(action) && !disabled);
    b->setAccessibleName(up ? incrementTooltip() : decrementTooltip());
    // The action is looked up in options_ at click time, so the lambda captures the direction and
    // not a copy of the function.
    connect(b, &QAbstractButton::clicked, this, [this, up] {
      if (options_.disabledReason) return;
      runGuarded(u"stepper"_s, up ? options_.onIncrement : options_.onDecrement);
    });
    // With a disabledReason the buttons get no tooltip of their own; the control as a whole
    // carries the reason instead, set further down.
    if (!disabled) {
      setShortcutTooltip(b, {up ? incrementTooltip() : decrementTooltip(),
                             (up ? options_.incrementKeys : options_.decrementKeys).value_or(QString()), true});
    }
    return b;
  };
  decrement_ = makeButton(false);
  row->addWidget(decrement_, 0, Qt::AlignVCenter);
  if (options_.large) row->addSpacing(kLargeGap);
  // The disabled case is tested first, so the blocked icon wins over both a valueView and the
  // value text.
  if (disabled) {
    valueSlot_ = new IconView(ViewIcon::block, valueFontSize());
  } else if (options_.valueView) {
    valueSlot_ = options_.valueView;
  } else {
    auto* text = new DialogElidedLabel(options_.valueText);
    text->setAlignment(Qt::AlignCenter);
    valueSlot_ = text;
  }
  valueSlot_->setObjectName(u"stepper-value"_s);
  // The wrapper takes the fixed width while the value sits centred in it. applyLook reaches it as
  // valueSlot_'s parent, so the value must stay its direct child.
  auto* slot = new QWidget;
  auto* slotLayout = new QHBoxLayout(slot);
  slotLayout->setContentsMargins(0, 0, 0, 0);
  slotLayout->addWidget(valueSlot_, 0, Qt::AlignCenter);
  slot->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  slot->setObjectName(u"stepper-value-slot"_s);
  row->addWidget(slot, 0, Qt::AlignVCenter);
  if (options_.large) row->addSpacing(kLargeGap);
  increment_ = makeButton(true);
  row->addWidget(increment_, 0, Qt::AlignVCenter);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  if (disabled) {
    auto* fade = new QGraphicsOpacityEffect(row_);
    fade->setOpacity(kDisabledOpacity);
    row_->setGraphicsEffect(fade);
    setShortcutTooltip(this, {*options_.disabledReason, joinedKeys(options_), true});
  }
  // Comes last because applyLook uses labelView_, valueSlot_ and the slot around it, which must
  // all exist by then.
  watchTheme(this, [this](const AppTheme&) { applyLook(); });
  applyLook();
}

void StepperControl::applyLook() {
  const AppTheme* theme = findThemeOf(this);
  const ColorScheme scheme = theme ? theme->scheme : themeForPainting(this).scheme;
  if (labelView_) {
    TextStyle style;
    style.size = 11.5;
    style.color = onSurfaceVariantOf(scheme);
    applyTextStyle(labelView_, style);
  }
  // A valueView supplied by the owner keeps its own styling, even when it is a QLabel.
  if (auto* text = qobject_cast<QLabel*>(valueSlot_); text && !options_.valueView) {
    TextStyle style;
    style.size = valueFontSize();
    style.weight = valueFontWeight();
    style.color = options_.color.value_or(scheme.onSurface);
    applyTextStyle(text, style);
    // Set after applyTextStyle so that the label ends up with the text-scaled font valueWidth
    // measures with; a different font could make samples overflow the slot.
    text->setFont(valueFont());
  }
  auto* slot = valueSlot_->parentWidget();
  // Rounded up, since cutting off the fraction would leave the widest sample slightly short of
  // room.
  const int w = static_cast<int>(std::ceil(valueWidth()));
  slot->setMinimumWidth(0);
  slot->setMaximumWidth(w);
  slot->setFixedWidth(w);
}

QFont StepperControl::valueFont() const {
  TextStyle style;
  style.size = valueFontSize();
  style.weight = valueFontWeight();
  return textScaleOf(const_cast<StepperControl*>(this)).scaled(style.font(font()));
}

// Leaves the slot width alone, so a text wider than the samples and the minimum does not widen it.
// When the slot holds something other than a DialogElidedLabel, such as the blocked icon, just the
// stored text changes.
void StepperControl::setValueText(const QString& text) {
  options_.valueText = text;
  if (auto* label = qobject_cast<DialogElidedLabel*>(valueSlot_)) label->setFullText(text);
}

QString StepperControl::decrementTooltip() const {
  // An explicit tooltip wins, even an empty one. Otherwise the label "Tempo" gives "Tempo -1", and
  // a missing or empty label gives "step down".
  if (options_.decrementTooltip) return *options_.decrementTooltip;
  return options_.label && !options_.label->isEmpty() ? *options_.label + u" -1"_s : u"step down"_s;
}

QString StepperControl::incrementTooltip() const {
  if (options_.incrementTooltip) return *options_.incrementTooltip;
  return options_.label && !options_.label->isEmpty() ? *options_.label + u" +1"_s : u"step up"_s;
}

// Depends on compact and not on large: a control with both flags gets 34 wide buttons but 14 sized
// icons, unless iconSize is given.
qreal StepperControl::iconSize() const { return options_.iconSize.value_or(options_.compact ? 14 : 17); }

qreal StepperControl::valueFontSize() const { return options_.fontSize.value_or(options_.compact ? 11.5 : 13); }

// The platform never asks for bold text here, so 600 stays.
int StepperControl::valueFontWeight() const { return options_.fontWeight.value_or(600); }

qreal StepperControl::valueWidth() const {
  if (!options_.widthSamples) return options_.minimumValueWidth;
  const QFont font = valueFont();
  return stepperValueWidth(
      *options_.widthSamples, [&font](const QString& s) { return measureTextWidth(s, font); },
      options_.minimumValueWidth);
}

}  // namespace qv
