/*
 * Draws a two-choice tab strip by hand and reports taps on it. The strip owns the selection and
 * form and pushes them into its two segments; a tap only runs the callback, so the highlight moves
 * when the owner answers by calling setState on the strip. Inside a segment, the selection and
 * label flags switch at once, while padding and tint run towards the values those flags call for.
 * Size hint, icon position and text painting all derive from the same label width, so a change to
 * one has to be carried into the others.
 */
#include "ui/tab_switcher.h"

#include "keyboard/action.h"
#include "ui/control_paint.h"
#include "ui/foundation/scope.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/metrics/text_width.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/icon_theme.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/theme_watch.h"
#include "ui/widgets/tooltip.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv::tab_switcher_detail {
namespace {

constexpr qreal kTint = 0.16;
constexpr qreal kRadius = 6;
constexpr int kGap = 6;

// This and tintFor give the resting values. The constructor starts from them and the animation
// ends on them, so a finished fade matches a segment newly built in that state.
qreal paddingFor(bool labelShown) { return labelShown ? 12 : 8; }
qreal tintFor(bool selected) { return selected ? kTint : 0; }

}  // namespace

Segment::Segment(QString label, ViewIcon icon, bool selected, std::function<void()> onTap, bool labelShown,
                 std::optional<qreal> labelMaxWidth, QWidget* parent)
    : QWidget(parent),
      label_(std::move(label)),
      selected_(selected),
      onTap_(std::move(onTap)),
      labelShown_(labelShown),
      labelMaxWidth_(labelMaxWidth),
      animation_(new QVariantAnimation(this)),
      padding_(paddingFor(labelShown)),
      tint_(tintFor(selected)) {
  // Reads label_, not label: the parameter was moved from in the initialiser list.
  setObjectName(u"tab-segment-"_s + label_);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  // Makes Qt send the HoverEnter and HoverLeave events on which event() repaints.
  setAttribute(Qt::WA_Hover);
  setAccessibleName(label_);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  // The scope and the icon view both have to exist before applyState runs, which sets the icon
  // theme on the one and the geometry of the other.
  new IconThemeScope(this, {});
  icon_ = new IconView(icon, std::nullopt, std::nullopt, this);
  animation_->setDuration(kTabSegmentAnimationMs);
  animation_->setEasingCurve(QEasingCurve::Linear);
  animation_->setStartValue(0.0);
  animation_->setEndValue(1.0);
  // Interpolates from the values held when the fade began to the resting values of the current
  // flags. Gaining the label takes padding from 8 to 12, so at t = 0.5 it is 8 + (12 - 8) * 0.5 =
  // 10. The size hint contains the padding, hence the updateGeometry at each step.
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    const qreal t = value.toReal();
    padding_ = fromPadding_ + (paddingFor(labelShown_) - fromPadding_) * t;
    tint_ = fromTint_ + (tintFor(selected_) - fromTint_) * t;
    updateGeometry();
    update();
  });
  // The icon is handed its colour rather than looking it up in paintEvent, so a new theme has to
  // pass through applyState to reach it.
  watchTheme(this, [this](const AppTheme&) { applyState(); });
  applyState();
}

// Starts the fade from what is on screen, not from the old resting value, so a reversal does not
// jump: deselecting when the tint has reached 0.08 fades from 0.08 to 0. Unchanged arguments
// return early, which leaves a running fade undisturbed.
void Segment::setState(bool selected, bool labelShown) {
  if (selected == selected_ && labelShown == labelShown_) return;
  fromPadding_ = padding_;
  fromTint_ = tint_;
  selected_ = selected;
  labelShown_ = labelShown;
  applyState();
  // Qt ignores start() on a running animation, so it is stopped first to run again from 0.
  animation_->stop();
  animation_->start();
}

// Applies everything that does not fade: icon size and colour, tooltip and icon position. It may
// run any number of times, as a tooltip is created only when there is none, and deleting a null
// one does nothing.
void Segment::applyState() {
  attachedTo<IconThemeScope>(this)->setIconTheme({labelShown_ ? 26.0 : 36.0, contentColor()});
  if (labelShown_) {
    delete HoverTooltip::of(this);
  } else if (!HoverTooltip::of(this)) {
    const AppTheme* theme = findThemeOf(this);
    const auto wait = std::chrono::milliseconds(theme ? theme->looks.tooltip.waitMs : kTooltipWait.count());
    new HoverTooltip(this, {{label_, {}}}, wait);
  }
  placeIcon();
  updateGeometry();
  update();
}

QColor Segment::contentColor() const {
  const AppTheme& theme = themeForPainting(const_cast<Segment*>(this));
  return selected_ ? theme.accent() : onSurfaceVariantOf(theme.scheme);
}

// The weight follows the selection, so selecting a segment also changes its label's width.
// Measuring, cutting and painting all have to take the font from here.
QFont Segment::labelFont() const {
  TextStyle style;
  style.size = 13;
  style.weight = selected_ ? 700 : 500;
  return textScaleOf(const_cast<Segment*>(this)).scaled(style.font(font()));
}

// Rounds the text up but the limit down: a text 41.2 wide gives 42, and with a limit of 30.5 it
// gives min(42, 30) = 30. A hidden label takes no room.
int Segment::labelWidth() const {
  if (!labelShown_) return 0;
  const int whole = static_cast<int>(std::ceil(measureTextWidth(label_, labelFont())));
  return labelMaxWidth_ ? std::min(whole, static_cast<int>(*labelMaxWidth_)) : whole;
}

QString Segment::shownLabel() const {
  if (!labelShown_) return {};
  if (!labelMaxWidth_) return label_;
  // The extra half pixel keeps a label from being cut when these metrics come out slightly above
  // labelWidth(), such as 42.3 against 42.
  return QFontMetricsF(labelFont()).elidedText(label_, Qt::ElideRight, labelWidth() + 0.5);
}

// With a settled label 42 wide this is 26 + 6 + 42 + 2 * 12 = 98; with the icon alone it is 36 + 2
// * 8 = 52. When the label appears, the content counts in full at once and only the padding grows,
// so the width goes to 90 and then widens to 98.
QSize Segment::sizeHint() const {
  const int iconSide = labelShown_ ? 26 : 36;
  const int content = iconSide + (labelShown_ ? kGap + labelWidth() : 0);
  return {static_cast<int>(std::ceil(content + 2 * padding_)), kTabSegmentPillHeight};
}

// Centred in the height: in the 44-high strip the pill starts at (44 - 40) / 2 = 2.
QRectF Segment::pillRect() const {
  return {0, (height() - kTabSegmentPillHeight) / 2.0, static_cast<qreal>(width()),
          static_cast<qreal>(kTabSegmentPillHeight)};
}

void Segment::paintEvent(QPaintEvent*) {
  const AppTheme& theme = themeForPainting(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Hover, focus and press fill the whole tap area.
  if (underMouse() || hasFocus()) {
    QPainterPath area;
    area.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(area, withAlpha(theme.scheme.onSurface, hasFocus() ? 0.10 : 0.06));
  }
  const QRectF pill = pillRect();
  if (tint_ > 0) {
    QPainterPath shape;
    shape.addRoundedRect(pill, kRadius, kRadius);
    painter.fillPath(shape, withAlpha(theme.scheme.primary, tint_));
  }
  const int iconSide = labelShown_ ? 26 : 36;
  const qreal left = contentLeft();
  if (labelShown_) {
    painter.setFont(labelFont());
    painter.setPen(contentColor());
    painter.drawText(QRectF(left + iconSide + kGap, pill.top(), labelWidth() + 1, pill.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownLabel());
  }
}

// Centres icon and label in the actual width. The padding acts only through sizeHint: at the
// hinted 98 the content of 74 starts at 12, and a wider segment simply has more room on both
// sides.
qreal Segment::contentLeft() const {
  const int iconSide = labelShown_ ? 26 : 36;
  return (width() - (iconSide + (labelShown_ ? kGap + labelWidth() : 0))) / 2.0;
}

// Needed after a resize and also from applyState, since the icon's side and the label's width can
// change while the segment keeps its size.
void Segment::placeIcon() {
  const int side = labelShown_ ? 26 : 36;
  icon_->setGeometry(static_cast<int>(std::lround(contentLeft())),
                     static_cast<int>(std::lround(pillRect().center().y() - side / 2.0)), side, side);
}

void Segment::resizeEvent(QResizeEvent*) { placeIcon(); }

void Segment::tap() {
  if (onTap_) runGuarded(u"tab switcher"_s, onTap_);
}

// Taps on release, so a press dragged off the segment and let go outside does nothing.
void Segment::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
}

// A held key taps once, because its repeats are skipped. Those and all other keys are ignored so
// that the parent can handle them.
void Segment::keyPressEvent(QKeyEvent* event) {
  if (!event->isAutoRepeat() &&
      (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    tap();
    return;
  }
  event->ignore();
}

// paintEvent reads hover and focus directly, so these changes need a repaint. update() only queues
// it, which is why it may come before the base class handles the event.
bool Segment::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::FocusIn:
    case QEvent::FocusOut: update(); break;
    default: break;
  }
  return QWidget::event(event);
}

}  // namespace qv::tab_switcher_detail

namespace qv {

// An index other than 0 or 1 leaves both segments unselected.
TabSwitcher::TabSwitcher(int selectedIndex, std::function<void(int)> onSelect, bool compact,
                         std::optional<qreal> labelMaxWidth, bool iconsOnly, QWidget* parent)
    : QWidget(parent),
      selected_(selectedIndex),
      onSelect_(std::move(onSelect)),
      compact_(compact),
      iconsOnly_(iconsOnly) {
  setObjectName(QStringLiteral("library-tabs"));
  setFixedHeight(44);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 0, 2, 0);
  row->setSpacing(0);
  const QString labels[2] = {QStringLiteral("Songs"), QStringLiteral("Setlists")};
  const ViewIcon icons[2] = {ViewIcon::libraryMusicOutlined, ViewIcon::queueMusicOutlined};
  for (int index = 0; index < 2; ++index) {
    segments_[index] = new tab_switcher_detail::Segment(
        labels[index], icons[index], index == selected_,
        [this, index] {
          if (onSelect_) onSelect_(index);
        },
        labelShownFor(index), labelMaxWidth, this);
    row->addWidget(segments_[index]);
  }
}

// Without compact both labels show, whatever iconsOnly says. With compact and index 1 selected,
// only segment 1 has its label; adding iconsOnly hides that one too.
bool TabSwitcher::labelShownFor(int index) const { return !compact_ || (index == selected_ && !iconsOnly_); }

// All three fields have to be stored before the loop, as labelShownFor reads them.
void TabSwitcher::setState(int selectedIndex, bool compact, bool iconsOnly) {
  selected_ = selectedIndex;
  compact_ = compact;
  iconsOnly_ = iconsOnly;
  for (int index = 0; index < 2; ++index) segments_[index]->setState(index == selected_, labelShownFor(index));
  updateGeometry();
}

void TabSwitcher::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(themeForPainting(this).scheme.surfaceContainerHigh);
  painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

}  // namespace qv
