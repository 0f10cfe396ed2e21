#include "ui/tags/ordered_row_tags.h"

#include "ui/foundation/scope.h"
#include "ui/tag_dot.h"
#include "ui/tags/meta_text_width.h"
#include "ui/tags/row_tag_label.h"
#include "ui/tags/tag_names_tooltip.h"

#include <QEvent>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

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
  new TagNamesTooltip(this, names_);
  rebuild();
}

QList<qreal> OrderedRowTags::nameWidths(QWidget* context, const QStringList& names, const TextStyle& style) {
  QList<qreal> widths;
  widths.reserve(names.size());
  for (const QString& name : names) widths.append(measuredMetaTextWidth(context, style, name, false));
  return widths;
}

qreal OrderedRowTags::widthFor(QWidget* context, const QStringList& names, const TextStyle& style, int labels,
                               const QList<int>& colors) {
  return rowTagsWidth(nameWidths(context, names, style), colors, labels);
}

int OrderedRowTags::namesFor() { return rowTagsNamesFor(nameWidths(this, names_, style_), colors_, maxWidth_); }

RowTagsPlan OrderedRowTags::planNow() { return planRowTags(nameWidths(this, names_, style_), colors_, maxWidth_); }

void OrderedRowTags::setTags(QStringList names, QList<int> colors, qreal maxWidth) {
  if (names == names_ && colors == colors_ && maxWidth == maxWidth_) return;
  names_ = std::move(names);
  colors_ = std::move(colors);
  maxWidth_ = maxWidth;
  TagNamesTooltip::of(this)->setNames(names_);
  rebuild();
}

void OrderedRowTags::rebuild() {
  RowTagsPlan plan = planNow();
  if (built_ && sameRowTagsPlan(plan, plan_)) return;
  built_ = true;
  plan_ = std::move(plan);
  qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
  std::vector<QWidget*> items;
  int height = 0;
  for (const RowTagItem& item : plan_.items) {
    QWidget* view = nullptr;
    if (item.label) {
      view = new RowTagLabel(names_[item.tag], tagColorAt(colors_, item.tag), style_, this);
    } else {
      view = new TagDot(tagColorAt(colors_, item.tag), kTagDotSize, this);
    }
    height = std::max(height, view->sizeHint().height());
    items.push_back(view);
  }
  // Centred on one line, as the row's other meta texts are.
  int right = 0;
  for (qsizetype i = 0; i < plan_.items.size(); ++i) {
    QWidget* view = items[static_cast<size_t>(i)];
    const QSize size = view->sizeHint();
    const int x = static_cast<int>(std::lround(plan_.items[i].x));
    view->setGeometry(x, (height - size.height()) / 2, size.width(), size.height());
    view->show();
    right = std::max(right, x + size.width());
  }
  content_ = {right, height};
  updateGeometry();
}

QSize OrderedRowTags::sizeHint() const { return content_; }

bool OrderedRowTags::event(QEvent* event) {
  if (event->type() == ScopeChangeEvent::type() || event->type() == QEvent::FontChange ||
      event->type() == QEvent::ParentChange) {
    built_ = false;
    rebuild();
  }
  return QWidget::event(event);
}

}  // namespace qv
