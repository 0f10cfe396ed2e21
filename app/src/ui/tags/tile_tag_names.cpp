/*
 * Shows a tile's tags as one row of dots and names, kept until a resize changes the plan or a
 * forced rebuild replaces it. Construction, new tags, resizes and theme or font events all meet in
 * rebuild, which computes the plan, makes the row from it and leaves geometry to placeRow. The
 * names, the plan and the row must agree, so rebuild replaces plan and row together.
 */
#include "ui/tags/tile_tag_names.h"

#include "ui/foundation/scope.h"
#include "ui/metadata_pill.h"
#include "ui/tags/baseline_row.h"
#include "ui/tags/meta_text_width.h"
#include "ui/tags/tag_names_tooltip.h"

#include <QEvent>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

constexpr qreal kTileTagTextSize = 10;

// Equal plans mean the same children only while names, colours and text style are unchanged;
// callers that change those force the rebuild.
bool sameTileTagsPlan(const TileTagsPlan& a, const TileTagsPlan& b) {
  return a.base == b.base && a.allocations == b.allocations && a.named == b.named;
}

}  // namespace

TileTagNames::TileTagNames(QStringList names, QList<int> colors, bool alignEnd, QWidget* parent)
    : QWidget(parent), names_(std::move(names)), colors_(std::move(colors)), alignEnd_(alignEnd) {
  setObjectName(u"tile-tag-names"_s);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  new TagNamesTooltip(this, names_);
  rebuild(true);
}

TextStyle TileTagNames::nameStyle() {
  TextStyle style;
  style.size = kTileTagTextSize;
  return style;
}

TileTagsPlan TileTagNames::planFor(QWidget* context, const QStringList& names, qreal available) {
  const TextStyle style = nameStyle();
  QList<qreal> widths;
  widths.reserve(names.size());
  for (const QString& name : names) widths.append(measuredMetaTextWidth(context, style, name));
  return planTileTags(widths, measuredMetaTextWidth(context, style, u"mmm"_s), available);
}

void TileTagNames::setTags(QStringList names, QList<int> colors, bool alignEnd) {
  if (names == names_ && colors == colors_ && alignEnd == alignEnd_) return;
  names_ = std::move(names);
  colors_ = std::move(colors);
  alignEnd_ = alignEnd;
  TagNamesTooltip::of(this)->setNames(names_);
  // Forced, because a recolouring can leave the plan equal and the old dots would stay.
  rebuild(true);
}

void TileTagNames::rebuild(bool force) {
  TileTagsPlan plan = planFor(this, names_, width());
  if (!force && built_ && sameTileTagsPlan(plan, plan_)) {
    // The width may have changed even though the plan did not, so the kept row is still placed
    // again.
    placeRow();
    return;
  }
  built_ = true;
  plan_ = std::move(plan);
  delete row_;
  // Cleared at once, since the empty path returns early and placeRow and sizeHint test this
  // pointer.
  row_ = nullptr;
  if (names_.isEmpty()) {
    updateGeometry();
    return;
  }
  const TextStyle style = nameStyle();
  row_ = new BaselineRow(this);
  row_->setAttribute(Qt::WA_TransparentForMouseEvents);
  for (qsizetype i = 0; i < names_.size(); ++i) {
    row_->addItem(new TagNameDot(tagColorAt(colors_, i), style.size), i == 0 ? 0 : kTagItemGap);
    if (plan_.named[i]) {
      // The allocation includes the gap after the dot, so the text gets what remains.
      auto* name = new BaselineText(names_[i], style, plan_.allocations[i] - kTagItemGap, TextTone::onSurfaceVariant);
      name->setObjectName(u"tile-tag-name-"_s + names_[i]);
      row_->addItem(name, kTagItemGap);
    }
  }
  placeRow();
  row_->show();
  updateGeometry();
}

void TileTagNames::placeRow() {
  if (!row_) return;
  row_->setAlignEnd(alignEnd_);
  // With a base of 44 in a tile 30 wide the row is laid out at 44, and this widget clips the last
  // 14.
  row_->setLayoutWidth(std::max<qreal>(plan_.base, width()));
  row_->setGeometry(0, 0, row_->sizeHint().width(), row_->sizeHint().height());
}

QSize TileTagNames::sizeHint() const { return {0, row_ ? row_->sizeHint().height() : 0}; }

QSize TileTagNames::minimumSizeHint() const { return sizeHint(); }

void TileTagNames::resizeEvent(QResizeEvent*) { rebuild(false); }

bool TileTagNames::event(QEvent* event) {
  if (event->type() == ScopeChangeEvent::type() || event->type() == QEvent::FontChange ||
      event->type() == QEvent::ParentChange) {
    rebuild(true);
  }
  return QWidget::event(event);
}

}  // namespace qv
