/*
 * Shows a band's trashed songs and setlists and lets the user restore them or delete them for
 * good. A watched stream fills list_, and each delivery rebuilds the scaffold, whose body comes
 * from buildBody: an empty state, or a grid whose items itemWidget makes or reuses. Taps, keys,
 * buttons and menus all lead to the coroutines restore and confirmAndPurge, which read the
 * permissions again before they write. Both may outlive the screen while they wait, so they check
 * that it still exists before touching it.
 */
#include "screens/trash/trash_screen.h"

#include "chordpro/notation.h"
#include "core/background_task.h"
#include "core/clock.h"
#include "core/listen_while_alive.h"
#include "db/exit_guard.h"
#include "keyboard/shortcut_registry.h"
#include "menu/commands.h"
#include "menu/keyboard_dialogs.h"
#include "menu/settings_commands.h"
#include "records/band_tags.h"
#include "records/entity_limits.h"
#include "records/local_identity.h"
#include "reference/spotify_metadata_service.h"
#include "repositories/repositories.h"
#include "repositories/setlist_repository.h"
#include "repositories/setlist_sync_store.h"
#include "repositories/settings_repository.h"
#include "repositories/song_repository.h"
#include "repositories/song_sync_store.h"
#include "repositories/trash/trash_purge.h"
#include "repositories/trash/trash_streams.h"
#include "screens/songs/song_action_menu.h"
#include "screens/trash/trash_item_texts.h"
#include "ui/artwork/generated_art.h"
#include "ui/artwork/song_artwork.h"
#include "ui/foundation/band_scope.h"
#include "ui/foundation/settings_scopes.h"
#include "ui/library/art_list_rows.h"
#include "ui/library/library_empty_state.h"
#include "ui/library/library_item_grid.h"
#include "ui/library/library_tile.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/lists/virtual_list_view.h"
#include "ui/players/player_scopes.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/message_bar_host.h"
#include "ui/widgets/validation_feedback.h"

#include <qcoro/qcorofuture.h>
#include <QEvent>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace qv {

namespace {

const QString kTrashScreen = QStringLiteral("Trash");
// The share of opacity the items keep; the cover is painted with the rest, 0.4.
constexpr qreal kTrashDim = 0.6;
constexpr qreal kTrashCompactArt = 30;
constexpr qreal kTrashListArt = 64;
// Tile widths from which the age text and the short "left" text have room; trashTile uses them to
// choose where the age is told.
constexpr qreal kTrashSubtitleFrom = 190;
constexpr qreal kTrashMetaFrom = 150;

// What a built trash item shows: a layout pass over the same items (a
// keystroke, a scroll) keeps their views instead of building each again.
struct TrashItemLook {
  // The list's generation. Views capture a copy of their item, so a new delivery must replace them
  // even when the id and texts are the same.
  quint64 items = 0;
  QString id;
  bool highlighted = false;
  // The tile width; -1 a list row, -2 a compact row.
  qreal width = 0;
  QString subtitle;
  bool restorable = false;
  bool purgeable = false;
  ChordNotation notation = ChordNotation::standard;
  bool operator==(const TrashItemLook& other) const = default;
};

// The dynamic property under which a built view carries its look.
const char* const kTrashItemLook = "trashItemLook";

QString quoted(const QString& title) { return QLatin1Char('"') + title + QLatin1Char('"'); }

// Dims the list's viewport by covering it with its page colour at the
// part of opacity the items give up: over the plain page that is what an
// opacity effect draws, without drawing every frame of the items into a
// picture of its own first and blending it back. The cover takes no mouse
// events, so the items under it keep their clicks, hovers and tooltips.
const QString kTrashDimCover = QStringLiteral("trash-dim-cover");

// A sibling of the viewport, not its child, so scrolling the content does not move it. The list
// owns both, and the event filter keeps the cover at the viewport's place and size.
class TrashDimCover final : public QWidget {
 public:
  explicit TrashDimCover(QAbstractScrollArea* list) : QWidget(list), viewport_(list->viewport()) {
    setObjectName(kTrashDimCover);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    viewport_->installEventFilter(this);
    follow();
    show();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == viewport_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) follow();
    // Only observes: the viewport still handles its own events.
    return false;
  }
  void paintEvent(QPaintEvent* event) override {
    // Read at each paint, so a changed palette needs no notice here. With a cover alpha of 0.4, an
    // item's pixel ends as 60% item and 40% page.
    QColor page = viewport_->palette().color(QPalette::Window);
    page.setAlphaF(static_cast<float>(1 - kTrashDim));
    QPainter(this).fillRect(event->rect(), page);
  }

 private:
  void follow() {
    setGeometry(viewport_->geometry());
    // Keeps the cover above the viewport, which it would otherwise be hidden behind.
    raise();
  }

  QWidget* viewport_;
};

QWidget* trashArt(const TrashedItem& item, qreal size, SpotifyMetadataService* metadata) {
  // Songs can look up their cover through the metadata service; a setlist has no such source and
  // gets art generated from its label.
  if (const TrashedSong* song = item.song()) return new SongArtwork(song->song.toSummary(), metadata, size, 4);
  return new GeneratedArt(item.label(), size);
}

IconButton* trashButton(ViewIcon icon, const QString& tip, const QString& keys, std::function<void()> run) {
  auto* button = new IconButton(icon, 18, 6);
  button->setToolTip(tip);
  button->setProperty("shortcutHint", keys);
  // The name follows from the tooltip: exactly "Restore" gives the restore name, any other tip the
  // delete name. Changing that tip means changing this test too.
  button->setObjectName(tip == QStringLiteral("Restore") ? QStringLiteral("trash-restore")
                                                         : QStringLiteral("trash-delete-forever"));
  // The button is the connection's context, so the stored action goes away with it.
  QObject::connect(button, &QAbstractButton::clicked, button, [run = std::move(run)] { run(); });
  return button;
}

// Fills in just the label and description; nothing here binds a key.
ShortcutEntry trashKeys(QString keys, QString description) {
  ShortcutEntry entry;
  entry.keysLabel = std::move(keys);
  entry.description = std::move(description);
  return entry;
}

}  // namespace

TrashScreen::TrashScreen(TrashScreenInputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("trash-page"));
  // The permissions must be known before the shortcuts are registered, as they decide which
  // entries are listed.
  readPermissions();
  registerShortcuts();
  LibraryBrowserInputs browser;
  browser.title = kTrashScreen;
  browser.searchHint = QStringLiteral("Search Trash");
  browser.headerTitle = QStringLiteral("Trash");
  browser.menuItems = [this] { return menuItems(); };
  browser.canDeleteSelection = true;
  browser.bodyBuilder = [this](LibraryBrowser& shown, QWidget* existing) { return buildBody(shown, existing); };
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  scaffold_ = new LibraryBrowserScaffold(std::move(browser), this);
  fill->addWidget(scaffold_);
  // Listening starts after scaffold_ is set, because an arriving list rebuilds it; the same holds
  // for the band rule loaded below.
  listenWhileAlive<QList<TrashedItem>>(
      this, abandonWatchOnExit(QStringLiteral("trash list watch"), watchTrash(*inputs_.repositories, inputs_.bandId)),
      [this](const QList<TrashedItem>& items) { itemsArrived(items); }, reportWatchStreamError);
  runDetached(this, QStringLiteral("trash rule"), loadBandRule());
}

// Uses the same name and owner as registerShortcuts, so the registration ends with the screen.
TrashScreen::~TrashScreen() { AppShortcutRegistry::unregisterScreen(kTrashScreen, this); }

// Reads how long the band keeps its trash and whether the cloud keeps it too. Until both are
// known, items are labelled with the members' initial values.
QCoro::Task<> TrashScreen::loadBandRule() {
  StillThere alive(this);
  // QCoro tasks start when called, so both reads are under way before the first is awaited.
  QCoro::Task<qint64> days = effectiveTrashRetentionDays(*inputs_.repositories, inputs_.bandId);
  QCoro::Task<bool> cloud = bandKeepsCloudTrash(*inputs_.repositories, inputs_.bandId);
  const qint64 retention = co_await std::move(days);
  const bool keeps = co_await std::move(cloud);
  // The screen may have closed during the waits, so no member is touched before this check.
  // Unchanged values then skip the rebuild.
  if (!alive) co_return;
  if (retention == retentionDays_ && keeps == keepsCloudTrash_) co_return;
  retentionDays_ = retention;
  keepsCloudTrash_ = keeps;
  scaffold_->rebuild();
}

void TrashScreen::itemsArrived(const QList<TrashedItem>& items) {
  list_.setItems(items);
  scaffold_->rebuild();
}

// Copies the permissions from the surrounding scopes into members. They can change while the
// screen is open, so the body, the menu and both write actions call this first.
void TrashScreen::readPermissions() {
  canEdit_ = canEditOf(this);
  canEditSetlists_ = canEditSetlistsOf(this);
  canDeleteForever_ = canDeleteForeverOf(this);
}

// Songs and setlists have separate edit rights: a user who may edit only setlists can restore a
// setlist but not a song.
bool TrashScreen::mayRestore(const TrashedItem& item) const { return item.song() ? canEdit_ : canEditSetlists_; }

void TrashScreen::registerShortcuts() {
  std::vector<ShortcutEntry> entries;
  entries.push_back(
      trashKeys(QStringLiteral("A-Z 0-9"), QStringLiteral("Start filtering, even while the list has focus")));
  entries.push_back(trashKeys(QStringLiteral("Esc"), QStringLiteral("Clear the search filter")));
  entries.push_back(trashKeys(QStringLiteral("+ / -"), QStringLiteral("Bigger / smaller art")));
  if (canEdit_ || canEditSetlists_)
    entries.push_back(trashKeys(QStringLiteral("Enter"), QStringLiteral("Restore highlighted item")));
  if (canDeleteForever_)
    entries.push_back(trashKeys(QStringLiteral("Delete"), QStringLiteral("Delete highlighted item forever")));
  // Points at the settings but shares ownership of the repositories, so the command keeps them
  // alive for as long as it holds this pointer.
  const std::shared_ptr<const SettingsRepository> settings(inputs_.repositories, &inputs_.repositories->settings());
  entries.push_back(standardSettingsCommand(this, settings).toShortcutEntry(this));
  AppShortcutRegistry::registerScreen(kTrashScreen, std::move(entries), this);
}

std::vector<GlobalMenuItem> TrashScreen::menuItems() {
  readPermissions();
  // The commands may outlive the screen, so they hold a guarded pointer and test it before use.
  QPointer<TrashScreen> self(this);
  // Looks the item up when the command runs, not when the menu is built, and gives nothing if the
  // screen or browser is missing or no item is highlighted.
  auto highlighted = [self]() -> std::optional<TrashedItem> {
    if (!self || !self->browser_) return std::nullopt;
    return self->browser_->highlighted(self->list_.visible());
  };
  std::vector<Command> commands;
  Command restore;
  restore.id = QStringLiteral("trash.restoreHighlighted");
  restore.label = QStringLiteral("Restore highlighted item");
  restore.icon = ViewIcon::restartAlt;
  restore.keysLabel = QStringLiteral("Enter");
  restore.showInMenu = true;
  // Either right enables the command, since the highlighted item's kind is not known yet;
  // restore() then checks the right for that item.
  restore.enabledWhen = [self] { return self && (self->canEdit_ || self->canEditSetlists_); };
  restore.action = [self, highlighted](QWidget*) {
    if (std::optional<TrashedItem> item = highlighted())
      runDetached(self, QStringLiteral("restore"), self->restore(*item));
  };
  commands.push_back(std::move(restore));
  Command purge;
  purge.id = QStringLiteral("trash.purgeHighlighted");
  purge.label = QStringLiteral("Delete highlighted item forever");
  purge.icon = ViewIcon::deleteOutlined;
  purge.keysLabel = QStringLiteral("Delete");
  purge.showInMenu = true;
  purge.enabledWhen = [self] { return self && self->canDeleteForever_; };
  purge.action = [self, highlighted](QWidget*) {
    if (std::optional<TrashedItem> item = highlighted())
      runDetached(self, QStringLiteral("delete forever"), self->confirmAndPurge(*item));
  };
  commands.push_back(std::move(purge));
  const std::shared_ptr<const SettingsRepository> settings(inputs_.repositories, &inputs_.repositories->settings());
  commands.push_back(standardSettingsCommand(this, settings));
  return toMenuItems(commands, this);
}

// Builds what the scaffold shows below its header for the current query. It remembers the browser
// for the menu's highlight, then chooses between an empty trash, a search without matches and the
// grid. The existing body is handed on to the grid so that it can be reused.
QWidget* TrashScreen::buildBody(LibraryBrowser& browser, QWidget* existing) {
  browser_ = &browser;
  readPermissions();
  // Resolved once and kept, so artwork built later shares one service.
  if (!metadata_) metadata_ = SpotifyMetadataScope::resolve(this, inputs_.repositories->oembedCache());
  if (list_.items().isEmpty()) {
    // filter() is not called on this path, so the last visible items must be dropped here; the
    // menu would otherwise still look for its highlight among them.
    list_.clearVisible();
    return new LibraryEmptyState({.icon = ViewIcon::deleteOutlined,
                                  .title = QStringLiteral("Trash is empty"),
                                  .focusNode = browser.emptyStateFocusNode()});
  }
  const std::vector<TrashedItem>& visible = list_.filter(browser.query());
  if (visible.empty()) {
    return new LibraryEmptyState({.icon = ViewIcon::deleteOutlined,
                                  .title = QStringLiteral("No matches"),
                                  .shortcuts = {{QStringLiteral("Esc"), QStringLiteral("clears the search")}},
                                  .focusNode = browser.emptyStateFocusNode()});
  }
  LibraryTileGridInputs grid;
  grid.navigatorKey = browser.navigatorKey();
  grid.listFocusNode = browser.listFocusNode();
  grid.selection = nullptr;
  grid.multiSelect = false;
  LibraryItemGridActions<TrashedItem> actions;
  actions.id = [](const TrashedItem& item) { return item.id(); };
  // Opening an item means restoring it. The coroutine takes the item by value, so it does not
  // depend on the grid's reference while it waits.
  actions.open = [this](const TrashedItem& item) { runDetached(this, QStringLiteral("restore"), restore(item)); };
  // Without the right, the remove action stays unset.
  if (canDeleteForever_) {
    actions.remove = [this](const TrashedItem& item) {
      runDetached(this, QStringLiteral("delete forever"), confirmAndPurge(item));
    };
  }
  actions.buildOver = [this](QWidget* existing, int index, bool highlighted, std::optional<qreal> tileWidth,
                             bool compact) { return itemWidget(existing, index, highlighted, tileWidth, compact); };
  auto* shown = static_cast<LibraryTileGrid*>(
      libraryItemGrid(std::move(grid), visible, std::move(actions), existing, QStringLiteral("trash-grid")));
  // Every item is dimmed by one cover over the list's viewport.
  if (VirtualListView* list = shown->navigator()->view();
      !list->findChild<QWidget*>(kTrashDimCover, Qt::FindDirectChildrenOnly))
    new TrashDimCover(list);
  return shown;
}

QWidget* TrashScreen::itemWidget(QWidget* existing, int index, bool highlighted, std::optional<qreal> tileWidth,
                                 bool compact) {
  // The index refers to the last filter result, the same list the grid was given; at() throws if
  // the two ever disagree.
  const TrashedItem& item = list_.visible().at(static_cast<size_t>(index));
  const TrashItemSubtitle subtitle = trashItemSubtitle(item, retentionDays_, keepsCloudTrash_, appClock().nowUtc());
  const bool restorable = mayRestore(item);
  TrashItemLook look;
  look.items = list_.generation();
  look.id = item.id();
  look.highlighted = highlighted;
  look.width = tileWidth ? *tileWidth : (compact ? -2 : -1);
  // The text is part of the look, so a view is built again once "3d ago" has become "4d ago".
  look.subtitle = subtitle.full();
  look.restorable = restorable;
  look.purgeable = canDeleteForever_;
  look.notation = ChordNotationScope::read(this);
  // The view passed in shows the same item (the list keys its views by id).
  if (existing && existing->property(kTrashItemLook).value<TrashItemLook>() == look) return existing;
  QWidget* built = tileWidth ? trashTile(item, subtitle, highlighted, *tileWidth, restorable)
                             : trashRow(item, subtitle, highlighted, compact, restorable, look.notation);
  // Stored for the next pass. A view without this property reads as a default look with generation
  // 0, which cannot match, because the first delivery already counts as 1.
  built->setProperty(kTrashItemLook, QVariant::fromValue(look));
  return built;
}

// Builds a grid tile. The callbacks hold a copy of the item and a guarded pointer to the screen,
// so they stay valid when the list changes or the screen closes.
QWidget* TrashScreen::trashTile(const TrashedItem& item, const TrashItemSubtitle& subtitle, bool highlighted,
                                qreal size, bool restorable) {
  QPointer<TrashScreen> self(this);
  std::function<void()> onRestore = [self, item] {
    if (self) runDetached(self, QStringLiteral("restore"), self->restore(item));
  };
  std::function<void()> onPurge = [self, item] {
    if (self) runDetached(self, QStringLiteral("delete forever"), self->confirmAndPurge(item));
  };
  LibraryTileInputs tile;
  tile.art = trashArt(item, size, metadata_.get());
  tile.width = size;
  tile.title = item.label();
  tile.subtitle = subtitle.full();
  // From 150 up to but not including 190, the tile gets the short text as well: a 170 wide tile
  // carries "28d left".
  if (size >= kTrashMetaFrom && size < kTrashSubtitleFrom) tile.meta = subtitle.left;
  tile.highlighted = highlighted;
  tile.onTap = onRestore;
  // Below 150 the button is there even for a user without any rights, because the menu is then
  // where the age can be read.
  if (restorable || canDeleteForever_ || size < kTrashMetaFrom) {
    std::vector<LibraryMenuEntry> entries;
    // A disabled entry, used as a line of text and not as a choice.
    if (size < kTrashMetaFrom) entries.push_back({.label = subtitle.full(), .enabled = false});
    if (restorable) entries.push_back({.label = QStringLiteral("Restore"), .onChosen = onRestore});
    if (canDeleteForever_) entries.push_back({.label = QStringLiteral("Delete forever"), .onChosen = onPurge});
    auto* button = new IconButton(ViewIcon::moreVert, 18, 4);
    button->setObjectName(QStringLiteral("trash-item-actions"));
    button->setToolTip(QStringLiteral("Item actions"));
    // The entries are copied into the click handler and into onMenu, so both open the same menu:
    // one below the button, the other at the pointer.
    QObject::connect(button, &QAbstractButton::clicked, button, [self, button, entries] {
      if (self) showSongActionMenu(self, entries, button->mapToGlobal(button->rect().bottomLeft()));
    });
    tile.overlayButtons = {button};
    tile.onMenu = [self, entries](QPoint global) {
      if (self) showSongActionMenu(self, entries, global);
    };
  }
  auto* built = new LibraryTile(std::move(tile));
  built->setObjectName(QStringLiteral("trash-tile-") + item.id());
  return built;
}

// Builds a list row in its compact or full form. Both share the title, second line, buttons and
// tap action, and differ in the size of the art and in how the tempo is written.
QWidget* TrashScreen::trashRow(const TrashedItem& item, const TrashItemSubtitle& subtitle, bool highlighted,
                               bool compact, bool restorable, ChordNotation notation) {
  QPointer<TrashScreen> self(this);
  std::function<void()> onRestore = [self, item] {
    if (self) runDetached(self, QStringLiteral("restore"), self->restore(item));
  };
  // Key and tempo with the tags; no badge and no capo.
  ArtListRowMetaParts meta;
  QString artist;
  if (const TrashedSong* song = item.song()) {
    artist = song->song.artist;
    // An empty key is treated like a missing one; otherwise it is written in the notation the user
    // chose.
    if (song->song.songKey && !song->song.songKey->isEmpty()) meta.songKey = displayKey(*song->song.songKey, notation);
    if (song->song.tempo)
      meta.tempo = QString::number(*song->song.tempo) + (compact ? QString() : QStringLiteral(" bpm"));
    // Stays inside the song branch, because tagDisplayOf reads the item's song without testing for
    // one.
    const SongTagDisplay& tags = list_.tagDisplayOf(item);
    meta.tags = tags.tags();
    meta.tagColors = tags.colors();
  }
  auto* buttons = new QWidget();
  auto* line = new QHBoxLayout(buttons);
  line->setContentsMargins(0, 0, 4, 0);
  line->setSpacing(0);
  // A button is added just for what the user may do; without rights the holder stays empty.
  if (restorable)
    line->addWidget(trashButton(ViewIcon::restartAlt, QStringLiteral("Restore"), QStringLiteral("Enter"), onRestore));
  if (canDeleteForever_) {
    line->addWidget(
        trashButton(ViewIcon::deleteOutlined, QStringLiteral("Delete forever"), QStringLiteral("Delete"), [self, item] {
          if (self) runDetached(self, QStringLiteral("delete forever"), self->confirmAndPurge(item));
        }));
  }
  // The artist takes the second line when there is one. Setlists, and songs without an artist,
  // show the age there instead; the tooltip below carries it for every row.
  const std::optional<QString> second = artist.isEmpty() ? subtitle.full() : artist;
  QWidget* built = nullptr;
  if (compact) {
    CompactArtRowInputs row;
    row.art = trashArt(item, kTrashCompactArt, metadata_.get());
    row.title = item.label();
    row.subtitle = second;
    row.parts = meta;
    row.trailing = buttons;
    row.highlighted = highlighted;
    row.onTap = onRestore;
    built = new CompactArtRow(std::move(row));
  } else {
    // The art takes the card's height, as the row sizes it.
    ArtListRowInputs row;
    row.meta = meta;
    row.art = trashArt(item, libraryListCardHeight(this), metadata_.get());
    row.artSize = kTrashListArt;
    row.title = item.label();
    row.subtitle = second;
    row.trailing = buttons;
    row.highlighted = highlighted;
    row.onTap = onRestore;
    built = new ArtListRow(std::move(row));
  }
  built->setObjectName(QStringLiteral("trash-row-") + item.id());
  built->setToolTip(subtitle.full());
  return built;
}

// Without a message host around the screen, the text is dropped.
void TrashScreen::showMessage(const QString& text) {
  if (MessageBarHost* messages = MessageBarHost::of(this)) {
    // Clears the message on show first, so the newest result does not wait behind an older one.
    messages->removeCurrentMessage();
    messages->showMessage(text);
  }
}

// Puts an item back and reports the result. The item is taken by value because the list may be
// replaced while the repository works. The method leaves list_ alone: the watched stream delivers
// the change.
QCoro::Task<> TrashScreen::restore(TrashedItem item) {
  readPermissions();
  // Tap, key and menu reach this point without checking the item's kind, so this is where a
  // missing right stops them.
  if (!mayRestore(item)) co_return;
  StillThere alive(this);
  // Without a signed-in user, the restore is recorded under a fixed local name.
  const QString user = LocalIdentity::instance().uid().value_or(QStringLiteral("local-user"));
  const QString title = item.label();
  bool failed = false;
  try {
    if (item.song()) {
      co_await inputs_.repositories->songs().restore(item.id(), user);
    } else {
      co_await inputs_.repositories->setlists().restore(item.id(), user);
    }
  } catch (const InputLimitException& refused) {
    // A refused limit has a message of its own to show, so it returns here and skips the general
    // failure text.
    if (alive) showValidationMessage(this, refused.message());
    co_return;
  } catch (const std::exception&) {
    // Just noted here, so that success and failure share the check that the screen still exists
    // and the message after it.
    failed = true;
  }
  if (!alive) co_return;
  showMessage((failed ? QStringLiteral("Could not restore ") : QStringLiteral("Restored ")) + quoted(title));
}

// Deletes an item for good after the user confirms. When the band keeps its trash in the cloud and
// the item may have a copy there, that copy is erased first and the local one last. Any doubt on
// the way ends the method with a message and leaves the local item in place, so the user can try
// again.
QCoro::Task<> TrashScreen::confirmAndPurge(TrashedItem item) {
  readPermissions();
  if (!canDeleteForever_) co_return;
  StillThere alive(this);
  const QString title = item.label();
  // Read afresh, not taken from keepsCloudTrash_, which may not be loaded yet. It decides both the
  // warning's wording and whether the sync state matters.
  const bool cloud = co_await bandKeepsCloudTrash(*inputs_.repositories, inputs_.bandId);
  if (!alive) co_return;
  KeyboardConfirmOptions options;
  options.destructive = true;
  options.message =
      quoted(title) + (cloud ? QStringLiteral(" will be permanently deleted for the whole band. This can't be undone.")
                             : QStringLiteral(" will be permanently deleted. This can't be undone."));
  const bool confirmed = co_await showKeyboardConfirmDialog(this, QStringLiteral("Delete Forever"),
                                                            QStringLiteral("Delete forever?"), options);
  // The dialog can stay open for long, so the screen is checked again along with the answer.
  if (!confirmed || !alive) co_return;
  // Stays false when the band keeps no cloud trash; the steps for the remote copy are then skipped
  // and the purge is local.
  bool hasCloudCopy = false;
  if (cloud) {
    bool pending = false;
    if (item.song()) {
      std::optional<SongSyncState> state = co_await inputs_.repositories->songSync().stateOf(item.id());
      // Errs towards a remote copy: an item without any sync state counts as having one. Just a
      // known state without a base is taken as local.
      hasCloudCopy = !state || state->base.has_value();
      pending = state && state->pendingSync;
    } else {
      std::optional<SetlistSyncState> state = co_await inputs_.repositories->setlistSync().stateOf(item.id());
      hasCloudCopy = !state || state->base.has_value();
      pending = state && state->pendingSync;
    }
    if (!alive) co_return;
    if (hasCloudCopy) {
      // The sign-in state may still be loading; reading the uid before it is resolved could take a
      // signed-in user for a signed-out one.
      QFuture<void> resolved = LocalIdentity::instance().authResolved();
      co_await resolved;
      if (!alive) co_return;
      const bool signedIn = LocalIdentity::instance().uid().has_value();
      // Changes still waiting to sync stop the deletion for now. A signed-out user gets the
      // sign-in message instead, whether or not changes are pending.
      if (signedIn && pending) {
        showMessage(QStringLiteral("Still syncing ") + quoted(title) + QStringLiteral(" - try again shortly"));
        co_return;
      }
      if (!signedIn) {
        showMessage(QStringLiteral("Sign in to finish deleting ") + quoted(title) + QStringLiteral(" from your band"));
        co_return;
      }
    }
  }
  // The rights may have changed during the dialog and the waits, so they are read once more before
  // anything is erased.
  readPermissions();
  if (!alive || !canDeleteForever_) co_return;
  if (hasCloudCopy) {
    // Starts as refused, so a screen without a remoteErase function stops below instead of purging
    // only the local copy.
    EraseOutcome outcome = EraseOutcome::Refused;
    if (inputs_.remoteErase) {
      outcome = co_await inputs_.remoteErase(
          inputs_.bandId, item.song() ? ErasableCollection::Songs : ErasableCollection::Setlists, item.id());
    }
    if (!alive) co_return;
    // The band's copy may or may not be gone. Keeping the local item leaves it in the list, so the
    // erase can be repeated.
    if (outcome == EraseOutcome::Unknown) {
      showMessage(QStringLiteral("Couldn't confirm ") + quoted(title) +
                  QStringLiteral(" was deleted for the band - try again shortly."));
      co_return;
    }
    if (outcome == EraseOutcome::Refused) {
      showMessage(QStringLiteral("Delete forever needs a connection - the band's copy goes first."));
      co_return;
    }
  }
  // Reached when there is no remote copy to erase, or when the erase ended neither unknown nor
  // refused. The row then goes with the stream's next delivery, not by a rebuild here.
  if (item.song()) {
    co_await inputs_.repositories->songs().purge(item.id());
  } else {
    co_await inputs_.repositories->setlists().purge(item.id());
  }
}

}  // namespace qv
