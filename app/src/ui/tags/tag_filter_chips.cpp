/*
 * Shows the selected tags of a filter within a width budget, as a row of chips or as a short strip
 * of dots. The row is built anew whenever the selection, the budget, the scope, the font or the
 * parent changes, since each can alter the measured widths. It picks the richest form that fits:
 * all chips with names, all without names, or the leading ones without names followed by a "+n"
 * badge. The strip has no child views: it copies the first keys on each change and looks up their
 * colours while painting.
 */
#include "ui/tags/tag_filter_chips.h"

#include "keyboard/action.h"
#include "ui/control_paint.h"
#include "ui/foundation/scope.h"
#include "ui/tags/baseline_row.h"
#include "ui/tags/meta_text_width.h"
#include "ui/tags/tag_filter_controller.h"
#include "ui/tags/tag_layout.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/tooltip.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

constexpr int kChipHeight = 28;
constexpr int kChipGapBefore = 2;
constexpr int kChipInnerLead = 2;
constexpr int kChipNameGap = 4;
constexpr int kChipRemoveWidth = 20;
constexpr qreal kChipRemoveIcon = 14;
constexpr qreal kChipRadius = 8;
constexpr int kBadgePad = 3;
constexpr int kBadgeExtra = 8;
constexpr int kDotsGap = 2;
constexpr int kDotsShown = 4;

// The badge is measured and drawn in this same style, so the widths the row reckons with match
// what is painted.
TextStyle chipTextStyle(QWidget* context) { return themeForPainting(context).text.bodySmall; }

// One selected tag: the dot, the name when named, the remove button; on the
// high surface container with an outline-variant border.
class TagFilterChip : public QWidget {
 public:
  // Places its parts from left to right and fixes its size to their sum: 2 + 8 + 20 = 30 without a
  // name, and 2 + 8 + 4 + 40 + 20 = 74 with a name 40 wide. The gap before a chip is not included;
  // the row adds it.
  TagFilterChip(const QString& name, int color, bool named, std::function<void()> remove, QWidget* parent)
      : QWidget(parent) {
    int x = kChipInnerLead;
    auto* dot = new TagDot(color, kTagDotSize, this);
    dot->setGeometry(x, (kChipHeight - 8) / 2, 8, 8);
    x += 8;
    if (named) {
      x += kChipNameGap;
      auto* text = new BaselineText(name, chipTextStyle(parent), std::nullopt, TextTone::onSurface, this);
      text->move(x, (kChipHeight - text->height()) / 2);
      x += text->width();
    }
    auto* button = new IconButton(ViewIcon::close, kChipRemoveIcon, 0, std::nullopt, this);
    button->setObjectName(u"tag-chip-remove"_s);
    button->setAccessibleName(u"Remove "_s + name);
    button->setGeometry(x, 0, kChipRemoveWidth, kChipHeight);
    new HoverTooltip(button, {{u"Remove "_s + name, {}}});
    QObject::connect(button, &QAbstractButton::clicked, this,
                     [remove = std::move(remove)] { runGuarded(u"tag chip remove"_s, remove); });
    x += kChipRemoveWidth;
    setFixedSize(x, kChipHeight);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& s = themeForPainting(this).scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kChipRadius, kChipRadius);
    painter.fillPath(shape, orElse(s.surfaceContainerHighest, s.surface));
    painter.setPen(QPen(outlineVariantOf(s), 1));
    painter.drawPath(shape);
  }
};

// "+n", shrunk to its width when short of room.
class TagFilterBadge : public QWidget {
 public:
  TagFilterBadge(QString text, qreal width, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    setObjectName(u"tag-chip-overflow"_s);
    // Rounded down, so the badge cannot stick out of the room it was given; a negative width
    // becomes zero.
    setFixedSize(static_cast<int>(std::floor(std::max<qreal>(0, width))), kChipHeight);
  }
  const QString& text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppTheme& theme = themeForPainting(this);
    QFont font = metaTextFont(this, theme.text.bodySmall);
    const qreal room = width() - 2 * kBadgePad;
    const qreal need = QFontMetricsF(font).horizontalAdvance(text_);
    // Scales the font by the missing room: text needing 20 in a room of 15 turns 12 pt into 9 pt,
    // with 1 pt as the floor. Without any room the font is left as it is.
    if (need > room && room > 0 && need > 0) font.setPointSizeF(std::max(1.0, font.pointSizeF() * room / need));
    QPainter painter(this);
    painter.setFont(font);
    painter.setPen(onSurfaceVariantOf(theme.scheme));
    painter.drawText(QRectF(kBadgePad, 0, std::max<qreal>(0, room), height()), Qt::AlignCenter | Qt::TextSingleLine,
                     text_);
  }

 private:
  QString text_;
};

}  // namespace

// The extra 8 covers the gap of 2 before the badge and its padding of 3 on either side; rebuild
// takes the gap off again when it sizes the badge.
qreal TagFilterChips::overflowWidth(QWidget* context, int count) {
  return measuredMetaTextWidth(context, chipTextStyle(context), u"+"_s + QString::number(count)) + kBadgeExtra;
}

// The narrower of two forms: everything folded into "+n", or every tag as a chip without a name.
// For a single tag the chip can be the narrower one. Counts of zero or less return early, which
// also keeps the clamp's upper bound from falling below its lower one.
qreal TagFilterChips::minimumWidth(QWidget* context, int count) {
  if (count <= 0) return 0;
  return std::clamp<qreal>(overflowWidth(context, count), 0, count * kTagChipWidth);
}

TagFilterChips::TagFilterChips(TagFilterController* controller, qreal budget, QWidget* parent)
    : QWidget(parent), controller_(controller), budget_(budget) {
  setObjectName(u"tag-filter-chips"_s);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(controller, &TagFilterController::changed, this, &TagFilterChips::rebuild);
  rebuild();
}

void TagFilterChips::setBudget(qreal budget) {
  if (budget == budget_) return;
  budget_ = budget;
  rebuild();
}

void TagFilterChips::rebuild() {
  qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
  // The badge was among the children just deleted, so its pointer and the counts are reset before
  // anything can return early.
  badge_ = nullptr;
  hidden_.clear();
  chips_ = 0;
  rowWidth_ = 0;
  if (!controller_) return;
  TagFilterController* c = controller_;
  const QStringList& keys = c->selected();
  const int n = static_cast<int>(keys.size());
  const qreal named = c->namedChipsWidth(this);
  // Names are shown for all tags or for none, so one long name can turn the whole row into dots.
  named_ = n > 0 && budget_ >= named;
  if (named_ || n * kTagChipWidth <= budget_) {
    chips_ = n;
  } else {
    // Starts with as many chips as fit alone, then gives them up until the badge fits too. If a
    // chip took 32 and the badge 20, five tags in a budget of 100 would start at 3; 96 + 20 is too
    // wide, so 2 remain with "+3", taking 84.
    chips_ = std::clamp(static_cast<int>(std::floor(budget_ / kTagChipWidth)), 0, n);
    while (chips_ > 0 && chips_ * kTagChipWidth + overflowWidth(this, n - chips_) > budget_) --chips_;
  }
  hidden_ = keys.mid(chips_);
  if (named_) {
    rowWidth_ = named;
  } else {
    rowWidth_ =
        chips_ * kTagChipWidth + (hidden_.isEmpty() ? 0 : overflowWidth(this, static_cast<int>(hidden_.size())));
    // With no chip left, the badge alone may still exceed the budget; the row is then cut to the
    // budget and the badge shrinks its text.
    rowWidth_ = std::clamp<qreal>(rowWidth_, 0, std::max<qreal>(0, budget_));
  }
  int x = 0;
  for (int i = 0; i < chips_; ++i) {
    const QString key = keys[i];
    x += kChipGapBefore;
    // The callback keeps its own copy of the key, as it runs long after this loop. A key shown
    // here is selected, so toggling it takes it out of the selection.
    auto* chip = new TagFilterChip(
        c->nameOf(key), c->colorOf(key), named_,
        [this, key] {
          if (controller_) controller_->toggle(key);
        },
        this);
    chip->setObjectName(u"tag-chip-"_s + key);
    chip->move(x, 0);
    // Children added to a parent that is already visible stay hidden until shown explicitly.
    chip->show();
    x += chip->width();
  }
  if (!hidden_.isEmpty()) {
    QStringList names;
    for (const QString& key : hidden_) names.append(c->nameOf(key));
    x += kChipGapBefore;
    const qreal room = std::max<qreal>(0, rowWidth_ - x);
    // The gap is already part of `x`, so it is taken off the badge's own width; the remaining room
    // is the limit when the row was cut.
    badge_ = new TagFilterBadge(u"+"_s + QString::number(hidden_.size()),
                                std::min(room, overflowWidth(this, static_cast<int>(hidden_.size())) - kChipGapBefore),
                                this);
    new HoverTooltip(badge_, {{names.join(u", "_s), {}}});
    badge_->move(x, 0);
    badge_->show();
  }
  updateGeometry();
}

QSize TagFilterChips::sizeHint() const { return {static_cast<int>(std::ceil(rowWidth_)), kChipHeight}; }

bool TagFilterChips::event(QEvent* event) {
  if (event->type() == ScopeChangeEvent::type() || event->type() == QEvent::FontChange ||
      event->type() == QEvent::ParentChange) {
    rebuild();
  }
  return QWidget::event(event);
}

TagFilterDots::TagFilterDots(TagFilterController* controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  setObjectName(u"tag-filter-dots"_s);
  // Mouse events pass through to whatever lies beneath the strip.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(controller, &TagFilterController::changed, this, &TagFilterDots::sync);
  sync();
}

void TagFilterDots::sync() {
  keys_ = controller_ ? controller_->selected().mid(0, kDotsShown) : QStringList();
  updateGeometry();
  update();
}

QSize TagFilterDots::sizeHint() const {
  // Each dot brings its gap with it, as in paintEvent: if a dot is 8 wide, three tags take 3 × (2
  // + 8) = 30, and an empty selection takes no width.
  return {static_cast<int>(keys_.size()) * (kDotsGap + static_cast<int>(kTagDotSize)), static_cast<int>(kTagDotSize)};
}

void TagFilterDots::paintEvent(QPaintEvent*) {
  if (!controller_) return;
  const TagPalette& palette = TagPalette::of(themeForPainting(this));
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  qreal x = 0;
  for (const QString& key : keys_) {
    x += kDotsGap;
    painter.setBrush(palette.color(controller_->colorOf(key)));
    painter.drawEllipse(QRectF(x, (height() - kTagDotSize) / 2, kTagDotSize, kTagDotSize));
    x += kTagDotSize;
  }
}

}  // namespace qv
