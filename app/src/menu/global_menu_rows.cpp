/*
 * Draws the entries of the global menu panel: rows, tiles, labels and dividers. Each entry keeps
 * its own copy of its item and reports hover and tap through the callbacks it was given. Glyph
 * views are built with their colour fixed, so a change of highlight or theme builds a new glyph
 * and hands it to the glyph box, which retires the old one. A step on a stepper row runs the
 * item's callback and then bumps the controller's revision; the refresh that follows reads the
 * values again and replaces the stepper control.
 */
#include "menu/global_menu_rows.h"

#include "ui/control_paint.h"
#include "ui/keyboard/key_caps.h"
#include "ui/persistent_choice_list.h"
#include "ui/stepper_control.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/shortcut_tooltip.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace qv::global_menu_detail {
namespace {

constexpr int kTileHorizontalPadding = 4;
constexpr int kTileVerticalPadding = 2;
constexpr int kTileCaptionGap = 2;
constexpr int kStepperMinimumValueWidth = 24;

QColor neutralOf(const ColorScheme& s) { return onSurfaceVariantOf(s); }

// The glyph a builder or an icon gives at the menu's size, or null.
QWidget* glyphOf(const GlobalMenuItem& item, const QColor& color) {
  // A builder may return null, and the item's plain icon is used then. The widget has no parent
  // yet, so the caller must pass it on to MenuGlyph::setGlyph, which takes it.
  if (item.iconBuilder) {
    if (QWidget* built = item.iconBuilder(kMenuGlyphSize, color)) return built;
  }
  if (item.icon) return new IconView(*item.icon, kMenuGlyphSize, color);
  return nullptr;
}

// The glyph of the current choice, or null when it has none.
QWidget* choiceGlyphOf(const ChoiceListConfig& choices, const QColor& color) {
  // A missing callback counts as no selection. The range check also covers an index past the end:
  // with 3 options, index 3 gives null, and the row then shows the item's own glyph.
  const int i = choices.selectedIndex ? choices.selectedIndex() : -1;
  if (i < 0 || i >= static_cast<int>(choices.options.size())) return nullptr;
  const ChoiceListOption& option = choices.options[static_cast<std::size_t>(i)];
  return option.iconBuilder ? option.iconBuilder(kMenuGlyphSize, color) : nullptr;
}

// The unit comes from the width alone, so the box is expected to be square. At 26 wide u is about
// 1.08, which puts the tip near (16.8, 13) and makes the stroke about 2.2 thick.
void paintChevron(QPainter& painter, const QRectF& box, const QColor& color) {
  // A right-pointing chevron on the 24-unit grid of the icons.
  const qreal u = box.width() / 24;
  QPainterPath path;
  path.moveTo(box.left() + 9.5 * u, box.top() + 6 * u);
  path.lineTo(box.left() + 15.5 * u, box.top() + 12 * u);
  path.lineTo(box.left() + 9.5 * u, box.top() + 18 * u);
  QPen pen(color, 2 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
}

}  // namespace

// MenuLabel

MenuLabel::MenuLabel(QString text, qreal fontSize, std::optional<QColor> color, std::optional<Qt::Alignment> textAlign,
                     QWidget* parent)
    : QWidget(parent),
      text_(std::move(text)),
      fontSize_(fontSize),
      color_(std::move(color)),
      align_(textAlign.value_or(Qt::AlignLeft)) {
  // Mouse events pass through to the entry behind, so a click on the text counts as a click on its
  // row or tile.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAccessibleName(text_);
}

void MenuLabel::setText(QString text) {
  // Rows set their value again at every refresh; an unchanged text stops here and costs no new
  // layout.
  if (text == text_) return;
  text_ = std::move(text);
  setAccessibleName(text_);
  updateGeometry();
  update();
}

void MenuLabel::setColor(std::optional<QColor> color) {
  color_ = std::move(color);
  // Colour does not affect the size hint, so a repaint is enough; the text, weight and spacing
  // setters also need updateGeometry().
  update();
}

void MenuLabel::setWeight(int weight) {
  weight_ = weight;
  updateGeometry();
  update();
}

void MenuLabel::setLetterSpacing(qreal spacing) {
  letterSpacing_ = spacing;
  updateGeometry();
  update();
}

QFont MenuLabel::labelFont() const {
  TextStyle style;
  style.size = fontSize_;
  style.weight = weight_;
  style.letterSpacing = letterSpacing_;
  return style.font(font());
}

QString MenuLabel::shownText() const { return QFontMetricsF(labelFont()).elidedText(text_, Qt::ElideRight, width()); }

QColor MenuLabel::resolvedColor() const {
  // With no colour set, the theme is asked at each paint, so such a label follows a theme change
  // without being told.
  if (color_) return *color_;
  return themeForPainting(const_cast<MenuLabel*>(this)).scheme.onSurface;
}

QSize MenuLabel::sizeHint() const {
  const QFontMetricsF metrics(labelFont());
  // Rounded up, because a width cut from 80.2 to 80 could make shownText() elide a label that was
  // given its full hint.
  return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))), static_cast<int>(std::ceil(metrics.height()))};
}

// The zero width lets a layout squeeze the label below its text, which shownText() then elides;
// the height never gives way.
QSize MenuLabel::minimumSizeHint() const { return {0, sizeHint().height()}; }

void MenuLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(labelFont());
  painter.setPen(resolvedColor());
  // drawText with a plain string: never read as markup.
  painter.drawText(rect(), static_cast<int>(align_ | Qt::AlignVCenter | Qt::TextSingleLine), shownText());
}

// MenuSectionDivider

MenuSectionDivider::MenuSectionDivider(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("menu-section-divider"));
  setFixedHeight(kMenuDividerHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize MenuSectionDivider::sizeHint() const { return {2 * kMenuDividerIndent, kMenuDividerHeight}; }

void MenuSectionDivider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Floored to keep the line on whole units: a height of 13 gives 6.5, so the line fills 6 to 7
  // with 6 free on either side. In a 380 wide divider it is 356 long.
  const qreal y = std::floor(height() / 2.0);
  painter.fillRect(QRectF(kMenuDividerIndent, y, width() - 2 * kMenuDividerIndent, 1),
                   outlineVariantOf(themeForPainting(this).scheme));
}

// MenuGlyph

MenuGlyph::MenuGlyph(QWidget* parent) : QWidget(parent) {
  setFixedSize(static_cast<int>(kMenuGlyphSize), static_cast<int>(kMenuGlyphSize));
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MenuGlyph::setGlyph(QWidget* glyph, const QColor& color, qreal scale, std::optional<int> badgeCount) {
  // The old glyph is only deleted once control is back in the event loop, so it is hidden now;
  // otherwise both glyphs would show until then.
  if (glyph_) glyph_->deleteLater();
  if (glyph_) glyph_->hide();
  glyph_ = glyph;
  color_ = color;
  badgeCount_ = badgeCount;
  if (glyph_) {
    glyph_->setParent(this);
    glyph_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The scaled square is centred, then grown to whole pixels. At 5/6 the side is about 21.67 and
    // the inset 2.17, so the glyph gets a 22 x 22 box at (2, 2).
    const qreal side = kMenuGlyphSize * scale;
    const qreal inset = (kMenuGlyphSize - side) / 2;
    glyph_->setGeometry(QRectF(inset, inset, side, side).toAlignedRect());
    // Setting a parent leaves a widget hidden, so without this call the new glyph would not appear
    // in a menu that is already open.
    glyph_->show();
  }
  update();
}

QString MenuGlyph::badgeText() const {
  // No count, zero and negative counts all give an empty string, which paintEvent() takes as no
  // badge.
  return badgeCount_ && *badgeCount_ >= 1 ? QString::number(*badgeCount_) : QString();
}

QSize MenuGlyph::sizeHint() const { return {static_cast<int>(kMenuGlyphSize), static_cast<int>(kMenuGlyphSize)}; }

void MenuGlyph::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!glyph_) paintChevron(painter, QRectF(rect()), color_);
  const QString badge = badgeText();
  if (badge.isEmpty()) return;
  // Painted by the box, so it sits under the glyph view; the glyph leaves
  // the top-right corner mostly free.
  const ColorScheme& s = themeForPainting(this).scheme;
  TextStyle style;
  style.size = 9;
  style.weight = QFont::Bold;
  const QFont font = style.font(this->font());
  const qreal h = 13;
  // Never narrower than high, so a digit 5 wide gives a 13 x 13 circle, while a text 16 wide gives
  // a pill of 22. The pill is flush right and grows to the left.
  const qreal w = std::max(h, QFontMetricsF(font).horizontalAdvance(badge) + 6);
  const QRectF pill(width() - w, 0, w, h);
  QPainterPath shape;
  shape.addRoundedRect(pill, h / 2, h / 2);
  painter.fillPath(shape, s.error);
  painter.setFont(font);
  painter.setPen(s.onError);
  painter.drawText(pill, Qt::AlignCenter, badge);
}

// MenuEntryWidget

MenuEntryWidget::MenuEntryWidget(GlobalMenuItem item, std::function<void()> onHover, std::function<void()> onTap,
                                 QWidget* parent)
    : QWidget(parent), item_(std::move(item)), onHover_(std::move(onHover)), onTap_(std::move(onTap)) {
  if (item_.key) setObjectName(*item_.key);
  setAccessibleName(item_.label);
  setAttribute(Qt::WA_Hover);
}

void MenuEntryWidget::setHighlighted(bool highlighted) {
  // Setting the same state again must not rebuild the glyph. The new state is stored before
  // highlightChanged() because the colour methods read highlighted().
  if (highlighted == highlighted_) return;
  highlighted_ = highlighted;
  highlightChanged();
  update();
}

// A row's recolor() is its refresh(), so a palette change also reads its value again and replaces
// its stepper, not just the colours.
bool MenuEntryWidget::event(QEvent* event) {
  // The colours come from the theme of the new place; an entry is built
  // before it has one.
  if ((event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) && findThemeOf(this)) recolor();
  return QWidget::event(event);
}

void MenuEntryWidget::paintEvent(QPaintEvent*) {
  if (!highlighted_) return;
  QPainter painter(this);
  painter.fillRect(rect(), withAlpha(themeForPainting(this).scheme.primary, kMenuHighlightAlpha));
}

void MenuEntryWidget::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  if (onHover_) onHover_();
}

// Accepting the press makes this widget receive the matching release; an ignored press would go on
// to the parent and no tap would follow.
void MenuEntryWidget::mousePressEvent(QMouseEvent* event) { event->accept(); }

void MenuEntryWidget::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // The release arrives here even after the pointer was dragged off the entry, so the position is
  // checked: letting go outside cancels the tap.
  if (!tapEnabled() || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  if (onTap_) onTap_();
}

// MenuRow

MenuRow::MenuRow(GlobalMenuItem item, GlobalMenuController& controller, std::function<void()> onHover,
                 std::function<void()> onTap, QWidget* parent)
    : MenuEntryWidget(std::move(item), std::move(onHover), std::move(onTap), parent), controller_(controller) {
  setFixedHeight(kMenuRowHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  layout_ = new QHBoxLayout(this);
  layout_->setContentsMargins(kMenuRowPadding, 0, kMenuRowPadding, 0);
  layout_->setSpacing(0);
  glyph_ = new MenuGlyph(this);
  layout_->addWidget(glyph_, 0, Qt::AlignVCenter);
  layout_->addSpacing(kMenuRowGlyphGap);
  label_ = new MenuLabel(item_.label, kMenuRowLabelSize);
  // The label takes the width the other parts leave and is elided first, so a long label does not
  // push out the value, the key caps or the stepper.
  label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  layout_->addWidget(label_, 1, Qt::AlignVCenter);
  // A stepper excludes the value text and key caps, even when the item has them. The leading
  // widget is built once here; the control itself is added by refresh().
  if (item_.stepper) {
    if (item_.stepper->leading) {
      leading_ = item_.stepper->leading();
      if (leading_) layout_->addWidget(leading_, 0, Qt::AlignVCenter);
    }
  } else {
    if (item_.choices || item_.valueText) {
      layout_->addSpacing(kMenuRowValueGap);
      value_ = new MenuLabel(QString(), kMenuRowValueSize);
      layout_->addWidget(value_, 0, Qt::AlignVCenter);
    }
    if (item_.keysLabel) {
      layout_->addSpacing(kMenuRowValueGap);
      keyCaps_ = new KeyCapsLabel(*item_.keysLabel, true);
      keyCaps_->setAttribute(Qt::WA_TransparentForMouseEvents);
      layout_->addWidget(keyCaps_, 0, Qt::AlignVCenter);
    }
  }
  // Must come last: it writes to the glyph box, label and value made above, and it appends the
  // stepper, which belongs at the right end of the layout.
  refresh();
}

QColor MenuRow::glyphColor() const {
  const ColorScheme& s = themeForPainting(const_cast<MenuRow*>(this)).scheme;
  if (item_.destructive) return s.error;
  if (highlighted()) return s.primary;
  return neutralOf(s);
}

void MenuRow::refresh() {
  const ColorScheme& s = themeForPainting(this).scheme;
  label_->setColor(item_.destructive ? std::optional<QColor>(s.error) : std::nullopt);
  rebuildGlyph();
  if (value_) {
    // A choice list wins over a fixed value text. Its label is asked for at each refresh, while
    // valueText stays as it was when the row was made.
    value_->setText(item_.choices ? item_.choices->valueLabel() : item_.valueText.value_or(QString()));
    value_->setColor(neutralOf(s));
  }
  if (item_.stepper) rebuildStepper();
}

// Tries the current choice's glyph, then the item's own; if both are null, the glyph box paints
// its chevron in the same colour. It also runs at each change of highlight, since the colour is
// part of the built glyph.
void MenuRow::rebuildGlyph() {
  const QColor color = glyphColor();
  QWidget* glyph = item_.choices ? choiceGlyphOf(*item_.choices, color) : nullptr;
  if (!glyph) glyph = glyphOf(item_, color);
  glyph_->setGlyph(glyph, color, 1.0, item_.badgeCount);
}

void MenuRow::rebuildStepper() {
  const MenuStepperConfig& config = *item_.stepper;
  StepperControlOptions options;
  options.valueText = config.valueLabel ? config.valueLabel() : QString();
  options.disabledReason = config.disabledReason;
  // The buttons step and then bump the revision, which refreshes this row;
  // the old control goes later, as its button may still be emitting.
  if (config.canDecrement()) {
    // The handler reads item_ through the row when clicked, not the local reference. At the lower
    // limit it stays unset, and the refresh after a step decides this anew.
    options.onDecrement = [this] {
      if (item_.stepper->onDecrement) item_.stepper->onDecrement();
      controller_.bumpPinnedControlsRevision();
    };
  }
  if (config.canIncrement()) {
    options.onIncrement = [this] {
      if (item_.stepper->onIncrement) item_.stepper->onIncrement();
      controller_.bumpPinnedControlsRevision();
    };
  }
  const auto given = [](const QString& text) { return text.isEmpty() ? std::nullopt : std::optional<QString>(text); };
  options.decrementTooltip = given(config.decrementTooltip);
  options.incrementTooltip = given(config.incrementTooltip);
  options.decrementKeys = given(config.decrementKeysLabel);
  options.incrementKeys = given(config.incrementKeysLabel);
  options.minimumValueWidth = kStepperMinimumValueWidth;
  if (!config.valueSamples.isEmpty()) options.widthSamples = config.valueSamples;
  options.compact = true;
  auto* next = new StepperControl(std::move(options), this);
  next->setObjectName(QStringLiteral("menu-row-stepper"));
  // A click steps; the keys stay with the menu.
  for (QAbstractButton* button : next->findChildren<QAbstractButton*>()) button->setFocusPolicy(Qt::NoFocus);
  if (stepper_) {
    // replaceWidget() puts the new control in the same place and returns the old layout item,
    // which the caller must delete. The old widget stays a child of the row, so it is hidden and
    // deleted separately.
    delete layout_->replaceWidget(stepper_, next);
    stepper_->hide();
    stepper_->deleteLater();
  } else {
    layout_->addWidget(next, 0, Qt::AlignVCenter);
  }
  stepper_ = next;
}

QSize MenuRow::sizeHint() const { return {QWidget::sizeHint().width(), kMenuRowHeight}; }

// MenuFooterItem

MenuFooterItem::MenuFooterItem(GlobalMenuItem item, std::function<void()> onHover, std::function<void()> onTap,
                               QWidget* parent)
    : MenuEntryWidget(std::move(item), std::move(onHover), std::move(onTap), parent) {
  // The caption's width makes no claim on the layout: a tile takes the width it is given and the
  // caption is elided to fit.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kTileHorizontalPadding, kTileVerticalPadding, kTileHorizontalPadding,
                             kTileVerticalPadding);
  column->setSpacing(0);
  column->addStretch(1);
  glyph_ = new MenuGlyph(this);
  column->addWidget(glyph_, 0, Qt::AlignHCenter);
  column->addSpacing(kTileCaptionGap);
  caption_ =
      new MenuLabel(item_.shortLabel.value_or(item_.label), kMenuTileCaptionSize, std::nullopt, Qt::AlignHCenter);
  caption_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  column->addWidget(caption_);
  column->addStretch(1);
  ShortcutTooltipData tooltip;
  tooltip.message = item_.label;
  tooltip.shortcut = item_.keysLabel.value_or(QString());
  tooltip.placedBelow = true;
  new ShortcutTooltip(this, std::move(tooltip));
  // Gives the tile its first glyph and colours; event() runs this again once the tile sits under a
  // theme.
  recolor();
}

// An explicit false beats the highlight: such a tile gets the highlight fill, but its glyph and
// caption stay neutral.
bool MenuFooterItem::isOn() const { return item_.isOn ? *item_.isOn : highlighted(); }

QColor MenuFooterItem::contentColor() const {
  const AppTheme& theme = themeForPainting(const_cast<MenuFooterItem*>(this));
  return isOn() ? theme.accent() : neutralOf(theme.scheme);
}

void MenuFooterItem::recolor() {
  const QColor color = contentColor();
  QWidget* glyph = item_.iconBuilder ? item_.iconBuilder(kMenuGlyphSize, color) : nullptr;
  qreal scale = 1.0;
  if (!glyph && item_.icon) {
    glyph = new IconView(*item_.icon, kMenuGlyphSize, color);
    // Only an item without a builder gets the smaller copy glyph; when a builder exists but
    // returned null, the icon is shown at full size.
    if (!item_.iconBuilder && *item_.icon == ViewIcon::contentCopy) scale = kMenuCopyGlyphScale;
  }
  glyph_->setGlyph(glyph, color, scale, item_.badgeCount);
  caption_->setColor(color);
}

QSize MenuFooterItem::sizeHint() const {
  const int content =
      static_cast<int>(kMenuGlyphSize) + kTileCaptionGap + caption_->sizeHint().height() + 2 * kTileVerticalPadding;
  // The content is 26 + 2 + 4 = 32 plus the caption's height: a caption 14 high gives 46, so the
  // minimum of 48 applies, and one 20 high gives 52.
  return {caption_->sizeHint().width() + 2 * kTileHorizontalPadding, std::max(kMenuTileMinHeight, content)};
}

QSize MenuFooterItem::minimumSizeHint() const { return {0, sizeHint().height()}; }

}  // namespace qv::global_menu_detail
