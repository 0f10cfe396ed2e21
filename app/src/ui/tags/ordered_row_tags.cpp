/*
 * Shows a row's tags as labels or bare dots within a maximum width. Name widths, colours and the
 * width limit go into a plan, which says for each item where it starts and whether it has a label;
 * rebuild turns that into placed rectangles and label layouts. Painting and the size hint only
 * read those stored results, so whatever alters the measurements has to go through rebuild first.
 */
#include "ui/tags/ordered_row_tags.h"

#include "ui/foundation/scope.h"
#include "ui/tags/meta_text_width.h"
#include "ui/tags/tag_names_tooltip.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_extensions.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

constexpr int kDotSide = static_cast<int>(kTagDotSize);

bool sameRowTagsPlan(const RowTagsPlan& a, const RowTagsPlan& b) {
  if (a.names != b.names || a.items.size() != b.items.size()) return false;
  for (qsizetype i = 0; i < a.items.size(); ++i) {
    if (a.items[i].tag != b.items[i].tag || a.items[i].label != b.items[i].label || a.items[i].x != b.items[i].x) {
      return false;
    }
  }
  return true;
}

}  // namespace

OrderedRowTags::OrderedRowTags(QStringList names, QList<int> colors, qreal maxWidth, TextStyle style, QWidget* parent)
    : QWidget(parent),
      names_(std::move(names)),
      colors_(std::move(colors)),
      maxWidth_(maxWidth),
      style_(std::move(style)) {
  setObjectName(u"ordered-row-tags"_s);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Gets all the names, including those the plan shows only as dots. It has to be attached here
  // because setTags looks it up to rename it.
  new TagNamesTooltip(this, names_);
  rebuild();
}

// Entry i is the width of name i. The widths stay unrounded, and the context is read once for the
// whole list.
QList<qreal> OrderedRowTags::nameWidths(QWidget* context, const QStringList& names, const TextStyle& style) {
  QList<qreal> widths;
  widths.reserve(names.size());
  const MetaTextContext measures(context);
  for (const QString& name : names) widths.append(measuredMetaTextWidth(measures, style, name, false));
  return widths;
}

qreal OrderedRowTags::widthFor(QWidget* context, const QStringList& names, const TextStyle& style, int labels,
                               const QList<int>& colors) {
  return rowTagsWidth(nameWidths(context, names, style), colors, labels);
}

int OrderedRowTags::namesFor() { return rowTagsNamesFor(nameWidths(this, names_, style_), colors_, maxWidth_); }

RowTagsPlan OrderedRowTags::planNow() { return planRowTags(nameWidths(this, names_, style_), colors_, maxWidth_); }

void OrderedRowTags::setTags(QStringList names, QList<int> colors, qreal maxWidth) {
  // Equal input returns before any name is measured.
  if (names == names_ && colors == colors_ && maxWidth == maxWidth_) return;
  names_ = std::move(names);
  colors_ = std::move(colors);
  maxWidth_ = maxWidth;
  TagNamesTooltip::of(this)->setNames(names_);
  rebuild();
}

// Works in two passes: the first lays out each item and finds the greatest height, the second
// centres the items in it. An empty plan ends with a content size of 0 by 0.
void OrderedRowTags::rebuild() {
  RowTagsPlan plan = planNow();
  if (built_ && sameRowTagsPlan(plan, plan_)) return;
  built_ = true;
  plan_ = std::move(plan);
  placed_.clear();
  placed_.reserve(static_cast<size_t>(plan_.items.size()));
  int height = 0;
  // Created at the first label and shared by the rest, so a plan of dots alone never needs it.
  std::optional<RowTagLabel::Metrics> metrics;
  for (const RowTagItem& item : plan_.items) {
    Placed shown;
    shown.tag = item.tag;
    shown.color = tagColorAt(colors_, item.tag);
    QSize size(kDotSide, kDotSide);
    if (item.label) {
      // item.tag is an index into names_, and the colour is looked up with the same index.
      shown.label.emplace(names_[item.tag], shown.color, style_);
      if (!metrics) metrics.emplace(this, style_);
      shown.geometry = shown.label->layout(*metrics);
      size = shown.geometry.size;
    }
    // The top is provisional, as the row's height is known only after the last item.
    shown.rect = QRect(QPoint(static_cast<int>(std::lround(item.x)), 0), size);
    height = std::max(height, size.height());
    placed_.push_back(std::move(shown));
  }
  // Centred on one line, as the row's other meta texts are.
  int right = 0;
  for (Placed& shown : placed_) {
    // Integer division: an item 7 high in a row 16 high gets its top at (16 - 7) / 2 = 4.
    shown.rect.moveTop((height - shown.rect.height()) / 2);
    // QRect::right() is the last pixel inside, so one is added to get a width: an item at 20 that
    // is 10 wide has right() 29 and needs 30.
    right = std::max(right, shown.rect.right() + 1);
  }
  content_ = {right, height};
  updateGeometry();
  update();
}

QSize OrderedRowTags::sizeHint() const { return content_; }

void OrderedRowTags::paintEvent(QPaintEvent*) {
  if (placed_.empty()) return;
  QPainter painter(this);
  const TagPalette& palette = TagPalette::of(themeForPainting(this));
  for (const Placed& shown : placed_) {
    if (shown.label) {
      shown.label->paint(painter, shown.rect.topLeft(), shown.geometry, this);
      continue;
    }
    // Saved and restored so that a dot's pen, brush and antialiasing do not carry over into the
    // labels painted after it.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.color(shown.color));
    painter.drawEllipse(QRectF(shown.rect));
    painter.restore();
  }
}

bool OrderedRowTags::event(QEvent* event) {
  // A new parent can bring another font or text scale, so it counts like a change of either.
  // Clearing built_ forces the labels to be laid out again even when the plan comes out equal.
  if (event->type() == ScopeChangeEvent::type() || event->type() == QEvent::FontChange ||
      event->type() == QEvent::ParentChange) {
    built_ = false;
    rebuild();
  }
  return QWidget::event(event);
}

}  // namespace qv
