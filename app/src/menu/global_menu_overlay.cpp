/*
 * Shows the open global menu over its parent and turns hover, clicks and keys into a highlight,
 * stepper changes or one chosen item. An item keeps its index in items_; builtRows_ and rowViews_
 * run in parallel over the visible items outside the footer, and the highlight index counts those
 * rows first, then the footer tiles. Key presses go through handleKey and selections through
 * invoke, which opens a choice list or closes the menu and runs the action. Steps and choices
 * raise the controller's pinned revision, and onRevision brings rows and pinned strip up to date.
 * A change to any part's height must be followed by placePanel.
 */
#include "menu/global_menu_overlay.h"

#include "keyboard/action.h"
#include "keyboard/focus_gate.h"
#include "keyboard/key_activator.h"
#include "keyboard/keyboard_hints.h"
#include "menu/global_menu_rows.h"
#include "ui/control_paint.h"
#include "ui/foundation/after_first_frame.h"
#include "ui/keyboard/key_caps.h"
#include "ui/theme/app_theme.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv::global_menu_detail {
namespace {

constexpr qreal kHeaderTitleSize = 11;
constexpr int kHeaderTitleWeight = 600;
constexpr qreal kHeaderTitleSpacing = 1.1;
constexpr int kPinnedPaddingH = 12;
constexpr int kPinnedPaddingV = 6;

// The ease-out curve of the highlight scroll: cubic (0.25, 0.1), (0.25, 1).
qreal easeOut(qreal t) {
  static const QEasingCurve curve = [] {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1, 1));
    return c;
  }();
  return curve.valueForProgress(t);
}

qreal easeOutCubic(qreal t) { return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t); }

// Qt::KeypadModifier is left out on purpose of the mask, so the keypad's Enter and arrows count as
// plain too.
bool isPlain(const QKeyEvent& event) {
  return !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier));
}

// A 1-high line in outline-variant across the panel.
class PanelRule : public QWidget {
 public:
  explicit PanelRule(QWidget* parent = nullptr) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), outlineVariantOf(themeForPainting(this).scheme));
  }
};

QColor panelColorOf(const ColorScheme& s) { return orElse(s.surfaceContainerHigh, s.surface); }

}  // namespace

// TimedCurve

TimedCurve::TimedCurve(OneShotTimers& timers, std::chrono::milliseconds duration, std::function<qreal(qreal)> ease,
                       std::function<void(qreal)> apply)
    : timers_(timers), duration_(duration), ease_(std::move(ease)), apply_(std::move(apply)) {}

TimedCurve::~TimedCurve() = default;

// Applies the value for 0 before returning, so whatever apply_ touches must exist by now. Calling
// it during a run starts again from zero, the new frame's handle taking the place of the old one
// in frame_.
void TimedCurve::start() {
  elapsed_ = {};
  apply_(ease_(0));
  nextFrame();
}

void TimedCurve::nextFrame() {
  // The last step is cut to what remains, so elapsed_ lands exactly on duration_: with 100 ms and
  // 16 ms frames, six full steps reach 96 and the seventh is 4.
  const std::chrono::milliseconds step = std::min(kMenuAnimationFrame, duration_ - elapsed_);
  frame_ = timers_.start(step, [this, step] {
    // A timer is not destroyed from inside its own callback.
    spent_ = std::move(frame_);
    // Progress adds up the planned steps rather than reading a clock, so late frames stretch the
    // animation instead of skipping part of it.
    elapsed_ += step;
    const qreal t = std::min<qreal>(qreal(elapsed_.count()) / qreal(duration_.count()), 1);
    // The end is exactly 1, not the eased value, which might round to just below it; applyOpening
    // drops its effect only at 1.
    apply_(t >= 1 ? 1 : ease_(t));
    if (t < 1) nextFrame();
  });
}

// MenuPanel

MenuPanel::MenuPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(u"menu-panel"_s);
  setAutoFillBackground(false);
}

void MenuPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), kMenuPanelRadius, kMenuPanelRadius);
  painter.fillPath(shape, panelColorOf(themeForPainting(this).scheme));
}

void MenuPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The corners clip the rows and tiles.
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), kMenuPanelRadius, kMenuPanelRadius);
  // The fill in paintEvent rounds only the panel's own surface; a mask also cuts the children. It
  // is tied to the size, so each resize makes a new one.
  setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

// Accepting keeps a click on a bare part of the panel from reaching the overlay, where a press
// closes the menu.
void MenuPanel::mousePressEvent(QMouseEvent* event) { event->accept(); }
void MenuPanel::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

// NavView

QWidget* NavView::view() const { return row ? static_cast<QWidget*>(row) : static_cast<QWidget*>(tile); }

// The entries built below set either row or tile and leave the other null.
void NavView::setHighlighted(bool highlighted) const {
  if (row) row->setHighlighted(highlighted);
  if (tile) tile->setHighlighted(highlighted);
}

// GlobalMenuOverlay

GlobalMenuOverlay::GlobalMenuOverlay(GlobalMenuController& controller, std::vector<GlobalMenuItem> items,
                                     OneShotTimers& timers, QWidget* parent)
    : QWidget(parent), controller_(controller), items_(std::move(items)), timers_(timers) {
  setObjectName(u"GlobalMenu"_s);
  setFocusPolicy(Qt::StrongFocus);
  // Mouse events the overlay does not accept stop here instead of going on to the host.
  setAttribute(Qt::WA_NoMousePropagation);
  // Collected once, in item order, and without asking visibleWhen. It has to precede buildPanel,
  // because buildFooter makes its tiles from this list.
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
    if (items_[static_cast<std::size_t>(i)].section == MenuSection::app) footerItems_.push_back(i);
  }
  panel_ = new MenuPanel(this);
  panelLayout_ = new QVBoxLayout(panel_);
  panelLayout_->setContentsMargins(0, 0, 0, 0);
  panelLayout_->setSpacing(0);
  buildPanel();
  connect(&controller_, &GlobalMenuController::pinnedControlsRevisionChanged, this, &GlobalMenuOverlay::onRevision);
  // The header counts towards the panel's fixed height, so showing or hiding it calls for a new
  // placement.
  new KeyboardHintsBuilder(this, [this](bool hintsOff) {
    header_->setVisible(!hintsOff);
    placePanel();
  });
  opening_ =
      std::make_unique<TimedCurve>(timers_, kMenuOpenDuration, easeOutCubic, [this](qreal t) { applyOpening(t); });
  // ensureHighlightedVisible sets both ends just before each start. From 40 to 100, an eased t of
  // 0.5 puts the bar at 70.
  scroll_ = std::make_unique<TimedCurve>(timers_, kMenuHighlightScrollDuration, easeOut, [this](qreal t) {
    list_->verticalScrollBar()->setValue(static_cast<int>(std::lround(scrollFrom_ + (scrollTo_ - scrollFrom_) * t)));
  });
  showHighlight();
  // Calls applyOpening(0) at once and through it placePanel, so the panel's parts must all be
  // built before this line.
  opening_->start();
  // The host has noted the previously focused widget before making this overlay, so taking the
  // focus here does not lose it.
  afterFirstFrame(this, [this] { requestFocus(this); });
}

GlobalMenuOverlay::~GlobalMenuOverlay() { dismiss(); }

// The handle is emptied before it is called, so a second call, or one made from inside the closing
// list, does nothing. The host calls this on closing and the destructor calls it again.
void GlobalMenuOverlay::dismiss() {
  if (closeChoiceList_) std::exchange(closeChoiceList_, nullptr)();
}

// Asks each visibleWhen afresh, so the answer may differ from builtRows_; callers compare the two
// to learn whether rows must be rebuilt. With items account, app, a hidden one and view, it gives
// {0, 3}.
std::vector<int> GlobalMenuOverlay::rowItems() const {
  std::vector<int> rows;
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
    const GlobalMenuItem& item = items_[static_cast<std::size_t>(i)];
    if (item.section == MenuSection::app) continue;
    if (item.visibleWhen && !item.visibleWhen()) continue;
    rows.push_back(i);
  }
  return rows;
}

// Position in this list is the highlight index: for rows {0, 3} and footer item 1 it is {0, 3, 1}.
// It agrees with rowViews_ only while builtRows_ is current.
std::vector<int> GlobalMenuOverlay::navItems() const {
  std::vector<int> nav = rowItems();
  nav.insert(nav.end(), footerItems_.begin(), footerItems_.end());
  return nav;
}

// With 5 rows and 3 footer tiles, index 6 is the second tile, and 8 or -1 gives nullptr.
QWidget* GlobalMenuOverlay::navView(int index) const {
  const int rows = static_cast<int>(rowViews_.size());
  if (index >= 0 && index < rows) return rowViews_[static_cast<std::size_t>(index)].view();
  const int k = index - rows;
  if (k >= 0 && k < static_cast<int>(footerViews_.size())) return footerViews_[static_cast<std::size_t>(k)].view();
  return nullptr;
}

// Gives nullptr for footer items and for items without a row at present, as neither are in
// builtRows_. invoke relies on this to tell whether there is a view to anchor to.
QWidget* GlobalMenuOverlay::rowViewOfItem(int item) const {
  for (std::size_t p = 0; p < builtRows_.size(); ++p) {
    if (builtRows_[p] == item) return rowViews_[p].view();
  }
  return nullptr;
}

// Panel

void GlobalMenuOverlay::buildPanel() {
  header_ = new QWidget(panel_);
  header_->setObjectName(u"menu-header"_s);
  auto* headerRow = new QHBoxLayout(header_);
  headerRow->setContentsMargins(16, 10, 12, 6);
  headerRow->setSpacing(8);
  title_ = new MenuLabel(controller_.title().value_or(QString()), kHeaderTitleSize,
                         onSurfaceVariantOf(themeForPainting(this).scheme));
  title_->setWeight(kHeaderTitleWeight);
  title_->setLetterSpacing(kHeaderTitleSpacing);
  // The title's own width is ignored: it takes what the key caps leave over, so a long title does
  // not widen the header.
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  headerRow->addWidget(title_, 1, Qt::AlignVCenter);
  headerRow->addWidget(new KeyCapsLabel(controller_.menuKeysLabel(), false), 0, Qt::AlignVCenter);
  panelLayout_->addWidget(header_);

  pinnedBox_ = new QWidget(panel_);
  auto* pinnedColumn = new QVBoxLayout(pinnedBox_);
  pinnedColumn->setContentsMargins(0, 0, 0, 0);
  pinnedColumn->setSpacing(0);
  panelLayout_->addWidget(pinnedBox_);
  rebuildPinned();

  list_ = new QScrollArea(panel_);
  list_->setObjectName(u"menu-row-list"_s);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setWidgetResizable(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Keeps the focus, and with it the keys, on the overlay; the list is scrolled by moving the
  // highlight.
  list_->setFocusPolicy(Qt::NoFocus);
  list_->viewport()->setAutoFillBackground(false);
  panelLayout_->addWidget(list_, 1);
  buildRowList();

  buildFooter();
}

void GlobalMenuOverlay::rebuildPinned() {
  if (pinnedStrip_) {
    // Hidden at once so they take no more room in the layout, but deleted on a later turn, since
    // the revision change may have been raised from inside one of them.
    for (QWidget* old : pinnedBox_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      old->hide();
      old->deleteLater();
    }
    pinnedStrip_ = nullptr;
  }
  QWidget* controls = controller_.buildPinnedControls(this);
  // A hidden box counts as height 0 in placePanel, so a menu without controls leaves no gap.
  pinnedBox_->setVisible(controls != nullptr);
  if (!controls) return;
  pinnedStrip_ = new QWidget(pinnedBox_);
  pinnedStrip_->setObjectName(u"menu-pinned-strip"_s);
  auto* padded = new QHBoxLayout(pinnedStrip_);
  padded->setContentsMargins(kPinnedPaddingH, kPinnedPaddingV, kPinnedPaddingH, kPinnedPaddingV);
  // The layout makes the strip the parent of the controls, which settles their ownership: they go
  // when the strip goes.
  padded->addWidget(controls);
  pinnedBox_->layout()->addWidget(pinnedStrip_);
  auto* rule = new PanelRule(pinnedBox_);
  pinnedBox_->layout()->addWidget(rule);
  // A child added to a parent already on screen starts hidden. Showing both now lets placePanel
  // measure them in the same pass.
  pinnedStrip_->show();
  rule->show();
}

// Replaces the row views without touching highlight_ or the panel's geometry. Callers follow it
// with showHighlight, as the new views do not know the highlight, and with placePanel for the new
// height.
void GlobalMenuOverlay::buildRowList() {
  builtRows_ = rowItems();
  rowViews_.clear();
  QWidget* content = list_->widget();
  if (!content) {
    content = new QWidget;
    content->setObjectName(u"menu-rows"_s);
    // QScrollArea::setWidget turns the widget's background fill on, so switching it off has to
    // come afterwards.
    list_->setWidget(content);
    // The panel's surface shows through.
    content->setAutoFillBackground(false);
  } else {
    // The old rows go on a later turn: a stepper of theirs may be emitting.
    for (QWidget* old : content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      old->hide();
      old->deleteLater();
    }
    // A widget holds one layout at a time, so the old one must go before the new one is made.
    // Deleting it leaves the widgets it arranged alone.
    delete content->layout();
  }
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  rowViews_.resize(builtRows_.size());
  const auto itemAt = [this](std::size_t p) -> const GlobalMenuItem& {
    return items_[static_cast<std::size_t>(builtRows_[p])];
  };
  for (std::size_t p = 0; p < builtRows_.size();) {
    const GlobalMenuItem& item = itemAt(p);
    if (p > 0) {
      const GlobalMenuItem& previous = itemAt(p - 1);
      // A divider needs a section on both sides: change, change, view gets one before view, while
      // a neighbour without a section gets none.
      if (previous.section && item.section && previous.section != item.section) {
        column->addWidget(new MenuSectionDivider(content));
      }
    }
    // Finds the run [p, end) of compact items sharing a section; two without a section match as
    // well. Three compact look items followed by one compact view item give a line of three tiles,
    // then an ordinary row, since a run of one is no tile line.
    std::size_t end = p + 1;
    if (item.compact) {
      while (end < builtRows_.size() && itemAt(end).compact && itemAt(end).section == item.section) ++end;
    }
    // The two callbacks carry different numbers: hover takes the position among the rows, tap the
    // index into items_. They part ways as soon as a footer or hidden item comes earlier in the
    // list.
    const auto hover = [this](int index) { return [this, index] { setHighlight(index); }; };
    const auto tap = [this](int itemIndex) { return [this, itemIndex] { invoke(itemIndex); }; };
    if (end - p >= 2) {
      auto* line = new QWidget(content);
      line->setObjectName(u"menu-tile-run"_s);
      auto* tiles = new QHBoxLayout(line);
      tiles->setContentsMargins(0, 0, 0, 0);
      tiles->setSpacing(0);
      for (std::size_t q = p; q < end; ++q) {
        const int index = static_cast<int>(q);
        auto* tile = new MenuFooterItem(itemAt(q), hover(index), tap(builtRows_[q]), line);
        tiles->addWidget(tile, 1);
        // line is the direct child of the scrolled content, so its y() is the scroll position; the
        // tile's own y() would be relative to the line.
        rowViews_[q] = {.row = nullptr, .tile = tile, .line = line};
      }
      column->addWidget(line);
    } else {
      const int index = static_cast<int>(p);
      auto* row = new MenuRow(item, controller_, hover(index), tap(builtRows_[p]), content);
      column->addWidget(row);
      rowViews_[p] = {.row = row, .tile = nullptr, .line = row};
    }
    p = end;
  }
  // Takes up spare height at the bottom, so the rows are not spread apart.
  column->addStretch(1);
}

void GlobalMenuOverlay::buildFooter() {
  footer_ = new QWidget(panel_);
  footer_->setObjectName(u"menu-footer"_s);
  auto* column = new QVBoxLayout(footer_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (footerItems_.empty()) {
    column->addSpacing(kMenuEmptyFooterGap);
  } else {
    column->addSpacing(kMenuFooterGap);
    column->addWidget(new PanelRule(footer_));
    auto* line = new QWidget(footer_);
    auto* tiles = new QHBoxLayout(line);
    tiles->setContentsMargins(0, 0, 0, 0);
    tiles->setSpacing(0);
    for (std::size_t k = 0; k < footerItems_.size(); ++k) {
      const int item = footerItems_[k];
      // The footer is built once while rows may be rebuilt, so the hover callback reads the row
      // count when it runs: the second tile is index 6 over 5 rows, and 5 over 4.
      auto* tile = new MenuFooterItem(
          items_[static_cast<std::size_t>(item)], [this, k] { setHighlight(static_cast<int>(rowViews_.size() + k)); },
          [this, item] { invoke(item); }, line);
      tiles->addWidget(tile, 1);
      footerViews_.push_back({.row = nullptr, .tile = tile, .line = line});
    }
    column->addWidget(line);
  }
  panelLayout_->addWidget(footer_);
}

void GlobalMenuOverlay::onRevision() {
  // items_ stays as it was at opening; only changed visibleWhen answers lead to a rebuild. With
  // the same rows the views are kept and refreshed in place.
  if (rowItems() != builtRows_) {
    buildRowList();
  } else {
    for (const NavView& view : rowViews_) {
      if (view.row) view.row->refresh();
    }
  }
  rebuildPinned();
  showHighlight();
  placePanel();
}

void GlobalMenuOverlay::placePanel() {
  const int w = std::max(0, std::min(kMenuPanelMaxWidth, width() - 2 * kMenuPanelMargin));
  const int maxHeight = std::max(0, height() - kMenuPanelTop - kMenuPanelMargin);
  const auto heightOf = [](QWidget* part) {
    // Asks isHidden rather than isVisible because the first placement happens before the overlay
    // is shown, when no part is visible yet but each must count.
    if (!part || part->isHidden()) return 0;
    return part->hasHeightForWidth() ? part->heightForWidth(part->width()) : part->sizeHint().height();
  };
  const int fixed = heightOf(header_) + heightOf(pinnedBox_) + heightOf(footer_);
  const int rows = list_->widget() ? list_->widget()->sizeHint().height() : 0;
  // Header, pinned box and footer keep their height and the list takes the rest, up to its rows.
  // With 600 available and 150 fixed, 700 of rows get 450 and scroll, while 200 of rows get 200
  // and the panel is 350 high.
  const int listHeight = std::clamp(maxHeight - fixed, 0, rows);
  list_->setFixedHeight(listHeight);
  panel_->setGeometry((width() - w) / 2, kMenuPanelTop + static_cast<int>(std::lround(offset_)), w,
                      std::min(maxHeight, fixed + listHeight));
  // The shadow is painted by the overlay around the panel's geometry, so moving the panel means
  // repainting the overlay.
  update();
}

// opacity_ fades the shadow and the graphics effect fades the panel, so both are set from the same
// t. The slide runs out with it: an offset of 8 has shrunk to 6 at t = 0.25.
void GlobalMenuOverlay::applyOpening(qreal t) {
  opacity_ = t;
  offset_ = kMenuOpenSlide * (1 - t);
  if (t < 1) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(panel_->graphicsEffect());
    if (!effect) {
      effect = new QGraphicsOpacityEffect(panel_);
      panel_->setGraphicsEffect(effect);
    }
    effect->setOpacity(t);
  } else {
    // Done: paint without the effect from now on.
    panel_->setGraphicsEffect(nullptr);
  }
  placePanel();
}

void GlobalMenuOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, kMenuScrimAlpha));
  // The panel's shadow, fading in with it.
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF panel = QRectF(panel_->geometry());
  // Four translucent shapes, each larger than the last, overlap so that the shadow is darkest near
  // the panel. It falls mostly downwards: a spread of 8 reaches 8 below, 4 to each side and 2
  // above.
  for (int i = 1; i <= 4; ++i) {
    const qreal spread = i * kMenuPanelElevation / 4;
    QPainterPath ring;
    ring.addRoundedRect(panel.adjusted(-spread / 2, -spread / 4, spread / 2, spread), kMenuPanelRadius + spread / 2,
                        kMenuPanelRadius + spread / 2);
    painter.fillPath(ring, QColor::fromRgbF(0, 0, 0, 0.06 * opacity_));
  }
}

void GlobalMenuOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placePanel();
}

void GlobalMenuOverlay::mousePressEvent(QMouseEvent* event) {
  // A press on the scrim; the panel takes its own.
  event->accept();
  // The host answers the closing by hiding this overlay and deleting it on a later turn, so the
  // handler can still return normally.
  controller_.close();
}

// Highlight

void GlobalMenuOverlay::setHighlight(int index) {
  if (index == highlight_) return;
  highlight_ = index;
  showHighlight();
}

// Sets every view, not just the two that changed, because rows may have just been rebuilt. An
// index beyond both lists highlights nothing.
void GlobalMenuOverlay::showHighlight() {
  const int rows = static_cast<int>(rowViews_.size());
  for (int i = 0; i < rows; ++i) rowViews_[static_cast<std::size_t>(i)].setHighlighted(i == highlight_);
  for (int k = 0; k < static_cast<int>(footerViews_.size()); ++k) {
    footerViews_[static_cast<std::size_t>(k)].setHighlighted(rows + k == highlight_);
  }
}

void GlobalMenuOverlay::ensureHighlightedVisible() {
  // Several moves in one turn share one scroll, which reads highlight_ when it runs and so follows
  // the latest.
  if (scrollQueued_) return;
  scrollQueued_ = true;
  // After the frame that shows the new highlight, when the rows are laid out.
  QTimer::singleShot(0, this, [this] {
    scrollQueued_ = false;
    // Footer tiles lie outside the scrolling list and need no scroll; the rows may also have
    // become fewer since the call.
    if (highlight_ < 0 || highlight_ >= static_cast<int>(rowViews_.size())) return;
    QWidget* line = rowViews_[static_cast<std::size_t>(highlight_)].line;
    QScrollBar* bar = list_->verticalScrollBar();
    scrollFrom_ = bar->value();
    // Brings the line to the top of the list as far as the range allows. With 900 of rows in a 400
    // high list the maximum is 500, so a line at 120 goes to the top and one at 620 stops at 500.
    scrollTo_ = std::clamp(line->y(), bar->minimum(), bar->maximum());
    scroll_->start();
  });
}

// Keys

void GlobalMenuOverlay::keyPressEvent(QKeyEvent* event) { event->setAccepted(handleKey(*event)); }

void GlobalMenuOverlay::keyReleaseEvent(QKeyEvent* event) { event->ignore(); }

bool GlobalMenuOverlay::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    // No application shortcut fires past the open menu.
    event->accept();
    return true;
  }
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Tab moves no focus out of the menu; it goes through the table.
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      // QWidget::event would spend Tab on moving the focus before keyPressEvent saw it, hence the
      // detour here.
      key->setAccepted(handleKey(*key));
      return true;
    }
  }
  return QWidget::event(event);
}

// Returns true for every key press, matched or not, so none goes on to the covered content. The
// order decides between meanings: closing keys, steppers, arrows, Enter, typed characters, then
// other activators.
bool GlobalMenuOverlay::handleKey(const QKeyEvent& event) {
  if (event.type() != QEvent::KeyPress) return false;
  const std::vector<int> nav = navItems();
  const int n = static_cast<int>(nav.size());
  // Starts or restarts at the first entry, also when fewer rows have left the highlight past the
  // end.
  if (highlight_ < 0 || highlight_ >= n) setHighlight(0);
  const int key = event.key();
  if (key == Qt::Key_Escape || key == Qt::Key_QuoteLeft || key == Qt::Key_F2) {
    controller_.close();
    return true;
  }
  // Comes before the check for an empty list because steppers answer their keys whatever is
  // highlighted, even with no row shown.
  if (stepKeys(event)) return true;
  // From here on n is at least 1, which the remainders and the lookups in nav depend on.
  if (n == 0) return true;
  // The views must match nav before highlight_ is used as a position in both.
  if (rowItems() != builtRows_) {
    buildRowList();
    showHighlight();
    placePanel();
  }
  const int rows = static_cast<int>(rowViews_.size());
  const bool plain = isPlain(event);
  if (plain && (key == Qt::Key_Down || key == Qt::Key_Up)) {
    // Wraps at both ends, through rows and footer tiles alike: with n = 8, Down from 7 gives 0 and
    // Up from 0 gives 7.
    setHighlight(key == Qt::Key_Down ? (highlight_ + 1) % n : (highlight_ - 1 + n) % n);
    ensureHighlightedVisible();
    return true;
  }
  if (plain && (key == Qt::Key_Left || key == Qt::Key_Right)) {
    const int direction = key == Qt::Key_Left ? -1 : 1;
    if (highlight_ >= rows) {
      const int footer = n - rows;
      // Wraps within the footer. With 5 rows and 3 tiles, Left from index 5 gives 5 + (0 - 1 + 3)
      // % 3 = 7.
      setHighlight(rows + (highlight_ - rows + direction + footer) % footer);
      return true;
    }
    // On a row that is not compact, Left and Right fall through to the lookups below.
    if (items_[static_cast<std::size_t>(nav[static_cast<std::size_t>(highlight_)])].compact) {
      moveWithinRun(direction);
      return true;
    }
  }
  if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
    const int item = nav[static_cast<std::size_t>(highlight_)];
    // Enter on a stepper row is consumed without effect, since a stepper has two directions and no
    // single action.
    if (!items_[static_cast<std::size_t>(item)].stepper) invoke(item);
    return true;
  }
  // Shift is allowed here because letterItem compares it itself. A printable key ends in this
  // branch even when no item matches.
  if (!(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && !event.text().isEmpty() &&
      event.text().at(0).isPrint()) {
    if (const std::optional<int> item = letterItem(event)) invoke(*item);
    return true;
  }
  if (const std::optional<int> item = activatorItem(event)) invoke(*item);
  return true;
}

// Goes through all items, including hidden and footer ones; the first stepper that accepts the key
// wins, with decrement tried before increment.
bool GlobalMenuOverlay::stepKeys(const QKeyEvent& event) {
  for (const GlobalMenuItem& item : items_) {
    if (item.stepper && (stepOnKey(event, item, false) || stepOnKey(event, item, true))) return true;
  }
  return false;
}

bool GlobalMenuOverlay::stepOnKey(const QKeyEvent& event, const GlobalMenuItem& item, bool increment) {
  const MenuStepperConfig& stepper = *item.stepper;
  const std::vector<KeyActivator>& activators = increment ? stepper.incrementActivators : stepper.decrementActivators;
  if (std::none_of(activators.begin(), activators.end(),
                   [&event](const KeyActivator& a) { return a.accepts(event); })) {
    return false;
  }
  const std::function<void()>& step = increment ? stepper.onIncrement : stepper.onDecrement;
  // At a limit the step is skipped but the key still counts as handled, so it cannot go on to
  // select an item with the same key.
  if ((increment ? stepper.canIncrement() : stepper.canDecrement()) && step) {
    runGuarded(u"menu stepper \"%1\""_s.arg(item.label), step);
  }
  // Also when refused: the pinned controls read the values again.
  controller_.bumpPinnedControlsRevision();
  return true;
}

std::optional<int> GlobalMenuOverlay::letterItem(const QKeyEvent& event) const {
  // Case is dropped from the text and Shift compared on its own, so with Caps Lock on a typed "S"
  // still finds the activator for S without Shift.
  const QString character = event.text().toLower();
  const bool shift = event.modifiers() & Qt::ShiftModifier;
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
    for (const KeyActivator& a : items_[static_cast<std::size_t>(i)].activators) {
      if (a.ctrl || a.alt || a.meta || a.shift != shift) continue;
      if (keyLabel(a.key).toLower() == character) return i;
    }
  }
  return std::nullopt;
}

std::optional<int> GlobalMenuOverlay::activatorItem(const QKeyEvent& event) const {
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
    for (const KeyActivator& a : items_[static_cast<std::size_t>(i)].activators) {
      if (a.accepts(event)) return i;
    }
  }
  return std::nullopt;
}

// Needs highlight_ to be the position of a compact row, which handleKey has checked, and the built
// rows to be current.
void GlobalMenuOverlay::moveWithinRun(int direction) {
  const std::vector<int> rows = rowItems();
  const auto itemAt = [&](int p) -> const GlobalMenuItem& {
    return items_[static_cast<std::size_t>(rows[static_cast<std::size_t>(p)])];
  };
  const GlobalMenuItem& current = itemAt(highlight_);
  const auto inRun = [&](int p) {
    return p >= 0 && p < static_cast<int>(rows.size()) && itemAt(p).compact && itemAt(p).section == current.section;
  };
  int first = highlight_;
  while (inRun(first - 1)) --first;
  int last = highlight_;
  while (inRun(last + 1)) ++last;
  const int length = last - first + 1;
  // Wraps inside the run: for positions 3 to 5, Right from 5 gives 3 + (2 + 1 + 3) % 3 = 3. A run
  // of one stays where it is.
  setHighlight(first + (highlight_ - first + direction + length) % length);
  ensureHighlightedVisible();
}

// Selecting

void GlobalMenuOverlay::invoke(int index) {
  // A copy: closing the menu removes this overlay.
  const GlobalMenuItem item = items_[static_cast<std::size_t>(index)];
  QWidget* view = rowViewOfItem(index);
  const QString what = u"menu item \"%1\""_s.arg(item.label);
  // The list needs a view to anchor to; an item with choices but no row takes the closing path
  // below instead. dismiss() first, so that an earlier list is closed before its handle is
  // overwritten.
  if (item.choices && view) {
    dismiss();
    // The callback captures the controller rather than this overlay, so it does not depend on the
    // overlay still existing.
    GlobalMenuController* controller = &controller_;
    // A list that cannot open (a config without options) leaves no handle.
    runGuarded(what, [&] {
      closeChoiceList_ = showPersistentChoiceList(view, *item.choices, false,
                                                  [controller] { controller->bumpPinnedControlsRevision(); });
    });
    return;
  }
  std::optional<QRect> rowRect;
  if (view && !view->size().isEmpty()) {
    QWidget* window = view->window();
    // Worked out while the menu is still shown. In a window 600 high, a row at y 580 and 48 high
    // is clipped to a height of 20.
    rowRect = QRect(view->mapTo(window, QPoint(0, 0)), view->size()) & window->rect();
  }
  GlobalMenuController& controller = controller_;
  controller.setInvokedRowRect(rowRect);
  // Closing comes before the action, so the host has already handed the focus back when the action
  // runs. After this line only locals are used, not the overlay's members.
  controller.close();
  runGuarded(what, [&item] {
    if (item.onSelected) item.onSelected();
  });
  // The rectangle lasts only until the action returns; an action that does its work later has to
  // copy it first.
  controller.setInvokedRowRect(std::nullopt);
}

}  // namespace qv::global_menu_detail
