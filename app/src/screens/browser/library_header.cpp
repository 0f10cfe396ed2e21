/*
 * Builds the children of the library's top bar from a set of inputs and places them by hand,
 * without a Qt layout. New inputs go through setInputs, which either keeps the children and only
 * places them again or has rebuild make them anew; both ways end in relayout, as does a resize.
 * Relayout measures what the pure functions of library_header_layout need, then sets the geometry
 * from the left with a running `x` and from the right with placeTrailing, and the drag area takes
 * the gap between. Callbacks are read from inputs_ when they fire, so kept children still reach
 * the newest ones.
 */
#include "screens/browser/library_header.h"

#include "keyboard/shortcut_tooltip_spec.h"
#include "menu/app_shortcuts.h"
#include "menu/global_menu_button.h"
#include "menu/menu_states.h"
#include "screens/browser/library_header_layout.h"
#include "ui/band_chip.h"
#include "ui/chrome/top_nav_buttons.h"
#include "ui/chrome/window_controls.h"
#include "ui/chrome/window_drag_area.h"
#include "ui/foundation/plain_text.h"
#include "ui/library/retire_widget.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/search/adaptive_search_field.h"
#include "ui/tab_switcher.h"
#include "ui/tags/tag_filter_chips.h"
#include "ui/tags/tag_filter_controller.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/text_styles.h"
#include "ui/update_available_dialog.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/text_look.h"
#include "updates/update_check_controller.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <cmath>

namespace qv {

namespace {

constexpr int kHeaderHeight = 44;
constexpr int kHeaderPadding = 8;
constexpr int kHeaderGap = 8;
// The gap after the tab switcher. The layout's tabWidth already includes these 12 px, so they are
// taken off again when the switcher is placed.
constexpr int kHeaderTabGap = 12;
constexpr int kHeaderTitleMax = 160;
constexpr int kHeaderUpdateWidth = 48;

// Rounds to the nearest pixel and turns negative widths into 0: 176.4 gives 176 and -3 gives 0.
int whole(qreal value) { return static_cast<int>(std::lround(std::max<qreal>(value, 0))); }

// Runs the callback given last, on a copy: it may give the header new
// inputs while it runs.
template <class F, class... Args>
void latest(const F& callback, Args... args) {
  const F run = callback;
  if (run) run(args...);
}

// Whether `b` builds the same children as `a`: its callbacks are read when
// they run, so only whether each is given counts. A selection row is always
// built anew.
bool sameChildren(const LibraryHeaderInputs& a, const LibraryHeaderInputs& b) {
  // onTabSwitcherHiddenByWidth is left out because no child is built from it; a field that a child
  // is built from must be compared here, or a change to it would leave the old child standing.
  return !a.selection && !b.selection && a.searchField == b.searchField && a.suffixWidth == b.suffixWidth &&
         a.tagFilter == b.tagFilter && a.tabIndex == b.tabIndex && bool(a.onSelectTab) == bool(b.onSelectTab) &&
         a.newItemLabel == b.newItemLabel && a.newItemKeys == b.newItemKeys && bool(a.onNewItem) == bool(b.onNewItem) &&
         a.sortLabel == b.sortLabel && a.sortTooltip == b.sortTooltip && a.sortKeys == b.sortKeys &&
         bool(a.onCycleSort) == bool(b.onCycleSort) && a.hideTabSwitcher == b.hideTabSwitcher &&
         a.bandChip == b.bandChip && a.backTitle == b.backTitle && bool(a.onBack) == bool(b.onBack);
}

// The sort button: the swap-vertical icon and the current sort's label.
QPushButton* sortButton(const LibraryHeaderInputs& in, QWidget* parent) {
  auto* button = new QPushButton(in.sortLabel, parent);
  button->setObjectName(QStringLiteral("library-sort"));
  button->setFlat(true);
  button->setFixedHeight(kHeaderHeight);
  QFont font = button->font();
  font.setPixelSize(12);
  button->setFont(font);
  // The icon is drawn in the current colour and for the current pixel ratio, so a change of either
  // needs a new button; lookNow() records both for that reason.
  button->setIcon(viewIconOf(ViewIcon::swapVert, 20, themeForPainting(parent).scheme.onSurfaceVariant,
                             parent->devicePixelRatioF()));
  // Reached with the Tab key only: a click on the button does not take the focus from the search
  // field.
  button->setFocusPolicy(Qt::TabFocus);
  setShortcutTooltip(button, {.message = in.sortTooltip, .shortcut = in.sortKeys});
  return button;
}

}  // namespace

LibraryHeader::LibraryHeader(LibraryHeaderInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("library-header"));
  setFixedHeight(kHeaderHeight);
  // A newer version found or dismissed changes what fits in the row.
  connect(&UpdateCheckController::instance(), &UpdateCheckController::changed, this, &LibraryHeader::rebuild);
  rebuild();
}

void LibraryHeader::setInputs(LibraryHeaderInputs inputs) {
  // A keystroke gives the same inputs again: the children stay and are only
  // placed, since taking a child out of the window walks every view in the
  // window's focus chain.
  const bool same = sameChildren(inputs_, inputs) && builtLook_ == lookNow();
  // Stored only after the comparison, which needs the old inputs, and stored even when the
  // children stay, since the callbacks may be new ones.
  inputs_ = std::move(inputs);
  if (same) {
    relayout();
  } else {
    rebuild();
  }
}

// Collects what the children take from their surroundings at the time they are built: colours,
// pixel ratio, font and menu controller. Without an AppShortcuts the menu is null and no menu
// button is made; once one is found, the look differs and the next setInputs rebuilds.
LibraryHeader::Look LibraryHeader::lookNow() {
  const ColorScheme& scheme = themeForPainting(this).scheme;
  AppShortcuts* app = AppShortcuts::of(this);
  return {.ink = scheme.onSurface.rgba(),
          .iconInk = scheme.onSurfaceVariant.rgba(),
          .ratio = devicePixelRatioF(),
          .font = font(),
          .menu = app ? app->services().menu : nullptr};
}

QSize LibraryHeader::sizeHint() const { return {600, kHeaderHeight}; }

// isVisibleTo asks whether the child would show if the header itself did, so the answer does not
// depend on the window being open. The loop goes on past hidden children with the same name.
QWidget* LibraryHeader::shown(const QString& key) const {
  // Not only direct children: the band chip stands inside its tour target.
  for (QWidget* child : findChildren<QWidget*>(key))
    if (child->isVisibleTo(this)) return child;
  return nullptr;
}

void LibraryHeader::rebuild() {
  // The search field stays; every other child is made anew from the inputs.
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (child != inputs_.searchField) retireWidget(child);
  }
  // Cleared before building, because most of these children are made only under a condition: a
  // pointer left over would lead relayout to a retired widget.
  back_ = nullptr;
  title_ = nullptr;
  chip_ = nullptr;
  chipTarget_ = nullptr;
  tabs_ = nullptr;
  add_ = nullptr;
  sort_ = nullptr;
  menu_ = nullptr;
  selectionLabel_ = nullptr;
  actions_ = nullptr;
  if (inputs_.searchField) inputs_.searchField->setParent(this);
  // Recorded before the children are made, so that the next setInputs compares with the look they
  // were built in; the menu button below also takes its controller from it.
  builtLook_ = lookNow();
  // Below every other child, so that the buttons keep their clicks.
  drag_ = new WindowDragArea(this);
  drag_->setObjectName(QStringLiteral("library-drag-area"));
  drag_->lower();
  controls_ = new WindowControls(this);
  controls_->setObjectName(QStringLiteral("library-window-controls"));
  update_ = new UpdateIndicatorIcon(QString(), this);
  update_->setObjectName(QStringLiteral("library-update"));
  if (inputs_.backTitle) {
    std::function<void()> back;
    // The closure reads inputs_ when it is clicked and not now, so it calls the handler given last
    // even if the button was built for earlier inputs. The tab, add and sort handlers work the
    // same way.
    if (inputs_.onBack) back = [this] { latest(inputs_.onBack); };
    back_ = new TopNavBackButton(std::move(back), QStringLiteral("Back"), QStringLiteral("Esc"), this);
    back_->setObjectName(QStringLiteral("library-back"));
    title_ = plainLabel(*inputs_.backTitle, this);
    title_->setObjectName(QStringLiteral("library-title"));
    TextStyle style;
    style.size = 15;
    style.weight = 600;
    style.color = themeForPainting(this).scheme.onSurface;
    applyTextStyle(title_, style);
  }
  if (inputs_.bandChip) {
    // Shared by the chip's click and the tour's Next. It looks the band service up at each call
    // and does nothing when there is none.
    auto openHub = [this] {
      if (AppShortcuts* app = AppShortcuts::of(this); app && app->services().band) app->services().band->open(this);
    };
    chip_ = new BandChip(*inputs_.bandChip, false, true, 110, openHub, nullptr);
    // The tour's band hub stop points at the chip; its Next opens the hub as
    // a click does.
    chipTarget_ = new CoachMarkTarget(FirstRunCoachTour::instance(), CoachMarkStopId::bandHubPill, chip_,
                                      {.onNext = openHub}, this);
  }
  // Both are needed: an index without a handler, or a handler without an index, gives no switcher.
  if (inputs_.tabIndex && inputs_.onSelectTab) {
    tabs_ = new TabSwitcher(
        *inputs_.tabIndex, [this](int index) { latest(inputs_.onSelectTab, index); }, false, std::nullopt, false, this);
  }
  if (inputs_.onNewItem) {
    auto* add = new IconButton(ViewIcon::add, 24, 10, {}, this);
    add->setObjectName(QStringLiteral("library-add"));
    add->setFixedSize(kHeaderHeight, kHeaderHeight);
    setShortcutTooltip(add, {.message = inputs_.newItemLabel, .shortcut = inputs_.newItemKeys});
    connect(add, &QAbstractButton::clicked, this, [this] { latest(inputs_.onNewItem); });
    add_ = add;
  }
  if (!inputs_.sortLabel.isEmpty()) {
    sort_ = sortButton(inputs_, this);
    connect(sort_, &QAbstractButton::clicked, this, [this] { latest(inputs_.onCycleSort); });
  }
  if (builtLook_.menu) {
    menu_ = new GlobalMenuButton(*builtLook_.menu, FirstRunCoachTour::instance(), this);
    menu_->setObjectName(QStringLiteral("library-menu"));
  }
  if (inputs_.selection) {
    actions_ = new MultiSelectionActions(*inputs_.selection, this);
  }
  // Qt keeps a child hidden when it is added to a parent that is already visible, so each is shown
  // here. The update indicator is left to placeTrailing, which shows it only for a known newer
  // version. The relayout that follows hides whatever does not fit.
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (child != update_) child->show();
  }
  relayout();
}

void LibraryHeader::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

// Needs a finished rebuild(): drag_, controls_ and update_ are used below without a null check.
void LibraryHeader::relayout() {
  if (inputs_.selection)
    placeSelectionRow();
  else
    placeNormalRow();
}

// Places the row without a selection. The widths added to `x` must equal those that
// libraryHeaderRowLayout counted, or the search field and the trailing buttons would overlap or
// leave a hole.
void LibraryHeader::placeNormalRow() {
  const qreal w = width();
  TagFilterController* tags = inputs_.tagFilter;
  LibraryHeaderRowInputs in;
  in.width = w;
  in.chip = inputs_.bandChip.has_value();
  in.back = inputs_.backTitle.has_value();
  // placeTrailing asks the same question again; both answers have to agree, because the layout
  // reserves 48 px for the indicator and placeTrailing uses them up.
  in.update = UpdateCheckController::instance().latestVersion().has_value();
  in.actions = bool(inputs_.onNewItem) || !inputs_.sortLabel.isEmpty();
  in.tabs = tabs_ != nullptr;
  in.hideTabSwitcher = inputs_.hideTabSwitcher;
  in.tagFilter = tags != nullptr;
  in.tagsActive = tags && !tags->selected().isEmpty();
  in.text = inputs_.searchField && !inputs_.searchField->lineEdit()->text().isEmpty();
  in.suffixWidth = inputs_.suffixWidth;
  // Text is measured here, where the widget is at hand, so that the layout function works on plain
  // numbers alone.
  in.selectedChipsWidth = tags ? tags->namedChipsWidth(this) : 0;
  in.bandNameWidth = inputs_.bandChip ? band_hub_pill::labelWidth(this, inputs_.bandChip->bandName) : 0;
  const LibraryHeaderRowLayout row = libraryHeaderRowLayout(in);

  int x = kHeaderPadding;
  if (back_) {
    back_->setGeometry(x, 0, 56, kHeaderHeight);
    x += 56;
    title_->setVisible(row.titleShown);
    if (row.titleShown) {
      const int titleWidth = std::min(kHeaderTitleMax, title_->sizeHint().width());
      title_->setGeometry(x, 0, titleWidth, kHeaderHeight);
      // The step is fixed at 168, the 160 maximum plus the 8-px gap, even for a shorter title,
      // because the layout reserves just that much.
      x += 168;
    }
  }
  if (chip_) {
    chip_->setName(row.chipShowsName, row.nameWidth);
    // The chip sits inside its tour target, so the target is what gets placed. setName comes
    // first, since the size hint depends on the name shown.
    chipTarget_->setGeometry(x, 0, chip_->sizeHint().width(), kHeaderHeight);
    x += whole(68 + row.nameWidth);
  }
  if (tabs_) {
    tabs_->setVisible(row.tabsShown);
    if (row.tabsShown) {
      tabs_->setState(*inputs_.tabIndex, row.compact, row.tight);
      // In the full form tabWidth is 301: the switcher gets 289 px and `x` moves on by 301.
      tabs_->setGeometry(x, 0, whole(row.tabWidth - kHeaderTabGap), kHeaderHeight);
      x += whole(row.tabWidth);
    }
  }
  // From the right: the window controls, the menu, the update indicator,
  // then the buttons; the search field and the drag area share the rest.
  int right = placeTrailing(row.actionButtons);
  if (inputs_.searchField) {
    // A filling field is measured against the real left edge of the trailing buttons, not the
    // layout's estimate. With right 600, x 200 and a drag strip of 66 it gets 334 px.
    const qreal searchWidth = row.searchFills ? std::max<qreal>(0, right - x - row.fillingDragWidth) : row.searchWidth;
    inputs_.searchField->setFieldWidth(searchWidth);
    inputs_.searchField->setGeometry(x, 0, whole(searchWidth), kHeaderHeight);
    x += whole(searchWidth);
  }
  drag_->setGeometry(x, 0, std::max(0, right - x), kHeaderHeight);
  // The scaffold hears after the frame whether the width hides the tabs;
  // layouts within one turn report once, with the last answer.
  lastHiddenByWidth_ = row.tabsHiddenByWidth;
  if (in.tabs && inputs_.onTabSwitcherHiddenByWidth && !reportPending_) {
    reportPending_ = true;
    QPointer<LibraryHeader> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
          // The flag drops before the callback runs, so a layout set off by the callback can queue
          // a report of its own. A header that is hidden by then reports nothing.
          if (!self) return;
          self->reportPending_ = false;
          if (self->isVisible() && self->inputs_.onTabSwitcherHiddenByWidth)
            self->inputs_.onTabSwitcherHiddenByWidth(self->lastHiddenByWidth_);
        },
        Qt::QueuedConnection);
  }
}

// Places the row shown during a selection: search field, count label and actions from the left,
// then the drag area and the trailing controls.
void LibraryHeader::placeSelectionRow() {
  const MultiSelectionActionsInputs& selection = *inputs_.selection;
  TagFilterController* tags = inputs_.tagFilter;
  const SelectionReserves reserves = MultiSelectionActions::reservesFor(this, selection.count);
  LibrarySelectionRowInputs in;
  in.width = width();
  in.countWidth = reserves.countOnly;
  in.fullWidth = reserves.full;
  in.selectedTags = tags ? static_cast<int>(tags->selected().size()) : 0;
  in.chipsMinimum = tags ? TagFilterChips::minimumWidth(this, in.selectedTags) : 0;
  in.text = inputs_.searchField && !inputs_.searchField->lineEdit()->text().isEmpty();
  in.suffixWidth = inputs_.suffixWidth;
  in.readOnly = selection.readOnly;
  in.tagAction = bool(selection.onTag);
  const LibrarySelectionRowLayout row = librarySelectionRowLayout(in);
  // placeNormalRow does not show all of these again. That is left to rebuild(), which runs when
  // the selection ends because sameChildren is false as soon as either side has a selection.
  for (QWidget* child :
       {static_cast<QWidget*>(back_), static_cast<QWidget*>(title_), static_cast<QWidget*>(chipTarget_),
        static_cast<QWidget*>(tabs_), static_cast<QWidget*>(add_), static_cast<QWidget*>(sort_)}) {
    if (child) child->hide();
  }
  int x = kHeaderPadding;
  if (inputs_.searchField) {
    inputs_.searchField->setFieldWidth(row.searchWidth);
    inputs_.searchField->setGeometry(x, 0, whole(row.searchWidth), kHeaderHeight);
    x += whole(row.searchWidth) + kHeaderGap;
  }
  // The label is made for one given width, so each layout replaces it. It comes after the show
  // loop of rebuild() and therefore has to be shown here.
  retireWidget(selectionLabel_);
  selectionLabel_ = multiSelectionLabel(selection.count, reserves, row.labelWidth, std::nullopt, this);
  selectionLabel_->setGeometry(x, 0, whole(row.labelWidth), kHeaderHeight);
  selectionLabel_->show();
  x += whole(row.labelWidth) + kHeaderGap;
  if (actions_) {
    actions_->setVisible(row.actionSlots > 0);
    // New inputs go to the actions only when the number of slots changes, so a resize within the
    // same number leaves them as they are. The size hint is read afterwards, when it fits the new
    // number.
    if (row.actionSlots > 0 && actions_->inputs().shown != row.actionSlots)
      actions_->setInputs(actions_->withShown(row.actionSlots));
    actions_->setGeometry(x, 0, actions_->sizeHint().width(), kHeaderHeight);
    if (row.actionSlots > 0) x += actions_->sizeHint().width();
  }
  const int right = placeTrailing(false);
  drag_->setGeometry(x, 0, std::max(0, right - x), kHeaderHeight);
}

// Works from the right edge inwards: window controls, menu, update indicator, sort, add. Each
// visible one moves `right` by its own width, and a hidden one takes no room, so the order of
// these blocks is the order on screen.
int LibraryHeader::placeTrailing(bool actionButtons) {
  int right = width();
  right -= kWindowControlsWidth;
  controls_->setGeometry(right, 0, kWindowControlsWidth, kHeaderHeight);
  if (menu_) {
    right -= kHeaderHeight;
    menu_->setGeometry(right, 0, kHeaderHeight, kHeaderHeight);
  }
  // The indicator takes no room while no newer version is known.
  const bool update = UpdateCheckController::instance().latestVersion().has_value();
  update_->setVisible(update);
  if (update) {
    right -= kHeaderUpdateWidth;
    update_->setGeometry(right, 0, kHeaderUpdateWidth, kHeaderHeight);
  }
  if (sort_) {
    sort_->setVisible(actionButtons);
    if (actionButtons) {
      // At least as wide as the bar is high, so a very short label still leaves a 44-px target.
      const int sortWidth = std::max(sort_->sizeHint().width(), kHeaderHeight);
      right -= sortWidth;
      sort_->setGeometry(right, 0, sortWidth, kHeaderHeight);
    }
  }
  if (add_) {
    add_->setVisible(actionButtons);
    if (actionButtons) {
      right -= kHeaderHeight;
      add_->setGeometry(right, 0, kHeaderHeight, kHeaderHeight);
    }
  }
  return right;
}

void LibraryHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const AppTheme& theme = themeForPainting(this);
  // The background goes first, since the hairline is painted over its last pixel row.
  painter.fillRect(rect(), theme.scheme.surface);
  // The pane hairline: only themes whose top bar has a bottom line.
  if (const std::optional<QColor>& line = theme.looks.topBar.bottomLine)
    painter.fillRect(QRect(0, height() - 1, width(), 1), *line);
}

}  // namespace qv
