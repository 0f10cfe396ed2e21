/*
 * Builds a 44-pixel-high search field whose inner box rests as one or two icon buttons and widens
 * into a text editor with optional tag chips, suffix and clear button. The text lives in the
 * controller: typing goes editor, controller, showText, refresh, and a change from elsewhere
 * enters at the controller. Whether the field is open is not stored but worked out by isExpanded
 * from focus, text and tag state, so a change in one of these must be followed by refresh. refresh
 * sets the target width, asks the layout function which parts fit, swaps editor and collapsed
 * overlay, and places the box. A filter on the application watches for presses outside, which end
 * the editing.
 */
#include "ui/search/adaptive_search_field.h"

#include "core/errors.h"
#include "keyboard/key_texts.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/keyboard/text_entry_guard.h"
#include "ui/lists/focus_node.h"
#include "ui/search/adaptive_search_layout.h"
#include "ui/tags/tag_filter_chips.h"
#include "ui/tags/tag_filter_controller.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/text_styles.h"
#include "ui/widgets/icon_view.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QValidator>
#include <QVariantAnimation>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

constexpr int kHeight = 44;
constexpr int kClearWidth = 30;
constexpr qreal kClearIconSize = 18;
constexpr qreal kSearchIconSize = 20;
constexpr qreal kTextSize = 13;
constexpr qreal kRadius = 10;
// Shared by the width animation and the text fade, so that both take equally long.
constexpr int kSearchWidthAnimationMs = 140;

// Falls back to onSurface when the theme leaves onSurfaceVariant unset, so the icons and the hint
// get a real colour.
QColor mutedOf(const AppTheme& theme) {
  return theme.scheme.onSurfaceVariant.isValid() ? theme.scheme.onSurfaceVariant : theme.scheme.onSurface;
}

// Drops delete and the C1 control characters from what is typed or pasted.
class SearchCharacterFilter final : public QValidator {
 public:
  using QValidator::QValidator;
  // QLineEdit takes over the text and caret the validator changes, so the filter edits in place
  // and accepts the result rather than refusing a whole paste for one bad character.
  State validate(QString& input, int& pos) const override {
    qsizetype removedBefore = 0;
    QString kept;
    kept.reserve(input.size());
    for (qsizetype i = 0; i < input.size(); ++i) {
      const char16_t unit = input.at(i).unicode();
      // Testing single UTF-16 units is enough: surrogates lie outside this range, so no pair is
      // split.
      if (unit >= 0x7F && unit <= 0x9F) {
        // Only characters dropped before the caret move it. With "a", 0x7F, "b" and the caret at
        // 3, one is removed, the text becomes "ab" and the caret 2.
        if (i < pos) ++removedBefore;
        continue;
      }
      kept.append(input.at(i));
    }
    if (kept.size() != input.size()) {
      input = kept;
      pos -= static_cast<int>(removedBefore);
    }
    return Acceptable;
  }
};

// A button of the field that never takes the keyboard focus.
IconButton* fieldButton(ViewIcon icon, qreal iconSize, qreal padding, const QString& key, QSize size,
                        ShortcutTooltipSpec tooltip) {
  auto* button = new IconButton(icon, iconSize, padding);
  button->setObjectName(key);
  button->setFixedSize(size);
  // Without this a press on the clear button could take the focus from the editor, and focus is
  // one of the things that hold the field open.
  button->setFocusPolicy(Qt::NoFocus);
  setShortcutTooltip(button, std::move(tooltip));
  return button;
}

// Rounds to the nearest pixel and turns a negative width into 0, as Qt sizes must not be negative.
int roundedWidth(qreal width) { return static_cast<int>(std::lround(std::max<qreal>(width, 0))); }

}  // namespace

SearchTextController::SearchTextController(QString text, QObject* parent) : QObject(parent), text_(std::move(text)) {}

// An equal text sends no signal, so a listener that writes the same text back ends the round here.
void SearchTextController::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  Q_EMIT textChanged(text_);
}

AdaptiveSearchField::AdaptiveSearchField(AdaptiveSearchFieldInputs inputs, QWidget* parent)
    : QWidget(parent),
      inputs_(std::move(inputs)),
      controller_(inputs_.controller),
      focusNode_(inputs_.focusNode),
      tagFilter_(inputs_.tagFilter),
      widthAnimation_(new QVariantAnimation(this)) {
  // The controller is required: the code below reads its text and connects to it without a check.
  // The focus node and the tag filter may be null.
  if (!controller_) throw ArgumentError(u"AdaptiveSearchField needs a text controller."_s);
  if (!inputs_.key.isEmpty()) setObjectName(inputs_.key);
  setFixedHeight(kHeight);

  box_ = new QWidget(this);
  box_->setObjectName(u"search-box"_s);
  auto* row = new QHBoxLayout(box_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  leading_ = new QWidget(box_);
  auto* lead = new QHBoxLayout(leading_);
  lead->setContentsMargins(0, 0, 0, 0);
  lead->setSpacing(0);
  icon_ = new IconView(ViewIcon::search, kSearchIconSize);
  icon_->setFixedSize(kHeight, kHeight);
  lead->addWidget(icon_);
  if (tagFilter_) {
    chips_ = new TagFilterChips(tagFilter_, 0, leading_);
    lead->addWidget(chips_);
  }
  row->addWidget(leading_);

  edit_ = new QLineEdit;
  edit_->setObjectName(u"search-input"_s);
  edit_->setPlaceholderText(inputs_.hint);
  edit_->setFrame(false);
  edit_->setFont(fontOfPixelSize(font(), kTextSize));
  // Set before the first text, so that the controller's initial text passes the filter too.
  edit_->setValidator(new SearchCharacterFilter(edit_));
  edit_->setText(controller_->text());
  // A new opacity effect starts at 0.7, not 1; the first refresh brings it to 0 or 1, at once
  // because the field is not visible yet.
  auto* fade = new QGraphicsOpacityEffect(edit_);
  edit_->setGraphicsEffect(fade);
  opacityAnimation_ = new QPropertyAnimation(fade, "opacity", this);
  opacityAnimation_->setDuration(kSearchWidthAnimationMs);
  opacityAnimation_->setEasingCurve(QEasingCurve::OutCubic);
  // Typed "/", "?" and "`" stay text instead of reaching the app shortcuts.
  editGuard_ = new TextEntryShortcutGuard(edit_);
  // The editor alone has a stretch factor, so it takes the room the leading part, suffix and clear
  // button leave.
  row->addWidget(editGuard_, 1);

  suffixSlot_ = new QWidget(box_);
  auto* slot = new QHBoxLayout(suffixSlot_);
  slot->setContentsMargins(0, 0, 0, 0);
  row->addWidget(suffixSlot_);
  if (inputs_.suffix) {
    slot->addWidget(inputs_.suffix);
    // Without a tag filter the suffix is left out of the Tab order.
    if (!tagFilter_) inputs_.suffix->setFocusPolicy(Qt::NoFocus);
  }

  clear_ = fieldButton(ViewIcon::clear, kClearIconSize, 0, u"search-clear"_s, QSize(kClearWidth, kHeight),
                       {.message = u"Clear search"_s, .shortcut = u"Esc"_s});
  row->addWidget(clear_);

  // The collapsed field: the search icon, and the tag button with a tag
  // filter; a tap anywhere on it moves the focus into the field.
  collapsed_ = new QWidget(this);
  collapsed_->setObjectName(u"search-collapsed"_s);
  auto* rest = new QHBoxLayout(collapsed_);
  rest->setContentsMargins(0, 0, 0, 0);
  rest->setSpacing(0);
  // The 20-pixel icon with 12 of padding on each side fills the 44-pixel square exactly.
  collapsedSearch_ = fieldButton(ViewIcon::search, kSearchIconSize, 12, u"search-collapsed-search"_s,
                                 QSize(kHeight, kHeight), {.message = u"Search"_s, .shortcut = u"/"_s});
  rest->addWidget(collapsedSearch_);
  connect(collapsedSearch_, &QAbstractButton::clicked, this, [this] {
    if (focusNode_)
      focusNode_->requestFocus();
    else
      edit_->setFocus(Qt::MouseFocusReason);
  });
  // A field that is always expanded never shows the overlay, so it gets no tag button;
  // collapsedTag_ then stays null and needs a check before use.
  if (tagFilter_ && !inputs_.alwaysExpanded) {
    collapsedTag_ =
        fieldButton(ViewIcon::sellOutlined, kSearchIconSize, 12, u"search-collapsed-tags"_s, QSize(kHeight, kHeight),
                    {.message = u"Filter by tag"_s, .shortcut = primaryCombo(u"Shift+G"_s)});
    rest->addWidget(collapsedTag_);
    connect(collapsedTag_, &QAbstractButton::clicked, this, [this] { openTagList(); });
  }
  if (tagFilter_) {
    dots_ = new TagFilterDots(tagFilter_, this);
    // The dots lie above the collapsed buttons; presses must fall through to those.
    dots_->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(tagFilter_, &TagFilterController::changed, this, [this] { refresh(); });
  }

  widthAnimation_->setDuration(kSearchWidthAnimationMs);
  widthAnimation_->setEasingCurve(QEasingCurve::OutCubic);
  // A step of the animation only moves the box; which parts are shown was settled by the refresh
  // that started it.
  connect(widthAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    boxWidth_ = value.toReal();
    placeBox();
  });

  if (focusNode_) focusNode_->bind(edit_);
  // textEdited fires for the user's edits and not for setText, so text written by showText does
  // not come back to the controller.
  connect(edit_, &QLineEdit::textEdited, controller_, [this](const QString& text) { controller_->setText(text); });
  connect(controller_, &SearchTextController::textChanged, this, &AdaptiveSearchField::showText);
  // Clearing leaves the focus where it is.
  connect(clear_, &QAbstractButton::clicked, controller_, [this] { controller_->clear(); });
  edit_->installEventFilter(this);
  box_->installEventFilter(this);
  // Presses on widgets outside the field can only be seen from the application; the destructor
  // takes the filter off again.
  qApp->installEventFilter(this);
  // Runs refresh, which uses the child widgets and animations without null checks, so it must come
  // after they are created.
  setFieldWidth(inputs_.width);
  boxWidth_ = targetBoxWidth();
  refresh();
}

AdaptiveSearchField::~AdaptiveSearchField() {
  qApp->removeEventFilter(this);
  // Unbinds only while the node still points at this editor; if the node has since been bound to
  // another one, that binding must survive.
  if (focusNode_ && focusNode_->wrapper() == edit_) focusNode_->bind(nullptr);
}

void AdaptiveSearchField::setFieldWidth(qreal width) {
  inputs_.width = std::max<qreal>(0, width);
  // The widget itself keeps the full width even when collapsed; only the box inside it narrows.
  setFixedWidth(roundedWidth(inputs_.width));
  refresh();
}

void AdaptiveSearchField::setSuffix(QWidget* suffix, qreal suffixWidth) {
  if (suffix == inputs_.suffix && suffixWidth == inputs_.suffixWidth) {
    // The owner may have shown or hidden the same suffix since the last call, and refresh reads
    // that anew.
    refresh();
    return;
  }
  // A replaced suffix is only hidden: it stays its owner's.
  if (inputs_.suffix && inputs_.suffix != suffix) inputs_.suffix->hide();
  inputs_.suffix = suffix;
  inputs_.suffixWidth = suffixWidth;
  if (suffix) {
    suffixSlot_->layout()->addWidget(suffix);
    suffix->show();
    if (!tagFilter_) suffix->setFocusPolicy(Qt::NoFocus);
  }
  refresh();
}

// Open when forced, while a tag is selected or the tag menu is open, or while the editor has focus
// or the controller has text. So a field with text stays open after losing the focus.
bool AdaptiveSearchField::isExpanded() const {
  if (inputs_.alwaysExpanded) return true;
  if (tagFilter_ && (!tagFilter_->selected().isEmpty() || tagFilter_->menuOpen())) return true;
  return edit_->hasFocus() || !controller_->text().isEmpty();
}

qreal AdaptiveSearchField::targetBoxWidth() const {
  return isExpanded() ? inputs_.width : adaptiveSearchCollapsedWidth(tagFilter_ != nullptr, inputs_.alwaysExpanded);
}

// isVisibleTo leaves out whether the field itself is on screen, so this and the getters below also
// answer before the first show.
IconButton* AdaptiveSearchField::clearButton() const { return clear_->isVisibleTo(this) ? clear_ : nullptr; }

QWidget* AdaptiveSearchField::shownSuffix() const {
  return inputs_.suffix && suffixSlot_->isVisibleTo(this) ? inputs_.suffix : nullptr;
}

QWidget* AdaptiveSearchField::collapsedSearchButton() const {
  return collapsed_->isVisibleTo(this) ? collapsedSearch_ : nullptr;
}

QWidget* AdaptiveSearchField::collapsedTagButton() const {
  return collapsedTag_ && collapsed_->isVisibleTo(this) && collapsedTag_->isVisibleTo(this) ? collapsedTag_ : nullptr;
}

QSize AdaptiveSearchField::sizeHint() const { return {roundedWidth(inputs_.width), kHeight}; }

void AdaptiveSearchField::showText(const QString& text) {
  // Only a change from elsewhere moves the caret; typing keeps it.
  if (edit_->text() != text) edit_->setText(text);
  refresh();
}

void AdaptiveSearchField::openTagList() {
  if (focusNode_)
    focusNode_->requestFocus();
  else
    edit_->setFocus(Qt::OtherFocusReason);
  // The call waits in the event queue, and the field may be gone or hidden by the time it runs;
  // then no menu opens.
  QPointer<AdaptiveSearchField> self(this);
  // After the next frame, so that the field holds the focus first.
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (self && self->isVisible() && self->tagFilter_) self->tagFilter_->openMenu();
      },
      Qt::QueuedConnection);
}

// The text fades with the width's rule: over the same time without a tag
// filter, at once with one (or while hidden).
void AdaptiveSearchField::fadeEditTo(qreal opacity) {
  // The cast relies on the constructor having given the editor an opacity effect; another kind of
  // effect would break it.
  auto* effect = static_cast<QGraphicsOpacityEffect*>(edit_->graphicsEffect());
  const bool running = opacityAnimation_->state() == QAbstractAnimation::Running;
  // refresh runs at each typed character; restarting a fade already heading for this value would
  // drag it out.
  if (running && opacityAnimation_->endValue().toReal() == opacity) return;
  opacityAnimation_->stop();
  if (effect->opacity() == opacity) return;
  if (tagFilter_ || !isVisible()) {
    effect->setOpacity(opacity);
    return;
  }
  // Starts from the opacity reached: a fade-out interrupted at 0.4 turns back from 0.4 to 1
  // without a jump.
  opacityAnimation_->setStartValue(effect->opacity());
  opacityAnimation_->setEndValue(opacity);
  opacityAnimation_->start();
}

// Brings the whole view in line with the current state. It may be called at any time after
// construction, and again without a change.
void AdaptiveSearchField::refresh() {
  const bool expanded = isExpanded();
  const qreal target = targetBoxWidth();
  if (target != boxWidth_) {
    widthAnimation_->stop();
    // With a tag filter, or while hidden, the width jumps; placeBox at the end of refresh applies
    // it.
    if (tagFilter_ || !isVisible()) {
      boxWidth_ = target;
    } else {
      // Starts from the width shown now, so a field that closes halfway through opening turns
      // round where it is.
      widthAnimation_->setStartValue(boxWidth_);
      widthAnimation_->setEndValue(target);
      widthAnimation_->start();
    }
  }
  AdaptiveSearchLayoutInputs in;
  in.width = inputs_.width;
  in.expanded = expanded;
  in.hasText = !controller_->text().isEmpty();
  in.clearAllowed = inputs_.clearAllowed;
  in.tagFilter = tagFilter_ != nullptr;
  in.selectedTags = tagFilter_ ? static_cast<int>(tagFilter_->selected().size()) : 0;
  in.chipsMinimum = tagFilter_ ? TagFilterChips::minimumWidth(this, in.selectedTags) : 0;
  in.namedChipsWidth = tagFilter_ ? tagFilter_->namedChipsWidth(this) : 0;
  in.suffixWidth = inputs_.suffixWidth;
  // A suffix its owner hid takes no slot.
  in.hasSuffix = inputs_.suffix && !inputs_.suffix->isHidden();
  applyLayout(adaptiveSearchLayoutFor(in));

  // Collapsed: the overlay takes the taps, the field is see-through.
  collapsed_->setVisible(!expanded);
  // Two 44-pixel buttons need 88; in a narrower field only the search button stays.
  if (collapsedTag_) collapsedTag_->setVisible(inputs_.width >= 88);
  fadeEditTo(expanded ? 1 : 0);
  edit_->setAttribute(Qt::WA_TransparentForMouseEvents, !expanded);
  if (dots_) dots_->setVisible(!expanded);
  placeBox();
  update();
}

void AdaptiveSearchField::applyLayout(const AdaptiveSearchLayout& layout) {
  const bool expanded = isExpanded();
  // The layout says what fits, but the leading part, suffix and clear button also need the open
  // state; a collapsed field hides them whatever the layout says.
  leading_->setVisible(expanded && !layout.bare);
  icon_->setVisible(layout.leadingIcon);
  leading_->setMinimumWidth(roundedWidth(layout.leadingMinimumWidth));
  if (chips_) {
    chips_->setVisible(layout.chips);
    chips_->setBudget(layout.chipsBudget);
  }
  suffixSlot_->setVisible(expanded && layout.suffixShown);
  suffixSlot_->setFixedWidth(roundedWidth(layout.suffixSlotWidth));
  clear_->setVisible(expanded && layout.clearShown);
}

void AdaptiveSearchField::placeBox() {
  // The smaller of the two, since boxWidth_ can lag behind while animating: at 300 in a field just
  // narrowed to 200, the box is 200 wide.
  box_->setGeometry(0, 0, roundedWidth(std::min(boxWidth_, inputs_.width)), kHeight);
  const QSize restSize = collapsed_->sizeHint();
  // Centred in the box: with both buttons (88) in a box of 300 it starts at 106, and reaches 0 as
  // the box shrinks to 88.
  collapsed_->setGeometry((box_->width() - restSize.width()) / 2, 0, restSize.width(), kHeight);
  // The overlay and the dots are siblings of the box, so stacking order decides who is drawn on
  // top and gets the press: box, overlay, dots.
  collapsed_->raise();
  if (dots_) {
    const QSize dotsSize = dots_->sizeHint();
    dots_->setGeometry(box_->width() - dotsSize.width() - 2, 2, dotsSize.width(), dotsSize.height());
    dots_->raise();
  }
}

void AdaptiveSearchField::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeBox();
}

void AdaptiveSearchField::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  applyColours();
}

void AdaptiveSearchField::applyColours() {
  // The theme is found once the field stands in its window.
  const AppTheme& theme = themeForPainting(this);
  const QColor muted = mutedOf(theme);
  icon_->setColor(muted);
  clear_->setForeground(muted);
  collapsedSearch_->setForeground(muted);
  if (collapsedTag_) collapsedTag_->setForeground(muted);
  QPalette palette = edit_->palette();
  // Lets the rounded background, painted on the box behind, show through the editor.
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Text, theme.scheme.onSurface);
  palette.setColor(QPalette::PlaceholderText, muted);
  edit_->setPalette(palette);
}

// Watches without consuming: each path returns false, so the watched widget still gets its event.
bool AdaptiveSearchField::eventFilter(QObject* watched, QEvent* event) {
  // The filter runs before the box's own paint handling, so the background lies beneath the box's
  // children without a widget subclass.
  if (watched == box_ && event->type() == QEvent::Paint) {
    QPainter painter(box_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(themeForPainting(this).scheme.surfaceContainerHigh);
    painter.drawRoundedRect(QRectF(box_->rect()), kRadius, kRadius);
    return false;
  }
  if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    // Remembers whether a click took the focus, for the press that follows; leaving by Tab sets it
    // to false.
    if (event->type() == QEvent::FocusOut)
      lostToClick_ = static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason;
    // Queued, so that the field is laid out after the focus change has finished and not in the
    // middle of it.
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
    return false;
  }
  // A click on a focusable widget takes the focus before the press reaches
  // that widget: the press still counts as a tap outside the edited field.
  if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) return false;
  if (!edit_->hasFocus() && !lostToClick_) return false;
  // A press passes here once per widget it bubbles through: the first
  // widget is the one under the pointer.
  const auto* press = static_cast<QMouseEvent*>(event);
  const std::pair<quint64, QPointF> seen{press->timestamp(), press->globalPosition()};
  if (seen == lastPress_) return false;
  // Stored before the inside test: a press within the field may bubble up to a parent outside it,
  // and would there pass for a tap outside.
  lastPress_ = seen;
  lostToClick_ = false;
  auto* target = static_cast<QWidget*>(watched);
  // isAncestorOf holds only within one window, so a press in a separate popup window counts as
  // outside even if the field is its parent.
  if (target == this || isAncestorOf(target)) return false;
  // The callback replaces the default: with one given, the editor's focus is left to it.
  if (inputs_.onTapOutside) {
    inputs_.onTapOutside();
  } else {
    edit_->clearFocus();
  }
  return false;
}

}  // namespace qv
