#include "screens/setlists/setlist_list_screen.h"

#include "core/background_task.h"
#include "core/listen_while_alive.h"
#include "core/stream_on_worker.h"
#include "db/exit_guard.h"
#include "keyboard/key_texts.h"
#include "keyboard/shortcut_registry.h"
#include "menu/commands.h"
#include "reference/spotify_metadata_service.h"
#include "repositories/repositories.h"
#include "repositories/setlist_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/song_repository.h"
#include "screens/songs/library_loading_placeholder.h"
#include "ui/artwork/generated_art.h"
#include "ui/artwork/song_artwork.h"
#include "ui/foundation/band_scope.h"
#include "ui/library/art_list_rows.h"
#include "ui/library/library_counts.h"
#include "ui/library/library_empty_state.h"
#include "ui/library/library_item_grid.h"
#include "ui/library/library_tile.h"
#include "ui/library/row_details.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/players/player_scopes.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/icon_view.h"

#include <QPainter>
#include <QVBoxLayout>

namespace qv {

namespace {

const QString kSetlistsScreen = QStringLiteral("Setlists");
constexpr qreal kSetlistRowArt = 30;
constexpr int kUnreadDot = 7;
constexpr qreal kSetlistArtRadius = 6;

QString setlistName(const Setlist& setlist) { return setlist.name; }

std::vector<LibrarySort<Setlist>> setlistSorts() {
  LibrarySort<Setlist> title;
  title.label = QStringLiteral("Title");
  title.key = setlistName;
  title.scrollLabel = std::make_shared<const std::function<QString(const Setlist&)>>(
      [](const Setlist& setlist) { return libraryLetterLabel(setlist.name); });
  LibrarySort<Setlist> recent;
  recent.label = QStringLiteral("Recent");
  recent.compare = [](const Setlist& a, const Setlist& b) {
    if (a.updatedAt == b.updatedAt) return 0;
    return a.updatedAt > b.updatedAt ? -1 : 1;
  };
  recent.scrollLabel = std::make_shared<const std::function<QString(const Setlist&)>>(
      [](const Setlist& setlist) { return libraryMonthLabel(setlist.updatedAt); });
  return {title, recent};
}

int songCount(const Setlist& setlist) {
  int count = 0;
  for (const SetlistEntry& entry : setlist.entries)
    if (!entry.isBreak()) ++count;
  return count;
}

// The filled circle of an unread setlist.
class UnreadDot final : public QWidget {
 public:
  UnreadDot() {
    setObjectName(QStringLiteral("setlist-unread-dot"));
    setFixedSize(kUnreadDot, kUnreadDot);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(themeForPainting(this).scheme.primary);
    painter.drawEllipse(rect());
  }
};

}  // namespace

SetlistListScreen::SetlistListScreen(TabScreenInputs inputs, SetlistListNeighbours neighbours, QWidget* parent)
    : TabScreen(parent), inputs_(std::move(inputs)), neighbours_(std::move(neighbours)), sorts_(setlistSorts()) {
  setObjectName(QStringLiteral("setlists-page"));
  if (!neighbours_.openStageView) neighbours_.openStageView = pushPerformanceScreen;
  registerShortcuts();
  LibraryBrowserInputs browser;
  browser.title = kSetlistsScreen;
  browser.searchHint = QStringLiteral("Search setlists");
  browser.bodyBuilder = [this](LibraryBrowser& shown, QWidget* existing) { return buildBody(shown, existing); };
  browser.menuItems = [this] { return toMenuItems(commands(), this); };
  browser.newItemLabel = QStringLiteral("New setlist");
  browser.newItemKeys = primaryCombo(QStringLiteral("N"));
  browser.onNewItem = [this] { runDetached(this, QStringLiteral("new setlist"), createSetlist()); };
  browser.sortLabel = sorts_.current().label;
  browser.nextSortTooltip = QStringLiteral("Sort by ") + sorts_.next().label;
  browser.sortKeys = QStringLiteral("F3");
  browser.onCycleSort = [this] { cycleSort(); };
  browser.tabIndex = inputs_.selectedTab;
  browser.onSelectTab = inputs_.selectTab;
  browser.bandChip = inputs_.bandChip;
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  scaffold_ = new LibraryBrowserScaffold(std::move(browser), this);
  fill->addWidget(scaffold_);

  const Repositories& repositories = *inputs_.repositories;
  listenWhileAlive<QList<Setlist>>(
      this, abandonWatchOnExit(QStringLiteral("setlist list watch"), repositories.setlists().watchAll(inputs_.bandId)),
      [this](const QList<Setlist>& setlists) { setlistsArrived(setlists); }, reportWatchStreamError);
  listenWhileAlive<SetlistSongIndex>(
      this,
      mapOnWorker(abandonWatchOnExit(QStringLiteral("setlist songs watch"),
                                     repositories.songs().watchAllSummaries(inputs_.bandId)),
                  &setlistSongIndexOf),
      [this](const SetlistSongIndex& songs) { songsArrived(songs); }, reportWatchStreamError);
  // Views recorded elsewhere (a detail screen's last save lands after it
  // closed) reach the dots too.
  listenWhileAlive<SetlistReadState>(this, SetlistReadState::recorded(), [this](const SetlistReadState& recorded) {
    readState_ = recorded;
    ++readStateRecords_;
    if (readStateLoaded_) rebuild();
  });
  runDetached(this, QStringLiteral("setlist read state"), loadReadState());
}

SetlistListScreen::~SetlistListScreen() { AppShortcutRegistry::unregisterScreen(kSetlistsScreen, this); }

void SetlistListScreen::setBandChip(BandChipData chip) {
  inputs_.bandChip = std::move(chip);
  rebuild();
}

void SetlistListScreen::setSelectedTab(int tab) {
  inputs_.selectedTab = tab;
  if (scaffold_) scaffold_->setTabIndex(tab);
}

void SetlistListScreen::rebuild() {
  if (scaffold_) scaffold_->rebuild();
}

bool SetlistListScreen::readPermissions() {
  canEdit_ = canEditSetlistsOf(this);
  return canEdit_;
}

void SetlistListScreen::setlistsArrived(const QList<Setlist>& setlists) {
  setlists_ = setlists;
  sortedCache_.clear();
  rebuild();
}

void SetlistListScreen::songsArrived(const SetlistSongIndex& songs) {
  songsArrived_ = true;
  songs_ = songs;
  firstSongs_.clear();
  rebuild();
}

QCoro::Task<> SetlistListScreen::loadReadState() {
  QPointer<SetlistListScreen> self(this);
  std::shared_ptr<const SettingsRepository> settings(inputs_.repositories, &inputs_.repositories->settings());
  const quint64 records = readStateRecords_;
  std::optional<SetlistReadState> loaded;
  std::exception_ptr failure;
  try {
    loaded = co_await SetlistReadState::load(settings);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  // A failed read leaves every setlist unread, but the list still shows.
  readStateLoaded_ = true;
  // A view recorded meanwhile is newer than what this read found.
  if (loaded && readStateRecords_ == records) readState_ = std::move(*loaded);
  rebuild();
  if (failure) std::rethrow_exception(failure);
}

const std::vector<Setlist>& SetlistListScreen::sorted() {
  const int index = sorts_.index();
  auto cached = sortedCache_.find(index);
  if (cached != sortedCache_.end()) return cached.value();
  std::vector<Setlist> list(setlists_->begin(), setlists_->end());
  sorts_.current().sortInPlace(list);
  return sortedCache_.insert(index, std::move(list)).value();
}

std::optional<SongSummary> SetlistListScreen::firstSong(const Setlist& setlist) {
  auto cached = firstSongs_.find(setlist.id);
  if (cached != firstSongs_.end()) return cached.value();
  const SetlistEntry* first = nullptr;
  for (const SetlistEntry& entry : setlist.entries)
    if (!entry.isBreak() && (!first || entry.order < first->order)) first = &entry;
  std::optional<SongSummary> song;
  if (first && songs_.byId.contains(first->songId)) song = songs_.byId.value(first->songId);
  firstSongs_.insert(setlist.id, song);
  return song;
}

std::optional<Setlist> SetlistListScreen::highlightedSetlist() const {
  return browser_ ? browser_->highlighted(visible_) : std::nullopt;
}

void SetlistListScreen::cycleSort() {
  sorts_.cycle();
  if (scaffold_) scaffold_->setSort(sorts_.current().label, QStringLiteral("Sort by ") + sorts_.next().label);
}

QWidget* SetlistListScreen::buildBody(LibraryBrowser& browser, QWidget* existing) {
  browser_ = &browser;
  readPermissions();
  if (!metadata_) metadata_ = SpotifyMetadataScope::resolve(this, inputs_.repositories->oembedCache());
  if (!setlists_) {
    visible_.clear();
    if (qobject_cast<LibraryLoadingPlaceholder*>(existing)) return existing;
    return new LibraryLoadingPlaceholder();
  }
  if (setlists_->isEmpty()) {
    visible_.clear();
    LibraryEmptyStateInputs empty;
    empty.icon = ViewIcon::queueMusicOutlined;
    empty.title = QStringLiteral("No setlists yet");
    if (canEdit_) {
      empty.shortcuts.push_back({primaryCombo(QStringLiteral("N")), QStringLiteral("to create a new setlist")});
      empty.touchHint = QStringLiteral("Tap + to create a setlist");
      empty.actionLabel = QStringLiteral("New setlist");
      empty.actionShortcut = primaryCombo(QStringLiteral("N"));
      empty.onAction = [this] { runDetached(this, QStringLiteral("new setlist"), createSetlist()); };
    }
    empty.shortcuts.push_back({QStringLiteral("F2 or `"), QStringLiteral("opens the menu")});
    empty.focusNode = browser.emptyStateFocusNode();
    return new LibraryEmptyState(std::move(empty));
  }
  // The items wait for the songs and the read state: before them each
  // would show generated art and the unread dot for a frame, and be built
  // once more.
  if (!songsArrived_ || !readStateLoaded_) {
    visible_.clear();
    if (qobject_cast<LibraryLoadingPlaceholder*>(existing)) return existing;
    return new LibraryLoadingPlaceholder();
  }
  const QString query = browser.query();
  visible_.clear();
  for (const Setlist& setlist : sorted())
    if (query.isEmpty() || setlist.name.toLower().contains(query)) visible_.push_back(setlist);
  selectPendingItem<Setlist>(visible_, browser, [](const Setlist& setlist) { return setlist.id; });
  if (visible_.empty()) {
    LibraryEmptyStateInputs empty;
    empty.icon = ViewIcon::searchOff;
    empty.title = QStringLiteral("No setlists match your search");
    empty.shortcuts = {{QStringLiteral("Esc"), QStringLiteral("clears the search")}};
    empty.focusNode = browser.emptyStateFocusNode();
    return new LibraryEmptyState(std::move(empty));
  }
  const int count = static_cast<int>(visible_.size());
  LibraryTileGridInputs grid;
  grid.navigatorKey = browser.navigatorKey();
  grid.listFocusNode = browser.listFocusNode();
  grid.selection = canEdit_ ? browser.selection() : nullptr;
  grid.multiSelect = canEdit_;
  grid.footer = libraryCountLabel(QStringLiteral("setlist"), static_cast<int>(setlists_->size()), count);
  QStringList labels;
  for (const Setlist& setlist : visible_) labels << (*sorts_.current().scrollLabel)(setlist);
  grid.fastScrollLabels = std::make_shared<const QStringList>(labels);
  LibraryItemGridActions<Setlist> actions;
  actions.id = [](const Setlist& setlist) { return setlist.id; };
  actions.open = [this](const Setlist& setlist) {
    runDetached(this, QStringLiteral("open setlist"), openDetail(setlist));
  };
  if (canEdit_) {
    actions.remove = [this](const Setlist& setlist) {
      runDetached(this, QStringLiteral("delete setlist"), confirmAndDelete(setlist));
    };
    grid.onDeleteSelection = [this](QList<ListItemId> ids) {
      runDetached(this, QStringLiteral("delete setlists"), deleteSelection(std::move(ids)));
    };
  }
  actions.build = [this](int index, bool highlighted, std::optional<qreal> tileWidth, bool compact) {
    return itemWidget(index, highlighted, tileWidth, compact);
  };
  return libraryItemGrid(std::move(grid), visible_, std::move(actions), existing, QStringLiteral("setlist-grid"));
}

QWidget* SetlistListScreen::itemWidget(int index, bool highlighted, std::optional<qreal> tileWidth, bool compact) {
  const Setlist setlist = visible_.at(static_cast<size_t>(index));
  const std::optional<SongSummary> first = firstSong(setlist);
  const qreal artSize = tileWidth ? *tileWidth : compact ? kSetlistRowArt : libraryListCardHeight(this);
  QWidget* art = first ? static_cast<QWidget*>(new SongArtwork(*first, metadata_.get(), artSize, kSetlistArtRadius))
                       : new GeneratedArt(setlist.name, artSize);
  art->setObjectName(first ? QStringLiteral("setlist-first-song-art") : QStringLiteral("setlist-generated-art"));
  const QString count = countWithNoun(songCount(setlist), QStringLiteral("song"));
  QWidget* dot = readState_.isUnread(setlist) ? new UnreadDot() : nullptr;
  QPointer<SetlistListScreen> self(this);
  auto open = [self, setlist] {
    if (self) runDetached(self, QStringLiteral("open setlist"), self->openDetail(setlist));
  };
  std::function<void(QPoint)> menu;
  if (canEdit_) {
    menu = [self, setlist](QPoint global) {
      if (self) self->openMenu(setlist, global);
    };
  }
  QWidget* built = nullptr;
  if (tileWidth) {
    LibraryTileInputs tile;
    tile.art = art;
    tile.width = *tileWidth;
    tile.title = setlist.name;
    tile.titleTrailing = dot;
    tile.subtitle = count;
    tile.highlighted = highlighted;
    tile.onTap = open;
    tile.onMenu = menu;
    if (canEdit_) {
      auto* button = new IconButton(ViewIcon::moreVert, 18, 4);
      button->setObjectName(QStringLiteral("setlist-actions"));
      button->setToolTip(QStringLiteral("Setlist actions (Shift+F10)"));
      QObject::connect(button, &QAbstractButton::clicked, button, [button, menu] {
        if (menu) menu(button->mapToGlobal(button->rect().bottomLeft()));
      });
      tile.overlayButtons = {button};
      if (highlighted) highlightedMenuButton_ = button;
    }
    built = new LibraryTile(std::move(tile));
  } else {
    auto tap = [self, index, open] {
      if (!self || !self->browser_) return;
      if (KeyboardListNavigatorState* navigator = shownNavigator(self->browser_->navigatorKey()))
        navigator->move(index);
      open();
    };
    if (compact) {
      built = new CompactArtRow({.art = art,
                                 .title = setlist.name,
                                 .subtitle = count,
                                 .trailing = dot,
                                 .highlighted = highlighted,
                                 .onTap = tap,
                                 .onContextMenu = menu});
    } else {
      built = new ArtListRow({.art = art,
                              .artSize = artSize,
                              .title = setlist.name,
                              .titleTrailing = dot,
                              .subtitle = count,
                              .highlighted = highlighted,
                              .onTap = tap,
                              .onContextMenu = menu});
    }
  }
  built->setObjectName(QStringLiteral("setlist-item-") + setlist.id);
  return built;
}

}  // namespace qv
