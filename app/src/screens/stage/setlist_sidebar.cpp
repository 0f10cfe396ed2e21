/*
 * Shows the songs of a set as a scrolling column and reports a click on a row through the jump
 * callback as that row's position. Everything comes in through setContents, which recreates the
 * widgets when the row count or the colours differ, then passes each row its song, which the row
 * ignores if it already shows the same. rows_ and breaks_ run in parallel, one slot per position,
 * so rowAt and breakAfter can index them directly.
 */
#include "screens/stage/setlist_sidebar.h"

#include "keyboard/chart_scroll_keys.h"
#include "screens/stage/stage_layout_rules.h"
#include "screens/stage/stage_text_line.h"
#include "ui/widgets/shortcut_tooltip.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>
#include <utility>

namespace qv::detail {

// One song of the sidebar: title and artist, the current row on a tint of
// the accent, the highlighted one framed.
class SetlistSidebarRow final : public QWidget {
 public:
  SetlistSidebarRow(int position, std::function<void(int)> jump, QWidget* parent)
      : QWidget(parent), position_(position), jump_(std::move(jump)) {
    setObjectName(QStringLiteral("performance-sidebar-row-%1").arg(position));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(2);
    title_ = new StageTextLine(13, this);
    artist_ = new StageTextLine(11, this);
    column->addWidget(title_);
    column->addWidget(artist_);
    setCursor(Qt::PointingHandCursor);
  }

  // The first call gets past the comparison whatever the arguments, since presented_ is empty
  // until then and the other fields still hold defaults.
  void present(const Song& song, bool current, bool highlighted, const SetlistSidebarLook& look) {
    // A song change re-presents every row; most show what they showed.
    if (presented_ && current == current_ && highlighted == highlighted_ && look == look_ &&
        song.title == presented_->first && song.artist == presented_->second) {
      return;
    }
    presented_ = std::pair(song.title, song.artist);
    current_ = current;
    highlighted_ = highlighted;
    look_ = look;
    title_->setRuns({{song.title, current ? look.accent : look.text, current ? 700 : 500}});
    artist_->setRuns({{song.artist, look.soft, 400}});
    // The layout skips a hidden line, so a song without an artist gets a shorter row instead of a
    // blank gap.
    artist_->setVisible(!song.artist.isEmpty());
    ShortcutTooltip* tooltip = ShortcutTooltip::of(this);
    // The tooltip exists just while the row is highlighted. Looking for one first keeps a row that
    // stays highlighted from getting a second.
    if (highlighted && !tooltip) {
      ShortcutTooltipData data;
      data.message = QStringLiteral("Jump to song");
      data.shortcut = QStringLiteral("Enter");
      new ShortcutTooltip(this, data);
    } else if (!highlighted && tooltip) {
      delete tooltip;
    }
    update();
  }
  bool current() const { return current_; }
  bool highlighted() const { return highlighted_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (current_) {
      QColor tint = look_.accent;
      tint.setAlphaF(0.18F);
      p.fillRect(rect(), tint);
    }
    if (highlighted_) {
      p.setPen(QPen(look_.text, 1.5));
      p.setBrush(Qt::NoBrush);
      // Half of the 1.5 wide pen falls outside the rectangle it draws, so an inset of 0.75 keeps
      // the whole frame within the widget.
      p.drawRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Jumps on release and only with the pointer still over the row, so dragging off cancels the
    // click. Calling an empty jump_ would throw.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && jump_) jump_(position_);
  }

 private:
  int position_;
  std::function<void(int)> jump_;
  StageTextLine* title_;
  StageTextLine* artist_;
  bool current_ = false;
  bool highlighted_ = false;
  SetlistSidebarLook look_;
  // The title and artist shown, once presented.
  std::optional<std::pair<QString, QString>> presented_;
};

SetlistSidebar::SetlistSidebar(std::function<void(int)> jump, QWidget* parent)
    : QScrollArea(parent), jump_(std::move(jump)) {
  setObjectName(QStringLiteral("performance-mode-setlist-sidebar"));
  setFixedWidth(kSidebarWidth);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(true);
  // With focus, QScrollArea would use the arrow and page keys for its own scrolling, and the stage
  // turns pages with those.
  setFocusPolicy(Qt::NoFocus);
  viewport()->setAutoFillBackground(false);
  column_ = new QWidget;
  auto* layout = new QVBoxLayout(column_);
  // The single pixel on the left keeps the rows off the hairline that paintEvent draws there.
  layout->setContentsMargins(1, 8, 0, 8);
  layout->setSpacing(0);
  // The stretch holds a short set at the top. It must stay the last item, because setContents
  // inserts in front of it.
  layout->addStretch();
  setWidget(column_);
  // setWidget turns the fill on; the stage's page shows through.
  column_->setAutoFillBackground(false);
}

QWidget* SetlistSidebar::rowAt(int position) const {
  return position >= 0 && position < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(position)] : nullptr;
}

QWidget* SetlistSidebar::breakAfter(int position) const {
  return position >= 0 && position < static_cast<int>(breaks_.size()) ? breaks_[static_cast<size_t>(position)]
                                                                      : nullptr;
}

void SetlistSidebar::setContents(const SetlistPlayContext& context, std::optional<int> highlighted,
                                 const SetlistSidebarLook& look) {
  auto* layout = static_cast<QVBoxLayout*>(column_->layout());
  const QList<SetlistPlayEntry>& entries = context.entries();
  // Break labels get their colour only when created, so a new look needs new widgets. A new
  // current song or highlight needs none.
  const bool rebuiltRows = rows_.size() != static_cast<size_t>(entries.size()) || look != look_;
  if (rebuiltRows) {
    // Deleting a widget also removes it from the layout, so only the stretch remains and the first
    // row goes in at count() - 1 = 0. The nulls in breaks_ are fine to delete.
    for (QWidget* w : rows_) delete w;
    for (QWidget* w : breaks_) delete w;
    rows_.clear();
    breaks_.clear();
    for (int i = 0; i < entries.size(); ++i) {
      auto* row = new SetlistSidebarRow(i, jump_, column_);
      layout->insertWidget(layout->count() - 1, row);
      rows_.push_back(row);
      QWidget* label = nullptr;
      const QList<std::optional<QString>>& breaks = context.breaksAfter();
      if (i < breaks.size() && breaks.at(i)) {
        auto* line = new StageTextLine(11, column_);
        line->setObjectName(QStringLiteral("performance-sidebar-break-%1").arg(i));
        line->setItalic(true);
        line->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        line->setRuns({{*breaks.at(i), look.faint, 400}});
        line->setContentsMargins(0, 4, 0, 4);
        line->setMinimumHeight(line->sizeHint().height() + 8);
        layout->insertWidget(layout->count() - 1, line);
        label = line;
      }
      // A null is stored too, so that slot i stays the label after row i.
      breaks_.push_back(label);
    }
  }
  look_ = look;
  for (int i = 0; i < entries.size(); ++i) {
    rows_[static_cast<size_t>(i)]->present(entries.at(i).song, i == context.index(), highlighted && *highlighted == i,
                                           look);
  }
  // Compared before highlighted_ is overwritten: going from none to 0 or from 3 to 4 scrolls,
  // while the same highlight again leaves the scroll position alone.
  const bool revealNew = highlighted && highlighted != highlighted_;
  highlighted_ = highlighted;
  if (revealNew) {
    QPointer<QWidget> row = rowAt(*highlighted);
    // New rows have no geometry until the layout runs, so the scroll waits for the event loop.
    // Another setContents may delete the row before then, which the QPointer catches.
    QTimer::singleShot(0, this, [row] {
      if (row) revealKeepVisible(row);
    });
  }
  viewport()->update();
}

void SetlistSidebar::paintEvent(QPaintEvent* event) {
  QScrollArea::paintEvent(event);
  // The scroll area receives its viewport's paint events here, so the painter has to open on the
  // viewport. At x 0.5 a pen of width 1 fills exactly the first pixel column.
  QPainter p(viewport());
  p.setPen(QPen(look_.hairline, 1));
  p.drawLine(QPointF(0.5, 0), QPointF(0.5, viewport()->height()));
}

}  // namespace qv::detail
