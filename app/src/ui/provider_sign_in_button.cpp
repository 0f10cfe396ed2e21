/*
 * Draws a sign-in button by hand and ties its keyboard focus to a focus node that can be swapped
 * while the button lives. The node says whether the button has the focus and the tracker how it
 * came, and a change in either repaints it. The outline is worked out anew at each paint from
 * these two and the colours. Each node taken by resolveFocusNode has to be let go by
 * releaseFocusNode before another is taken.
 */
#include "ui/provider_sign_in_button.h"

#include "keyboard/action.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/foundation/after_first_frame.h"
#include "ui/lists/focus_node.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/icon_theme.h"
#include "ui/widgets/focus_reason_tracker.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

constexpr qreal kProviderCornerRadius = 4;
constexpr qreal kProviderRingWidth = 2;
constexpr qreal kProviderBorderWidth = 1;
constexpr int kProviderLabelPadding = 10;
constexpr int kProviderMarkGap = 8;

// Both sizeHint and paintEvent use this font, so the width asked for matches the text drawn.
QFont providerLabelFont(const QFont& base) {
  QFont font = base;
  font.setPixelSize(14);
  font.setWeight(QFont::Medium);
  return font;
}

}  // namespace

ProviderSignInButton::ProviderSignInButton(ProviderSignInButtonOptions options, QWidget* parent)
    : QAbstractButton(parent), options_(std::move(options)), tracker_(new FocusReasonTracker(this)) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  setAccessibleName(options_.label);
  setText(options_.label);
  setFixedHeight(options_.compact ? kProviderCompactHeight : kProviderLabelledHeight);
  setSizePolicy(options_.compact ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
  if (options_.mark) {
    mark_ = options_.mark;
    mark_->setParent(this);
    // Presses on the mark fall through to the button; otherwise the mark would receive them
    // itself.
    mark_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The mark takes the foreground where it asks for the icon colour.
    markColors_ = new IconThemeScope(this, IconTheme{std::nullopt, options_.colors.foreground});
  }
  setShortcutTooltip(this, ShortcutTooltipSpec{options_.tooltip, options_.shortcutHint, true});
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (options_.onPressed) runGuarded(u"provider sign-in button"_s, options_.onPressed);
  });
  connect(tracker_, &FocusReasonTracker::modeChanged, this, qOverload<>(&QWidget::update));
  resolveFocusNode(options_.focusNode);
  if (options_.autofocus) {
    // The node is looked up when the callback runs, so one swapped in by setFocusNode meanwhile
    // gets the focus.
    afterFirstFrame(this, [this] {
      if (focusNode_) focusNode_->requestFocus();
    });
  }
}

ProviderSignInButton::~ProviderSignInButton() { releaseFocusNode(); }

// Expects no node to be in use: it overwrites focusNode_, ownFocusNode_ and the listener's handle
// without releasing what they held.
void ProviderSignInButton::resolveFocusNode(FocusNode* given) {
  if (given) {
    focusNode_ = given;
  } else {
    ownFocusNode_ = new FocusNode(this);
    ownFocusNode_->setObjectName(options_.name);
    focusNode_ = ownFocusNode_;
  }
  focusNode_->bind(this);
  focusListener_ = connect(focusNode_, &FocusNode::focusChanged, this, qOverload<>(&QWidget::update));
}

void ProviderSignInButton::releaseFocusNode() {
  // Disconnecting first keeps focus changes caused by the unbinding from repainting the button.
  disconnect(focusListener_);
  // A host's node may be gone already, which the QPointer shows as null, or be bound to another
  // widget since, whose binding must stay.
  if (focusNode_ && focusNode_->wrapper() == this) focusNode_->bind(nullptr);
  focusNode_ = nullptr;
  delete ownFocusNode_;
  ownFocusNode_ = nullptr;
}

void ProviderSignInButton::setFocusNode(FocusNode* node) {
  // An own node counts as null here, so passing null while the button uses its own node returns
  // early instead of making a new one.
  const FocusNode* current = ownFocusNode_ ? nullptr : focusNode_.data();
  if (node == current) return;
  releaseFocusNode();
  resolveFocusNode(node);
  update();
}

void ProviderSignInButton::setColors(ProviderButtonColors colors) {
  if (colors == options_.colors) return;
  options_.colors = std::move(colors);
  if (markColors_) markColors_->setIconTheme(IconTheme{std::nullopt, options_.colors.foreground});
  update();
}

bool ProviderSignInButton::showsFocusRing() const {
  return focusNode_ && focusNode_->hasFocus() && tracker_->mode() != FocusHighlightMode::pointer;
}

// The ring replaces the border and shows even when the colours have no border.
qreal ProviderSignInButton::outlineWidth() const {
  if (showsFocusRing()) return kProviderRingWidth;
  return options_.colors.border ? kProviderBorderWidth : 0;
}

QColor ProviderSignInButton::outlineColor() const {
  if (showsFocusRing()) {
    return options_.colors.focusRing.value_or(themeForPainting(const_cast<ProviderSignInButton*>(this)).scheme.primary);
  }
  return options_.colors.border.value_or(QColor());
}

QSize ProviderSignInButton::sizeHint() const {
  const int height = options_.compact ? kProviderCompactHeight : kProviderLabelledHeight;
  if (options_.compact) return {mark_ ? mark_->sizeHint().width() : height, height};
  const QFontMetrics metrics(providerLabelFont(font()));
  // A 50-wide label with an 18-wide mark asks for 20 + 50 + 18 + 8 = 96.
  int width = 2 * kProviderLabelPadding + metrics.horizontalAdvance(options_.label);
  if (mark_) width += mark_->sizeHint().width() + kProviderMarkGap;
  return {width, height};
}

QSize ProviderSignInButton::minimumSizeHint() const {
  // A zero width lets a layout squeeze the button below its hint; the label is then elided.
  return {0, options_.compact ? kProviderCompactHeight : kProviderLabelledHeight};
}

void ProviderSignInButton::placeMark() {
  if (!mark_) return;
  const QSize markSize = mark_->sizeHint();
  const int y = (height() - markSize.height()) / 2;
  if (options_.compact) {
    mark_->setGeometry((width() - markSize.width()) / 2, y, markSize.width(), markSize.height());
  } else {
    mark_->setGeometry(kProviderLabelPadding, y, markSize.width(), markSize.height());
  }
}

void ProviderSignInButton::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  placeMark();
}

void ProviderSignInButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal outline = outlineWidth();
  // The pen is centred on the path, so the box moves in by half the outline: a 2-pixel ring insets
  // it by 1 and the stroke stays inside the widget.
  const QRectF box = QRectF(rect()).adjusted(outline / 2, outline / 2, -outline / 2, -outline / 2);
  QPainterPath shape;
  shape.addRoundedRect(box, kProviderCornerRadius, kProviderCornerRadius);
  painter.fillPath(shape, options_.colors.background);
  if (isDown() || underMouse()) {
    QColor overlay = options_.colors.foreground;
    overlay.setAlphaF(isDown() ? 0.12 : 0.08);
    painter.fillPath(shape, overlay);
  }
  if (outline > 0) {
    painter.setPen(QPen(outlineColor(), outline));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
  }
  if (options_.compact) return;
  int left = kProviderLabelPadding;
  // Continues from where placeMark put the mark: an 18-wide one starts the text at 10 + 18 + 8 =
  // 36.
  if (mark_) left += mark_->width() + kProviderMarkGap;
  const QRect textBox(left, 0, std::max(0, width() - left - kProviderLabelPadding), height());
  painter.setFont(providerLabelFont(font()));
  painter.setPen(options_.colors.foreground);
  const QString shown = painter.fontMetrics().elidedText(options_.label, Qt::ElideRight, textBox.width());
  painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
}

void ProviderSignInButton::keyPressEvent(QKeyEvent* event) {
  // Enter presses the focused button before an enclosing dialog sees it.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Numpad Enter carries the keypad modifier, which must not count, while Shift+Enter or
  // Ctrl+Enter still goes to the base class.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  if (enter && mods == Qt::NoModifier) {
    event->accept();
    // A held key presses once; its repeats are accepted all the same, so that they do not travel
    // on to the parent.
    if (!event->isAutoRepeat()) click();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

}  // namespace qv
