/*
 * Builds the form controls: a two-label toggle, a checkbox row and a pill painted by hand. The
 * toggle just maps a bool onto a two-segment SegmentedToggle. The row and the pill leave their
 * value with the owner: a click or key calls the owner's callback, and the look changes when the
 * owner answers with setValue or setSelected. The pill works out its font, padding and colours in
 * small helpers shared by measuring, layout and painting, so that label, bar and size agree.
 */
#include "ui/form_controls.h"

#include "keyboard/action.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/metrics/text_width.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_extensions.h"
#include "ui/widgets/focus_ring.h"
#include "ui/widgets/tooltip.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

constexpr qreal kPillRadius = 4;
constexpr int kSwatchBarHeight = 3;
constexpr int kSwatchBarGap = 2;

// The swatch pill's bar, its own widget so the layout and tests find it.
class SwatchBar : public QWidget {
 public:
  explicit SwatchBar(QColor color, QWidget* parent) : QWidget(parent), color_(std::move(color)) {
    setObjectName(u"choice-swatch-bar"_s);
    // Lets a click on the bar land on the pill beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawRoundedRect(QRectF(rect()), 1, 1);
  }

 private:
  QColor color_;
};

SegmentedToggleOptions flatToggleOptions(QString offLabel, QString onLabel, bool value,
                                         std::function<void(bool)> onChanged, QString tooltipLabel, QString shortcut) {
  SegmentedToggleOptions options;
  // The order fixes the meaning of the index: 0 is off and 1 is on, both for selectedIndex and for
  // the callback. A tap on the first label therefore reports false.
  options.labels = {std::move(offLabel), std::move(onLabel)};
  options.selectedIndex = value ? 1 : 0;
  options.onChanged = [onChanged = std::move(onChanged)](int i) {
    if (onChanged) onChanged(i == 1);
  };
  options.keyboard = SegmentedToggleKeyboard::space;
  options.horizontalPadding = 10;
  options.tooltipMessage = std::move(tooltipLabel);
  options.tooltipKey = std::move(shortcut);
  return options;
}

}  // namespace

FlatToggle::FlatToggle(QString offLabel, QString onLabel, bool value, std::function<void(bool)> onChanged,
                       QString tooltipLabel, QString shortcut, QWidget* parent)
    : SegmentedToggle(flatToggleOptions(std::move(offLabel), std::move(onLabel), value, std::move(onChanged),
                                        std::move(tooltipLabel), std::move(shortcut)),
                      parent) {}

DenseCheckboxRow::DenseCheckboxRow(DenseCheckboxRowOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), box_(new QCheckBox) {
  box_->setObjectName(u"Dense checkbox"_s);
  box_->setChecked(options_.value);
  box_->setEnabled(options_.enabled);
  box_->setFocusPolicy(Qt::StrongFocus);
  // The box takes the keyboard focus, not the row, so the row has to watch the box's focus events
  // to keep the ring right.
  box_->installEventFilter(this);
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  row->addWidget(box_);
  // The label is optional. When present it gets all the width the box leaves over.
  if (options_.label) row->addWidget(options_.label, 1);
  ring_ = new FocusRing(content, 0, 4, true);
  ring_->setObjectName(u"denseCheckboxRowRing"_s);
  // The padding is added to the margins the ring already has, and does not replace them.
  ring_->layout()->setContentsMargins(ring_->layout()->contentsMargins() + options_.ringPadding);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(ring_);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  setCursor(options_.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // The checkbox toggles itself on a click; the owner's value stands until
  // the owner sets a new one.
  connect(box_, &QCheckBox::clicked, this, [this](bool checked) {
    // With a value of false, a click first checks the box, this line unchecks it, and true is
    // reported. If the owner does not call setValue, the box stays unchecked. setChecked does not
    // emit clicked, so this handler is not entered again.
    box_->setChecked(options_.value);
    if (options_.enabled) report(checked);
  });
  if (options_.tooltipLabel) {
    setShortcutTooltip(this, {*options_.tooltipLabel, options_.shortcut.value_or(QString()), true});
  }
  refreshRing();
}

void DenseCheckboxRow::setValue(bool value) {
  options_.value = value;
  box_->setChecked(value);
}

void DenseCheckboxRow::setShowRing(bool showRing) {
  options_.showRing = showRing;
  refreshRing();
}

void DenseCheckboxRow::report(bool value) {
  // A click beside the box moves the focus to it too, which lights the ring through the event
  // filter.
  box_->setFocus(Qt::OtherFocusReason);
  runGuarded(u"checkbox row"_s, [this, value] {
    if (options_.onChanged) options_.onChanged(value);
  });
}

// The owner can force the ring on with showRing, but cannot hide it while the box has the focus.
void DenseCheckboxRow::refreshRing() { ring_->setFocused(options_.showRing || box_->hasFocus()); }

void DenseCheckboxRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !options_.enabled) return;
  // Takes clicks that the children leave unhandled, such as those on a plain label. The box is not
  // touched: the opposite of the owner's value is reported, and the owner decides.
  report(!options_.value);
}

bool DenseCheckboxRow::eventFilter(QObject* watched, QEvent* event) {
  // Qt moves the focus before it sends these events, so hasFocus() is already current in
  // refreshRing. The event is only observed and still reaches the box.
  if (watched == box_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) refreshRing();
  return QWidget::eventFilter(watched, event);
}

ChoicePill::ChoicePill(ChoicePillOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), fade_(new QVariantAnimation(this)) {
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(options_.label);
  if (options_.swatch) bar_ = new SwatchBar(options_.swatch->bar, this);
  fade_->setDuration(kChoicePillFillAnimationMs);
  connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    shownFill_ = v.value<QColor>();
    update();
  });
  // With a shortcut the tooltip holds the label and the key. tooltipSuffix is used only in the
  // other branch.
  if (options_.shortcut) {
    setShortcutTooltip(this, {options_.label, *options_.shortcut, true});
  } else {
    new HoverTooltip(this, {{options_.label + options_.tooltipSuffix, {}}}, kChoicePillTooltipWait);
  }
}

void ChoicePill::setSelected(bool selected) {
  if (selected == options_.selected) return;
  // Must be read before the selection changes, because fillColor depends on it. For a swatch pill
  // both ends of the fade are the same colour.
  const QColor from = fillColor();
  options_.selected = selected;
  fade_->stop();
  fade_->setStartValue(from);
  fade_->setEndValue(fillColor());
  // A hidden pill skips the fade, and its next paint takes the final fill directly.
  if (isVisible()) fade_->start();
  shownFill_ = QColor();
  // The label's weight changes with the selection, from 400 to 600 or from 500 to 600 with a
  // swatch, so the preferred width may change too.
  updateGeometry();
  update();
}

QColor ChoicePill::fillColor() const {
  // A swatch keeps its own fill whether selected or not. Its selection shows in the border and the
  // label's weight.
  if (options_.swatch) return options_.swatch->fill;
  return options_.selected ? themeForPainting(const_cast<ChoicePill*>(this)).scheme.primary : QColor(Qt::transparent);
}

qreal ChoicePill::borderWidth() const {
  const bool focused = hasFocus();
  if (options_.swatch) return options_.selected || focused ? 2 : 1;
  // Tested before the selection, so a selected pill, which otherwise has no border, still shows
  // one when focused.
  if (focused) return 1.6;
  return options_.selected ? 0 : 1;
}

QColor ChoicePill::borderColor() const {
  const ColorScheme& scheme = themeForPainting(const_cast<ChoicePill*>(this)).scheme;
  if (options_.swatch) return options_.selected || hasFocus() ? scheme.primary : outlineVariantOf(scheme);
  // A selected pill is filled with the primary colour, so a focus border in that colour would not
  // be seen. It uses onPrimary instead.
  if (hasFocus()) return options_.selected ? scheme.onPrimary : scheme.primary;
  return outlineVariantOf(scheme);
}

TextStyle ChoicePill::labelStyle() const {
  const ColorScheme& scheme = themeForPainting(const_cast<ChoicePill*>(this)).scheme;
  TextStyle style;
  style.size = 12;
  if (options_.swatch) {
    style.weight = options_.selected ? 600 : 500;
    style.color = options_.swatch->text;
  } else {
    style.weight = options_.selected ? 600 : 400;
    style.color = options_.selected ? scheme.onPrimary : onSurfaceVariantOf(scheme);
  }
  return options_.labelStyle.over(style);
}

QFont ChoicePill::labelFont() const {
  return textScaleOf(const_cast<ChoicePill*>(this)).scaled(labelStyle().font(font()));
}

QColor ChoicePill::labelColor() const { return labelStyle().color; }

QMargins ChoicePill::padding() const { return options_.swatch ? QMargins(6, 4, 6, 4) : QMargins(10, 4, 10, 4); }

QSize ChoicePill::sizeHint() const {
  const QFont font = labelFont();
  const int textW = static_cast<int>(measureTextWidth(options_.label, font, {}, true));
  const int lineH = static_cast<int>(std::ceil(QFontMetricsF(font).height()));
  const QMargins p = padding();
  const int barH = options_.swatch ? kSwatchBarGap + kSwatchBarHeight : 0;
  return {textW + p.left() + p.right(), lineH + barH + p.top() + p.bottom()};
}

void ChoicePill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal border = borderWidth();
  // A pen is centred on its path, so the box shrinks by half the border on each side. A border of
  // 2 moves it in by 1, which keeps the whole stroke inside the widget.
  const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
  QPainterPath shape;
  shape.addRoundedRect(box, kPillRadius, kPillRadius);
  // The animated colour counts only while the fade runs. Otherwise the fill is worked out afresh,
  // so a new theme shows at the next paint.
  painter.fillPath(shape,
                   shownFill_.isValid() && fade_->state() == QAbstractAnimation::Running ? shownFill_ : fillColor());
  // The test is needed because Qt draws a pen of width 0 as a one-pixel line, not as nothing.
  if (border > 0) {
    painter.setPen(QPen(borderColor(), border));
    painter.drawPath(shape);
  }
  painter.setFont(labelFont());
  painter.setPen(labelColor());
  painter.drawText(labelBox(), Qt::AlignCenter | Qt::TextSingleLine, options_.label);
}

QRect ChoicePill::labelBox() const {
  const QRect content = rect().marginsRemoved(padding());
  if (!options_.swatch) return content;
  const int lineH = static_cast<int>(std::ceil(QFontMetricsF(labelFont()).height()));
  // A swatch pill gives the text just the top line of the content, leaving the room below for the
  // bar.
  return {content.left(), content.top(), content.width(), lineH};
}

void ChoicePill::resizeEvent(QResizeEvent*) {
  if (!bar_) return;
  const QRect text = labelBox();
  // QRect::bottom() is the last row inside the rectangle, hence the + 1. In a pill 28 high the
  // text covers rows 4 to 18, so the bar starts at 18 + 1 + 2 = 21 and ends right above the bottom
  // padding of 4.
  bar_->setGeometry(text.left(), text.bottom() + 1 + kSwatchBarGap, text.width(), kSwatchBarHeight);
}

void ChoicePill::tap() {
  // Shared by mouse and keys. The selection does not change here, as that is left to the owner
  // through setSelected.
  runGuarded(u"choice pill"_s, [this] {
    if (options_.onTap) options_.onTap();
  });
}

void ChoicePill::mouseReleaseEvent(QMouseEvent* event) {
  // Letting go outside the pill cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
}

void ChoicePill::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: tap(); return;
    // Ignored keys travel on to the parent, so navigation and shortcuts there keep working.
    default: event->ignore();
  }
}

void ChoicePill::focusInEvent(QFocusEvent* event) {
  // Border width and colour depend on the focus, so a repaint is needed. The size does not, so no
  // new layout is asked for.
  update();
  QWidget::focusInEvent(event);
}

void ChoicePill::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

}  // namespace qv
