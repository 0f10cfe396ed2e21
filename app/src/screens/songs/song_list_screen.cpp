/*
 * Runs the Songs tab: it watches the band's songs, local audio ids, PDF chart ids and deleted
 * count, and shows them through a library scaffold. New data and filter changes lead to rebuild(),
 * and the scaffold gets its body from buildBody, which chooses between a loading placeholder, an
 * empty state and the grid. songs_ and visible_ are shared snapshots that are replaced, not
 * edited, so callbacks can hold on to the one they were made for. itemsGeneration_ tells
 * itemWidget when kept item views are out of date. Actions that wait, such as opening a chart, run
 * as detached tasks.
 */
#include "screens/songs/song_list_screen.h"

#include "art/pdf_chart_repository.h"
#include "chordpro/notation.h"
#include "core/background_task.h"
#include "core/listen_while_alive.h"
#include "db/exit_guard.h"
#include "keyboard/key_texts.h"
#include "keyboard/shortcut_registry.h"
#include "menu/commands.h"
#include "menu/menu_states.h"
#include "reference/audio/local_audio_player_controller.h"
#include "reference/cloud_players.h"
#include "reference/reference_player.h"
#include "reference/spotify_metadata_service.h"
#include "repositories/local_audio_repository.h"
#include "repositories/repositories.h"
#include "repositories/settings_repository.h"
#include "repositories/song_repository.h"
#include "screens/editor/song_export.h"
#include "screens/print/print_charts.h"
#include "screens/songs/library_loading_placeholder.h"
#include "screens/songs/song_action_menu.h"
#include "screens/songs/song_list_items.h"
#include "ui/foundation/band_scope.h"
#include "ui/foundation/settings_scopes.h"
#include "ui/library/library_counts.h"
#include "ui/library/library_tile_grid.h"
#include "ui/library_screen.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/onboarding/first_run_welcome.h"
#include "ui/playback/play_actions.h"
#include "ui/players/cloud_player_scopes.h"
#include "ui/players/player_scopes.h"
#include "ui/tags/tag_filter_controller.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/icon_view.h"

#include <QVBoxLayout>

namespace qv {

namespace {

// Both the browser's title and the key for unregistering the shortcuts, so changing the title text
// changes that key too.
const QString kSongsScreen = QStringLiteral("Songs");

EmptyStateShortcut songsMenuHint() { return {QStringLiteral("F2 or `"), QStringLiteral("opens the menu")}; }

EmptyStateShortcut songsClearHint() { return {QStringLiteral("Esc"), QStringLiteral("clears the search")}; }

// What a built song item shows besides its song: a layout pass over the
// same items (a scroll above all) keeps their views instead of building
// each again.
struct SongItemLook {
  // The itemsGeneration_ the view was built under. It rises with new songs, audio ids or PDF ids,
  // so one number is compared instead of the whole song and its tags.
  quint64 songs = 0;
  // The first item is the tour's stop.
  bool first = false;
  bool highlighted = false;
  // The tile width; -1 a list row, -2 a compact row.
  qreal width = 0;
  bool pdf = false;
  bool localAudio = false;
  ChordNotation notation = ChordNotation::standard;
  QRgb primary = 0;
  std::optional<LyricSnippet> snippet{};
  bool operator==(const SongItemLook& other) const = default;
};

// Name of the dynamic property that holds a view's look; itemWidget writes it after building and
// reads it on the next pass.
const char* const kSongItemLook = "songItemLook";

// A static empty list, so that visibleSongs() can return a reference even when there is no visible
// list.
const std::vector<SongSummary>& noSongs() {
  static const std::vector<SongSummary> none;
  return none;
}

// The library's songs go into the chosen folder under their own names.
QCoro::Task<> exportToFolder(QWidget* context, SongExportRequest request) {
  // The Linux folder dialog is a window of its own: it has no anchor.
  SongExportLoader loader = [songs = std::move(request.songs)]() -> QCoro::Task<QList<SongExportEntry>> {
    // `songs` is a capture and lives in the lambda object, not in the coroutine's frame, so the
    // loader has to exist until this task has finished.
    const QList<Song> chosen = co_await songs();
    QList<SongExportEntry> entries;
    entries.reserve(chosen.size());
    for (const Song& song : chosen) entries.push_back(SongExportEntry{QString(), song});
    co_return entries;
  };
  // Only the object behind the pointer is passed on, so this copy in the coroutine's frame keeps
  // the repositories alive until the export ends.
  const std::shared_ptr<const Repositories> repositories = std::move(request.repositories);
  QCoro::Task<> exporting =
      exportSongs(context, std::move(request.dialogTitle), std::move(loader), *repositories, request.bandName);
  co_await std::move(exporting);
}

}  // namespace

// Fills only the entries the caller left empty, so a function that was handed in wins. None of
// these lambdas captures the screen; they work from the context passed at the call.
void SongListScreen::fillPlayerNeighbours() {
  // The players come from the scopes above the screen when a key asks.
  std::shared_ptr<const Repositories> repositories = inputs_.repositories;
  if (!neighbours_.toggleReference) {
    neighbours_.toggleReference = [repositories](QWidget* context, SongSummary song, bool secondary) {
      LocalAudioPlayerController* local = AudioPlayerScope::maybeOf(context);
      YoutubePlayerController* youtube = YoutubePlayerScope::maybeOf(context);
      // Both players are passed on by reference and so must exist. Spotify's is passed as a
      // pointer and may be missing.
      if (!local || !youtube) return;
      SpotifyPlayerController* spotify = SpotifyPlayerScope::maybeOf(context);
      const LocalAudioRepository& audio = repositories->localAudio();
      runDetached(context, QStringLiteral("play reference"),
                  secondary ? toggleSecondaryReference(context, *local, audio, std::move(song), spotify, *youtube)
                            : toggleReference(context, *local, audio, std::move(song), spotify, *youtube));
    };
  }
  if (!neighbours_.playPauseLoaded) {
    neighbours_.playPauseLoaded = [](QWidget* context) {
      // A loaded video first, even while Spotify holds a song, then
      // Spotify's song, else the local player.
      ReferencePlayerController* player = YoutubePlayerScope::maybeOf(context);
      if (!player || !player->hasTrackLoaded()) {
        ReferencePlayerController* spotify = SpotifyPlayerScope::maybeOf(context);
        // With no video loaded, Spotify is chosen only if it holds a track; otherwise the choice
        // falls to the local player without asking whether that has one loaded.
        player = spotify && spotify->hasTrackLoaded() ? spotify : AudioPlayerScope::maybeOf(context);
      }
      if (player) runDetached(context, QStringLiteral("play or pause"), player->togglePlayPause());
    };
  }
  if (!neighbours_.playYoutubeVideo) {
    neighbours_.playYoutubeVideo = [](QWidget* context, SongSummary song) {
      LocalAudioPlayerController* local = AudioPlayerScope::maybeOf(context);
      YoutubePlayerController* youtube = YoutubePlayerScope::maybeOf(context);
      if (!local || !youtube) return;
      runDetached(context, QStringLiteral("play YouTube video"),
                  playYoutubeVideo(context, *local, std::move(song), SpotifyPlayerScope::maybeOf(context), *youtube));
    };
  }
}

// The order matters: the neighbours are completed first, then the filter is made, then the browser
// inputs that read its sort labels, then the scaffold, and the watches that call rebuild() come
// last.
SongListScreen::SongListScreen(TabScreenInputs inputs, SongListNeighbours neighbours, QWidget* parent)
    : TabScreen(parent),
      inputs_(std::move(inputs)),
      neighbours_(std::move(neighbours)),
      tagFilter_(new TagFilterController(this)),
      filter_(nullptr) {
  setObjectName(QStringLiteral("songs-page"));
  // Without an edit screen to build from, newSongScreen stays empty, and emptyLibrary then offers
  // no way to add a song.
  if (!neighbours_.newSongScreen && inputs_.songEditScreen) {
    neighbours_.newSongScreen = [build = inputs_.songEditScreen, repositories = inputs_.repositories,
                                 bandId = inputs_.bandId](bool openFilePicker,
                                                          std::function<void(const QString&)> onCreated) {
      SongEditScreenInputs editing;
      editing.repositories = repositories;
      editing.bandId = bandId;
      editing.openFilePicker = openFilePicker;
      editing.onCreated = std::move(onCreated);
      return build(std::move(editing));
    };
  }
  if (!neighbours_.printCharts) {
    neighbours_.printCharts = [](QWidget* context, QStringList ids, std::shared_ptr<const Repositories> repositories,
                                 QString name) {
      return printCharts(context, plainChartEntries(ids), std::move(repositories), std::move(name));
    };
  }
  if (!neighbours_.exportSongs) neighbours_.exportSongs = &exportToFolder;
  if (!neighbours_.showSongInfo) {
    neighbours_.showSongInfo = [this](QWidget*, QString songId) { return showingSongInfo(std::move(songId)); };
  }
  fillPlayerNeighbours();
  SongListFilterInputs filtering;
  // Captures its own copies of the repositories pointer and the band id, so reading the chart
  // bodies does not go through the screen.
  filtering.readBodies = [repositories = inputs_.repositories, bandId = inputs_.bandId] {
    return repositories->songs().readLyricsBodies(bandId);
  };
  // May be called for a tag change or a finished lyrics load; rebuild() does nothing while there
  // is no scaffold yet.
  filtering.onChanged = [this] { rebuild(); };
  filter_ = new SongListFilter(tagFilter_, std::move(filtering), this);
  registerShortcuts();

  LibraryBrowserInputs browser;
  browser.title = kSongsScreen;
  browser.searchHint = QStringLiteral("Artist / Title / Tag");
  browser.bodyBuilder = [this](LibraryBrowser& shown, QWidget* existing) { return buildBody(shown, existing); };
  browser.composeMenu = [this](const LibraryMenuRows& rows) { return composeMenu(rows); };
  browser.tagFilter = tagFilter_;
  // The scaffold has built already: build again, which starts the load.
  browser.onLyricsSearchChanged = [this](bool on) {
    filter_->lyricsSearchChanged(on);
    rebuild();
  };
  browser.newItemLabel = QStringLiteral("New song");
  browser.newItemKeys = primaryCombo(QStringLiteral("N"));
  browser.onNewItem = [this] { addSong(); };
  browser.sortLabel = filter_->sorts().current().label;
  browser.nextSortTooltip = QStringLiteral("Sort by ") + filter_->sorts().next().label;
  browser.sortKeys = QStringLiteral("F3");
  browser.onCycleSort = [this] { cycleSort(); };
  browser.tabIndex = inputs_.selectedTab;
  browser.onSelectTab = inputs_.selectTab;
  browser.bandChip = inputs_.bandChip;
  browser.onPlayHighlighted = [this] { playHighlighted(false); };
  browser.onPlayHighlightedSecondary = [this] { playHighlighted(true); };
  browser.onTagSelection = [this] { runDetached(this, QStringLiteral("tag selection"), tagSongs(targetSongs())); };
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  scaffold_ = new LibraryBrowserScaffold(std::move(browser), this);
  fill->addWidget(scaffold_);

  const Repositories& repositories = *inputs_.repositories;
  listenWhileAlive<QSet<QString>>(
      this, abandonWatchOnExit(QStringLiteral("local audio ids watch"), repositories.localAudio().watchAllSongIds()),
      [this](const QSet<QString>& ids) {
        localAudioIds_ = ids;
        // Raising the generation makes every kept item differ from its stored look, so the next
        // build makes them all anew with the new ids.
        ++itemsGeneration_;
        rebuild();
      },
      reportWatchStreamError);
  listenWhileAlive<QSet<QString>>(
      this, abandonWatchOnExit(QStringLiteral("pdf chart ids watch"), repositories.pdfCharts().watchAllSongIds()),
      [this](const QSet<QString>& ids) {
        pdfChartIds_ = ids;
        ++itemsGeneration_;
        rebuild();
      },
      reportWatchStreamError);
  listenWhileAlive<qint64>(
      this,
      abandonWatchOnExit(QStringLiteral("deleted songs count watch"),
                         repositories.songs().watchDeletedCount(inputs_.bandId)),
      [this](const qint64& count) {
        // The count is stored in any case, but a rebuild follows only for a library known to be
        // empty, where emptyLibrary picks its card by it. If the songs have not arrived yet, their
        // arrival triggers the build that reads it.
        if (deletedCount_ == count) return;
        deletedCount_ = count;
        if (songs_ && songs_->isEmpty()) rebuild();
      },
      reportWatchStreamError);
  listenWhileAlive<QList<SongSummary>>(
      this,
      abandonWatchOnExit(QStringLiteral("song list watch"), repositories.songs().watchAllSummaries(inputs_.bandId)),
      [this](const QList<SongSummary>& songs) { songsArrived(songs); }, reportWatchStreamError);
}

// Both calls run before the base classes delete the child objects, so the tag filter and the
// scaffold still exist here.
SongListScreen::~SongListScreen() {
  tagFilter_->dispose();
  AppShortcutRegistry::unregisterScreen(kSongsScreen, this);
}

void SongListScreen::setBandChip(BandChipData chip) {
  inputs_.bandChip = std::move(chip);
  // The body depends on the chip as well: emptyLibrary reads isCloudBand and unsynced to choose
  // its card and its wording.
  rebuild();
}

void SongListScreen::setSelectedTab(int tab) {
  inputs_.selectedTab = tab;
  // A tab change only moves the index; the body does not depend on it and is not built again.
  if (scaffold_) scaffold_->setTabIndex(tab);
}

// The reference holds only until a later build replaces visible_. Code that waits has to copy the
// list first, as openChart does.
const std::vector<SongSummary>& SongListScreen::visibleSongs() const { return visible_ ? visible_->songs : noSongs(); }

// Looks the song up in the list shown now, so an action of a kept view gets the current place, or
// nothing when the song has been filtered out.
std::optional<int> SongListScreen::visibleIndexOf(const QString& id) const {
  const std::vector<SongSummary>& shown = visibleSongs();
  const auto at = std::find_if(shown.begin(), shown.end(), [&](const SongSummary& song) { return song.id == id; });
  if (at == shown.end()) return std::nullopt;
  return static_cast<int>(at - shown.begin());
}

void SongListScreen::songsArrived(const QList<SongSummary>& songs) {
  // Each arrival makes a new snapshot, even for equal contents. Its pointer serves as the list's
  // identity, for example in warmArtwork, and older snapshots live on while a callback holds them.
  songs_ = std::make_shared<const QList<SongSummary>>(songs);
  ++itemsGeneration_;
  // Tells "not loaded yet" from "loaded and empty", which buildBody shows as a placeholder and an
  // empty state.
  songsArrived_ = true;
  FirstRunRevealGate::markLibraryRendered(this, static_cast<int>(songs.size()));
  // An empty library does not end the first run; the first list with a song in it does.
  if (!songs.isEmpty()) markFirstRunDone();
  rebuild();
}

void SongListScreen::rebuild() {
  if (scaffold_) scaffold_->rebuild();
}

void SongListScreen::warmArtwork() {
  // Compares snapshot pointers, so the many rebuilds over one list, such as one per search change,
  // prefetch only once. Must not run before the first songs arrive, since songs_ is dereferenced
  // below.
  if (!metadata_ || songs_ == lastWarmed_) return;
  lastWarmed_ = songs_;
  QStringList links;
  for (const SongSummary& song : *songs_)
    if (song.spotifyUrl && !song.spotifyUrl->isEmpty()) links.push_back(*song.spotifyUrl);
  if (!links.isEmpty()) metadata_->prefetch(links);
}

void SongListScreen::markFirstRunDone() {
  if (firstRunMarked_) return;
  // Set before the write starts, so a second list arriving meanwhile does not start another write.
  firstRunMarked_ = true;
  runDetached(this, QStringLiteral("first run mark"),
              inputs_.repositories->settings().setBool(QStringLiteral("first_run_welcome_done"), true));
}

// Stores both rights but returns only the one for editing songs. buildBody calls it first, so
// emptyLibrary and buildGrid see the rights as they are at this build.
bool SongListScreen::readPermissions() {
  canEdit_ = canEditOf(this);
  canEditSetlists_ = canEditSetlistsOf(this);
  return canEdit_;
}

// Returns either `existing`, when it can stay, or a new widget. The cases are tested in order:
// nothing arrived, no songs at all, no match, then the grid. The first two reset visible_, so
// lookups from older item views find no song instead of a stale place.
QWidget* SongListScreen::buildBody(LibraryBrowser& browser, QWidget* existing) {
  // Set before anything else, because the helpers below and itemWidget reach the query, the focus
  // nodes and the navigator through it.
  browser_ = &browser;
  readPermissions();
  // Resolved once, under the window's scopes.
  if (!metadata_) metadata_ = SpotifyMetadataScope::resolve(this, inputs_.repositories->oembedCache());
  if (!songsArrived_) {
    tagFilter_->update(BandTags::empty(), {});
    visible_.reset();
    if (qobject_cast<LibraryLoadingPlaceholder*>(existing)) return existing;
    return new LibraryLoadingPlaceholder();
  }
  if (songs_->isEmpty()) {
    visible_.reset();
    tagFilter_->update(filter_->bandTagsFor(songs_), {});
    // Tags can still be selected when the library holds no songs; the message then speaks of the
    // search instead of inviting the user to add songs.
    if (!tagFilter_->selected().isEmpty()) {
      return emptyState(existing,
                        {.title = QStringLiteral("No songs match your search"), .shortcuts = {songsClearHint()}});
    }
    return emptyLibrary(existing);
  }
  warmArtwork();
  // Comes before the lyrics query and lyricsState() below, so that a new songs list has its load
  // started by the time they are asked.
  filter_->ensureLyrics(songs_);
  const QString query = browser.query();
  visible_ =
      browser.lyricsSearchOn() ? filter_->visibleWithLyrics(songs_, query) : filter_->visibleSongs(songs_, query);
  filter_->bandTagsFor(songs_);
  // Has to follow the assignment of visible_: an id left by selectAfterChartDelete is looked for
  // in the list just computed.
  selectPendingItem<SongSummary>(visible_->songs, browser, [](const SongSummary& song) { return song.id; });
  if (visible_->songs.empty()) {
    LibraryEmptyStateInputs empty;
    empty.shortcuts = {songsClearHint()};
    if (browser.lyricsSearchOn()) {
      // While the index is loading or has failed, an empty result does not mean that no lyrics
      // match, so these two states get their own titles.
      switch (filter_->lyricsState()) {
        case LyricsState::searching: empty.title = QStringLiteral("Searching lyrics..."); break;
        case LyricsState::failed:
          empty.title = QStringLiteral("Could not search lyrics. Toggle lyrics search to retry.");
          break;
        default: empty.title = QStringLiteral("No songs match your search, even in lyrics");
      }
    } else {
      empty.title = QStringLiteral("No songs match your search");
      empty.message = QStringLiteral("Tap the lyrics button in the search box to search lyrics too");
      empty.shortcuts.push_back({primaryCombo(QStringLiteral("Shift+F")), QStringLiteral("searches lyrics too")});
    }
    return emptyState(existing, std::move(empty));
  }
  return buildGrid(existing);
}

// Adds the icon and focus node shared by the screen's empty states, so callers give only texts and
// actions. The old widget is not reused; each call makes a new one.
QWidget* SongListScreen::emptyState(QWidget* existing, LibraryEmptyStateInputs inputs) {
  (void)existing;
  inputs.icon = ViewIcon::libraryMusicOutlined;
  inputs.focusNode = browser_->emptyStateFocusNode();
  return new LibraryEmptyState(std::move(inputs));
}

QWidget* SongListScreen::emptyLibrary(QWidget* existing) {
  const bool localBand = !inputs_.bandChip.isCloudBand;
  // The welcome card is for a band that looks new: local, editable and with nothing deleted. If
  // three songs were deleted, the plain empty state below is shown instead.
  if (canEdit_ && localBand && deletedCount_ == 0) {
    // Keeps the card on screen, with the actions it was first given, for as long as the conditions
    // above hold.
    if (auto* card = qobject_cast<EmptyBandWelcomeCard*>(existing)) return card;
    EmptyBandWelcomeCardActions actions;
    if (neighbours_.newSongScreen) actions.onAddSong = [this] { addSong(); };
    actions.onExploreSamples = [this] { return exploreSampleSongs(); };
    actions.onOpenBandHub = [this] { BandMenuState::instance().open(this); };
    return new EmptyBandWelcomeCard(browser_->listFocusNode(), std::move(actions));
  }
  LibraryEmptyStateInputs empty;
  if (canEdit_) {
    empty.title = QStringLiteral("No songs yet");
    empty.message =
        QStringLiteral("Got a folder of charts? \"Import folder of songs...\" in the menu takes them all at once.");
    // The hints for creating and importing appear only when there is an editor to open.
    if (neighbours_.newSongScreen) {
      empty.shortcuts.push_back({primaryCombo(QStringLiteral("N")), QStringLiteral("to create a new song")});
      empty.shortcuts.push_back({primaryCombo(QStringLiteral("I")), QStringLiteral("to import from file")});
      empty.touchHint = QStringLiteral("Tap + to add a song");
      empty.onAction = [this] { addSong(); };
      empty.actionLabel = QStringLiteral("New song");
      empty.actionShortcut = primaryCombo(QStringLiteral("N"));
    }
  } else {
    empty.title = inputs_.bandChip.unsynced ? QStringLiteral("No songs yet")
                                            : QStringLiteral("No songs yet - they appear when your band syncs");
  }
  empty.shortcuts.push_back(songsMenuHint());
  return emptyState(existing, std::move(empty));
}

// identity, onOpen and onDelete each hold the snapshot they were made with, so an index keeps
// meaning the same song even after visible_ is replaced. The builders go through itemWidget
// instead, which reads the current visible_.
QWidget* SongListScreen::buildGrid(QWidget* existing) {
  const int count = static_cast<int>(visible_->songs.size());
  LibraryTileGridInputs grid;
  grid.navigatorKey = browser_->navigatorKey();
  grid.listFocusNode = browser_->listFocusNode();
  grid.selection = browser_->selection();
  grid.itemCount = count;
  // Takes the library's total and the number shown: with 7 of 120 songs matching, 120 and 7.
  grid.footer = libraryCountLabel(QStringLiteral("song"), static_cast<int>(songs_->size()), count);
  grid.fastScrollLabels = std::make_shared<const QStringList>(visible_->scrollLabels);
  grid.identity = [visible = visible_](int index) -> std::optional<ListItemId> {
    // An index outside the snapshot has no identity; without this test it would read past the end
    // of the vector.
    if (index < 0 || index >= static_cast<int>(visible->songs.size())) return std::nullopt;
    return ListItemId(visible->songs[static_cast<size_t>(index)].id);
  };
  grid.onOpen = [this, visible = visible_](int index) {
    if (index < 0 || index >= static_cast<int>(visible->songs.size())) return;
    runDetached(this, QStringLiteral("open chart"), openChart(visible->songs[static_cast<size_t>(index)], index));
  };
  // Without the right to edit, both delete callbacks stay unset.
  if (canEdit_) {
    grid.onDelete = [this, visible = visible_](int index) {
      if (index < 0 || index >= static_cast<int>(visible->songs.size())) return;
      runDetached(this, QStringLiteral("delete song"), confirmAndDelete(visible->songs[static_cast<size_t>(index)]));
    };
    grid.onDeleteSelection = [this](QList<ListItemId> ids) {
      runDetached(this, QStringLiteral("delete songs"), deleteSelection(std::move(ids)));
    };
  }
  grid.multiSelect = true;
  // A width asks for a tile; without one, the last argument chooses between list row and compact
  // row.
  grid.tileBuilder = [this](QWidget* old, int index, bool highlighted, qreal width) {
    return itemWidget(old, index, highlighted, width, false);
  };
  grid.listRowBuilder = [this](QWidget* old, int index, bool highlighted) {
    return itemWidget(old, index, highlighted, std::nullopt, false);
  };
  grid.compactRowBuilder = [this](QWidget* old, int index, bool highlighted) {
    return itemWidget(old, index, highlighted, std::nullopt, true);
  };
  // A grid already on screen takes the new inputs and stays the same widget; grid_ is assigned
  // only when a new one is made.
  if (auto* shown = qobject_cast<LibraryTileGrid*>(existing)) {
    shown->setInputs(std::move(grid));
    return shown;
  }
  grid_ = new LibraryTileGrid(std::move(grid));
  grid_->setObjectName(QStringLiteral("song-grid"));
  return grid_;
}

// Collects everything the item shows in a SongItemLook, returns the old view if its stored look is
// equal, and otherwise builds a tile or row and stores the look on it. Anything new that an item
// displays must enter the look or raise itemsGeneration_, or kept views will go on showing the old
// value.
QWidget* SongListScreen::itemWidget(QWidget* existing, int index, bool highlighted, std::optional<qreal> tileWidth,
                                    bool compact) {
  // at() throws for an index outside the list, so callers must stay below the item count of the
  // latest build.
  const SongSummary& song = visible_->songs.at(static_cast<size_t>(index));
  SongItemLook look;
  look.songs = itemsGeneration_;
  look.first = index == 0;
  look.highlighted = highlighted;
  // The negative codes keep rows apart from tiles: a tile 180 wide stores 180, a list row -1, a
  // compact row -2, so a change of layout never matches an old view.
  look.width = tileWidth ? *tileWidth : (compact ? -2 : -1);
  look.pdf = pdfChartIds_.contains(song.id) || song.chartIsPdf;
  look.localAudio = localAudioIds_.contains(song.id);
  look.notation = ChordNotationScope::read(this);
  look.primary = themeForPainting(this).scheme.primary.rgba();
  // Without lyrics search the snippet stays empty, so switching the search off rebuilds just the
  // items that showed one.
  if (browser_->lyricsSearchOn()) look.snippet = filter_->lyricSubtitle(song.id, browser_->query());
  // The view passed in shows the same song (the list keys its views by id).
  if (existing && existing->property(kSongItemLook).value<SongItemLook>() == look) return existing;
  SongItemInputs item;
  item.song = song;
  item.highlighted = highlighted;
  item.snippet = look.snippet;
  item.primary = QColor::fromRgba(look.primary);
  item.pdf = look.pdf;
  // Tags are not part of the look: they come from songs_, and a new list raises the generation.
  item.tags = filter_->bandTagsFor(songs_)->displayFor(song.id);
  item.notation = look.notation;
  item.hasLocalAudio = look.localAudio;
  item.metadata = metadata_.get();
  // A kept view outlives a filter that moves its song: its actions find
  // the song's place when they run.
  item.onOpen = [this, song] {
    // If a filter has removed the song in the meantime, the tap does nothing.
    if (std::optional<int> at = visibleIndexOf(song.id))
      runDetached(this, QStringLiteral("open chart"), openChart(song, *at));
  };
  item.onHighlight = [this, id = song.id] {
    KeyboardListNavigatorState* navigator = shownNavigator(browser_->navigatorKey());
    std::optional<int> at = visibleIndexOf(id);
    if (navigator && at) navigator->move(*at);
  };
  // The menu's select entry reads the selection scope of the built item.
  auto itemView = std::make_shared<QPointer<QWidget>>();
  // The callback is made before the widget it needs, so both share a holder that is filled after
  // building. The QPointer inside turns null when the widget is deleted.
  item.onMenu = [this, song, tile = tileWidth.has_value(), itemView](QPoint global) {
    openSongMenu(song, global, tile, *itemView);
  };
  QWidget* built = nullptr;
  if (tileWidth) {
    QAbstractButton* menuButton = nullptr;
    built = songTile(item, *tileWidth, &menuButton);
    // Only a highlighted tile has its button remembered; rows do not have one.
    if (highlighted) highlightedMenuButton_ = menuButton;
  } else {
    built = songRow(item, compact);
  }
  *itemView = built;
  // The wrapper goes on last. itemView already points at the inner item, while the look is stored
  // on the outermost widget, because that is the one returned here and passed back as `existing`.
  if (index == 0) {
    CoachMarkTargetOptions stop;
    stop.onNext = [this, song] { runDetached(this, QStringLiteral("open chart"), openChart(song, 0)); };
    built = new CoachMarkTarget(FirstRunCoachTour::instance(), CoachMarkStopId::songTile, built, std::move(stop));
  }
  built->setProperty(kSongItemLook, QVariant::fromValue(look));
  return built;
}

QCoro::Task<> SongListScreen::openChart(SongSummary summary, int index) {
  // Copied before the first wait, since visible_ may be replaced during it. `index` refers to this
  // list, so the two have to stay together.
  const std::vector<SongSummary> list = visibleSongs();
  StillThere alive(this);
  std::optional<Song> song = co_await inputs_.repositories->songs().getById(summary.id);
  // After the wait the screen may be gone, so `alive` is tested before any member is used. A song
  // no longer found opens nothing.
  if (!alive || !song) co_return;
  FirstRunCoachTour::instance().notifyAdvance(CoachMarkStopId::songTile);
  if (!inputs_.openChartView) co_return;
  QStringList ids;
  for (const SongSummary& shown : list) ids.push_back(shown.id);
  ChartViewInputs chart;
  chart.repositories = inputs_.repositories;
  chart.song = std::move(*song);
  chart.memberStoreFactory = inputs_.memberStoreFactory;
  // The chart view gets the whole visible order with the place in it: opening the third of five
  // songs passes five ids and index 2.
  chart.librarySequence = LibrarySongSequence(ids, index);
  // The list from before the deletion is captured because the deleted song's neighbours can only
  // be found there. The QPointer covers a screen that is gone by then.
  chart.onSongDeleted = [screen = QPointer<SongListScreen>(this), list](const QString& id) {
    if (screen) screen->selectAfterChartDelete(id, list);
  };
  QCoro::Task<> opening = inputs_.openChartView(this, std::move(chart));
  co_await std::move(opening);
}

// Chooses the next song to select: those after the deleted one in order, then those before it,
// nearest first. Deleting C from A B C D E tries D, E, B, A and takes the first one still shown.
// If the id is not in the list, or no candidate is shown, the selection is left alone.
void SongListScreen::selectAfterChartDelete(const QString& deletedId, const std::vector<SongSummary>& list) {
  auto at = std::find_if(list.begin(), list.end(), [&](const SongSummary& song) { return song.id == deletedId; });
  if (at == list.end()) return;
  std::vector<QString> candidates;
  for (auto after = at + 1; after != list.end(); ++after) candidates.push_back(after->id);
  // Decrementing before reading starts at the song just before the deleted one and ends with the
  // first; for a deleted first song the loop does not run.
  for (auto before = at; before != list.begin();) candidates.push_back((--before)->id);
  const std::vector<SongSummary>& shown = visibleSongs();
  for (const QString& id : candidates) {
    const bool visible =
        std::any_of(shown.begin(), shown.end(), [&](const SongSummary& song) { return song.id == id; });
    if (!visible) continue;
    // Set before the rebuild, because buildBody hands the pending id to selectPendingItem.
    setPendingItemId(id);
    rebuild();
    return;
  }
}

// The entries are made when the menu opens, not when the item is built. From itemWidget,
// `withReferences` is true for tiles only, and `row` is null if the item's widget has been
// deleted.
void SongListScreen::openSongMenu(const SongSummary& song, QPoint global, bool withReferences, QWidget* row) {
  showSongActionMenu(this, songMenuEntries(song, withReferences, row), global);
}

}  // namespace qv
