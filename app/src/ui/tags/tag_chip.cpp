/*
 * Draws the tag chips of the tags dialog, handles their clicks and keys, and wraps them into
 * lines. A chip shows the name, state and colour last passed to setTag; a click or key only runs
 * its callback, so the chip looks different only once the owner calls setTag again. Its width
 * follows from the measured name, which is cached and shared by sizeHint, the shortened name and
 * the painting, and must be dropped before the size is asked for again. The flow reads each chip's
 * sizeHint and uses one routine both to place chips and to work out the height for a width.
 */
#include "ui/tags/tag_chip.h"

#include "keyboard/action.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/control_paint.h"
#include "ui/foundation/scope.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/tags/meta_text_width.h"
#include "ui/tags/tag_glyphs.h"
#include "ui/theme/app_theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv::tags_dialog_detail {
namespace {

constexpr int kTagChipHeight = 28;
constexpr int kTagChipDotButton = 24;
constexpr qreal kTagChipDot = 10;
constexpr int kTagChipLead = 2;
constexpr int kTagChipTrail = 8;
constexpr qreal kTagChipNameMax = 220;
constexpr qreal kTagChipNameSize = 13;
constexpr int kTagChipSlotGap = 4;
constexpr int kTagChipSlot = 14;
constexpr qreal kTagChipRadius = 8;
constexpr qreal kTagChipRing = 1.6;
constexpr int kTagFlowSpacing = 6;

// Assistive technology hears a check box: checked when on, mixed when mixed.
class TagChipAccessible : public QAccessibleWidget {
 public:
  explicit TagChipAccessible(QWidget* chip) : QAccessibleWidget(chip, QAccessible::CheckBox) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    // The cast holds because the factory below creates this interface for TagChip objects only.
    const TagState tag = static_cast<TagChip*>(widget())->state();
    s.checkable = true;
    s.checked = tag == TagState::on;
    s.checkStateMixed = tag == TagState::mixed;
    return s;
  }
};

// Null for any other object lets Qt go on to the next factory.
QAccessibleInterface* tagChipAccessibleFactory(const QString&, QObject* object) {
  if (auto* chip = qobject_cast<TagChip*>(object)) return new TagChipAccessible(chip);
  return nullptr;
}

// The static's initialiser runs once per process, so every chip can call this and only the first
// call registers the factory.
void installTagChipAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(tagChipAccessibleFactory);
    return true;
  }();
  Q_UNUSED(installed);
}

}  // namespace

TagColorDotButton::TagColorDotButton(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(u"Colour"_s);
  setShortcutTooltip(this, {u"Colour"_s, u"F2"_s, true});
}

void TagColorDotButton::setColor(int index) {
  if (index == color_) return;
  color_ = index;
  update();
}

// Disabling the button is what stops clicks while outlined; the cursor and the tooltip are changed
// with it so that neither promises an action.
void TagColorDotButton::setOutlined(bool outlined) {
  if (outlined == outlined_) return;
  outlined_ = outlined;
  setEnabled(!outlined);
  setCursor(outlined ? Qt::ArrowCursor : Qt::PointingHandCursor);
  setShortcutTooltip(this, outlined ? ShortcutTooltipSpec{} : ShortcutTooltipSpec{u"Colour"_s, u"F2"_s, true});
  update();
}

QSize TagColorDotButton::sizeHint() const { return {kTagChipDotButton, kTagChipHeight}; }

void TagColorDotButton::paintEvent(QPaintEvent*) {
  const AppTheme& theme = themeForPainting(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF centre(width() / 2.0, height() / 2.0);
  const qreal r = kTagChipDot / 2;
  if (outlined_) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(outlineVariantOf(theme.scheme), 1.2));
    // The radius is reduced by half the 1.2 pen, so the stroke's outer edge lies at 5, the radius
    // of the filled dot.
    painter.drawEllipse(centre, r - 0.6, r - 0.6);
    return;
  }
  if (underMouse()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(theme.scheme.onSurface, 0.08));
    // The halo's radius is 5 + 5 = 10, so its 20 px fit the 24 px wide button.
    painter.drawEllipse(centre, r + 5, r + 5);
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(TagPalette::of(theme).color(color_));
  painter.drawEllipse(centre, r, r);
}

TagChip::TagChip(QString key, std::function<void()> activate, std::function<void()> openPalette, QWidget* parent)
    : QWidget(parent), key_(std::move(key)), activate_(std::move(activate)) {
  // Comes first, so that the factory is registered before assistive technology can ask for this
  // chip's interface.
  installTagChipAccessibility();
  setObjectName(u"tag-chip-"_s + key_);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  dot_ = new TagColorDotButton(this);
  dot_->setObjectName(u"tag-chip-dot"_s);
  connect(dot_, &QAbstractButton::clicked, this,
          [openPalette = std::move(openPalette)] { runGuarded(u"tag chip colour"_s, openPalette); });
}

QFont TagChip::nameFont() const {
  TextStyle style;
  style.size = kTagChipNameSize;
  return metaTextFont(const_cast<TagChip*>(this), style);
}

// Measures on the first call after a reset and caps the result: a name 300 wide counts as 220, and
// shownName then shortens it.
qreal TagChip::nameWidth() const {
  if (!nameWidth_) {
    TextStyle style;
    style.size = kTagChipNameSize;
    nameWidth_ = std::min(kTagChipNameMax, measuredMetaTextWidth(const_cast<TagChip*>(this), style, name_));
  }
  return *nameWidth_;
}

QString TagChip::shownName() const {
  // The half pixel of slack keeps a name that just fits from being shortened over a tiny
  // difference between the two measurements.
  return QFontMetricsF(nameFont()).elidedText(name_, Qt::ElideRight, nameWidth() + 0.5);
}

void TagChip::setTag(const QString& name, TagState state, int color) {
  // An empty current name does not take this shortcut, so setting an empty name again still runs
  // the whole update.
  if (name == name_ && state == state_ && color == dot_->color() && !name_.isEmpty()) return;
  const bool resized = name != name_;
  name_ = name;
  // Must come before sizeHint below, which would otherwise return the width of the old name.
  if (resized) nameWidth_.reset();
  state_ = state;
  setAccessibleName(name);
  dot_->setColor(color);
  if (resized) {
    updateGeometry();
    resize(sizeHint());
  }
  place();
  update();
  // In this event a set flag means that the flag may have changed, not that it is now true; the
  // new values are read from TagChipAccessible::state.
  QAccessible::State changed;
  changed.checked = true;
  changed.checkStateMixed = true;
  QAccessibleStateChangeEvent announced(this, changed);
  QAccessible::updateAccessibility(&announced);
}

// A name 60.2 wide is rounded up to 61, giving 2 + 24 + 61 + 4 + 14 + 8 = 113. The slot is counted
// in every state, so switching a tag on or off does not move its neighbours.
QSize TagChip::sizeHint() const {
  const int w = kTagChipLead + kTagChipDotButton + static_cast<int>(std::ceil(nameWidth())) + kTagChipSlotGap +
                kTagChipSlot + kTagChipTrail;
  return {w, kTagChipHeight};
}

void TagChip::place() { dot_->setGeometry(kTagChipLead, 0, kTagChipDotButton, kTagChipHeight); }

void TagChip::resizeEvent(QResizeEvent*) { place(); }

void TagChip::paintEvent(QPaintEvent*) {
  const AppTheme& theme = themeForPainting(this);
  const ColorScheme& s = theme.scheme;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kTagChipRadius, kTagChipRadius);
  const bool on = state_ == TagState::on;
  if (on) {
    painter.fillPath(shape, orElse(s.secondaryContainer, s.secondary));
  } else {
    painter.setPen(QPen(outlineVariantOf(s), 1));
    painter.drawPath(shape);
  }
  if (underMouse()) painter.fillPath(shape, withAlpha(s.onSurface, 0.08));
  const QColor ink = on ? orElse(s.onSecondaryContainer, s.onSurface) : s.onSurface;
  if (hasFocus()) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(s.primary, kTagChipRing));
    // The inset of 0.8 is half the ring's width, which keeps the whole stroke inside the chip.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.8, 0.8, -0.8, -0.8), kTagChipRadius, kTagChipRadius);
  }
  painter.setFont(nameFont());
  painter.setPen(ink);
  const int x = kTagChipLead + kTagChipDotButton;
  // One pixel wider than the measured name, which leaves room for the half pixel allowed in
  // shownName.
  painter.drawText(QRectF(x, 0, nameWidth() + 1, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   shownName());
  // The state slot, painted rather than two glyph views per chip: a dialog
  // lists every tag of the band.
  const QRectF slot(width() - kTagChipTrail - kTagChipSlot, (height() - kTagChipSlot) / 2.0, kTagChipSlot,
                    kTagChipSlot);
  if (state_ == TagState::on) paintTagGlyph(painter, TagGlyph::check, slot, ink);
  if (state_ == TagState::mixed) paintTagMixedMark(painter, slot, ink);
}

// Acts on release and only inside the chip, so dragging off before letting go cancels the click.
void TagChip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && activate_) {
    runGuarded(u"tag chip"_s, activate_);
  }
}

void TagChip::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && event->modifiers() == Qt::NoModifier) {
    if (activate_) runGuarded(u"tag chip"_s, activate_);
    return;
  }
  // Other keys, and these keys with a modifier, go on to the parent widget; the plain ones are
  // consumed even without a callback.
  event->ignore();
}

void TagChip::focusInEvent(QFocusEvent* event) {
  update();
  QWidget::focusInEvent(event);
}

void TagChip::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

bool TagChip::event(QEvent* event) {
  if (event->type() == ScopeChangeEvent::type() || event->type() == QEvent::FontChange ||
      event->type() == QEvent::ParentChange) {
    // The text scale, the font or the inherited style may differ now, so the cached width is
    // dropped before sizeHint measures again.
    nameWidth_.reset();
    updateGeometry();
    resize(sizeHint());
  }
  return QWidget::event(event);
}

TagChipFlow::TagChipFlow(QWidget* parent) : QWidget(parent) {
  setObjectName(u"tags-chip-flow"_s);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// Children left out are hidden, not deleted, and can be shown again later. Only direct children
// are searched, as a chip's own dot button must stay visible. The list holds plain pointers, so a
// chip has to leave it before being deleted.
void TagChipFlow::setShown(QList<QWidget*> chips) {
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!chips.contains(child)) child->hide();
  }
  shown_ = std::move(chips);
  for (QWidget* chip : shown_) chip->show();
  place(width(), true);
  updateGeometry();
}

// Returns the height the chips need at this width and moves them only when `apply` is set. With a
// width of 372, chips of 113 and 150 share the first line; a third of 120 would end at 275 + 120 =
// 395, so it starts a line at y = 28 + 6 = 34, and the height is 62.
int TagChipFlow::place(int width, bool apply) const {
  int x = 0;
  int y = 0;
  int line = 0;
  for (QWidget* chip : shown_) {
    const QSize size = chip->sizeHint();
    // The test for x > 0 keeps a chip wider than the flow from leaving an empty line above it;
    // such a chip is narrowed to the flow's width when placed.
    if (x > 0 && x + size.width() > width) {
      x = 0;
      y += line + kTagFlowSpacing;
      line = 0;
    }
    if (apply) chip->setGeometry(x, y, std::min(size.width(), std::max(width, 1)), size.height());
    x += size.width() + kTagFlowSpacing;
    line = std::max(line, size.height());
  }
  return shown_.isEmpty() ? 0 : y + line;
}

int TagChipFlow::heightForWidth(int width) const { return place(width, false); }

QSize TagChipFlow::sizeHint() const { return {372, heightForWidth(372)}; }

QSize TagChipFlow::minimumSizeHint() const { return {0, 0}; }

void TagChipFlow::resizeEvent(QResizeEvent*) { place(width(), true); }

}  // namespace qv::tags_dialog_detail
