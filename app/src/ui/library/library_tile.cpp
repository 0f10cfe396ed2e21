/*
 * Builds an artwork tile in one pass in the constructor and turns mouse events on it into taps and
 * menu requests. The given width decides which parts exist: narrower tiles lose the subtitle, the
 * meta text, the tag row and the views over the art, and later resizing does not bring them back.
 * The finished body is handed to a highlight frame that fills the tile. One event filter, set on
 * both the body and the art, tells taps, right clicks and long presses apart, sharing the timer
 * and the longPressed_ flag with the timer's callback.
 */
#include "ui/library/library_tile.h"

#include "ui/foundation/plain_text.h"
#include "ui/foundation/scope.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/library/library_grid_layout.h"
#include "ui/library/library_row_highlight.h"
#include "ui/library/library_text_line.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/lists/list_scopes.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/text_look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace qv {

namespace {

constexpr int kTileLongPressMs = 500;
constexpr qreal kTileMarksInset = 4;

// Height of one text line: the font size times the text scale times 1.3, but at least `minimum`.
// At scale 1 a size of 13.5 gives 17.55, which callers round up to 18; the tag row's 10 gives 13
// and is raised to 22.
qreal tileSlot(QWidget* context, qreal size, qreal minimum) {
  return std::max(minimum, size * textScaleOf(context).factor * 1.3);
}

QLabel* tileText(const QString& text, qreal size, int weight, bool muted, QWidget* parent) {
  return new LibraryTextLine(text, size, weight, muted, parent);
}

}  // namespace

LibraryTile::LibraryTile(LibraryTileInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), longPress_(new QTimer(this)) {
  setObjectName(QStringLiteral("library-tile"));
  // A negative width counts as 0, here and in sizeHint, so no part gets a negative size.
  const qreal w = std::max<qreal>(0, inputs_.width);
  body_ = new QWidget;
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (inputs_.art) {
    inputs_.art->setFixedSize(static_cast<int>(std::floor(w)), static_cast<int>(std::floor(w)));
    column->addWidget(inputs_.art);
    // Mouse events over the art reach the art widget before the body, so the filter has to sit on
    // both.
    inputs_.art->installEventFilter(this);
    if (w >= kLibraryTileTagRowWidth) {
      if (!inputs_.overlayButtons.empty()) {
        // A child of the art outside any layout, so it lies over the picture and is placed by
        // hand. It is sized before the move because its width sets its position: an overlay 44
        // wide on art 120 wide starts at 76.
        overlay_ = new QWidget(inputs_.art);
        auto* row = new QHBoxLayout(overlay_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        for (QWidget* button : inputs_.overlayButtons) row->addWidget(button);
        overlay_->adjustSize();
        overlay_->move(inputs_.art->width() - overlay_->width(), 0);
      }
      if (inputs_.referenceMarks) {
        inputs_.referenceMarks->setParent(inputs_.art);
        inputs_.referenceMarks->adjustSize();
        inputs_.referenceMarks->move(
            static_cast<int>(kTileMarksInset),
            inputs_.art->height() - inputs_.referenceMarks->height() - static_cast<int>(kTileMarksInset));
      }
    } else {
      // These views arrive already built but have no place on a narrow tile, so they are disposed
      // of here.
      for (QWidget* button : inputs_.overlayButtons) button->deleteLater();
      if (inputs_.referenceMarks) inputs_.referenceMarks->deleteLater();
    }
  }
  auto* text = new QWidget(body_);
  auto* lines = new QVBoxLayout(text);
  lines->setContentsMargins(7, 5, 4, 3);
  lines->setSpacing(0);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(6);
  title_ = tileText(inputs_.title, 13.5, inputs_.highlighted ? 700 : 600, false, text);
  title_->setObjectName(QStringLiteral("library-tile-title"));
  title_->setFixedHeight(static_cast<int>(std::ceil(tileSlot(this, 13.5, 0))));
  titleRow->addWidget(title_, 1);
  if (inputs_.titleTrailing) titleRow->addWidget(inputs_.titleTrailing);
  lines->addLayout(titleRow);
  if (w >= kLibraryTileSubtitleWidth) {
    QWidget* line = nullptr;
    // The styled runs win over the plain subtitle. Just one of subtitle_ and subtitleRuns_ gets
    // set, which subtitleView relies on.
    if (inputs_.subtitleSpan) {
      line = subtitleRuns_ = new LibraryRunsLine(*inputs_.subtitleSpan, 10.5, true, text);
    } else {
      // A missing subtitle still gets an empty line, so the text block keeps its height.
      line = subtitle_ = tileText(inputs_.subtitle.value_or(QString()), 10.5, 400, true, text);
    }
    line->setObjectName(QStringLiteral("library-tile-subtitle"));
    line->setFixedHeight(static_cast<int>(std::ceil(tileSlot(this, 10.5, 0))));
    lines->addWidget(line);
  }
  if (w >= kLibraryTileTagRowWidth) {
    // The row is made even when it has neither meta text nor tag names, so its height stays
    // reserved.
    tagRow_ = new QWidget(text);
    tagRow_->setObjectName(QStringLiteral("library-tile-tags"));
    tagRow_->setFixedHeight(static_cast<int>(std::ceil(tileSlot(this, 10, 22))));
    auto* row = new QHBoxLayout(tagRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    const bool metaShown = w >= kLibraryTileMetaWidth && inputs_.meta;
    if (metaShown) {
      meta_ = tileText(*inputs_.meta, 10, 400, true, tagRow_);
      meta_->setObjectName(QStringLiteral("library-tile-meta"));
      // Replaces the Ignored policy of a text line: at stretch 0 beside the tag names, the meta
      // text would otherwise ask for no width of its own.
      meta_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
      // Leaves the tag names at least part of the row: on a tile 200 wide the meta text takes 100
      // at most.
      if (inputs_.tagNames) meta_->setMaximumWidth(static_cast<int>(w / 2));
      row->addWidget(meta_, inputs_.tagNames ? 0 : 1);
    }
    if (inputs_.tagNames) row->addWidget(inputs_.tagNames, 1);
    if (!metaShown && !inputs_.tagNames) row->addStretch(1);
    lines->addWidget(tagRow_);
  } else if (inputs_.tagNames) {
    inputs_.tagNames->deleteLater();
  }
  column->addWidget(text);
  frame_ = new LibraryRowHighlight(inputs_.highlighted, body_, LibraryRowHighlightOptions{.card = true}, this);
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(frame_);
  longPress_->setSingleShot(true);
  longPress_->setInterval(kTileLongPressMs);
  connect(longPress_, &QTimer::timeout, this, [this] {
    // Set before the menu opens, so the release that ends this press is not taken for a tap.
    longPressed_ = true;
    if (inputs_.onMenu) inputs_.onMenu(pressAt_);
  });
  body_->installEventFilter(this);
}

QLabel* LibraryTile::subtitleLabel() const { return subtitle_; }

QWidget* LibraryTile::subtitleView() const { return subtitle_ ? subtitle_ : subtitleRuns_; }
QLabel* LibraryTile::metaLabel() const { return meta_; }
bool LibraryTile::showsTagRow() const { return tagRow_ != nullptr; }
bool LibraryTile::showsOverlay() const { return overlay_ != nullptr; }

QSize LibraryTile::sizeHint() const {
  const qreal w = std::max<qreal>(0, inputs_.width);
  // The square art plus the text block below it. The block's height is worked out from scale and
  // width alone, not from the layout, so a change to the margins or line sizes in the constructor
  // does not reach this hint by itself.
  return {static_cast<int>(std::ceil(w)),
          static_cast<int>(std::ceil(w + libraryTileTextBlockHeight(textScaleOf(const_cast<LibraryTile*>(this)), w)))};
}

// Returning true keeps an event from the watched widget. Moves, other event types and presses that
// are not handled here go on to it.
bool LibraryTile::eventFilter(QObject* watched, QEvent* event) {
  if (watched != body_ && watched != inputs_.art) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* press = static_cast<QMouseEvent*>(event);
      // Each press starts afresh; a flag left from an earlier long press would swallow the next
      // tap.
      longPressed_ = false;
      if (press->button() == Qt::RightButton && inputs_.onMenu) {
        inputs_.onMenu(press->globalPosition().toPoint());
        return true;
      }
      // Narrow tiles have no menu button: a long press opens the menu.
      if (press->button() == Qt::LeftButton && inputs_.onMenu && inputs_.width < kLibraryTileTagRowWidth) {
        // Kept because the timer fires later, without an event to ask; the menu opens where the
        // press began.
        pressAt_ = press->globalPosition().toPoint();
        longPress_->start();
      }
      return press->button() == Qt::LeftButton;
    }
    case QEvent::MouseButtonRelease: {
      auto* release = static_cast<QMouseEvent*>(event);
      // A release before the 500 ms are over cancels the long press, and the press can still count
      // as a tap.
      longPress_->stop();
      if (release->button() != Qt::LeftButton || longPressed_) return true;
      // The selection scope is asked before onTap: when it consumes the tap, the item's own action
      // does not run.
      if (ListItemSelectionScope::consumeTap(this)) return true;
      if (inputs_.onTap) inputs_.onTap();
      return true;
    }
    default: return false;
  }
}

}  // namespace qv
