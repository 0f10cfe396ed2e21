#include "ui/library/art_list_rows.h"

#include "ui/library/library_row_highlight.h"
#include "ui/library/library_text_line.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/lists/list_scopes.h"
#include "ui/metrics/text_width.h"
#include "ui/tags/meta_text_width.h"
#include "ui/tags/ordered_row_tags.h"
#include "ui/theme/app_theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <cmath>

namespace qv {

namespace {

constexpr int kRowGap = 8;
constexpr qreal kTitleReserveCap = 120;
constexpr int kCompactRowHeight = 30;

int whole(qreal value) { return static_cast<int>(std::floor(std::max<qreal>(value, 0))); }

TextStyle metaStyle(QWidget* context) {
  TextStyle style;
  style.size = 12;
  style.color = themeForPainting(context).scheme.onSurfaceVariant;
  return style;
}

// A tap goes to the list's selection first; a secondary click or a long
// press opens the context menu when there is one.
bool handleRowPointer(QWidget* row, QEvent* event, const std::function<void()>& onTap,
                      const std::function<void(QPoint)>& onContextMenu) {
  if (event->type() == QEvent::MouseButtonPress) {
    auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() == Qt::RightButton && onContextMenu) {
      onContextMenu(press->globalPosition().toPoint());
      return true;
    }
    return press->button() == Qt::LeftButton;
  }
  if (event->type() == QEvent::MouseButtonRelease) {
    auto* release = static_cast<QMouseEvent*>(event);
    if (release->button() != Qt::LeftButton) return false;
    if (ListItemSelectionScope::consumeTap(row)) return true;
    if (onTap) onTap();
    return true;
  }
  return false;
}

}  // namespace

ArtListRow::ArtListRow(ArtListRowInputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("art-list-row"));
  const bool card = inputs_.meta.has_value();
  const qreal height = card ? libraryListCardHeight(this) : inputs_.artSize + 6;
  body_ = new QWidget;
  auto* row = new QHBoxLayout(body_);
  row->setContentsMargins(0, 0, card && !inputs_.trailing ? kRowGap : 0, 0);
  row->setSpacing(0);
  if (inputs_.reorderHandle) row->addWidget(inputs_.reorderHandle);
  if (inputs_.art) {
    const int side = card ? static_cast<int>(std::floor(height)) : static_cast<int>(inputs_.artSize);
    inputs_.art->setFixedSize(side, side);
    row->addWidget(inputs_.art, 0, Qt::AlignVCenter);
  }
  row->addSpacing(kRowGap);
  text_ = new QWidget(body_);
  row->addWidget(text_, 1);
  text_->installEventFilter(this);
  title_ = new LibraryTextLine(inputs_.title, 14, 600, false, text_);
  if (inputs_.subtitleSpan)
    subtitle_ = new LibraryRunsLine(*inputs_.subtitleSpan, 12, true, text_);
  else if (inputs_.subtitle)
    subtitle_ = new LibraryTextLine(*inputs_.subtitle, 12, 400, true, text_);
  if (inputs_.trailing) row->addWidget(inputs_.trailing);
  body_->setFixedHeight(static_cast<int>(std::ceil(height)));
  body_->installEventFilter(this);
  frame_ = new LibraryRowHighlight(
      inputs_.highlighted, body_,
      LibraryRowHighlightOptions{.hasLeadingStrip = inputs_.handleStrip && inputs_.reorderHandle != nullptr,
                                 .card = card},
      this);
  auto* fill = new QVBoxLayout(this);
  // A card is followed by its 4-px gap: the list's pitch.
  fill->setContentsMargins(0, 0, 0, card ? 4 : 0);
  fill->addWidget(frame_);
}

QWidget* ArtListRow::subtitleView() const { return subtitle_ && subtitle_->isVisibleTo(this) ? subtitle_ : nullptr; }

QSize ArtListRow::sizeHint() const {
  const bool card = inputs_.meta.has_value();
  const qreal height = card ? libraryListRowHeight(const_cast<ArtListRow*>(this)) : inputs_.artSize + 6;
  return {400, static_cast<int>(std::ceil(height))};
}

void ArtListRow::resizeEvent(QResizeEvent* event) {
  // The lines follow the text column's own resize.
  QWidget::resizeEvent(event);
}

void ArtListRow::placeLines() {
  if (!text_) return;
  const qreal wt = text_->width();
  const bool card = inputs_.meta.has_value();
  const qreal line14 = libraryListLineHeight(this, 14);
  const qreal line12 = libraryListLineHeight(this, 12) + 4;
  const qreal top = std::max<qreal>(3, (text_->height() - line14 - line12) / 2);
  delete details_;
  details_ = nullptr;
  qreal titleWidth = wt;
  if (card) {
    const std::vector<RowDetailSegment> segments = inputs_.details.value_or(inputs_.meta->details());
    TextStyle titleStyle;
    titleStyle.size = 14;
    titleStyle.weight = 600;
    const qreal reserve =
        std::min(std::ceil(measureTextWidth(inputs_.title, titleStyle.font(font()))), kTitleReserveCap);
    layout_ = fitRowDetails(this, false, segments, metaStyle(this), wt, reserve);
    if (!layout_.segments.empty()) {
      details_ = layout_.build(metaStyle(this), text_);
      details_->setGeometry(whole(wt - layout_.width), whole(top), static_cast<int>(std::ceil(layout_.width)),
                            static_cast<int>(std::ceil(line14)));
      details_->show();
      titleWidth = wt - layout_.width - kRowGap;
    }
  }
  title_->setGeometry(0, whole(top), whole(titleWidth), static_cast<int>(std::ceil(line14)));
  const qreal secondTop = top + line14;
  qreal stripWidth = 0;
  if (card && !inputs_.meta->tags.isEmpty()) {
    stripWidth = OrderedRowTags::widthFor(this, inputs_.meta->tags, metaStyle(this),
                                          static_cast<int>(inputs_.meta->tags.size()), inputs_.meta->tagColors);
    const qreal shown = std::min(stripWidth, wt);
    // Made at the first width: the labels are built once, not first for none.
    if (tags_) {
      tags_->setTags(inputs_.meta->tags, inputs_.meta->tagColors, wt);
    } else {
      tags_ = new OrderedRowTags(inputs_.meta->tags, inputs_.meta->tagColors, wt, metaStyle(this), text_);
      tags_->show();
    }
    tags_->setGeometry(whole(wt - shown), whole(secondTop), static_cast<int>(std::ceil(shown)),
                       static_cast<int>(std::ceil(line12)));
  }
  if (subtitle_) {
    const bool shown = artListRowShowsSubtitle(true, wt, stripWidth);
    subtitle_->setVisible(shown);
    const qreal room = wt - stripWidth - (stripWidth > 0 ? kRowGap : 0);
    subtitle_->setGeometry(0, whole(secondTop), whole(room), static_cast<int>(std::ceil(line12)));
  }
}

bool ArtListRow::eventFilter(QObject* watched, QEvent* event) {
  // The lines are fitted to the text column's own width.
  if (watched == text_ && event->type() == QEvent::Resize) placeLines();
  if (watched != body_) return false;
  return handleRowPointer(this, event, inputs_.onTap, inputs_.onContextMenu);
}

CompactArtRow::CompactArtRow(CompactArtRowInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("compact-art-row"));
  body_ = new QWidget;
  auto* row = new QHBoxLayout(body_);
  row->setContentsMargins(0, 0, inputs_.trailing ? 0 : kRowGap, 0);
  row->setSpacing(0);
  if (inputs_.reorderHandle) row->addWidget(inputs_.reorderHandle);
  if (inputs_.art) {
    inputs_.art->setFixedSize(kCompactRowHeight, kCompactRowHeight);
    row->addWidget(inputs_.art);
  }
  row->addSpacing(kRowGap);
  line_ = new QWidget(body_);
  row->addWidget(line_, 1);
  line_->installEventFilter(this);
  if (auto* fitted = qobject_cast<CompactArtRowMeta*>(inputs_.meta)) {
    // Its parts are fitted to the line; the view itself does not show.
    inputs_.parts = fitted->parts();
    inputs_.details = fitted->segments();
    fitted->deleteLater();
    inputs_.meta = nullptr;
  } else if (inputs_.meta) {
    inputs_.meta->setParent(line_);
  }
  if (inputs_.titleDot) inputs_.titleDot->setParent(line_);
  if (inputs_.trailing) row->addWidget(inputs_.trailing);
  body_->setFixedHeight(kCompactRowHeight);
  body_->installEventFilter(this);
  frame_ = new LibraryRowHighlight(
      inputs_.highlighted, body_,
      LibraryRowHighlightOptions{
          .hasLeadingStrip = inputs_.reorderHandle != nullptr, .centerCheck = true, .card = true},
      this);
  auto* fill = new QVBoxLayout(this);
  // The 2-px gap below makes the pitch of 32.
  fill->setContentsMargins(0, 0, 0, 2);
  fill->addWidget(frame_);
}

QSize CompactArtRow::sizeHint() const { return {400, kCompactRowHeight + 2}; }

void CompactArtRow::resizeEvent(QResizeEvent* event) {
  // The line follows the meta area's own resize.
  QWidget::resizeEvent(event);
}

bool CompactArtRow::hasSubtitle() const {
  if (inputs_.subtitleSpan) return !inputs_.subtitleSpan->empty();
  return inputs_.subtitle && !inputs_.subtitle->isEmpty();
}

LibraryRunsLine* CompactArtRow::titleLineFor(int weight, bool withSubtitle) {
  TextStyle title;
  title.weight = weight;
  std::vector<StyledRun> runs{StyledRun{inputs_.title, title}};
  if (withSubtitle) {
    runs.push_back(StyledRun{QStringLiteral(" · "), metaStyle(this)});
    if (inputs_.subtitleSpan) {
      for (const StyledRun& run : *inputs_.subtitleSpan) runs.push_back(run);
    } else {
      runs.push_back(StyledRun{*inputs_.subtitle, TextStyle{}});
    }
  }
  auto* line = new LibraryRunsLine(std::move(runs), 13.5, false, line_);
  return line;
}

void CompactArtRow::placeLine() {
  const qreal c = line_->width();
  const qreal wr = width();
  // The dot lives in the title line while it shows; keep it across lines.
  if (inputs_.titleDot) inputs_.titleDot->setParent(line_);
  delete title_;
  delete details_;
  delete tags_;
  title_ = nullptr;
  details_ = nullptr;
  tags_ = nullptr;
  const int weight = inputs_.highlighted ? 700 : 600;
  TextStyle titleStyle;
  titleStyle.size = 13.5;
  titleStyle.weight = weight;
  const qreal t = std::ceil(measureTextWidth(inputs_.title, titleStyle.font(font())));
  qreal titleRoom = c;
  subtitleShown_ = false;
  if (inputs_.parts) {
    const TextStyle meta = metaStyle(this);
    const std::vector<RowDetailSegment> d = inputs_.details.value_or(inputs_.parts->details());
    const qreal b = rowDetailsNaturalWidth(this, d, meta);
    const qreal r = std::min(t, kTitleReserveCap);
    const QStringList tags = wr >= kCompactRowTagsWidth ? inputs_.parts->tags : QStringList();
    const qreal room = std::max<qreal>(0, c - b - (d.empty() ? 0 : kRowGap) - r - (tags.isEmpty() ? 0 : kRowGap));
    qreal tagWidth = 0;
    qreal fullTags = 0;
    if (!tags.isEmpty()) {
      tags_ = new OrderedRowTags(tags, inputs_.parts->tagColors, room, meta, line_);
      const int n = tags_->namesFor();
      tagWidth = std::min(room, OrderedRowTags::widthFor(this, tags, meta, n, inputs_.parts->tagColors));
      fullTags = OrderedRowTags::widthFor(this, tags, meta, static_cast<int>(tags.size()), inputs_.parts->tagColors);
      if (tagWidth <= 0) {
        delete tags_;
        tags_ = nullptr;
      }
    }
    const RowDetailsLayout layout = fitRowDetails(this, true, d, meta, c - tagWidth - (tagWidth > 0 ? kRowGap : 0), r);
    const qreal spare =
        c - layout.width - (layout.segments.empty() ? 0 : kRowGap) - fullTags - (tags.isEmpty() ? 0 : kRowGap) - t;
    subtitleShown_ = hasSubtitle() && spare >= 32;
    qreal right = c;
    if (!layout.segments.empty()) {
      details_ = layout.build(meta, line_);
      details_->setGeometry(whole(right - layout.width), 0, static_cast<int>(std::ceil(layout.width)),
                            kCompactRowHeight);
      details_->show();
      right -= layout.width + kRowGap;
    }
    if (tags_) {
      // Centre-left in its box.
      const int stripHeight = std::min(kCompactRowHeight, tags_->sizeHint().height());
      tags_->setGeometry(whole(right - tagWidth), (kCompactRowHeight - stripHeight) / 2,
                         static_cast<int>(std::ceil(tagWidth)), stripHeight);
      tags_->show();
      right -= tagWidth + kRowGap;
    }
    titleRoom = right;
  } else {
    subtitleShown_ = hasSubtitle();
    if (inputs_.meta) {
      const int metaWidth = std::min(whole(c), inputs_.meta->sizeHint().width());
      inputs_.meta->setGeometry(whole(c) - metaWidth, 0, metaWidth, kCompactRowHeight);
      inputs_.meta->show();
      titleRoom = c - metaWidth - kRowGap;
    }
  }
  title_ = titleLineFor(weight, subtitleShown_);
  title_->setGeometry(0, 0, whole(titleRoom), kCompactRowHeight);
  if (inputs_.titleDot) title_->setInlineView(1, inputs_.titleDot, 6);
  title_->show();
}

CompactArtRowMeta::CompactArtRowMeta(ArtListRowMetaParts parts, std::optional<std::vector<RowDetailSegment>> details,
                                     QWidget* parent)
    : QWidget(parent), parts_(std::move(parts)), details_(std::move(details)) {
  setObjectName(QStringLiteral("compact-row-meta"));
}

std::vector<RowDetailSegment> CompactArtRowMeta::segments() const { return details_.value_or(parts_.details()); }

QSize CompactArtRowMeta::sizeHint() const {
  auto* self = const_cast<CompactArtRowMeta*>(this);
  return {static_cast<int>(std::ceil(rowDetailsNaturalWidth(self, segments(), metaStyle(self)))), kCompactRowHeight};
}

void CompactArtRowMeta::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Built once it stands in its row, so the meta style is its theme's.
  delete text_;
  const RowDetailsLayout all{.segments = segments()};
  text_ = all.build(metaStyle(this), this);
  text_->setFixedWidth(width());
  text_->setGeometry(0, 0, width(), height());
  text_->show();
}

bool CompactArtRow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == line_ && event->type() == QEvent::Resize) placeLine();
  if (watched != body_) return false;
  return handleRowPointer(this, event, inputs_.onTap, inputs_.onContextMenu);
}

}  // namespace qv
