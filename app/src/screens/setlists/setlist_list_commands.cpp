// The Setlists tab's commands, shortcut list, action menus and the actions
// behind them: new, rename, duplicate, delete with undo, opening a setlist.

#include "core/background_task.h"
#include "keyboard/key_texts.h"
#include "keyboard/shortcut_registry.h"
#include "menu/commands.h"
#include "menu/settings_commands.h"
#include "records/entity_limits.h"
#include "records/local_identity.h"
#include "repositories/repositories.h"
#include "repositories/setlist_repository.h"
#include "repositories/settings_repository.h"
#include "screens/browser/library_delete.h"
#include "screens/browser/undo_toast.h"
#include "screens/setlists/setlist_detail_screen.h"
#include "screens/setlists/setlist_list_screen.h"
#include "screens/setlists/setlist_prompts.h"
#include "setlist/setlist_creation.h"
#include "ui/foundation/band_scope.h"
#include "ui/library/library_art_size.h"
#include "ui/library/library_popup_menu.h"
#include "ui/library/library_tile_buttons.h"
#include "ui/library_screen.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/widgets/message_bar_host.h"
#include "ui/widgets/validation_feedback.h"

namespace qv {

namespace {

const QString kSetlistsShortcuts = QStringLiteral("Setlists");

// Fills in texts only, with no key binding or action, for keys that are described in the help list
// but not taken from a command here.
ShortcutEntry listHelpRow(QString keys, QString description, std::optional<QString> section = std::nullopt) {
  ShortcutEntry entry;
  entry.keysLabel = std::move(keys);
  entry.description = std::move(description);
  entry.helpSection = std::move(section);
  return entry;
}

// Uses shared_ptr's aliasing constructor: the result points at the settings but shares ownership
// of the whole Repositories, so the settings stay valid for as long as someone holds the pointer.
// The argument must not be null, since it is dereferenced.
std::shared_ptr<const SettingsRepository> listSettingsOf(const std::shared_ptr<const Repositories>& repositories) {
  return {repositories, &repositories->settings()};
}

}  // namespace

// Builds a fresh list on each call. The sort command's label names the next sort order as of the
// call, so a list kept across a sort change shows the old label. The callbacks hold the screen
// weakly and may outlive it.
std::vector<Command> SetlistListScreen::commands() {
  QPointer<SetlistListScreen> self(this);
  std::vector<Command> list;
  // The returned reference points into the vector and is valid only until the next push_back,
  // which may move the elements. Finish setting a command's fields before adding the next one.
  auto add = [&](QString id, QString label, std::function<void()> run, std::optional<ViewIcon> icon, bool inMenu,
                 std::function<bool()> enabled) -> Command& {
    Command command;
    command.id = std::move(id);
    command.label = std::move(label);
    // This check is what lets the run callbacks below use self without testing it again.
    command.action = [self, run = std::move(run)](QWidget*) {
      if (self) run();
    };
    command.icon = icon;
    // The section goes together with showInMenu: a command kept out of the menu gets none.
    command.section = inMenu ? std::optional<MenuSection>(MenuSection::annotate) : std::nullopt;
    command.showInMenu = inMenu;
    command.enabledWhen = std::move(enabled);
    list.push_back(std::move(command));
    return list.back();
  };
  // Reads canEdit_ when asked, not when the list is built, and answers false once the screen is
  // gone. It governs whether a command is enabled; the create, rename, duplicate and menu actions
  // ask readPermissions() again when they run.
  auto editable = [self] { return self && self->canEdit_; };
  Command& create = add(
      QStringLiteral("setlist.new"), QStringLiteral("New Setlist..."),
      [self] { runDetached(self, QStringLiteral("new setlist"), self->createSetlist()); }, ViewIcon::add, true,
      editable);
  create.activators = {primaryActivator(Qt::Key_N)};
  create.keysLabel = primaryCombo(QStringLiteral("N"));
  create.helpText = QStringLiteral("New setlist");
  // The empty last argument sets no enabled condition: sorting changes no setlist, so it does not
  // depend on the right to edit.
  Command& sort = add(QStringLiteral("setlist.cycleSort"), QStringLiteral("Sort by ") + sorts_.next().label,
                      [self] { self->cycleSort(); }, ViewIcon::swapVert, true, {});
  sort.activators = {KeyActivator{.key = Qt::Key_F3}};
  sort.keysLabel = QStringLiteral("F3");
  sort.helpText = QStringLiteral("Cycle sort (Title / Recent)");
  add(
      QStringLiteral("setlist.rename"), QStringLiteral("Rename highlighted setlist..."),
      [self] {
        // Without a highlighted setlist the command does nothing. The setlist is passed on by
        // value, so a later move of the highlight does not change which one is renamed.
        if (std::optional<Setlist> setlist = self->highlightedSetlist())
          runDetached(self, QStringLiteral("rename setlist"), self->renameSetlist(*setlist));
      },
      ViewIcon::editOutlined, true, editable)
      .helpText = QStringLiteral("Rename highlighted setlist");
  Command& duplicate = add(
      QStringLiteral("setlist.duplicate"), QStringLiteral("Duplicate highlighted setlist..."),
      [self] {
        if (std::optional<Setlist> setlist = self->highlightedSetlist())
          runDetached(self, QStringLiteral("duplicate setlist"), self->duplicateSetlist(*setlist));
      },
      ViewIcon::contentCopy, true, editable);
  duplicate.activators = {primaryActivator(Qt::Key_N, true)};
  duplicate.keysLabel = primaryCombo(QStringLiteral("Shift+N"));
  duplicate.helpText = QStringLiteral("Duplicate setlist");
  Command& remove = add(
      QStringLiteral("setlist.deleteHighlighted"), QStringLiteral("Delete highlighted setlist"),
      [self] {
        // Hands the deletion to the list navigator instead of calling deleteOne() itself. There
        // may be no browser or no shown navigator, and then nothing happens.
        if (!self->browser_) return;
        if (KeyboardListNavigatorState* navigator = shownNavigator(self->browser_->navigatorKey()))
          navigator->deleteSelected();
      },
      ViewIcon::deleteOutlined, true, editable);
  // Only a label: no activator is set for this command, so it does not bind the Delete key itself.
  remove.keysLabel = QStringLiteral("Delete");
  remove.helpText = QStringLiteral("Delete highlighted setlist");
  list.push_back(standardSettingsCommand(this, listSettingsOf(inputs_.repositories)));
  // Left out of the menu, so it is reached through its two activators, Shift+F10 and the Menu key.
  Command& context = add(
      QStringLiteral("setlist.contextMenu"), QStringLiteral("Show actions for the highlighted setlist"),
      [self] { self->showHighlightedActionsMenu(); }, std::nullopt, false, editable);
  context.activators = {KeyActivator{.key = Qt::Key_F10, .shift = true}, KeyActivator{.key = Qt::Key_Menu}};
  context.keysLabel = QStringLiteral("Shift+F10 or Menu");
  context.helpText = QStringLiteral("Show actions for the highlighted setlist (Rename, Duplicate, Delete)");
  return list;
}

void SetlistListScreen::registerShortcuts() {
  // Looks entries up by command id, so the ids used below must match those in commands(). Keys and
  // help texts then have to be changed in one place only.
  const ShortcutEntryLookup command(commands(), this);
  QPointer<SetlistListScreen> self(this);
  auto editable = [self] { return self && self->canEdit_; };
  std::vector<ShortcutEntry> entries;
  entries.push_back(command(QStringLiteral("setlist.new")));
  entries.push_back(command(QStringLiteral("setlist.duplicate")));
  entries.push_back(
      listHelpRow(QStringLiteral("A-Z 0-9"), QStringLiteral("Start filtering, even while the list has focus")));
  entries.push_back(listHelpRow(QStringLiteral("Esc"), QStringLiteral("Clear the search filter")));
  entries.push_back(command(QStringLiteral("setlist.cycleSort")));
  entries.push_back(listHelpRow(QStringLiteral("+ / -"), QStringLiteral("Bigger / smaller art")));
  // Written by hand instead of looked up from setlist.deleteHighlighted, because the description
  // here also covers a selection of several setlists and the row goes under the Select heading.
  ShortcutEntry remove =
      listHelpRow(QStringLiteral("Delete"), QStringLiteral("Delete the highlighted setlist, or every selected setlist"),
                  QStringLiteral("Select"));
  // A row from listHelpRow() carries no condition, so the edit check has to be added here.
  remove.enabledWhen = editable;
  entries.push_back(std::move(remove));
  for (ShortcutEntry& entry : multiSelectShortcutEntries(editable)) entries.push_back(std::move(entry));
  entries.push_back(command(QStringLiteral("setlist.contextMenu")));
  entries.push_back(
      listHelpRow(primaryCombo(QStringLiteral("B")), QStringLiteral("Band Hub - switch, start, or join a band")));
  entries.push_back(command(QStringLiteral("app.settings")));
  AppShortcutRegistry::registerScreen(kSetlistsShortcuts, std::move(entries), this);
}

// Each callback keeps its own copy of the setlist as it was when the menu was built, and a weak
// pointer to the screen, since the choice may come after either has changed. The Select entry is
// offered only when the browser has a selection.
std::vector<LibraryMenuEntry> SetlistListScreen::setlistMenuEntries(const Setlist& setlist) {
  QPointer<SetlistListScreen> self(this);
  std::vector<LibraryMenuEntry> entries;
  entries.push_back({.label = QStringLiteral("Rename"), .onChosen = [self, setlist] {
                       if (self) runDetached(self, QStringLiteral("rename setlist"), self->renameSetlist(setlist));
                     }});
  entries.push_back({.label = QStringLiteral("Duplicate..."), .onChosen = [self, setlist] {
                       if (self)
                         runDetached(self, QStringLiteral("duplicate setlist"), self->duplicateSetlist(setlist));
                     }});
  if (browser_ && browser_->selection()) {
    // Fixes the label at build time, while the callback toggles: it flips whatever state the row
    // has when the entry is chosen.
    const bool checked = browser_->selection()->contains(ListItemId(setlist.id));
    entries.push_back({.label = checked ? QStringLiteral("Deselect") : QStringLiteral("Select"),
                       .keysLabel = QStringLiteral("Ctrl+Click"),
                       .onChosen = [self, id = setlist.id] {
                         if (self && self->browser_) self->browser_->selection()->toggle(ListItemId(id));
                       }});
  }
  // Goes through the confirmation and concerns this one setlist, whatever else is selected.
  entries.push_back({.label = QStringLiteral("Delete"), .onChosen = [self, setlist] {
                       if (self) runDetached(self, QStringLiteral("delete setlist"), self->confirmAndDelete(setlist));
                     }});
  return entries;
}

void SetlistListScreen::openMenu(const Setlist& setlist, QPoint global) {
  // Without the right to edit no menu opens at all, so its Select entry is not reachable this way
  // either.
  if (!readPermissions()) return;
  showLibraryTileActionMenu(this, global, setlistMenuEntries(setlist));
}

void SetlistListScreen::showHighlightedActionsMenu() {
  if (!readPermissions()) return;
  std::optional<Setlist> setlist = highlightedSetlist();
  if (!setlist) return;
  // The qv:: prefix is needed: inside the class the bare name finds this member function, which
  // hides the free function of the same name. The callback opens the same menu at the keyboard
  // anchor.
  qv::showHighlightedActionsMenu(true, highlightedMenuButton_,
                                 [this, setlist = *setlist] { openMenu(setlist, keyboardMenuAnchor(this)); });
}

// Runs prompt, write and opening in turn. The screen may close during the prompt or the write, so
// the weak pointer is tested after both before any member is used again.
QCoro::Task<> SetlistListScreen::createSetlist() {
  if (!readPermissions()) co_return;
  QPointer<SetlistListScreen> self(this);
  std::optional<QString> typed = co_await promptForSetlistName(this, QString(), QStringLiteral("New setlist"));
  // Covers a cancelled prompt as well as a blank name: "   " trims to nothing and no setlist is
  // made.
  if (!self || !typed || typed->trimmed().isEmpty()) co_return;
  // Callables are made before the await: GCC frees awaited temporaries
  // of this kind twice.
  ShowSetlistMessage refused = [self](const QString& message) {
    if (self) showValidationMessage(self, message);
  };
  QCoro::Task<std::optional<Setlist>> creating = tryCreateSetlist(
      *inputs_.repositories, inputs_.bandId, newSetlistEntries(), typed->trimmed(), this, std::move(refused));
  std::optional<Setlist> made = co_await std::move(creating);
  if (!self || !made) co_return;
  // The id is known only after the write has returned. It is noted before openDetail() is awaited,
  // so it is in place while the detail screen opens.
  setPendingItemId(made->id);
  co_await openDetail(*made);
}

// Takes the setlist by value because a coroutine copies its parameters into its frame; a reference
// could dangle after the first await. The new setlist gets the entries of that copy, while
// renameSetlist() reads the stored version again.
QCoro::Task<> SetlistListScreen::duplicateSetlist(Setlist setlist) {
  if (!readPermissions()) co_return;
  QPointer<SetlistListScreen> self(this);
  std::optional<QString> typed =
      co_await promptForSetlistName(this, duplicateSetlistDefaultName(setlist.name),
                                    QStringLiteral("Duplicate setlist"), QStringLiteral("Create"), true);
  if (!self || !typed || typed->trimmed().isEmpty()) co_return;
  ShowSetlistMessage refused = [self](const QString& message) {
    if (self) showValidationMessage(self, message);
  };
  QCoro::Task<std::optional<Setlist>> creating = tryCreateSetlist(
      *inputs_.repositories, inputs_.bandId, setlist.entries, typed->trimmed(), this, std::move(refused));
  std::optional<Setlist> made = co_await std::move(creating);
  if (!self || !made) co_return;
  setPendingItemId(made->id);
  co_await openDetail(*made);
}

// Reads permissions, asks for the name, fetches the stored setlist anew and writes it with the new
// name. A blank or cancelled prompt ends it without a write.
QCoro::Task<> SetlistListScreen::renameSetlist(Setlist setlist) {
  if (!readPermissions()) co_return;
  QPointer<SetlistListScreen> self(this);
  std::optional<QString> typed =
      co_await promptForSetlistName(this, setlist.name, QStringLiteral("Rename setlist"), QStringLiteral("Save"));
  if (!self || !typed || typed->trimmed().isEmpty()) co_return;
  // Renamed on the setlist as it is now: a band member's change made while
  // the prompt was open stays.
  std::optional<Setlist> current = co_await inputs_.repositories->setlists().getById(setlist.id);
  // The setlist may have been removed while the prompt was open; writing then would work on a
  // deleted record, so the rename is dropped.
  if (!self || !current || current->deleted) co_return;
  // Changes the name and the author of the change; the entries and other fields come from the
  // version just read, not from the one the menu was opened with.
  const Setlist renamed = current->copyWith({.name = typed->trimmed(), .updatedBy = currentUpdatedBy()});
  Setlist written;
  try {
    // The result is kept outside the try block because its id and updatedAt, as returned by the
    // write, are needed for the viewed mark below.
    written = co_await inputs_.repositories->setlists().update(renamed);
  } catch (const InputLimitException& refused) {
    // Only a refusal for exceeding an input limit is shown here; another exception leaves this
    // coroutine. After a refusal nothing is marked as viewed, since nothing was written.
    if (self) showValidationMessage(self, refused.message());
    co_return;
  }
  // The recorded state reaches this screen through SetlistReadState::recorded.
  co_await SetlistReadState::markViewed(listSettingsOf(inputs_.repositories), written.id, written.updatedAt);
}

QCoro::Task<> SetlistListScreen::confirmAndDelete(Setlist setlist) {
  if (!readPermissions()) co_return;
  QPointer<SetlistListScreen> self(this);
  // The name is shown in the question, and the answer may arrive after the screen has closed,
  // hence the test of both below.
  const bool yes = co_await confirmLibraryDelete(this, setlist.name, QStringLiteral("Delete setlist?"));
  if (!self || !yes) co_return;
  co_await deleteOne(setlist);
}

// Asks neither for confirmation nor for permission; confirmAndDelete() does both before calling
// it. The undo offered afterwards works by restoring the same id.
QCoro::Task<> SetlistListScreen::deleteOne(Setlist setlist) {
  QPointer<SetlistListScreen> self(this);
  co_await inputs_.repositories->setlists().softDelete(setlist.id, currentUpdatedBy());
  if (!self) co_return;
  // Looked up now, while the screen is certainly there, and kept weakly for the undo, which may be
  // chosen much later.
  QPointer<MessageBarHost> messages = MessageBarHost::of(this);
  // This lambda and the one inside it return a task without being coroutines themselves. Their
  // captures are therefore read before anything suspends; a coroutine lambda would go on reading
  // them from a closure that may be gone.
  showDeletedWithUndo(this, setlist.name, [self, messages, setlist]() -> QCoro::Task<> {
    if (!self) return completedTask();
    return runWithValidationFeedback(messages, [self, setlist]() -> QCoro::Task<> {
      return self ? self->restoreSetlist(setlist) : completedTask();
    });
  });
}

QCoro::Task<> SetlistListScreen::restoreSetlist(Setlist setlist) {
  // The undo skips the command's edit check: the right is asked again just
  // before the write.
  if (!readPermissions()) co_return;
  // The coroutine's own copy keeps the repositories alive, so the steps after the await need
  // nothing from the screen and finish even if it closes meanwhile.
  std::shared_ptr<const Repositories> repositories = inputs_.repositories;
  std::optional<QDateTime> updated = co_await repositories->setlists().restore(setlist.id, currentUpdatedBy());
  // An empty result means there is no new update time to record, so the viewed mark is left as it
  // was.
  if (!updated) co_return;
  // Records the time returned by the restore, not the one in the old copy, so the user's own undo
  // counts as already seen.
  co_await SetlistReadState::markViewed(listSettingsOf(repositories), setlist.id, *updated);
}

// Gathers the chosen setlists and passes them with a name, a remove and a restore callback to the
// shared deletion routine. Does nothing before the setlists have arrived or without a browser.
QCoro::Task<> SetlistListScreen::deleteSelection(QList<ListItemId> ids) {
  if (!readPermissions() || !browser_ || !setlists_) co_return;
  // A set makes each lookup cheap and drops duplicate ids. The items follow the order of
  // setlists_, and an id no longer found there is skipped.
  const QSet<ListItemId> wanted(ids.begin(), ids.end());
  std::vector<Setlist> items;
  for (const Setlist& setlist : *setlists_)
    if (wanted.contains(ListItemId(setlist.id))) items.push_back(setlist);
  std::shared_ptr<const Repositories> repositories = inputs_.repositories;
  QPointer<SetlistListScreen> self(this);
  // Holds the repositories instead of the screen, so a deletion under way goes on to its last
  // setlist even when the screen closes.
  std::function<QCoro::Task<>(std::vector<Setlist>)> remove = [repositories](std::vector<Setlist> setlists) {
    // The inner lambda is a coroutine, so it captures nothing and gets everything as parameters:
    // those are copied into its frame, while captures would vanish with the temporary lambda after
    // the first suspension.
    return [](std::shared_ptr<const Repositories> store, std::vector<Setlist> all) -> QCoro::Task<> {
      // One after another: if one deletion throws, the loop ends there, with the earlier setlists
      // deleted and the later ones untouched.
      for (const Setlist& setlist : all) co_await store->setlists().softDelete(setlist.id, currentUpdatedBy());
    }(repositories, std::move(setlists));
  };
  // Unlike the removal this needs the screen, because restoreSetlist() is its member and checks
  // the right to edit for each setlist.
  std::function<QCoro::Task<>(std::vector<Setlist>)> restore = [self](std::vector<Setlist> setlists) {
    return [](QPointer<SetlistListScreen> screen, std::vector<Setlist> all) -> QCoro::Task<> {
      for (const Setlist& setlist : all) {
        // Tested before each setlist, as the screen may close between two of them; the remaining
        // ones are then not restored.
        if (!screen) co_return;
        co_await screen->restoreSetlist(setlist);
      }
    }(self, std::move(setlists));
  };
  std::function<QString(const Setlist&)> nameOf = [](const Setlist& setlist) { return setlist.name; };
  // The task is named first and awaited below, and the callbacks are named too, for the same
  // reason as in createSetlist().
  QCoro::Task<> deleting = deleteLibrarySelection<Setlist>(
      *browser_, std::move(items), std::move(nameOf), QStringLiteral("setlist"), std::move(restore), std::move(remove));
  co_await std::move(deleting);
}

// Marks the setlist as viewed, collects what the detail screen needs and pushes it.
QCoro::Task<> SetlistListScreen::openDetail(Setlist setlist) {
  QPointer<SetlistListScreen> self(this);
  // The dot goes at once, before the detail screen shows (the recorded
  // state reaches this screen through SetlistReadState::recorded).
  co_await SetlistReadState::markViewed(listSettingsOf(inputs_.repositories), setlist.id, setlist.updatedAt);
  if (!self) co_return;
  SetlistDetailInputs detail;
  detail.repositories = inputs_.repositories;
  detail.setlist = setlist;
  // Songs are passed only once they have arrived. Otherwise the field keeps its default, so an
  // unfinished load is not handed over as a list that happens to be empty.
  if (songsArrived_) detail.songs = songs_;
  detail.memberStoreFactory = inputs_.memberStoreFactory;
  detail.openChartView = inputs_.openChartView;
  detail.openStageView = neighbours_.openStageView;
  // Preferences given to this screen win; without them they are looked up from its place in the
  // widget tree.
  detail.preferences = neighbours_.preferences ? neighbours_.preferences : libraryPreferencesOf(this);
  // Captures the inputs by value, so the builder depends on neither this screen nor the local
  // variable when it is called.
  std::function<QWidget*()> build = [detail] { return new SetlistDetailScreen(detail); };
  co_await pushLibraryScreen(this, std::move(build));
  if (!self) co_return;
  // Runs after the awaited push has finished, and only if this screen still exists, to bring its
  // read marks up to date.
  co_await loadReadState();
}

}  // namespace qv
