// The Songs tab's commands, shortcut list, menu rows, song menus and the
// actions behind them.

#include "core/background_task.h"
#include "core/first_value.h"
#include "core/log.h"
#include "import/sample_songs.h"
#include "keyboard/key_texts.h"
#include "keyboard/list_multi_selection.h"
#include "keyboard/shortcut_registry.h"
#include "menu/commands.h"
#include "menu/menu_states.h"
#include "menu/settings_commands.h"
#include "records/entity_limits.h"
#include "records/local_identity.h"
#include "repositories/repositories.h"
#include "repositories/settings_repository.h"
#include "repositories/song_repository.h"
#include "screens/browser/library_delete.h"
#include "screens/browser/undo_toast.h"
#include "screens/import/batch_import_dialog.h"
#include "screens/songs/song_action_menu.h"
#include "screens/songs/song_list_screen.h"
#include "tags/tag_edits.h"
#include "ui/library/library_art_size.h"
#include "ui/library_screen.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/playback/reference_controls.h"
#include "ui/players/player_scopes.h"
#include "ui/song_info_dialog.h"
#include "ui/tags/tags_dialog.h"
#include "ui/widgets/message_bar_host.h"
#include "ui/widgets/validation_feedback.h"

namespace qv {

namespace {

const QString kSongsShortcuts = QStringLiteral("Songs");

// Fills a row of the shortcut list from text alone. No activator or enabled test is set here, so
// the row binds no key, and a caller that needs a condition adds it afterwards, as the Delete row
// in registerShortcuts does.
ShortcutEntry describedKeys(QString keys, QString description, std::optional<QString> section = std::nullopt) {
  ShortcutEntry entry;
  entry.keysLabel = std::move(keys);
  entry.description = std::move(description);
  entry.helpSection = std::move(section);
  return entry;
}

// Only a count of exactly 1 keeps the bare noun: 1 gives "1 song", 0 gives "0 songs" and 3 gives
// "3 songs". The noun must therefore be one that takes a plain "s".
QString plural(qsizetype count, const QString& noun) {
  return QString::number(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

}  // namespace

// Zero means that nothing new was written, which gets a sentence of its own rather than "Added 0".
// One song reads "Added 1 sample song to" and the band's name, four read "Added 4 sample songs to"
// it.
QString sampleSongsAddedMessage(int added, const QString& bandName) {
  if (added == 0) return QStringLiteral("Sample songs are already in your library");
  return QStringLiteral("Added ") + QString::number(added) + QStringLiteral(" sample song") +
         (added == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" to ") + bandName +
         QStringLiteral(" - yours to edit or delete");
}

// Both the browser and its selection can be null. Callers such as targetSongs and deleteRow
// dereference browser_->selection() on the strength of a true result, so the null tests have to
// stay part of this answer.
bool SongListScreen::hasSelection() const {
  return browser_ && browser_->selection() && browser_->selection()->isNotEmpty();
}

// The enabled tests of the commands call this when they are asked, so they follow the checks and
// the highlight as they stand then and not as they stood when the command list was built.
bool SongListScreen::hasTarget() const { return hasSelection() || highlightedSong().has_value(); }

// The highlight is resolved against the visible songs, so the search and the tag filter have a say
// in which song it can be.
std::optional<SongSummary> SongListScreen::highlightedSong() const {
  return browser_ ? browser_->highlighted(visibleSongs()) : std::nullopt;
}

// Checked songs take precedence over the highlight. They are gathered from the whole sorted list
// and not from the visible one, so with three songs checked and one of them hidden by a search,
// all three are returned, in the order of the current sort.
QList<SongSummary> SongListScreen::targetSongs() {
  QList<SongSummary> targets;
  if (hasSelection()) {
    const ListMultiSelection& checked = *browser_->selection();
    for (const IndexedSong& song : filter_->sortedIndexed(songs_))
      if (checked.contains(ListItemId(song.summary.id))) targets.push_back(song.summary);
    return targets;
  }
  // Without a selection the result holds one song at most. It is empty when nothing is
  // highlighted, which is why the actions below test for an empty list.
  if (std::optional<SongSummary> song = highlightedSong()) targets.push_back(*song);
  return targets;
}

// Once a selection exists, the row's own song no longer decides: an action from the menu of an
// unchecked row works on the checked songs and leaves that row alone.
QList<SongSummary> SongListScreen::rowTargets(const SongSummary& song) {
  if (hasSelection()) return targetSongs();
  return {song};
}

QString SongListScreen::bandName() const { return inputs_.bandChip.bandName; }

// Falls back to a fixed id when there is no uid, so that deletes, restores and imports have an id
// to pass on in either case.
QString SongListScreen::userId() const {
  return LocalIdentity::instance().uid().value_or(QStringLiteral("local-user"));
}

// Builds the commands afresh on each call. Labels are text fixed at that moment from the selection
// and the next sort, while actions and enabled tests go through a guarded pointer and read the
// screen's state when they run. The order of the list is the order composeMenu walks, and the ids
// are what registerShortcuts and composeMenu look for, so an id changed here must change there
// too.
std::vector<Command> SongListScreen::commands() {
  QPointer<SongListScreen> self(this);
  const bool selected = hasSelection();
  std::vector<Command> list;
  // Returns a reference to the element just pushed. The next push can move the vector's storage,
  // so keys and help text must be set on one command before another is added.
  auto add = [&](QString id, QString label, std::function<void(QWidget*)> action, std::optional<ViewIcon> icon,
                 MenuSection section, std::function<bool()> enabled) -> Command& {
    Command command;
    command.id = std::move(id);
    command.label = std::move(label);
    command.action = std::move(action);
    command.icon = icon;
    command.section = section;
    command.showInMenu = true;
    command.enabledWhen = std::move(enabled);
    list.push_back(std::move(command));
    return list.back();
  };
  // Tests the pointer before the permission. The conditions built on it put editable() first, so
  // that && stops before self is dereferenced when the screen is gone.
  auto editable = [self] { return self && self->canEdit_; };
  Command& newSong = add(
      QStringLiteral("song.new"), QStringLiteral("New Song..."),
      [self](QWidget*) {
        if (self) self->addSong();
      },
      ViewIcon::add, MenuSection::make, [self, editable] { return editable() && self->neighbours_.newSongScreen; });
  newSong.activators = {primaryActivator(Qt::Key_N)};
  newSong.keysLabel = primaryCombo(QStringLiteral("N"));
  newSong.helpText = QStringLiteral("New song");
  // Import shares addSong with New Song. The true it passes is handed on to the new song screen as
  // openFilePicker.
  Command& importSong = add(
      QStringLiteral("song.import"), QStringLiteral("Import Song..."),
      [self](QWidget*) {
        if (self) self->addSong(true);
      },
      ViewIcon::fileOpen, MenuSection::make,
      [self, editable] { return editable() && self->neighbours_.newSongScreen; });
  importSong.activators = {primaryActivator(Qt::Key_I)};
  importSong.keysLabel = primaryCombo(QStringLiteral("I"));
  importSong.helpText = QStringLiteral("Import song from file...");
  add(
      QStringLiteral("song.importFolder"), QStringLiteral("Import folder of songs..."),
      [self](QWidget*) {
        if (self) runDetached(self, QStringLiteral("import folder"), self->importFolder());
      },
      ViewIcon::libraryAddOutlined, MenuSection::make, editable)
      .helpText = QStringLiteral("Import folder of songs");
  // This condition rests on canEditSetlists_ and not on editable: a user who may change setlists
  // but not songs still gets the command.
  Command& setlist = add(
      QStringLiteral("song.addToSetlist"), QStringLiteral("Add to setlist..."),
      [self](QWidget*) {
        // The targets are collected when the command runs, so songs checked after the list was
        // built are included.
        if (self) runDetached(self, QStringLiteral("add to setlist"), self->addToSetlist(self->targetSongs()));
      },
      ViewIcon::queueMusicOutlined, MenuSection::change,
      [self] { return self && self->canEditSetlists_ && self->neighbours_.addSongsToSetlist && self->hasTarget(); });
  setlist.activators = {KeyActivator{.key = Qt::Key_F6}};
  setlist.keysLabel = QStringLiteral("F6");
  setlist.helpText = QStringLiteral("Add the highlighted song, or every selected song, to a setlist");
  Command& tags = add(
      QStringLiteral("song.tags"), selected ? QStringLiteral("Tag selected...") : QStringLiteral("Tags..."),
      [self](QWidget*) {
        if (self) runDetached(self, QStringLiteral("tag songs"), self->tagSongs(self->targetSongs()));
      },
      ViewIcon::sellOutlined, MenuSection::change, [self, editable] { return editable() && self->hasTarget(); });
  tags.activators = {primaryActivator(Qt::Key_G)};
  tags.keysLabel = primaryCombo(QStringLiteral("G"));
  tags.helpText = QStringLiteral("Tag the highlighted song, or every selected song");
  // Deleting goes through the list's navigator, the same object that owns the highlight, instead
  // of calling deleteSelection here. When no navigator is shown the action does nothing.
  Command& remove = add(
      QStringLiteral("song.deleteHighlighted"),
      selected ? QStringLiteral("Delete selected songs") : QStringLiteral("Delete highlighted song"),
      [self](QWidget*) {
        if (!self || !self->browser_) return;
        if (KeyboardListNavigatorState* navigator = shownNavigator(self->browser_->navigatorKey()))
          navigator->deleteSelected();
      },
      ViewIcon::deleteOutlined, MenuSection::change, [self, editable] { return editable() && self->hasTarget(); });
  // Only the label is given. Unlike the commands around it this one has no activator, so the
  // command itself does not bind the Delete key.
  remove.keysLabel = QStringLiteral("Delete");
  // The label takes the sort that follows the current one, so it tells what choosing the row leads
  // to. As plain text it goes stale after a sort change until commands() is called again.
  Command& sort = add(QStringLiteral("song.cycleSort"), QStringLiteral("Sort by ") + filter_->sorts().next().label,
                      [self](QWidget*) {
                        if (self) self->cycleSort();
                      },
                      ViewIcon::swapVert, MenuSection::look, {});
  sort.activators = {KeyActivator{.key = Qt::Key_F3}};
  sort.keysLabel = QStringLiteral("F3");
  sort.helpText = QStringLiteral("Cycle sort (Title / Artist / Recent)");
  Command& print = add(
      QStringLiteral("song.printCharts"),
      selected ? QStringLiteral("Print selected charts...") : QStringLiteral("Print chart..."),
      [self](QWidget*) {
        if (self) runDetached(self, QStringLiteral("print charts"), self->printTargetCharts());
      },
      std::nullopt, MenuSection::share, [self] { return self && self->neighbours_.printCharts && self->hasTarget(); });
  print.activators = {primaryActivator(Qt::Key_P)};
  print.keysLabel = primaryCombo(QStringLiteral("P"));
  print.helpText = QStringLiteral("Print the highlighted chart, or every selected chart");
  // The two export commands have opposite conditions on hasSelection, so one of them at most is
  // enabled at a time: without checked songs the whole band is offered, with checked songs only
  // those.
  add(
      QStringLiteral("song.exportAll"), QStringLiteral("Export all songs in ") + bandName() + QStringLiteral("..."),
      [self](QWidget*) {
        if (self) runDetached(self, QStringLiteral("export songs"), self->exportAll());
      },
      std::nullopt, MenuSection::share,
      [self] { return self && self->neighbours_.exportSongs && !self->hasSelection(); });
  add(
      QStringLiteral("song.exportSelected"), QStringLiteral("Export selected songs..."),
      [self](QWidget*) {
        if (self) runDetached(self, QStringLiteral("export songs"), self->exportSelected());
      },
      std::nullopt, MenuSection::share,
      [self] { return self && self->neighbours_.exportSongs && self->hasSelection(); });
  // An aliasing shared_ptr: it points at the settings repository but shares ownership of the whole
  // repositories object, so the settings stay alive for as long as the command holds this pointer.
  const std::shared_ptr<const SettingsRepository> settings(inputs_.repositories, &inputs_.repositories->settings());
  list.push_back(standardSettingsCommand(this, settings));
  // Filled in by hand because it differs from the others: it has no icon, no menu section and no
  // condition, and add would have set showInMenu. When nothing is highlighted,
  // showHighlightedActionsMenu returns without opening a menu.
  Command context;
  context.id = QStringLiteral("song.contextMenu");
  context.label = QStringLiteral("Show actions for the highlighted song");
  context.action = [self](QWidget*) {
    if (self) self->showHighlightedActionsMenu();
  };
  context.activators = {KeyActivator{.key = Qt::Key_F10, .shift = true}, KeyActivator{.key = Qt::Key_Menu}};
  context.keysLabel = QStringLiteral("Shift+F10 or Menu");
  list.push_back(std::move(context));
  return list;
}

// Lists the screen's keys for the registry in the order they are pushed. Rows taken from command()
// reuse the commands' own keys and texts, while rows from describedKeys are words only, and
// changing such a row does not change what the key does.
void SongListScreen::registerShortcuts() {
  const ShortcutEntryLookup command(commands(), this);
  QPointer<SongListScreen> self(this);
  std::vector<ShortcutEntry> entries;
  entries.push_back(command(QStringLiteral("song.new")));
  entries.push_back(command(QStringLiteral("song.import")));
  entries.push_back(
      describedKeys(QStringLiteral("A-Z 0-9"), QStringLiteral("Start filtering, even while the list has focus")));
  entries.push_back(describedKeys(QStringLiteral("Esc"), QStringLiteral("Clear the search filter")));
  entries.push_back(
      describedKeys(primaryCombo(QStringLiteral("F")) + QStringLiteral(" or /"), QStringLiteral("Focus search")));
  entries.push_back(describedKeys(primaryCombo(QStringLiteral("Shift+F")),
                                  QStringLiteral("Search lyrics too, while a search is active")));
  entries.push_back(describedKeys(primaryCombo(QStringLiteral("Shift+G")), QStringLiteral("Filter by tag")));
  entries.push_back(command(QStringLiteral("song.cycleSort")));
  entries.push_back(describedKeys(QStringLiteral("+ / -"), QStringLiteral("Bigger / smaller art")));
  const QString playback = QStringLiteral("Playback");
  entries.push_back(describedKeys(
      QStringLiteral("Space"),
      QStringLiteral("Play/pause the highlighted song's reference (not while search has focus)"), playback));
  entries.push_back(describedKeys(QStringLiteral("Shift+Space"),
                                  QStringLiteral("Play the highlighted song's next reference source"), playback));
  entries.push_back(command(QStringLiteral("song.addToSetlist")));
  entries.push_back(command(QStringLiteral("song.tags")));
  entries.push_back(command(QStringLiteral("song.printCharts")));
  // Described in fixed words, as the command's own label changes with the selection. Its condition
  // asks only for the right to edit and not for a target, so the row does not come and go with the
  // highlight.
  ShortcutEntry remove =
      describedKeys(QStringLiteral("Delete"), QStringLiteral("Delete the highlighted song, or every selected song"),
                    QStringLiteral("Select"));
  remove.enabledWhen = [self] { return self && self->canEdit_; };
  entries.push_back(std::move(remove));
  for (ShortcutEntry& entry : multiSelectShortcutEntries({})) entries.push_back(std::move(entry));
  entries.push_back(command(QStringLiteral("song.contextMenu")));
  entries.push_back(
      describedKeys(primaryCombo(QStringLiteral("B")), QStringLiteral("Band Hub - switch, start, or join a band")));
  entries.push_back(command(QStringLiteral("app.settings")));
  AppShortcutRegistry::registerScreen(kSongsShortcuts, std::move(entries), this);
}

// Turns the enabled commands into menu items and weaves in rows that are not commands: the
// selection rows stand before Delete and the art size rows after the sort.
std::vector<GlobalMenuItem> SongListScreen::composeMenu(const LibraryMenuRows& rows) {
  std::vector<GlobalMenuItem> items;
  for (const Command& command : commands()) {
    // These rows are added outside the enabled test below, so they appear even when Delete itself
    // is left out. The place is found by id: if the id in commands() changed, the rows would
    // vanish without an error.
    if (command.id == QStringLiteral("song.deleteHighlighted")) {
      for (GlobalMenuItem& row : rows.selectionItems(MenuSection::change)) items.push_back(std::move(row));
    }
    if (command.showInMenu && command.isEnabled()) items.push_back(command.toGlobalMenuItem(this));
    if (command.id == QStringLiteral("song.cycleSort")) {
      for (GlobalMenuItem& row : rows.artSizeItems(MenuSection::look)) items.push_back(std::move(row));
    }
  }
  return items;
}

// Builds the menu of one song. A row whose permission or neighbour is missing is left out, not
// greyed, so the result can be short or even empty, in which case showSongActionMenu opens
// nothing. The callbacks hold copies of the song and a guarded pointer, since the menu is used
// after this method has returned.
std::vector<LibraryMenuEntry> SongListScreen::songMenuEntries(const SongSummary& song, bool withReferences,
                                                              QWidget* row, std::optional<bool> checked,
                                                              std::function<void()> onToggle) {
  QPointer<SongListScreen> self(this);
  std::vector<LibraryMenuEntry> entries;
  // The callback asks rowTargets when it is chosen, so the selection of that moment decides
  // between the checked songs and this one.
  if (canEditSetlists_ && neighbours_.addSongsToSetlist) {
    entries.push_back({.label = QStringLiteral("Add to setlist..."), .onChosen = [self, song] {
                         if (self)
                           runDetached(self, QStringLiteral("add to setlist"),
                                       self->addToSetlist(self->rowTargets(song)));
                       }});
  }
  if (canEdit_) {
    entries.push_back(
        {.label = QStringLiteral("Tags..."), .keysLabel = primaryCombo(QStringLiteral("G")), .onChosen = [self, song] {
           if (self) runDetached(self, QStringLiteral("tag songs"), self->tagSongs(self->rowTargets(song)));
         }});
  }
  // A tile's menu offers every recording the song has, where the players
  // stand above; a row's only its video.
  std::vector<LibraryMenuEntry> references;
  // Without references wanted, or without a player scope above this widget, local is null and the
  // list stays empty, which leads to the YouTube row below.
  if (LocalAudioPlayerController* local = withReferences ? AudioPlayerScope::maybeOf(this) : nullptr) {
    references = referencePlayMenuItems(this, *local, localAudioIds_.contains(song.id),
                                        inputs_.repositories->localAudio(), song);
  }
  // The recordings and the single YouTube row exclude each other. The latter is offered only when
  // no recording row was made and the song has a link.
  if (!references.empty()) {
    for (LibraryMenuEntry& entry : references) entries.push_back(std::move(entry));
  } else if (song.youtubeUrl && neighbours_.playYoutubeVideo) {
    entries.push_back({.label = QStringLiteral("Play YouTube video"), .onChosen = [self, song] {
                         if (self) self->neighbours_.playYoutubeVideo(self, song);
                       }});
  }
  // The helper may return no entry, so a list without multiple selection gets no such row.
  // onToggle is moved from here and must not be used further down.
  if (std::optional<LibraryMenuEntry> select = multiSelectRowMenuItem(row, checked, std::move(onToggle)))
    entries.push_back(std::move(*select));
  if (neighbours_.showSongInfo) {
    entries.push_back({.label = QStringLiteral("Song info"), .onChosen = [self, id = song.id] {
                         if (self) runDetached(self, QStringLiteral("song info"), self->showSongInfo(id));
                       }});
  }
  if (canEdit_) {
    entries.push_back({.label = QStringLiteral("Delete"), .onChosen = [self, song] {
                         if (self) self->deleteRow(song);
                       }});
  }
  return entries;
}

void SongListScreen::showHighlightedActionsMenu() {
  std::optional<SongSummary> song = highlightedSong();
  if (!song) return;
  // The qv:: is needed: inside this method the unqualified name finds the member itself, which
  // hides the free function.
  qv::showHighlightedActionsMenu(true, highlightedMenuButton_, [this, song = *song] {
    // With no navigator shown, checked stays unset and toggle stays empty, and the menu is built
    // without knowledge of any check mark.
    KeyboardListNavigatorState* list = browser_ ? shownNavigator(browser_->navigatorKey()) : nullptr;
    std::optional<bool> checked;
    std::function<void()> toggle;
    if (list) checked = list->isHighlightedItemChecked();
    // A toggle is passed only where the list allows several checks. It holds the navigator through
    // a guarded pointer, because the list can be rebuilt or closed while the menu is open.
    if (list && list->canMultiSelect()) {
      QPointer<KeyboardListNavigatorState> target(list);
      toggle = [target] {
        if (target) target->toggleHighlightedSelection();
      };
    }
    // The recordings as a tile's menu offers them while the art size is a
    // tile width.
    const LibraryArtSizeController* artSize = libraryArtSizeOf(this);
    // A target width of 0, or no controller at all, means rows, so only the YouTube row can
    // appear. Any positive width means tiles and brings the recordings.
    const bool tiles = artSize && artSize->targetWidth() > 0;
    // The row is null because the keyboard opened this menu and no row widget is at hand. The
    // check state and toggle read from the navigator above stand in for it.
    showSongActionMenu(this, songMenuEntries(song, tiles, nullptr, checked, std::move(toggle)),
                       keyboardMenuAnchor(this));
  });
}

void SongListScreen::addSong(bool openFilePicker) {
  if (!readPermissions() || !neighbours_.newSongScreen) return;
  // Runs when the new screen reports the id of a created song. The pending id must be set before
  // the rebuild, as that rebuild is what can act on it. The guarded pointer covers this screen
  // closing in the meantime.
  std::function<void(const QString&)> created = [self = QPointer<SongListScreen>(this)](const QString& id) {
    if (!self) return;
    self->setPendingItemId(id);
    self->rebuild();
  };
  // The opener is copied out of neighbours_, so the builder does not depend on this screen when it
  // is called.
  std::function<QWidget*()> build = [open = neighbours_.newSongScreen, openFilePicker, created] {
    return open(openFilePicker, created);
  };
  runDetached(this, QStringLiteral("new song"), pushLibraryScreen(this, std::move(build)));
}

// Adds the sample songs and then reports the count. The message host is looked up before the wait
// and held by a guarded pointer, since both it and this screen may be gone afterwards.
QCoro::Task<> SongListScreen::exploreSampleSongs() {
  QPointer<MessageBarHost> messages = MessageBarHost::of(this);
  StillThere alive(this);
  // Copied before the wait, so the message names the band the songs were added to even if the band
  // chip shows another one by then.
  const QString band = bandName();
  SampleSongsResult result;
  try {
    result = co_await ensureSongsFromChartAssets(inputs_.bandId, *inputs_.repositories, userId());
  } catch (const std::exception& error) {
    // A failure is only logged: the coroutine ends here and the user sees no message.
    debugLog(QStringLiteral("Sample songs failed: ") + QString::fromUtf8(error.what()));
    co_return;
  }
  if (!alive || !messages) co_return;
  messages->showMessage(sampleSongsAddedMessage(result.added, band));
}

QCoro::Task<> SongListScreen::importFolder() {
  if (!readPermissions()) co_return;
  co_await showBatchImportDialog(this, inputs_.bandId, bandName(), inputs_.repositories, userId());
}

// Takes the list by value because a coroutine outlives the call that started it, and a reference
// to the caller's temporary list would dangle after the first suspension. The conditions repeat
// those of the command, as song menus come here without passing its enabled test.
QCoro::Task<> SongListScreen::addToSetlist(QList<SongSummary> songs) {
  if (!canEditSetlists_ || songs.isEmpty() || !neighbours_.addSongsToSetlist) co_return;
  co_await neighbours_.addSongsToSetlist(this, inputs_.bandId, inputs_.repositories, songs, canEditSetlists_);
}

// Asks for the edits in a dialog, writes them, then clears the selection and offers an undo. The
// screen may close during either wait, so alive is tested before any member is touched again.
QCoro::Task<> SongListScreen::tagSongs(QList<SongSummary> songs) {
  if (!canEdit_ || songs.isEmpty()) co_return;
  StillThere alive(this);
  TagsDialogInputs dialog;
  dialog.bandTags = filter_->bandTagsFor(songs_);
  QSet<QString> ids;
  // The dialog gets one tag list per song, an empty one included, so it can tell a tag that all
  // the songs carry from one that only some do. The ids are kept apart for the write.
  for (const SongSummary& song : songs) {
    dialog.songTags.push_back(song.tags);
    ids.insert(song.id);
  }
  std::optional<TagsDialogResult> result = co_await showTagsDialog(this, std::move(dialog));
  if (!alive || !result) co_return;
  QList<TagChange> changes;
  // Only a refused limit is handled here: its message is shown and the selection stays, so the
  // user can try again. Other exceptions leave the coroutine.
  try {
    changes = co_await applyTagEdits(*inputs_.repositories, inputs_.bandId, std::move(*result), ids);
  } catch (const InputLimitException& refused) {
    if (alive) showValidationMessage(this, refused.message());
    co_return;
  }
  if (!alive) co_return;
  // This happens before the test for changes, so confirming the dialog without an effect still
  // clears the checks and returns the focus to the list.
  if (browser_ && browser_->selection()) browser_->selection()->clear();
  if (browser_) browser_->restoreDefaultFocus();
  if (changes.isEmpty()) co_return;
  // The text counts songs that changed, not songs that were chosen: five checked songs of which
  // two changed give "Tags changed on 2 songs". A single change names the title, or falls back to
  // "1 song" when the list no longer holds that id.
  QString message = QStringLiteral("Tags changed on ");
  const SongSummary* one = nullptr;
  if (changes.size() == 1) {
    for (const SongSummary& song : *songs_)
      if (song.id == changes.front().songId) one = &song;
  }
  message += one ? QLatin1Char('"') + one->title + QLatin1Char('"') : plural(changes.size(), QStringLiteral("song"));
  // The undo holds its own copies of the repositories and the changes, as it can be pressed long
  // after this coroutine has finished.
  showUndoToast(this, message,
                [repositories = inputs_.repositories, changes] { return undoTagEdits(*repositories, changes); });
}

// Follows the rule of rowTargets: with songs checked, those are deleted and the row's own song
// only if it is among them.
void SongListScreen::deleteRow(const SongSummary& song) {
  if (hasSelection()) {
    runDetached(this, QStringLiteral("delete songs"), deleteSelection(browser_->selection()->ids()));
    return;
  }
  runDetached(this, QStringLiteral("delete song"), confirmAndDelete(song));
}

// Takes the song by value, since deleteRow starts it detached and its reference may not last
// through the wait.
QCoro::Task<> SongListScreen::confirmAndDelete(SongSummary song) {
  if (!readPermissions()) co_return;
  co_await confirmAndDeleteSong(this, inputs_.repositories, song.id, song.title);
}

// Deletes the checked songs through the browser's shared routine, which is given one callback to
// delete and one to restore.
QCoro::Task<> SongListScreen::deleteSelection(QList<ListItemId> ids) {
  if (!canEdit_ || !browser_) co_return;
  const QSet<ListItemId> wanted(ids.begin(), ids.end());
  std::vector<SongSummary> items;
  // Ids are matched against the current list, so a checked song that has since left it is dropped.
  // The items keep the order of songs_, not the order in which they were checked.
  for (const SongSummary& song : *songs_)
    if (wanted.contains(ListItemId(song.id))) items.push_back(song);
  auto idsOf = [](const std::vector<SongSummary>& songs) {
    QStringList list;
    for (const SongSummary& song : songs) list.push_back(song.id);
    return list;
  };
  // The repositories and the user id are copied so that both callbacks work without the screen,
  // and so that a restore is recorded under the same user as the delete.
  std::shared_ptr<const Repositories> repositories = inputs_.repositories;
  const QString user = userId();
  std::function<QCoro::Task<>(std::vector<SongSummary>)> remove = [repositories, user,
                                                                   idsOf](std::vector<SongSummary> songs) {
    return repositories->songs().softDeleteMany(idsOf(songs), user);
  };
  // restoreMany refuses, restoring none, when the songs would take a synced
  // band past its limit; the browser shows that refusal.
  std::function<QCoro::Task<>(std::vector<SongSummary>)> restore = [repositories, user,
                                                                    idsOf](std::vector<SongSummary> songs) {
    return repositories->songs().restoreMany(idsOf(songs), user);
  };
  // The restore callback goes before the remove callback. Both have the same type, so swapping
  // them would still compile.
  co_await deleteLibrarySelection<SongSummary>(
      *browser_, std::move(items), [](const SongSummary& song) { return song.title; }, QStringLiteral("song"),
      std::move(restore), std::move(remove));
}

QCoro::Task<> SongListScreen::printTargetCharts() {
  const QList<SongSummary> songs = targetSongs();
  if (songs.isEmpty() || !neighbours_.printCharts) co_return;
  // One song is named by its title. Several are summed up, so that three charts give "3 charts
  // from" and the band's name.
  const QString name = songs.size() == 1
                           ? songs.front().title
                           : plural(songs.size(), QStringLiteral("chart")) + QStringLiteral(" from ") + bandName();
  QStringList ids;
  for (const SongSummary& song : songs) ids.push_back(song.id);
  co_await neighbours_.printCharts(this, ids, inputs_.repositories, name);
}

QCoro::Task<> SongListScreen::exportAll() {
  if (!neighbours_.exportSongs) co_return;
  SongExportRequest request;
  request.repositories = inputs_.repositories;
  request.bandName = bandName();
  request.dialogTitle = QStringLiteral("Export all songs in ") + bandName() + QStringLiteral(" to folder");
  // Hands over a function and not a list, so the songs are read when the export calls it. The band
  // id is captured now, so a later switch of band does not change what is exported. The captures
  // live in the closure, not in the coroutine's frame, so request.songs must stay alive until its
  // task is done.
  request.songs = [repositories = inputs_.repositories, bandId = inputs_.bandId]() -> QCoro::Task<QList<Song>> {
    QList<Song> songs = co_await firstValueOf(repositories->songs().watchAll(bandId));
    co_return songs;
  };
  request.anchor = GlobalMenuController::instance().invokedRowRect();
  co_await neighbours_.exportSongs(this, std::move(request));
}

QCoro::Task<> SongListScreen::exportSelected() {
  if (!neighbours_.exportSongs) co_return;
  // Collected before any wait and in the order of the current sort, so checks changed while the
  // export is open have no effect on it.
  QStringList ids;
  for (const SongSummary& song : targetSongs()) ids.push_back(song.id);
  SongExportRequest request;
  request.repositories = inputs_.repositories;
  request.bandName = bandName();
  request.dialogTitle = QStringLiteral("Export selected songs in ") + bandName() + QStringLiteral(" to folder");
  request.songs = [repositories = inputs_.repositories, ids]() -> QCoro::Task<QList<Song>> {
    // The lookup takes a set, which has no order, so the loop below puts the songs back in the
    // order of ids. Songs that were deleted or not found drop out: with ids c, a, b and a deleted,
    // the export gets c, b.
    const QList<Song> found = co_await repositories->songs().getByIds(QSet<QString>(ids.begin(), ids.end()));
    QList<Song> ordered;
    for (const QString& id : ids) {
      for (const Song& song : found)
        if (song.id == id && !song.deleted) ordered.push_back(song);
    }
    co_return ordered;
  };
  request.anchor = GlobalMenuController::instance().invokedRowRect();
  co_await neighbours_.exportSongs(this, std::move(request));
}

QCoro::Task<> SongListScreen::showSongInfo(QString songId) {
  if (!neighbours_.showSongInfo) co_return;
  co_await neighbours_.showSongInfo(this, std::move(songId));
}

// Reads the song, the original it conflicts with if there is one, and the band's members, then
// opens the dialog. Each result is read fresh by id, so a song that is gone by now opens nothing.
QCoro::Task<> SongListScreen::showingSongInfo(QString songId) {
  StillThere alive(this);
  // A copy of the pointer, so that the second read further down needs nothing from the screen. The
  // alive test between the reads and the use of inputs_ covers the rest.
  const std::shared_ptr<const Repositories> repositories = inputs_.repositories;
  QCoro::Task<std::optional<Song>> reading = repositories->songs().getById(songId);
  const std::optional<Song> song = co_await std::move(reading);
  if (!alive || !song) co_return;
  std::optional<Song> original;
  if (song->conflictOf) {
    QCoro::Task<std::optional<Song>> readingOriginal = repositories->songs().getById(*song->conflictOf);
    std::optional<Song> row = co_await std::move(readingOriginal);
    // A missing or deleted original is treated as none, and the dialog then opens without a way to
    // go to it.
    if (row && !row->deleted) original = std::move(row);
  }
  if (!alive) co_return;
  QCoro::Task<QList<BandMemberInfo>> rostering = songInfoMembers(inputs_.memberStoreFactory, song->bandId);
  const QList<BandMemberInfo> members = co_await std::move(rostering);
  if (!alive) co_return;
  // Stays empty unless there is both an original and a chart view to open it in. The callback
  // keeps its own copy of the original, as the locals of this coroutine may be gone when it runs.
  std::function<void()> openOriginal;
  if (original && inputs_.openChartView) {
    openOriginal = [self = QPointer<SongListScreen>(this), source = *original] {
      if (!self) return;
      ChartViewInputs chart;
      chart.repositories = self->inputs_.repositories;
      chart.song = source;
      chart.memberStoreFactory = self->inputs_.memberStoreFactory;
      runDetached(self, QStringLiteral("open original"), self->inputs_.openChartView(self, std::move(chart)));
    };
  }
  QCoro::Task<> showing = showSongInfoDialog(this, members, std::move(openOriginal), original, *song);
  co_await std::move(showing);
}

// A highlighted song takes the key even when there is no toggleReference, so the loaded player is
// never paused by surprise from a highlighted row. Without a highlight the plain key acts on what
// is loaded and the secondary one does nothing.
void SongListScreen::playHighlighted(bool secondary) {
  std::optional<SongSummary> song = highlightedSong();
  if (song) {
    if (neighbours_.toggleReference) neighbours_.toggleReference(this, *song, secondary);
    return;
  }
  if (!secondary && neighbours_.playPauseLoaded) neighbours_.playPauseLoaded(this);
}

// The filter must move to the next sort first, as the rebuild reads its order from there. Lists
// already sorted for this snapshot are kept, so cycling back to an earlier sort does not sort
// again.
void SongListScreen::cycleSort() {
  filter_->cycleSort();
  rebuild();
}

}  // namespace qv
