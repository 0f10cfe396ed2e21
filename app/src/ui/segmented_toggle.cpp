/*
 * Draws a row of joined segments and turns clicks and keys into choices. A click reaches the
 * toggle through a segment's tap callback, a key through keyPressEvent, and both end in choose(),
 * which reports an index and changes nothing itself. The shown state moves on in setSelectedIndex,
 * whose relayout() hands every segment its look before asking for its width, then places it and
 * stretches the outline over the row. Label weight depends on the selection, so widths and hints
 * can change with it. Colour fades run inside the segments and affect painting alone.
 */
#include "ui/segmented_toggle.h"

#include "core/errors.h"
#include "keyboard/action.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/control_paint.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/metrics/text_width.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/icon_theme.h"
#include "ui/theme/text_styles.h"
#include "ui/widgets/theme_watch.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

constexpr qreal kCornerRadius = 3;
constexpr qreal kOutlineRadius = 4;
constexpr qreal kToggleIconSize = 14;
constexpr int kToggleIconGap = 6;
constexpr int kIconPaddingWithoutFill = 4;
// Room an icon needs beside the label when filling: the icon, its gap and
// six pixels of air.
constexpr int kIconRoom = 26;

// The label style of the icon check: the default text merged with 12 at
// 600, scaled by the text scale.
QFont measureFont(const QWidget* view, int weight) {
  // The weight is the caller's choice: 600 for a selected label, 500 otherwise. The callers apply
  // the text scale to the returned font.
  TextStyle style;
  style.size = 12;
  style.weight = weight;
  return style.font(view->font());
}

// The outline over the segments; takes no pointer input.
class Outline : public QWidget {
 public:
  explicit Outline(SegmentedToggle* toggle) : QWidget(toggle), toggle_(toggle) {
    // The outline lies above the segments, so without this it would take the clicks meant for
    // them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& scheme = themeForPainting(this).scheme;
    const qreal w = toggle_->outlineWidth();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(toggle_->hasFocus() ? scheme.primary : outlineVariantOf(scheme), w));
    painter.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so the rectangle is inset by half the pen. At 1.6 that is
    // 0.8 on each side, which keeps the whole stroke inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), kOutlineRadius, kOutlineRadius);
  }

 private:
  SegmentedToggle* toggle_;
};

}  // namespace

// A width of 100 for 3 segments leaves 98 after two dividers, giving 32, 32 and 34. The last
// segment takes the remainder, so no pixel is left over at the right. A width smaller than the
// dividers gives zero widths, and a count of zero or less returns before the division.
std::vector<int> segmentFillWidths(int width, int count) {
  if (count <= 0) return {};
  const int space = std::max(0, width - (count - 1));
  const int each = space / count;
  std::vector<int> widths(static_cast<std::size_t>(count), each);
  widths.back() = space - (count - 1) * each;
  return widths;
}

namespace segmented_toggle_detail {

Segment::Segment(QString label, QWidget* icon, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), icon_(icon), onTap_(std::move(onTap)) {
  setFocusPolicy(Qt::NoFocus);
  setObjectName(u"segment-"_s + label_);
  if (icon_) {
    icon_->setParent(this);
    // A release over the icon then lands on the segment, which is where taps are handled.
    icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon_->setFocusPolicy(Qt::NoFocus);
    // The scope has to exist before passIconColor() runs, because that method looks it up on this
    // segment and uses it at once.
    new IconThemeScope(this, {});
    watchTheme(this, [this](const AppTheme&) { passIconColor(); });
  }
  auto* fade = new QVariantAnimation(this);
  // setLook() and paintEvent() find the animation again by this name, so the three must agree.
  fade->setObjectName(u"segment-fade"_s);
  fade->setDuration(kSegmentColorAnimationMs);
  connect(fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// The weight follows selected_, so a label can be wider while selected. Anything measured with
// this font must be measured after selected_ is set.
QFont Segment::labelFont() const {
  return textScaleOf(const_cast<Segment*>(this)).scaled(measureFont(this, selected_ ? 600 : 500));
}

int Segment::labelWidth() const { return static_cast<int>(measureTextWidth(label_, labelFont(), {}, true)); }

// A 40 wide label with padding 10 and no icon gives 60. With the icon shown and no fill, the
// padding is 4 and the result is 40 + 20 + 8 = 68.
int Segment::naturalWidth() const {
  const int content = labelWidth() + (iconShown_ ? static_cast<int>(kToggleIconSize) + kToggleIconGap : 0);
  return content + 2 * static_cast<int>(std::ceil(padding_));
}

void Segment::setLook(bool selected, bool first, bool last, bool fill, qreal padding, bool iconShown) {
  auto* fade = findChild<QVariantAnimation*>(u"segment-fade"_s);
  // The comparison needs the old selected_, so it comes before the assignment below. A hidden
  // segment takes its new colour without a fade.
  if (selected != selected_ && isVisible()) {
    fade->stop();
    fade->setStartValue(selected ? 0.0 : 1.0);
    fade->setEndValue(selected ? 1.0 : 0.0);
    fade->start();
  }
  selected_ = selected;
  first_ = first;
  last_ = last;
  fill_ = fill;
  // A segment whose builder returned null counts as having no icon, so it reserves no room for
  // one.
  iconShown_ = iconShown && icon_;
  padding_ = iconShown_ && !fill ? kIconPaddingWithoutFill : padding;
  if (icon_) icon_->setVisible(iconShown_);
  passIconColor();
  // This must follow the new weight and icon state. A resize also places the icon, but a change of
  // look can leave the size as it was.
  placeIcon();
  update();
}

void Segment::passIconColor() {
  if (!icon_) return;
  const ColorScheme& scheme = themeForPainting(this).scheme;
  attachedTo<IconThemeScope>(this)->setIconTheme(
      {kToggleIconSize, selected_ ? scheme.onPrimary : onSurfaceVariantOf(scheme)});
}

// The icon and label are centred as one block, with the same sums as in paintEvent(); change both
// together. In a width of 100 with a 40 wide label, the icon starts at 20 and the label at 40.
void Segment::placeIcon() {
  if (!icon_ || !iconShown_) return;
  const int content = labelWidth() + static_cast<int>(kToggleIconSize) + kToggleIconGap;
  const int left = (width() - content) / 2;
  icon_->setGeometry(left, (height() - static_cast<int>(kToggleIconSize)) / 2, static_cast<int>(kToggleIconSize),
                     static_cast<int>(kToggleIconSize));
}

void Segment::resizeEvent(QResizeEvent*) { placeIcon(); }

void Segment::paintEvent(QPaintEvent*) {
  const ColorScheme& scheme = themeForPainting(this).scheme;
  auto* fade = findChild<QVariantAnimation*>(u"segment-fade"_s);
  // The animated value counts only while the fade runs. Otherwise selected_ decides, which also
  // covers a segment that has never faded.
  const qreal selectedness =
      fade->state() == QAbstractAnimation::Running ? fade->currentValue().toReal() : (selected_ ? 1.0 : 0.0);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (selectedness > 0) {
    const QRectF r(rect());
    // Only the outer ends of the row are rounded, and a lone segment is rounded on both sides.
    // With a radius of 0 the lines meet in a square corner and the curve is skipped.
    const qreal left = first_ ? kCornerRadius : 0;
    const qreal right = last_ ? kCornerRadius : 0;
    QPainterPath shape;
    shape.moveTo(r.left() + left, r.top());
    shape.lineTo(r.right() - right, r.top());
    if (right > 0) shape.quadTo(r.topRight(), QPointF(r.right(), r.top() + right));
    shape.lineTo(r.right(), r.bottom() - right);
    if (right > 0) shape.quadTo(r.bottomRight(), QPointF(r.right() - right, r.bottom()));
    shape.lineTo(r.left() + left, r.bottom());
    if (left > 0) shape.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - left));
    shape.lineTo(r.left(), r.top() + left);
    if (left > 0) shape.quadTo(r.topLeft(), QPointF(r.left() + left, r.top()));
    painter.fillPath(shape, withAlpha(scheme.primary, scheme.primary.alphaF() * selectedness));
  }
  const int labelW = labelWidth();
  const int content = labelW + (iconShown_ ? static_cast<int>(kToggleIconSize) + kToggleIconGap : 0);
  const int left = (width() - content) / 2 + (iconShown_ ? static_cast<int>(kToggleIconSize) + kToggleIconGap : 0);
  painter.setFont(labelFont());
  painter.setPen(selected_ ? scheme.onPrimary : onSurfaceVariantOf(scheme));
  painter.drawText(QRectF(left, 0, labelW, height()), Qt::AlignCenter | Qt::TextSingleLine, label_);
}

void Segment::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing outside the segment reports nothing, so a press can be cancelled by dragging away.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
}

}  // namespace segmented_toggle_detail

using segmented_toggle_detail::Segment;

SegmentedToggle::SegmentedToggle(SegmentedToggleOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  // The key handling takes remainders by the number of segments, so that number must never be
  // zero. The check runs before any child is created.
  if (options_.labels.isEmpty()) throw ArgumentError(u"A segmented toggle needs at least one label."_s);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  for (int i = 0; i < options_.labels.size(); ++i) {
    // The builder is called here, once per label, and may return null.
    QWidget* icon = options_.iconBuilder ? options_.iconBuilder(i) : nullptr;
    segments_.push_back(new Segment(
        options_.labels[i], icon, [this, i] { select(i); }, this));
  }
  outline_ = new Outline(this);
  setSizePolicy(options_.fillWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
  setShortcutTooltip(this, {options_.tooltipMessage, options_.tooltipKey, true});
  // This comes last because it uses both the segments and the outline.
  relayout();
}

// This does not call onChanged, so a parent can call it from that callback without a loop. An
// index that matches no segment leaves all of them unselected.
void SegmentedToggle::setSelectedIndex(int index) {
  options_.selectedIndex = index;
  relayout();
}

qreal SegmentedToggle::outlineWidth() const { return hasFocus() ? 1.6 : 1.0; }

void SegmentedToggle::select(int index) {
  setFocus(Qt::MouseFocusReason);
  choose(index);
}

// Choosing the option already selected is reported too; the parent decides what that means.
void SegmentedToggle::choose(int index) {
  runGuarded(u"segmented toggle"_s, [this, index] {
    if (options_.onChanged) options_.onChanged(index);
  });
}

void SegmentedToggle::relayout() {
  const int n = static_cast<int>(segments_.size());
  const bool hasIcons = static_cast<bool>(options_.iconBuilder);
  std::vector<int> widths;
  if (options_.fillWidth) {
    widths = segmentFillWidths(width(), n);
    // Every segment must hold its label, its padding and the icon's room.
    iconsShown_ = hasIcons;
    // All labels are measured at the selected weight, so whether the icons fit does not depend on
    // which option is selected.
    const QFont font = textScaleOf(this).scaled(measureFont(this, 600));
    for (int i = 0; i < n && iconsShown_; ++i) {
      // A 40 wide label with padding 10 needs 40 + 20 + 26 = 86. One segment below its need hides
      // the icons of all.
      const qreal need =
          measureTextWidth(options_.labels[i], font, {}, true) + 2 * options_.horizontalPadding + kIconRoom;
      iconsShown_ = widths[static_cast<std::size_t>(i)] >= need;
    }
  } else {
    iconsShown_ = hasIcons;
  }
  int x = 0;
  for (int i = 0; i < n; ++i) {
    Segment* segment = segments_[static_cast<std::size_t>(i)];
    // The look has to be set before naturalWidth() is read, since it decides the weight, the icon
    // and the padding.
    segment->setLook(i == options_.selectedIndex, i == 0, i == n - 1, options_.fillWidth, options_.horizontalPadding,
                     iconsShown_);
    const int w = options_.fillWidth ? widths[static_cast<std::size_t>(i)] : segment->naturalWidth();
    segment->setGeometry(x, 0, w, kSegmentHeight);
    // The extra pixel is the gap in which paintEvent() draws the divider. After the loop x is one
    // too far, hence the x - 1 for the outline.
    x += w + 1;
  }
  outline_->setGeometry(0, 0, options_.fillWidth ? width() : std::max(0, x - 1), kSegmentHeight);
  outline_->raise();
  updateGeometry();
  update();
}

QSize SegmentedToggle::sizeHint() const {
  int w = static_cast<int>(segments_.size()) - 1;
  for (const Segment* s : segments_) w += s->naturalWidth();
  return {w, kSegmentHeight};
}

QSize SegmentedToggle::minimumSizeHint() const {
  // When filling, the minimum is one pixel per segment plus the dividers, so 3 segments give 5.
  // Otherwise the row does not shrink below its content.
  return options_.fillWidth ? QSize(static_cast<int>(segments_.size()) * 2 - 1, kSegmentHeight) : sizeHint();
}

void SegmentedToggle::paintEvent(QPaintEvent*) {
  const QColor divider = outlineVariantOf(themeForPainting(this).scheme);
  QPainter painter(this);
  for (std::size_t i = 1; i < segments_.size(); ++i) {
    painter.fillRect(QRect(segments_[i]->x() - 1, 0, 1, kSegmentHeight), divider);
  }
}

void SegmentedToggle::resizeEvent(QResizeEvent*) {
  // Without fill the widths come from the content, so a new size changes nothing.
  if (options_.fillWidth) relayout();
}

void SegmentedToggle::keyPressEvent(QKeyEvent* event) {
  const int n = static_cast<int>(segments_.size());
  const int s = options_.selectedIndex;
  if (options_.keyboard == SegmentedToggleKeyboard::arrows) {
    switch (event->key()) {
      case Qt::Key_Down:
        if (options_.onArrowDown) {
          runGuarded(u"segmented toggle"_s, options_.onArrowDown);
          return;
        }
        break;
      // The remainder of a negative number is negative in C++, so n is added before the second
      // one. With 3 options, Left from 0 gives (-1 + 3) % 3 = 2.
      case Qt::Key_Left: choose(((s - 1) % n + n) % n); return;
      case Qt::Key_Right: choose((s + 1) % n); return;
      default: break;
    }
  } else if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
    // Auto-repeat is left out above, so holding Space advances by one option.
    choose((s + 1) % n);
    return;
  }
  // Keys not used here go on to the parent, including Down without a handler.
  event->ignore();
}

void SegmentedToggle::focusInEvent(QFocusEvent* event) {
  // The outline is a separate widget that reads the focus as it paints, so it is told to repaint.
  outline_->update();
  QWidget::focusInEvent(event);
}

void SegmentedToggle::focusOutEvent(QFocusEvent* event) {
  outline_->update();
  QWidget::focusOutEvent(event);
}

bool SegmentedToggle::event(QEvent* event) {
  // Label widths depend on the text scale, so a scope change measures and places everything again.
  if (event->type() == ScopeChangeEvent::type()) relayout();
  return QWidget::event(event);
}

}  // namespace qv
