/*
 * Builds one setlist's screen, with a top bar over a keyboard-driven list of songs and breaks, and
 * an empty state while no songs are in it. The row data, selection and edits live in the state
 * object, which calls back through hooks; the widget reads that state and redraws from it. A
 * change of rows or the arrival of the band's songs goes through one rebuild, which refreshes the
 * edit right and the durations before the body and bar that read them. A change of selection
 * redraws the bar alone, and a change of art size the body alone. Bar, list and tiles are each
 * kept where possible, so frequent rebuilds stay cheap.
 */
#include "screens/setlists/setlist_detail_screen.h"

#include "core/background_task.h"
#include "core/listen_while_alive.h"
#include "core/stream_on_worker.h"
#include "db/exit_guard.h"
#include "keyboard/early_key_handlers.h"
#include "keyboard/shortcut_registry.h"
#include "menu/commands.h"
#include "menu/global_menu_button.h"
#include "menu/screen_shortcuts.h"
#include "reference/spotify_metadata_service.h"
#include "repositories/repositories.h"
#include "repositories/song_repository.h"
#include "review/review_navigation_observer.h"
#include "screens/browser/library_menu_items.h"
#include "screens/browser/multi_selection_actions.h"
#include "screens/browser/playlist_remove_mark.h"
#include "screens/setlists/setlist_entry_tile.h"
#include "ui/artwork/song_artwork.h"
#include "ui/chrome/app_top_bar.h"
#include "ui/foundation/band_scope.h"
#include "ui/foundation/navigator.h"
#include "ui/foundation/plain_text.h"
#include "ui/foundation/route_observer.h"
#include "ui/foundation/scope.h"
#include "ui/foundation/settings_scopes.h"
#include "ui/library/library_art_size.h"
#include "ui/library/library_counts.h"
#include "ui/library/library_empty_state.h"
#include "ui/library/library_pinch.h"
#include "ui/library/row_details.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/players/player_scopes.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/keyline_mark.h"
#include "ui/widgets/message_bar_host.h"
#include "ui/widgets/shortcut_tooltip.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/theme_watch.h"
#include "ui/widgets/validation_feedback.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace qv {

namespace {

const QString kDetailScreen = QStringLiteral("Setlist Detail");
constexpr qreal kDetailCompactRowHeight = 32;
constexpr int kTopBarButtonIcon = 22;
constexpr int kTopBarButtonPadding = 11;

// The owner is the context object of the click connection, so the action no longer runs once the
// owner is destroyed, even if the button outlives it for a moment.
IconButton* topBarButton(ViewIcon icon, const QString& label, const QString& keys, const QString& name,
                         std::function<void()> run, QWidget* owner) {
  auto* button = new IconButton(icon, kTopBarButtonIcon, kTopBarButtonPadding);
  button->setObjectName(name);
  button->setAccessibleName(label);
  ShortcutTooltipData tip;
  tip.message = label;
  tip.shortcut = keys;
  new ShortcutTooltip(button, tip);
  QObject::connect(button, &QAbstractButton::clicked, owner, [run = std::move(run)] { run(); });
  return button;
}

// The name above the subtitle, each on one line, scaled down together to
// fit the block and never up; the subtitle keeps only the song count while
// the block is narrower than the full subtitle.
class TitleBlock final : public QWidget {
 public:
  TitleBlock(QString name, QString count, QString full, TextStyle nameStyle, TextStyle subtitleStyle,
             std::function<void(const QString&)> shown)
      : nameText_(std::move(name)),
        count_(std::move(count)),
        full_(std::move(full)),
        nameStyle_(std::move(nameStyle)),
        subtitleStyle_(std::move(subtitleStyle)),
        shown_(std::move(shown)) {
    auto* lines = new QVBoxLayout(this);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    name_ = plainLabel(nameText_);
    name_->setObjectName(QStringLiteral("setlist-detail-name"));
    subtitle_ = plainLabel(full_);
    subtitle_->setObjectName(QStringLiteral("setlist-detail-subtitle"));
    applyTextStyle(name_, nameStyle_);
    applyTextStyle(subtitle_, subtitleStyle_);
    // Below their text's width, so that the bar may give the block less.
    for (QLabel* line : {name_, subtitle_}) line->setMinimumWidth(1);
    // Rounded up to whole pixels, because the block's width is an integer: a block exactly this
    // wide holds the full subtitle.
    fullWidth_ = std::ceil(QFontMetricsF(subtitle_->font()).horizontalAdvance(full_));
    lines->addStretch(1);
    lines->addWidget(name_);
    lines->addWidget(subtitle_);
    lines->addStretch(1);
  }
  QLabel* subtitle() const { return subtitle_; }
  // Wide enough for the full subtitle even while it shows the count.
  QSize sizeHint() const override {
    QSize hint = QWidget::sizeHint();
    hint.setWidth(std::max(hint.width(), static_cast<int>(fullWidth_)));
    return hint;
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // The choice is made before any scaling. With a full subtitle 180 wide, a block of 179 shows
    // the count and one of 180 the full text.
    const QString& text = width() < fullWidth_ ? count_ : full_;
    // Reports the chosen text before scaling and eliding, so the listener gets the whole wording
    // and not a shortened one.
    shown_(text);
    // Measured at the styles' own sizes; both lines take the one scale.
    const QFontMetricsF name(nameStyle_.font(font()));
    const QFontMetricsF subtitle(subtitleStyle_.font(font()));
    const qreal naturalWidth = std::max(name.horizontalAdvance(nameText_), subtitle.horizontalAdvance(text));
    const qreal naturalHeight = name.height() + subtitle.height();
    // The tighter side decides. A natural size of 200 by 36 in a block of 150 by 40 gives min(1,
    // 0.75, 1.11) = 0.75, so a name of size 14.5 is drawn at 10.875 and a subtitle of 11 at 8.25.
    qreal scale = 1;
    if (naturalWidth > 0) scale = std::min(scale, width() / naturalWidth);
    if (naturalHeight > 0) scale = std::min(scale, height() / naturalHeight);
    // A block with no width or height yet would give a scale of 0, and a font needs a size above
    // zero.
    scale = std::max(scale, 0.01);
    fit(name_, nameText_, nameStyle_, scale);
    fit(subtitle_, text, subtitleStyle_, scale);
  }

 private:
  // Elides with the scaled font after setting it, since font metrics need not shrink exactly in
  // step with the size and the text could still be slightly too wide.
  void fit(QLabel* line, const QString& text, const TextStyle& style, qreal scale) {
    const QFont font = style.withSize(style.size * scale).font(this->font());
    line->setFont(font);
    line->setText(QFontMetricsF(font).elidedText(text, Qt::ElideRight, width()));
  }

  QString nameText_;
  QString count_;
  QString full_;
  TextStyle nameStyle_;
  TextStyle subtitleStyle_;
  qreal fullWidth_ = 0;
  std::function<void(const QString&)> shown_;
  QLabel* name_ = nullptr;
  QLabel* subtitle_ = nullptr;
};

// Shared by the drawn title and by the width measurement in topBarFacts, so that the decision
// about the add buttons matches what is drawn. The same holds for the subtitle's style below.
TextStyle titleStyleOf(const QColor& color) {
  return TextStyle{.size = 14.5, .weight = QFont::DemiBold, .color = color};
}

TextStyle subtitleStyleOf(const QColor& color) { return TextStyle{.size = 11, .color = color}; }

// "1 song" or "<n> songs" of the song rows.
int songRowCount(const QList<detail::EditableEntry>& rows) {
  int count = 0;
  for (const detail::EditableEntry& row : rows)
    if (!row.entry.isBreak()) ++count;
  return count;
}

}  // namespace

// Sets up the state and its hooks first, then the widgets, and starts the watches last, since
// their values lead into rebuild, which needs the bar and body hosts to exist.
SetlistDetailScreen::SetlistDetailScreen(SetlistDetailInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("setlist-detail"));
  if (!inputs_.openStageView) inputs_.openStageView = pushPerformanceScreen;
  detail::SetlistDetailHooks hooks;
  // The hooks and queued calls hold a guarded pointer, which reads as null once the screen is
  // gone, so a late call does nothing.
  QPointer<SetlistDetailScreen> self(this);
  hooks.selected = [self] { return self ? self->selected() : 0; };
  hooks.selectAfterBuild = [self](int index) {
    if (self) self->selectAfterBuild(index);
  };
  hooks.rowsChanged = [self] {
    if (self) self->rebuild();
  };
  hooks.showMessage = [self](const QString& message) {
    if (self) showValidationMessage(self, message);
  };
  hooks.canEdit = [self] { return self && self->canEdit_; };
  state_ = std::make_unique<detail::SetlistDetailScreenState>(inputs_.repositories, inputs_.setlist, std::move(hooks),
                                                              inputs_.timers ? *inputs_.timers : systemTimers());
  // Only the bar depends on the selection here: it switches between title and selection actions.
  // The body is left as it stands.
  connect(state_->selection(), &ListMultiSelection::changed, this, [this] { rebuildTopBar(); });
  listFocus_ = new FocusNode(this);
  // Without preferences there is no art size at all: the pinch area is left out, the size keys are
  // not handled and compact() stays false.
  if (inputs_.preferences) artSize_ = LibraryArtSizeController::setlistDetail(inputs_.preferences);
  // This handler captures the bare screen pointer, so its registration must not outlast the
  // screen; the destructor drops it first.
  handlers_.push_back(addEarlyKeyHandler([this](QKeyEvent& event) { return handleArtSizeKey(event); }));

  content_ = new QWidget;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  topBar_ = new QWidget;
  topBar_->setObjectName(QStringLiteral("setlist-detail-bar"));
  auto* barFill = new QVBoxLayout(topBar_);
  barFill->setContentsMargins(0, 0, 0, 0);
  bodyHost_ = new QWidget;
  auto* bodyFill = new QVBoxLayout(bodyHost_);
  bodyFill->setContentsMargins(0, 0, 0, 0);
  bodyFill->setSpacing(0);
  column->addWidget(topBar_);
  // A pinch over the whole body steps the art size.
  if (artSize_) {
    pinch_ = new LibraryArtSizePinchArea(bodyHost_, width(), artSize_.get());
    column->addWidget(pinch_, 1);
  } else {
    column->addWidget(bodyHost_, 1);
  }
  // Once the body stands: a restore may end at once.
  if (artSize_) {
    // Connected before the restore starts, so that a stored size arriving at once still redraws
    // the rows with their new height.
    connect(artSize_.get(), &LibraryArtSizeController::changed, this, [this] { rebuildBody(); });
    runDetached(this, QStringLiteral("setlist art size restore"), artSize_->restore());
  }

  registerShortcuts();
  ScreenShortcutsSpec spec;
  spec.screenName = kDetailScreen;
  spec.menuItems = [self] { return self ? self->menuItems() : std::vector<GlobalMenuItem>(); };
  // Escape works in two steps: with rows selected it only clears the selection, and the next press
  // leaves the screen. Back follows the same order below.
  auto escape = [self] {
    if (!self) return;
    if (self->state_->selection()->isNotEmpty()) {
      self->state_->selection()->clear();
      return;
    }
    escapePop(self);
  };
  spec.actions.push_back({CancelIntent, std::make_shared<CallbackAction>(escape)});
  spec.onBack = [self] {
    if (!self) return;
    if (self->state_->selection()->isNotEmpty()) {
      self->state_->selection()->clear();
      return;
    }
    if (Navigator* navigator = Navigator::of(self)) navigator->pop();
  };
  shortcuts_ = new ScreenShortcuts(std::move(spec), content_, this);
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(shortcuts_);

  state_->watchStored();
  // The song index is built from the summaries on a worker, and only the finished index reaches
  // songsArrived. The listener is tied to this screen's life, which is why it may capture the
  // screen directly.
  listenWhileAlive<SetlistSongIndex>(
      this,
      mapOnWorker(abandonWatchOnExit(QStringLiteral("setlist songs watch"),
                                     inputs_.repositories->songs().watchAllSummaries(inputs_.setlist.bandId)),
                  &setlistSongIndexOf),
      [this](const SetlistSongIndex& songs) { songsArrived(songs); }, reportWatchStreamError);
  // Draws what is known before the songs arrive: the bar, and the empty state if the setlist has
  // no songs. Song rows follow from songsArrived.
  rebuild();
  claimFocusOverNextFrames(3);
}

// The key handlers go first because they reach into the state, which is closed last.
SetlistDetailScreen::~SetlistDetailScreen() {
  handlers_.clear();
  AppShortcutRegistry::unregisterScreen(kDetailScreen, this);
  state_->close();
}

bool SetlistDetailScreen::compact() const { return artSize_ && artSize_->value() == 0; }

// Refreshes the cached right that the bar, list and tiles read. If it is lost in the middle of a
// drag, the drag is finished from the event loop and not here, because rebuild is still running.
// The right is read again then, so one that has come back in the meantime leaves the drag alone.
bool SetlistDetailScreen::readCanEdit() {
  const bool was = canEdit_;
  canEdit_ = canEditSetlistsOf(this);
  if (was && !canEdit_ && state_->dragCycle() != detail::SetlistDragCycle::idle) {
    QPointer<SetlistDetailScreen> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
          if (self && !self->canEdit_) self->state_->finishDrag();
        },
        Qt::QueuedConnection);
  }
  return canEdit_;
}

// Before the list exists, and after it is dropped for an empty setlist, the answer is 0, so
// callers still get a usable position.
int SetlistDetailScreen::selected() const { return list_ ? list_->highlightedIndex() : 0; }

// Queued so that the highlight moves after the rebuild now in progress has given the list its new
// rows. The list is looked up again at that time, as the rebuild may have dropped it.
void SetlistDetailScreen::selectAfterBuild(int index) {
  QPointer<SetlistDetailScreen> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, index] {
        if (self && self->list_) self->list_->move(index);
      },
      Qt::QueuedConnection);
}

// Asks for focus once per turn of the event loop: a call with 3 asks at 3, 2 and 1 and stops at 0.
// It ends early once another route is in front, so it does not pull focus away from a screen
// opened in the meantime.
void SetlistDetailScreen::claimFocusOverNextFrames(int frames) {
  if (frames <= 0) return;
  QPointer<SetlistDetailScreen> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, frames] {
        if (!self || !isRouteCurrent(self)) return;
        self->listFocus_->requestFocus();
        self->claimFocusOverNextFrames(frames - 1);
      },
      Qt::QueuedConnection);
}

void SetlistDetailScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Resolved on the first show only; later shows keep the same service.
  if (!metadata_) {
    metadata_ = SpotifyMetadataScope::resolve(this, inputs_.repositories->oembedCache());
    // Rows built before the show get the art source; they stay as built.
    for (SongArtwork* art : findChildren<SongArtwork*>()) art->setMetadataService(metadata_.get());
  }
  // The opener's songs stand in for the watch's first value once the screen
  // stands in its window (its theme, notation and rights are read there).
  if (std::optional<SetlistSongIndex> handed = std::exchange(inputs_.songs, std::nullopt); handed && !songsArrived_)
    songsArrived(*handed);
  // The review prompt waits for a return from a chart to this screen.
  if (QWidget* route = enclosingRoute(this)) ReviewNavigationObserver::instance().registerDestination(route);
}

bool SetlistDetailScreen::event(QEvent* event) {
  // A new theme, or a place under another, recolours the bar and the rows,
  // which were built with the colours of the last. Taken out from under
  // every theme (torn down), they stay as they are.
  if (event->type() == ScopeChangeEvent::type() && findThemeOf(this)) {
    // Before the songs arrive there are no rows to recolour, so the bar alone is built again.
    if (songsArrived_) {
      rebuild();
    } else {
      rebuildTopBar();
    }
  }
  return QWidget::event(event);
}

void SetlistDetailScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (pinch_) pinch_->setStepWidth(window() ? window()->width() : width());
  // The bar depends on the window's width through the room for the title. Most resizes leave its
  // facts equal, and then the call returns without building anything.
  rebuildTopBar();
}

// Watches the list for the end of a press or a cancelled touch and tells the state that the
// pointer side of a drag is over. The event is passed on, so the list still handles it.
bool SetlistDetailScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_ && (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::TouchCancel)) {
    state_->onDragPointerEnd();
  }
  return QWidget::eventFilter(watched, event);
}

// The handler is called ahead of normal key delivery, so it has to check for itself that this
// screen is open, visible, in front and holding the list's focus. Returning false leaves the key
// to others.
bool SetlistDetailScreen::handleArtSizeKey(QKeyEvent& event) {
  if (event.type() != QEvent::KeyPress || !artSize_ || !state_->isOpen() || !isVisible()) return false;
  if (!isRouteCurrent(this) || !listFocus_->hasFocus()) return false;
  return handleLibraryArtSizeKey(event, *artSize_, window() ? window()->width() : width());
}

// The flag has to be set before the rebuild, which otherwise would still hold the rows back. Tags
// are stored first too, since the tiles read them while being built.
void SetlistDetailScreen::songsArrived(const SetlistSongIndex& songs) {
  state_->setSongs(songs.byId);
  bandTags_ = songs.tags;
  songsArrived_ = true;
  rebuild();
}

// The order matters: the edit right and the durations are read by the tiles and by the bar, so
// both are refreshed before either is built. The shortcuts come last, so that their menu reflects
// the new state.
void SetlistDetailScreen::rebuild() {
  readCanEdit();
  durations_ = SetlistDurations::compute(state_->rowEntries(), state_->songs());
  rebuildBody();
  rebuildTopBar();
  if (shortcuts_) shortcuts_->rebuild();
}

// Counts songs and breaks apart and leaves out a kind with none selected, so three songs and one
// break read "3 songs, 1 break selected" and a lone break just "1 break selected".
QString SetlistDetailScreen::selectionLabel() const {
  int songs = 0;
  int breaks = 0;
  for (const detail::EditableEntry& row : state_->rows()) {
    if (!state_->selection()->contains(ListItemId(row.id))) continue;
    row.entry.isBreak() ? ++breaks : ++songs;
  }
  QStringList parts;
  if (songs > 0) parts << countWithNoun(songs, QStringLiteral("song"));
  if (breaks > 0) parts << countWithNoun(breaks, QStringLiteral("break"));
  return parts.join(QStringLiteral(", ")) + QStringLiteral(" selected");
}

// Gathers everything the bar's look depends on into one comparable value. Whatever newly affects
// the bar has to be added here, or rebuildTopBar will take the old bar for current.
SetlistDetailScreen::TopBarFacts SetlistDetailScreen::topBarFacts() {
  TopBarFacts facts;
  facts.canEdit = canEdit_;
  facts.selected = state_->selection()->length();
  if (facts.selected > 0) {
    facts.selection = selectionLabel();
    // Title, colours and widths keep their defaults while rows are selected, so a change in those
    // does not rebuild the selection bar.
    return facts;
  }
  facts.name = state_->setlist().name;
  facts.count = countWithNoun(songRowCount(state_->rows()), QStringLiteral("song"));
  const std::optional<DurationFigure> total =
      std::all_of(state_->rows().begin(), state_->rows().end(),
                  [](const detail::EditableEntry& row) { return row.entry.isBreak(); })
          ? std::nullopt
          : durations_.total();
  facts.full = total ? facts.count + QStringLiteral(" · Total ") + total->label() : facts.count;
  if (total) facts.tooltip = total->tooltip();
  const AppTheme& theme = themeForPainting(this);
  facts.nameColor = theme.scheme.onSurface;
  facts.subtitleColor = theme.scheme.onSurfaceVariant;
  const qreal nameWidth =
      std::ceil(QFontMetricsF(titleStyleOf(facts.nameColor).font(font())).horizontalAdvance(facts.name));
  const qreal subtitleWidth =
      std::ceil(QFontMetricsF(subtitleStyleOf(facts.subtitleColor).font(font())).horizontalAdvance(facts.full));
  const int available = window() ? window()->width() : width();
  const int titleRoom = AppTopBar::titleWidthFor(this, available);
  // The wider line decides. With a name 300 wide, a subtitle of 180 and room for 280, the two add
  // buttons are left out and the title gets their space.
  facts.addButtons = canEdit_ && std::max(nameWidth, subtitleWidth) <= titleRoom;
  return facts;
}

void SetlistDetailScreen::rebuildTopBar() {
  TopBarFacts facts = topBarFacts();
  // A change that leaves the bar as it was (a move, a resize within the
  // same buttons) keeps the bar: building it again costs a frame's time.
  QLayout* fill = topBar_->layout();
  if (shownTopBar_ && *shownTopBar_ == facts && fill->count() > 0) return;
  while (QLayoutItem* item = fill->takeAt(0)) {
    // Deleted later because the rebuild can start from a click in this very bar, such as clearing
    // the selection, whose handler is still running. The layout item belongs to the caller after
    // takeAt and is deleted at once.
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  fill->addWidget(facts.selected > 0 ? selectionTopBar() : plainTopBar(facts));
  shownTopBar_ = std::move(facts);
}

QWidget* SetlistDetailScreen::plainTopBar(const TopBarFacts& facts) {
  const bool addButtons = facts.addButtons;
  // Starts as the full text and is corrected by the title block when it is laid out and picks what
  // fits.
  subtitle_ = facts.full;

  QPointer<SetlistDetailScreen> owner(this);
  auto* title = new TitleBlock(facts.name, facts.count, facts.full, titleStyleOf(facts.nameColor),
                               subtitleStyleOf(facts.subtitleColor), [owner](const QString& shown) {
                                 if (owner) owner->subtitle_ = shown;
                               });
  if (facts.tooltip) title->subtitle()->setToolTip(*facts.tooltip);

  QPointer<SetlistDetailScreen> self(this);
  std::vector<QWidget*> actions;
  actions.push_back(topBarButton(
      ViewIcon::smartDisplay, QStringLiteral("Perform"), QStringLiteral("F5"), QStringLiteral("setlist-perform"),
      [self] {
        if (self) runDetached(self, QStringLiteral("perform"), self->perform());
      },
      this));
  if (addButtons) {
    actions.push_back(topBarButton(
        ViewIcon::add, QStringLiteral("Add songs"), QStringLiteral("F6"), QStringLiteral("setlist-add-songs"),
        [self] {
          if (self) runDetached(self, QStringLiteral("add songs"), self->addSongs());
        },
        this));
    actions.push_back(topBarButton(
        ViewIcon::libraryAddOutlined, QStringLiteral("Insert break"), QStringLiteral("B"),
        QStringLiteral("setlist-insert-break"),
        [self] {
          if (self) runDetached(self, QStringLiteral("insert break"), self->insertBreak());
        },
        this));
  }
  actions.push_back(new GlobalMenuButton(GlobalMenuController::instance(), FirstRunCoachTour::instance()));
  return new AppTopBar({.title = title, .actions = std::move(actions)});
}

// Replaces the title and the setlist's own buttons while rows are selected. Without the edit right
// the actions are marked read-only.
QWidget* SetlistDetailScreen::selectionTopBar() {
  QPointer<SetlistDetailScreen> self(this);
  MultiSelectionActionsInputs selection;
  selection.count = state_->selection()->length();
  selection.readOnly = !canEdit_;
  selection.onSelectAll = [self] {
    if (self && self->list_) self->list_->selectAll();
  };
  selection.deleteIcon = [] { return static_cast<QWidget*>(makePlaylistRemoveMark()); };
  selection.deleteTooltip = QStringLiteral("Remove selected");
  selection.onDelete = [self] {
    if (self) self->removeSelection();
  };
  selection.onClear = [self] {
    if (self) self->state_->selection()->clear();
  };
  selection.shown = canEdit_ ? 3 : 1;
  auto* label = plainLabel(selectionLabel());
  label->setObjectName(QStringLiteral("setlist-selection-label"));
  watchTheme(label, [label](const AppTheme& theme) { applyTextStyle(label, theme.text.titleMedium.withSize(15)); });
  std::vector<QWidget*> actions{new MultiSelectionActions(std::move(selection)),
                                new GlobalMenuButton(GlobalMenuController::instance(), FirstRunCoachTour::instance())};
  return new AppTopBar({.title = label, .actions = std::move(actions)});
}

// Keeps two optional parts in step with the rows: the list, present when there are rows, and the
// empty state, present when there are no songs. A setlist of breaks alone shows both, sharing the
// height one to two with the list on top.
void SetlistDetailScreen::rebuildBody() {
  auto* fill = static_cast<QVBoxLayout*>(bodyHost_->layout());
  const QList<detail::EditableEntry>& rows = state_->rows();
  const bool onlyBreaks =
      std::all_of(rows.begin(), rows.end(), [](const detail::EditableEntry& row) { return row.entry.isBreak(); });
  // The rows wait for the library's songs: before them every song would
  // read "(removed)" for a frame, and each row would be built twice.
  if (!rows.isEmpty() && songsArrived_) {
    // The list is made once and then only given new parameters, so it can carry its own state from
    // one rebuild to the next.
    if (!list_) {
      list_ = new KeyboardListNavigatorState(nullptr, inputs_.timers ? *inputs_.timers : systemTimers());
      list_->setObjectName(QStringLiteral("setlist-entries"));
      list_->installEventFilter(this);
      // Inserted at the top because the empty state may already be in the layout, as when a break
      // is added to an empty setlist.
      fill->insertWidget(0, list_, 1);
      claimFocusOverNextFrames(3);
    }
    QSet<int> breaks;
    for (int i = 0; i < rows.size(); ++i)
      if (rows.at(i).entry.isBreak()) breaks.insert(i);
    KeyboardListNavigator params;
    params.itemCount = static_cast<int>(rows.size());
    params.itemBuilder = [this](QWidget* existing, int index, bool highlighted) {
      return entryTile(existing, index, highlighted);
    };
    // Rows are identified by id and not by position, which lets a selection follow a row that
    // moves. An index outside the current rows has no identity.
    params.itemIdentity = [this](int index) -> std::optional<ListItemId> {
      if (index < 0 || index >= state_->rows().size()) return std::nullopt;
      return ListItemId(state_->rows().at(index).id);
    };
    params.focusNode = listFocus_;
    params.columnMajor = true;
    params.breakIndices = breaks;
    params.itemExtent = compact() ? kDetailCompactRowHeight : libraryListRowHeight(this);
    params.selection = state_->selection();
    params.onOpen = [this](int index) { runDetached(this, QStringLiteral("open entry"), openEntryAt(index)); };
    params.onReorderStart = [this](int index) { state_->dragStarted(index); };
    params.onReorderEnd = [this](int index) { state_->onReorderEnd(index); };
    // Without the edit right these callbacks stay unset, so the list has nothing to call for a
    // removal or a move. The parameters are made anew on each rebuild, so a changed right takes
    // effect there.
    if (canEdit_) {
      params.onDelete = [this](int index) { state_->removeAt(index); };
      params.onDeleteSelected = [this](QList<ListItemId> ids) { removeRows(ids); };
      params.onReorder = [this](int from, int to) { state_->onReorder(from, to); };
    }
    list_->setNavigator(std::move(params));
  } else if (list_ && rows.isEmpty()) {
    // Deletion is deferred since the removal of the last row may come from the list's own
    // callback. The pointer is cleared at once, so that the checks elsewhere already see no list.
    list_->deleteLater();
    list_ = nullptr;
  }
  if (onlyBreaks) {
    if (!empty_) {
      LibraryEmptyStateInputs empty;
      empty.icon = ViewIcon::queueMusicOutlined;
      empty.title = QStringLiteral("No songs yet");
      if (canEdit_) {
        empty.shortcuts.push_back({QStringLiteral("F6"), QStringLiteral("to add songs")});
        empty.shortcuts.push_back({QStringLiteral("B"), QStringLiteral("to insert a break")});
        empty.touchHint = QStringLiteral("Tap + to add songs");
        empty.actionLabel = QStringLiteral("Add songs");
        empty.actionShortcut = QStringLiteral("F6");
        empty.onAction = [self = QPointer<SetlistDetailScreen>(this)] {
          if (self) runDetached(self, QStringLiteral("add songs"), self->addSongs());
        };
      }
      empty.shortcuts.push_back({QStringLiteral("F2 or `"), QStringLiteral("opens the menu")});
      // Without rows the empty state holds the list's node, so F6, B and
      // the menu key work on an empty setlist.
      if (rows.isEmpty()) empty.focusNode = listFocus_;
      auto* view = new LibraryEmptyState(std::move(empty));
      view->setObjectName(QStringLiteral("setlist-empty"));
      empty_ = view;
      fill->addWidget(view, 2);
    }
  } else if (empty_) {
    empty_->deleteLater();
    empty_ = nullptr;
  }
}

// Collects all inputs of a row's tile, reduces them to a key and builds a new widget only if the
// key differs from that of the existing one. Returning the existing widget tells the list to keep
// it.
QWidget* SetlistDetailScreen::entryTile(QWidget* existing, int index, bool highlighted) {
  const detail::EditableEntry& row = state_->rows().at(index);
  EntryTileInputs tile;
  tile.index = index;
  tile.compact = compact();
  tile.entry = row.entry;
  tile.canEdit = canEdit_;
  tile.highlighted = highlighted;
  tile.metadata = metadata_.get();
  tile.notation = ChordNotationScope::read(this);
  if (row.entry.isBreak()) {
    tile.songsInSet = durations_.songsAt(index);
    tile.setFigure = durations_.setAt(index);
  } else if (state_->songs().contains(row.entry.songId)) {
    tile.summary = state_->songs().value(row.entry.songId);
    const SongTagDisplay& tags = bandTags_->displayFor(row.entry.songId);
    tile.tags = tags.tags();
    tile.tagColors = tags.colors();
  }
  QPointer<SetlistDetailScreen> self(this);
  // The callbacks hold the row's id, not its index. A kept tile can stay while rows move around
  // it, so the position is looked up at the time of the click; a negative one means the row is
  // gone.
  const QString rowId = row.id;
  tile.onTap = [self, rowId] {
    if (!self || !self->list_) return;
    const int at = self->state_->indexOfRow(rowId);
    if (at < 0) return;
    self->list_->move(at);
    runDetached(self, QStringLiteral("open entry"), self->openEntryAt(at));
  };
  tile.onRemove = [self, rowId] {
    if (self) self->state_->removeAt(self->state_->indexOfRow(rowId));
  };
  if (tile.summary) {
    // Copies the summary into the callback, which runs long after the tile's inputs have been
    // handed over.
    tile.onOverride = [self, rowId, song = *tile.summary] {
      if (self) runDetached(self, QStringLiteral("entry override"), self->editOverride(rowId, song));
    };
  }
  tile.onToggleSelection = [self, rowId] {
    if (self) self->state_->selection()->toggle(ListItemId(rowId));
  };
  tile.selected = state_->selection()->contains(ListItemId(rowId));
  // The same height the list is given as its item extent, and part of the key, so a change of art
  // size builds the row again.
  const qreal extent = compact() ? kDetailCompactRowHeight : libraryListRowHeight(this);
  // A row whose inputs did not change is kept: a change rebuilds only the
  // rows it touched.
  EntryTileKey key = entryTileKey(tile, rowId, extent, themeForPainting(this));
  if (const EntryTileKey* built = entryTileKeyOf(existing); built && *built == key) return existing;
  QWidget* made = buildEntryTile(std::move(tile), this);
  keepEntryTileKey(made, std::move(key));
  return made;
}

}  // namespace qv
