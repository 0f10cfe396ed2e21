/*
 * Builds the two kinds of library row from a set of inputs. Each constructor puts the handle, art,
 * text area and trailing view into a body widget and gives that body to a highlight frame; the
 * text itself is placed later, once its width is known. ArtListRow computes boxes in placeLines
 * and paints its title and subtitle into them in paintLines, with child views for details and
 * tags. CompactArtRow makes its title, details and tags anew whenever its line is resized. Clicks
 * reach both through an event filter on the body.
 */
#include "ui/library/art_list_rows.h"

#include "ui/foundation/text_scale_scope.h"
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
#include <QPainter>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <cmath>

namespace qv {

namespace {

constexpr int kRowGap = 8;
constexpr qreal kTitleReserveCap = 120;
constexpr int kCompactRowHeight = 30;
constexpr qreal kTitleSize = 14;
constexpr int kTitleWeight = 600;
constexpr qreal kSubtitleSize = 12;
constexpr int kTitleTrailingGap = 6;
// Below a card: the list's pitch is the card and this gap.
constexpr int kCardGap = 4;

// Rounds down to whole pixels and turns negative room into 0, so callers can subtract gaps freely:
// 7.9 gives 7, -3.2 gives 0.
int whole(qreal value) { return static_cast<int>(std::floor(std::max<qreal>(value, 0))); }

// Details and tags are both measured and built with this style; a change made in one place alone
// would make the reserved widths wrong.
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
    // A left press is consumed here and the tap waits for the release. Other buttons, and a right
    // press without a menu, go on to the body.
    return press->button() == Qt::LeftButton;
  }
  if (event->type() == QEvent::MouseButtonRelease) {
    auto* release = static_cast<QMouseEvent*>(event);
    if (release->button() != Qt::LeftButton) return false;
    if (ListItemSelectionScope::consumeTap(row)) return true;
    if (onTap) onTap();
    // Consumed even when no onTap is set, so the release goes no further.
    return true;
  }
  return false;
}

// A card's text column: a place in the row's layout rather than a view.
// The row paints its lines there and places the views beside them whenever
// the layout gives it a new box; a list builds dozens of rows at once, and
// a view per line made a good part of what building one cost.
class TextColumnItem final : public QSpacerItem {
 public:
  explicit TextColumnItem(std::function<void(const QRect&)> placed)
      : QSpacerItem(0, 0, QSizePolicy::Preferred, QSizePolicy::Preferred), placed_(std::move(placed)) {}

  void setGeometry(const QRect& rect) override {
    // Compared before the base class stores the new box. A layout pass that gives the same box
    // again then costs no new measuring of text.
    const bool moved = rect != geometry();
    QSpacerItem::setGeometry(rect);
    if (moved) placed_(rect);
  }

 private:
  std::function<void(const QRect&)> placed_;
};

// A view that its row paints.
class PaintedRowBody final : public QWidget {
 public:
  explicit PaintedRowBody(std::function<void(QPainter&)> paint) : paint_(std::move(paint)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paint_(painter);
  }

 private:
  std::function<void(QPainter&)> paint_;
};

}  // namespace

ArtListRow::ArtListRow(ArtListRowInputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("art-list-row"));
  const bool card = inputs_.meta.has_value();
  // The card height comes from the list's metrics; a plain row is its art plus 6 px, so art of 64
  // makes a row of 70.
  const qreal height = card ? libraryListCardHeight(this) : inputs_.artSize + 6;
  body_ = new PaintedRowBody([this](QPainter& painter) { paintLines(painter); });
  auto* row = new QHBoxLayout(body_);
  row->setContentsMargins(0, 0, card && !inputs_.trailing ? kRowGap : 0, 0);
  row->setSpacing(0);
  if (inputs_.reorderHandle) row->addWidget(inputs_.reorderHandle);
  if (inputs_.art) {
    // On a card the art is a square as high as the card, and artSize counts only for a plain row.
    const int side = card ? static_cast<int>(std::floor(height)) : static_cast<int>(inputs_.artSize);
    inputs_.art->setFixedSize(side, side);
    row->addWidget(inputs_.art, 0, Qt::AlignVCenter);
  }
  row->addSpacing(kRowGap);
  row->addItem(new TextColumnItem([this](const QRect& box) {
    textBox_ = box;
    // Laid out once the row stands where it shows, in the font and theme
    // found there; a layout pass before the show only notes the box.
    linesPending_ = !body_->isVisible();
    if (!linesPending_) placeLines();
  }));
  // addItem takes no stretch, so it is set afterwards on the item just added, which is the last
  // one at this point. This has to stay ahead of adding the trailing view, or that view would get
  // the spare width instead of the text.
  row->setStretch(row->count() - 1, 1);
  if (inputs_.subtitleSpan) {
    // The size is overwritten whatever the caller set, so that the runs fit the height reserved
    // for the second line.
    for (StyledRun& run : *inputs_.subtitleSpan) run.style.size = kSubtitleSize;
  }
  // Parented by hand because no layout holds it: placeLines positions it right after the title.
  // Setting a parent also hides a widget, hence the show() there.
  if (inputs_.titleTrailing) inputs_.titleTrailing->setParent(body_);
  if (inputs_.trailing) row->addWidget(inputs_.trailing);
  body_->setFixedHeight(static_cast<int>(std::ceil(height)));
  body_->installEventFilter(this);
  frame_ = new LibraryRowHighlight(
      inputs_.highlighted, body_,
      LibraryRowHighlightOptions{.hasLeadingStrip = inputs_.handleStrip && inputs_.reorderHandle != nullptr,
                                 .card = card},
      this);
}

int ArtListRow::gapBelow() const { return inputs_.meta ? kCardGap : 0; }

void ArtListRow::resizeEvent(QResizeEvent*) {
  // The frame fills the row but for a card's gap below: a layout of its own
  // would cost each of a screenful of rows more than placing it.
  frame_->setGeometry(0, 0, width(), std::max(0, height() - gapBelow()));
}

// The row has no layout that would pass on the frame's minimum, so it is handed up here with the
// card's gap added.
QSize ArtListRow::minimumSizeHint() const { return frame_->minimumSizeHint() + QSize(0, gapBelow()); }

std::vector<StyledRun> ArtListRow::subtitleRuns() const {
  if (!subtitleShown_) return {};
  if (inputs_.subtitleSpan) return *inputs_.subtitleSpan;
  TextStyle plain;
  plain.size = kSubtitleSize;
  return {StyledRun{inputs_.subtitle.value_or(QString()), plain}};
}

QSize ArtListRow::sizeHint() const {
  const bool card = inputs_.meta.has_value();
  // The hint covers the whole row, so a card asks for the list's row height here and not for the
  // card height its body is fixed to.
  const qreal height = card ? libraryListRowHeight(const_cast<ArtListRow*>(this)) : inputs_.artSize + 6;
  return {400, static_cast<int>(std::ceil(height))};
}

// Splits the text box into two lines: title and details on the first, subtitle and tags on the
// second, the latter of each pair at the right. It works from textBox_ and the inputs and can run
// again at any width; the details view is made anew, while the tag strip is kept and refitted.
void ArtListRow::placeLines() {
  const qreal wt = textBox_.width();
  const int left = textBox_.left();
  const bool card = inputs_.meta.has_value();
  const qreal line14 = libraryListLineHeight(this, 14);
  const qreal line12 = libraryListLineHeight(this, 12) + 4;
  // The two lines are centred as one block but start at least 3 px down. Lines of 20 and 22 px in
  // a box of 64 start at 11; in a box of 44 centring would give 1, so they start at 3.
  const qreal top = textBox_.top() + std::max<qreal>(3, (textBox_.height() - line14 - line12) / 2);
  delete details_;
  details_ = nullptr;
  qreal titleWidth = wt;
  if (card) {
    const std::vector<RowDetailSegment> segments = inputs_.details.value_or(inputs_.meta->details());
    TextStyle titleStyle;
    titleStyle.size = 14;
    titleStyle.weight = 600;
    // The title's width is passed as a function, so the text is measured only if the fitting asks
    // for it.
    layout_ = fitRowDetails(this, false, segments, metaStyle(this), wt, kTitleReserveCap,
                            [&] { return std::ceil(measureTextWidth(inputs_.title, titleStyle.font(font()))); });
    if (!layout_.segments.empty()) {
      details_ = layout_.build(metaStyle(this), body_);
      // The details end at the column's right edge. With 300 px of room and details of 90 they
      // start at 210, and the title keeps 300 - 90 - 8 = 202.
      details_->setGeometry(left + whole(wt - layout_.width), whole(top), static_cast<int>(std::ceil(layout_.width)),
                            static_cast<int>(std::ceil(line14)));
      // A child made once its parent is visible stays hidden until it is shown.
      details_->show();
      titleWidth = wt - layout_.width - kRowGap;
    }
  }
  titleBox_ = QRect(left, whole(top), whole(titleWidth), static_cast<int>(std::ceil(line14)));
  if (QWidget* trailing = inputs_.titleTrailing) {
    // The title gives up the room of a 6-px gap and the view after it.
    const QSize size = trailing->sizeHint().expandedTo(trailing->minimumSize());
    // The title box shrinks to its text so that the small view follows the last letter, not the
    // end of the free room. In a box of 200 with a view of 8 px, a text of 150 keeps 150, while
    // one of 300 is cut to 200 - 6 - 8 = 186.
    const int natural = static_cast<int>(
        std::ceil(measureTextWidth(inputs_.title, libraryLineFont(body_->font(), kTitleSize, kTitleWeight))));
    titleBox_.setWidth(std::max(0, std::min(natural, titleBox_.width() - kTitleTrailingGap - size.width())));
    // QRect::right() is the last pixel inside the box, so the 1 leads to the first pixel after it.
    trailing->setGeometry(titleBox_.right() + 1 + kTitleTrailingGap,
                          titleBox_.top() + (titleBox_.height() - size.height()) / 2, size.width(), size.height());
    trailing->show();
  }
  const qreal secondTop = top + line14;
  qreal stripWidth = 0;
  if (card && !inputs_.meta->tags.isEmpty()) {
    // The width all tags would take, which can exceed the column. The strip is drawn no wider than
    // the column, but the uncapped width decides below whether the subtitle shows and how much
    // room it has.
    stripWidth = OrderedRowTags::widthFor(this, inputs_.meta->tags, metaStyle(this),
                                          static_cast<int>(inputs_.meta->tags.size()), inputs_.meta->tagColors);
    const qreal shown = std::min(stripWidth, wt);
    // Made at the first width: the labels are built once, not first for none.
    if (tags_) {
      tags_->setTags(inputs_.meta->tags, inputs_.meta->tagColors, wt);
    } else {
      tags_ = new OrderedRowTags(inputs_.meta->tags, inputs_.meta->tagColors, wt, metaStyle(this), body_);
      tags_->show();
    }
    tags_->setGeometry(left + whole(wt - shown), whole(secondTop), static_cast<int>(std::ceil(shown)),
                       static_cast<int>(std::ceil(line12)));
  }
  subtitleShown_ = false;
  if (inputs_.subtitleSpan || inputs_.subtitle) {
    subtitleShown_ = artListRowShowsSubtitle(true, wt, stripWidth);
    // The gap counts only when there are tags. A strip wider than the column makes this negative,
    // and whole() then gives the subtitle box a width of 0.
    const qreal room = wt - stripWidth - (stripWidth > 0 ? kRowGap : 0);
    subtitleBox_ = QRect(left, whole(secondTop), whole(room), static_cast<int>(std::ceil(line12)));
  }
  // Title and subtitle are painted, not views, so their new boxes show only after a repaint.
  body_->update();
}

// Draws into the boxes that placeLines left and measures nothing for itself. Theme and font are
// read again at each paint.
void ArtListRow::paintLines(QPainter& painter) {
  const ColorScheme& scheme = themeForPainting(body_).scheme;
  const QFont base = body_->font();
  const LibraryLineLook& look = inputs_.titleLook;
  QFont titleFont = libraryLineFont(base, kTitleSize, kTitleWeight);
  titleFont.setItalic(look.italic);
  QColor titleColor = look.muted ? scheme.onSurfaceVariant : scheme.onSurface;
  // The look's opacity scales the colour's own alpha: 0.8 at an opacity of 0.5 gives 0.4.
  titleColor.setAlphaF(titleColor.alphaF() * look.opacity);
  paintLibraryTextLine(painter, titleBox_, inputs_.title, titleFont, titleColor);
  if (!subtitleShown_) return;
  if (!inputs_.subtitleSpan) {
    // The optional holds a value here: subtitleShown_ becomes true only when a span or a subtitle
    // was given, and the span is ruled out just above.
    paintLibraryTextLine(painter, subtitleBox_, *inputs_.subtitle, libraryLineFont(base, kSubtitleSize, 400),
                         scheme.onSurfaceVariant);
    return;
  }
  painter.save();
  // The runs are laid out from a size alone, so the painter's origin moves to the box first. The
  // clip is therefore given from (0, 0), and it keeps long runs from drawing over the tags.
  painter.translate(subtitleBox_.topLeft());
  painter.setClipRect(QRect(QPoint(0, 0), subtitleBox_.size()));
  layoutLibraryRunsLine(&painter, subtitleBox_.size(), *inputs_.subtitleSpan, base, textScaleOf(body_),
                        scheme.onSurfaceVariant);
  painter.restore();
}

bool ArtListRow::eventFilter(QObject* watched, QEvent* event) {
  if (watched != body_) return false;
  // Makes up for a box that arrived while the body was hidden. Clearing the flag means a later
  // hide and show lays out again only if a new box came in between. The event itself goes on to
  // the body, since handleRowPointer returns false for it.
  if (event->type() == QEvent::Show && linesPending_) {
    linesPending_ = false;
    placeLines();
  }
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
  // The line's resize event is what runs placeLine, so the title line does not exist before the
  // layout has given this widget a size.
  line_->installEventFilter(this);
  // The cast gives null for another kind of view and also for no view at all. A CompactArtRowMeta
  // replaces any parts and details the inputs already carried.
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
  // A span replaces the subtitle even when it is empty, so an empty span hides a subtitle that has
  // text.
  if (inputs_.subtitleSpan) return !inputs_.subtitleSpan->empty();
  return inputs_.subtitle && !inputs_.subtitle->isEmpty();
}

// Title and subtitle become runs of one line. The title has to stay the single first run, because
// placeLine sets the dot in at position 1. Pass withSubtitle as true only when hasSubtitle()
// holds: the plain subtitle is read here without a check.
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

// Shares out the line from right to left: details at the right edge, tags before them, and the
// title line in what remains. Which parts show depends on the width, so the three views are
// deleted and made anew on each call.
void CompactArtRow::placeLine() {
  const qreal c = line_->width();
  // The row's full width decides whether tags are considered at all; the fitting itself uses the
  // line's width.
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
  // Size and weight have to match what titleLineFor draws, or the room worked out for the title
  // would be wrong.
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
    // What the tags may use once the details have their natural width and the title its reserve of
    // at most 120. With a line of 300, details of 80 and a title of 200 that is 300 - 80 - 8 - 120
    // - 8 = 84.
    const qreal room = std::max<qreal>(0, c - b - (d.empty() ? 0 : kRowGap) - r - (tags.isEmpty() ? 0 : kRowGap));
    qreal tagWidth = 0;
    qreal fullTags = 0;
    if (!tags.isEmpty()) {
      tags_ = new OrderedRowTags(tags, inputs_.parts->tagColors, room, meta, line_);
      const int n = tags_->namesFor();
      tagWidth = std::min(room, OrderedRowTags::widthFor(this, tags, meta, n, inputs_.parts->tagColors));
      fullTags = OrderedRowTags::widthFor(this, tags, meta, static_cast<int>(tags.size()), inputs_.parts->tagColors);
      // Without a visible width the strip is dropped, and the code below then takes no gap for it.
      if (tagWidth <= 0) {
        delete tags_;
        tags_ = nullptr;
      }
    }
    // The details are fitted after the tags, against the width the tags really take: with tags of
    // 60 on a line of 300 they may use 232.
    const RowDetailsLayout layout = fitRowDetails(this, true, d, meta, c - tagWidth - (tagWidth > 0 ? kRowGap : 0), r);
    // Counts the title and all tags at full width, not as cut, so the subtitle gives way before
    // either is shortened. Details of 80, tags of 100 and a title of 200 leave 204 on a line of
    // 600, which shows it, and -96 on one of 300, which does not.
    const qreal spare =
        c - layout.width - (layout.segments.empty() ? 0 : kRowGap) - fullTags - (tags.isEmpty() ? 0 : kRowGap) - t;
    subtitleShown_ = hasSubtitle() && spare >= 32;
    qreal right = c;
    if (!layout.segments.empty()) {
      details_ = layout.build(meta, line_);
      details_->setGeometry(whole(right - layout.width), 0, static_cast<int>(std::ceil(layout.width)),
                            kCompactRowHeight);
      details_->show();
      // `right` is the edge still free. From 300, details of 80 move it to 212, and tags of 60
      // then move it to 144, which is the title's room.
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
      // A meta view wider than the line is cut to it; the title's room then falls to -8, which
      // whole() turns into 0.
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
  // The measuring helpers take a non-const widget, hence the cast. The width comes from the same
  // segments and style that resizeEvent builds the text from.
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
  // The line already has its new width when this event arrives, so placeLine can read it. The
  // event is not consumed, as the line is not the body.
  if (watched == line_ && event->type() == QEvent::Resize) placeLine();
  if (watched != body_) return false;
  return handleRowPointer(this, event, inputs_.onTap, inputs_.onContextMenu);
}

}  // namespace qv
