// The setlist detail screen's commands, shortcut list and menu rows, and
// the actions behind them: adding songs, breaks, removing with undo,
// overrides, opening an entry, performing, printing and export.

#include "core/background_task.h"
#include "export/filename.h"
#include "keyboard/key_texts.h"
#include "keyboard/shortcut_registry.h"
#include "menu/commands.h"
#include "menu/menu_states.h"
#include "menu/settings_commands.h"
#include "menu/text_prompt_dialog.h"
#include "print/stage_sheet.h"
#include "repositories/repositories.h"
#include "repositories/settings_repository.h"
#include "repositories/song_repository.h"
#include "screens/browser/library_menu_items.h"
#include "screens/browser/undo_toast.h"
#include "screens/editor/song_export.h"
#include "screens/print/print_charts.h"
#include "screens/print/print_preview_screen.h"
#include "screens/setlists/entry_override_dialog.h"
#include "screens/setlists/setlist_detail_screen.h"
#include "screens/setlists/setlist_pickers.h"
#include "ui/foundation/band_scope.h"
#include "ui/library/library_art_size.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/widgets/validation_feedback.h"

namespace qv {

namespace {

const QString kDetailShortcuts = QStringLiteral("Setlist Detail");
const QString kNoPlayableSong = QStringLiteral("Add a song to perform this set");

// The numbered songs that are still stored, in running order.
QCoro::Task<QList<SongExportEntry>> loadNumberedSongs(std::shared_ptr<const Repositories> repositories,
                                                      QList<std::pair<QString, QString>> numbered) {
  // As a set, a song that stands in the setlist twice is asked for once.
  QSet<QString> ids;
  for (const auto& pair : numbered) ids.insert(pair.second);
  const QList<Song> songs = co_await repositories->songs().getByIds(ids);
  QList<SongExportEntry> entries;
  // Walks the numbered list outside and the songs inside, so the result keeps the running order
  // whatever order the store returns. A song listed twice gives two entries, each with its own
  // prefix; an id no longer stored gives none.
  for (const auto& [prefix, id] : numbered) {
    for (const Song& song : songs)
      if (song.id == id) entries.push_back({prefix, song});
  }
  co_return entries;
}

ShortcutEntry helpRow(QString keys, QString description, std::optional<QString> section = std::nullopt) {
  ShortcutEntry entry;
  entry.keysLabel = std::move(keys);
  entry.description = std::move(description);
  entry.helpSection = std::move(section);
  return entry;
}

}  // namespace

// Builds the whole list anew on each call. Labels are fixed with the selection and name of that
// moment, while the enabled conditions look at the screen again each time they are asked. The ids
// are what registerShortcuts() looks commands up by.
std::vector<Command> SetlistDetailScreen::commands() {
  QPointer<SetlistDetailScreen> self(this);
  const bool selected = state_->selection()->isNotEmpty();
  const QString name = state_->setlist().name;
  std::vector<Command> list;
  // The returned reference points into list and holds only until the next push_back, which may
  // move the elements. Set a command's keys and help text before adding the next one.
  auto add = [&](QString id, QString label, std::function<void()> run, std::optional<ViewIcon> icon,
                 std::optional<MenuSection> section, std::function<bool()> enabled) -> Command& {
    Command command;
    command.id = std::move(id);
    command.label = std::move(label);
    // The check here covers every run passed to add, which is why some of them use self without
    // testing it.
    command.action = [self, run = std::move(run)](QWidget*) {
      if (self) run();
    };
    command.icon = icon;
    command.section = section;
    command.showInMenu = section.has_value();
    command.enabledWhen = std::move(enabled);
    list.push_back(std::move(command));
    return list.back();
  };
  auto editable = [self] { return self && self->canEdit_; };
  auto hasRows = [self] { return self && !self->state_->rows().isEmpty(); };
  // Turns a member coroutine into an action: it starts the operation on the screen and does not
  // wait for it. The text in what names the task.
  auto detached = [self](const char* what, auto operation) {
    return [self, what, operation] {
      if (self) runDetached(self, QString::fromLatin1(what), (self.data()->*operation)());
    };
  };
  // No enabled condition is given: perform() answers an empty set with a message, which a disabled
  // command could not show.
  Command& perform =
      add(QStringLiteral("setlist.perform"), QStringLiteral("Perform"),
          detached("perform", &SetlistDetailScreen::perform), ViewIcon::smartDisplay, MenuSection::playback, {});
  perform.activators = {KeyActivator{.key = Qt::Key_F5}};
  perform.keysLabel = QStringLiteral("F5");
  perform.helpText = QStringLiteral("Perform this set (fullscreen stage view)");
  Command& addSongs =
      add(QStringLiteral("setlist.addSongs"), QStringLiteral("Add songs..."),
          detached("add songs", &SetlistDetailScreen::addSongs), ViewIcon::add, MenuSection::make, editable);
  addSongs.activators = {KeyActivator{.key = Qt::Key_F6}};
  addSongs.keysLabel = QStringLiteral("F6");
  addSongs.helpText = QStringLiteral("Add songs");
  Command& insertBreak = add(QStringLiteral("setlist.insertBreak"), QStringLiteral("Insert break..."),
                             detached("insert break", &SetlistDetailScreen::insertBreak), ViewIcon::libraryAddOutlined,
                             MenuSection::make, editable);
  insertBreak.activators = {KeyActivator{.key = Qt::Key_B}};
  insertBreak.keysLabel = QStringLiteral("B");
  insertBreak.helpText = QStringLiteral("Insert break after the highlighted entry");
  // Has no section, so it works by shortcut but takes no row in the menu. Plain B inserts a break;
  // B with the primary modifier opens the hub.
  Command& bandHub = add(
      QStringLiteral("setlist.bandHub"), QStringLiteral("Band Hub"),
      [self] { BandMenuState::instance().openFromShortcut(self); }, ViewIcon::groups, std::nullopt,
      [] { return BandMenuState::instance().hasOpener(); });
  bandHub.activators = {primaryActivator(Qt::Key_B)};
  bandHub.keysLabel = primaryCombo(QStringLiteral("B"));
  bandHub.helpText = QStringLiteral("Band Hub - switch, start, or join a band");
  // The order of the tests matters: editable() proves the screen is alive and hasRows() that a row
  // exists before the highlighted one is looked up.
  Command& overrides = add(QStringLiteral("setlist.override"), QStringLiteral("Key, capo, tempo for this setlist..."),
                           detached("entry override", &SetlistDetailScreen::editOverrideForSelected),
                           ViewIcon::editOutlined, MenuSection::change, [self, editable, hasRows] {
                             return editable() && hasRows() && self->state_->isSongRow(self->selected());
                           });
  overrides.activators = {KeyActivator{.key = Qt::Key_O}};
  overrides.keysLabel = QStringLiteral("O");
  overrides.helpText = QStringLiteral("Key, capo or tempo of the highlighted entry, for this setlist");
  auto movable = [editable, hasRows] { return editable() && hasRows(); };
  Command& up = add(
      QStringLiteral("setlist.moveEntryUp"), QStringLiteral("Move entry up"),
      [self] { self->state_->moveHighlighted(-1); }, ViewIcon::expandLess, MenuSection::change, movable);
  up.activators = {primaryActivator(Qt::Key_Up)};
  up.keysLabel = primaryCombo(QStringLiteral("Up"));
  up.helpText = QStringLiteral("Move the highlighted entry up");
  Command& down = add(
      QStringLiteral("setlist.moveEntryDown"), QStringLiteral("Move entry down"),
      [self] { self->state_->moveHighlighted(1); }, ViewIcon::expandMore, MenuSection::change, movable);
  down.activators = {primaryActivator(Qt::Key_Down)};
  down.keysLabel = primaryCombo(QStringLiteral("Down"));
  down.helpText = QStringLiteral("Move the highlighted entry down");
  for (Command& command :
       multiSelectionCommands([self] { return self ? static_cast<int>(self->state_->rows().size()) : 0; },
                              [self] {
                                if (self && self->list_) self->list_->selectAll();
                              },
                              MenuSection::change, state_->selection()))
    list.push_back(std::move(command));
  // No activator is set, so the Delete label only names the key. The action asks the list to
  // delete, as removeSelection() does.
  Command& remove = add(
      QStringLiteral("setlist.removeEntry"),
      selected ? QStringLiteral("Remove selected entries") : QStringLiteral("Remove highlighted entry"),
      [self] {
        if (self->list_) self->list_->deleteSelected();
      },
      ViewIcon::removeCircleOutline, MenuSection::change, movable);
  remove.keysLabel = QStringLiteral("Delete");
  remove.helpText = QStringLiteral("Remove highlighted entry");
  Command& print =
      add(QStringLiteral("setlist.print"), QStringLiteral("Print setlist..."),
          detached("print setlist", &SetlistDetailScreen::printSetlist), std::nullopt, MenuSection::share, hasRows);
  print.activators = {primaryActivator(Qt::Key_P)};
  print.keysLabel = primaryCombo(QStringLiteral("P"));
  print.helpText = QStringLiteral("Print this set as a stage sheet");
  // With nothing selected, a set named Friday reads "Print all charts in Friday...".
  // printChartsOfSetlist() makes the same choice again when it runs, from the selection of that
  // moment.
  Command& charts =
      add(QStringLiteral("setlist.printCharts"),
          selected ? QStringLiteral("Print selected charts...")
                   : QStringLiteral("Print all charts in ") + name + QStringLiteral("..."),
          detached("print charts", &SetlistDetailScreen::printChartsOfSetlist), std::nullopt, MenuSection::share, {});
  charts.activators = {primaryActivator(Qt::Key_P, true)};
  charts.keysLabel = primaryCombo(QStringLiteral("Shift+P"));
  charts.helpText = QStringLiteral("Print every chart in this set, or the selected entries' charts");
  add(QStringLiteral("setlist.export"),
      selected ? QStringLiteral("Export selected songs...")
               : QStringLiteral("Export all songs in ") + name + QStringLiteral("..."),
      detached("export setlist", &SetlistDetailScreen::exportSetlist), std::nullopt, MenuSection::share, {});
  // Points at the settings but shares ownership of the repositories they come from, so these
  // cannot go while the command is alive.
  const std::shared_ptr<const SettingsRepository> settings(inputs_.repositories, &inputs_.repositories->settings());
  list.push_back(standardSettingsCommand(this, settings));
  return list;
}

void SetlistDetailScreen::registerShortcuts() {
  // commands() runs once here, and the lookups below all read that list. An id used here must
  // match one of the ids there.
  const ShortcutEntryLookup command(commands(), this);
  QPointer<SetlistDetailScreen> self(this);
  std::vector<ShortcutEntry> entries;
  entries.push_back(command(QStringLiteral("setlist.addSongs")));
  entries.push_back(command(QStringLiteral("setlist.insertBreak")));
  entries.push_back(command(QStringLiteral("setlist.override")));
  entries.push_back(helpRow(QStringLiteral("Arrows, Home / End, PgUp / PgDn"),
                            QStringLiteral("Move the highlighted selection (drag rows to reorder)")));
  entries.push_back(command(QStringLiteral("setlist.moveEntryUp")));
  entries.push_back(command(QStringLiteral("setlist.moveEntryDown")));
  ShortcutEntry remove =
      helpRow(QStringLiteral("Delete"), QStringLiteral("Remove the highlighted entry, or every selected entry"),
              QStringLiteral("Select"));
  remove.enabledWhen = [self] { return self && self->canEdit_; };
  entries.push_back(std::move(remove));
  for (ShortcutEntry& entry : multiSelectShortcutEntries([] { return true; })) entries.push_back(std::move(entry));
  for (const char* id : {"setlist.perform", "setlist.print", "setlist.printCharts", "setlist.bandHub", "app.settings"})
    entries.push_back(command(QString::fromLatin1(id)));
  AppShortcutRegistry::registerScreen(kDetailShortcuts, std::move(entries), this);
}

std::vector<GlobalMenuItem> SetlistDetailScreen::menuItems() {
  std::vector<GlobalMenuItem> items = toMenuItems(commands(), this);
  if (artSize_) {
    QPointer<SetlistDetailScreen> self(this);
    // The width is asked for when needed, as the window may be resized; 800 is used once the
    // screen is gone.
    items.push_back(libraryArtSizeMenuItem(
        artSize_.get(), [self] { return self && self->window() ? qreal(self->window()->width()) : 800.0; },
        MenuSection::look));
  }
  return items;
}

QCoro::Task<> SetlistDetailScreen::addSongs() {
  // Asked again at the start, since the command's enabled condition may be out of date by the time
  // it runs.
  if (!readCanEdit()) co_return;
  QSet<QString> onSetlist;
  for (const detail::EditableEntry& row : state_->rows())
    if (!row.entry.isBreak()) onSetlist.insert(row.entry.songId);
  QPointer<SetlistDetailScreen> self(this);
  std::optional<QList<SongSummary>> picked =
      co_await showSongPickerDialog(this, state_->setlist().bandId, onSetlist, inputs_.repositories);
  // The screen can be closed while the picker is open, so no member may be touched before this
  // check.
  if (!self) co_return;
  // Comes before the test of the result, so the list gets the keyboard back after a cancel too.
  listFocus_->requestFocus();
  if (!picked || picked->isEmpty()) co_return;
  QStringList ids;
  for (const SongSummary& song : *picked) ids.push_back(song.id);
  state_->appendSongs(ids);
}

QCoro::Task<> SetlistDetailScreen::insertBreak() {
  if (!readCanEdit()) co_return;
  TextPromptOptions prompt;
  prompt.title = QStringLiteral("Insert break");
  prompt.label = QStringLiteral("Label");
  prompt.initialValue = state_->proposedBreakLabel();
  prompt.selectAll = true;
  prompt.confirmLabel = QStringLiteral("Insert");
  QPointer<SetlistDetailScreen> self(this);
  std::optional<QString> label = co_await showTextPromptDialog(this, std::move(prompt));
  if (!self) co_return;
  listFocus_->requestFocus();
  if (!label) co_return;
  state_->insertBreak(*label);
}

void SetlistDetailScreen::removeSelection() {
  if (list_) list_->deleteSelected();
}

// Removes first and offers undo after. The toast may still be up when the screen is gone, so what
// undo needs is captured by value: the state and the window weakly, the repositories with
// ownership, and a copy of the setlist.
void SetlistDetailScreen::removeRows(const QList<ListItemId>& ids) {
  QSet<QString> wanted;
  for (const ListItemId& id : ids) wanted.insert(id.toString());
  const QList<detail::RemovedEntry> removed = state_->removeEntries(wanted);
  if (removed.isEmpty()) return;
  QPointer<detail::SetlistDetailScreenState> state(state_.get());
  std::shared_ptr<const Repositories> repositories = inputs_.repositories;
  const Setlist setlist = state_->setlist();
  QPointer<QWidget> window(this->window());
  showUndoToast(this, detail::SetlistDetailScreenState::removedMessage(removed),
                [state, window, removed, repositories, setlist]() -> QCoro::Task<> {
                  // An open screen takes the rows back into its own state; otherwise they are
                  // written to the stored setlist. Either way the task is handed on to the toast,
                  // not awaited here.
                  if (state && state->isOpen()) return state->restoreRemoved(removed);
                  // After leaving, the write skips the screen's edit check:
                  // the right is asked again, of the window, just before it.
                  return detail::SetlistDetailScreenState::restoreAfterLeaving(
                      repositories, setlist.id, removed, [window] { return !window || canEditSetlistsOf(window); });
                });
}

QCoro::Task<> SetlistDetailScreen::editOverrideForSelected() {
  if (!readCanEdit() || state_->rows().isEmpty()) co_return;
  const int index = selected();
  if (!state_->isSongRow(index)) co_return;
  const detail::EditableEntry row = state_->rows().at(index);
  // The entry can name a song that is not loaded; without its values the dialog has nothing to
  // compare with.
  if (!state_->songs().contains(row.entry.songId)) co_return;
  co_await editOverride(row.id, state_->songs().value(row.entry.songId));
}

QCoro::Task<> SetlistDetailScreen::editOverride(QString rowId, SongSummary song) {
  // The index serves only to read the entry now. The result is applied by row id, because rows may
  // be moved or removed while the dialog is open.
  const int index = state_->indexOfRow(rowId);
  if (index < 0) co_return;
  QPointer<SetlistDetailScreen> self(this);
  std::optional<SetlistEntry> result = co_await showEntryOverrideDialog(this, state_->rows().at(index).entry, song);
  if (!self) co_return;
  claimFocusOverNextFrames(3);
  if (!result) co_return;
  state_->applyOverride(rowId, *result);
}

QCoro::Task<> SetlistDetailScreen::openEntryAt(int index) {
  if (performing_ || !inputs_.openChartView) co_return;
  QPointer<SetlistDetailScreen> self(this);
  std::optional<SetlistPlayContext> context = co_await state_->buildPlayContext(index);
  // performing_ is tested again, since a performance may have started while the context was being
  // built.
  if (!self || !context || performing_) co_return;
  ChartViewInputs chart;
  chart.repositories = inputs_.repositories;
  // Copied out before the next line moves the context away.
  chart.song = context->current().song;
  chart.playContext = std::move(context);
  chart.memberStoreFactory = inputs_.memberStoreFactory;
  // Started without waiting, so this task can end while the chart view is still open.
  runDetached(this, QStringLiteral("chart view from the setlist"), inputs_.openChartView(this, std::move(chart)));
}

QCoro::Task<> SetlistDetailScreen::perform() {
  if (performing_) co_return;
  // Set before the first wait, so a second F5 returns at once. It stays set until the stage view's
  // task ends, and openEntryAt() opens no chart in that time.
  performing_ = true;
  QPointer<SetlistDetailScreen> self(this);
  // Clears the flag on every way out, early returns and exceptions included. It holds the screen
  // weakly because the coroutine can outlast it.
  struct Clear {
    QPointer<SetlistDetailScreen> screen;
    ~Clear() {
      if (screen) screen->performing_ = false;
    }
  } clear{self};
  if (state_->rows().isEmpty()) {
    showValidationMessage(this, kNoPlayableSong);
    co_return;
  }
  // The highlighted row is tried first, then the rows from the top until one gives a context. With
  // row 3 highlighted and unplayable, 0 is next, then 1. The loop tests self before state_, as the
  // screen may go during any of the waits.
  std::optional<SetlistPlayContext> context = co_await state_->buildPlayContext(selected());
  for (int index = 0; self && !context && index < state_->rows().size(); ++index)
    context = co_await state_->buildPlayContext(index);
  if (!self) co_return;
  if (!context) {
    showValidationMessage(this, kNoPlayableSong);
    co_return;
  }
  PerformanceScreenInputs stage;
  stage.repositories = inputs_.repositories;
  stage.song = context->current().song;
  stage.playContext = std::move(context);
  // Awaited, unlike the chart view, so that clear runs only when the stage view is done.
  co_await inputs_.openStageView(this, std::move(stage));
}

QCoro::Task<> SetlistDetailScreen::printSetlist() {
  if (state_->rows().isEmpty()) co_return;
  // Copies for the build function, which the preview may call for one page format after another;
  // it then prints the set as it was when the command ran and needs no screen.
  const QList<SetlistEntry> entries = state_->rowEntries();
  const QHash<QString, SongSummary> songs = state_->songs();
  const QString name = state_->setlist().name;
  PrintPreviewRequest request;
  request.title = name;
  request.fileName = sanitizeFilename(name);
  request.settings = std::shared_ptr<const SettingsRepository>(inputs_.repositories, &inputs_.repositories->settings());
  request.build = [entries, songs, name](PrintPageFormat format) {
    return buildSetlistStageSheet(entries, std::move(format), name, songs);
  };
  request.hasText = false;
  co_await showPrintPreview(this, std::move(request));
}

QCoro::Task<> SetlistDetailScreen::printChartsOfSetlist() {
  QList<SetlistEntry> entries;
  const bool selectedOnly = state_->selection()->isNotEmpty();
  // Without a selection every row goes in, breaks too; with one, just the selected rows in running
  // order.
  for (const detail::EditableEntry& row : state_->rows())
    if (!selectedOnly || state_->selection()->contains(ListItemId(row.id))) entries.push_back(row.entry);
  co_await printCharts(this, std::move(entries), inputs_.repositories, state_->setlist().name);
}

// Numbers the songs first and filters by selection second, so a song keeps the number it has in
// the full set. For song, break, song, song with just the last selected, the result is one pair
// with the prefix "03 - ".
QList<std::pair<QString, QString>> SetlistDetailScreen::exportNumbering() const {
  const bool selectedOnly = state_->selection()->isNotEmpty();
  QList<std::pair<int, QString>> kept;
  int number = 0;
  for (const detail::EditableEntry& row : state_->rows()) {
    // Breaks and songs that are not loaded use up no number.
    if (row.entry.isBreak() || !state_->songs().contains(row.entry.songId)) continue;
    ++number;
    if (!selectedOnly || state_->selection()->contains(ListItemId(row.id))) kept.push_back({number, row.entry.songId});
  }
  // The width follows the whole count, not the selected one, with at least two digits: 9 songs
  // give "01", 120 give "001".
  const int digits = std::max(2, static_cast<int>(QString::number(number).size()));
  QList<std::pair<QString, QString>> numbered;
  for (const auto& [at, id] : kept)
    numbered.push_back({QStringLiteral("%1 - ").arg(at, digits, 10, QLatin1Char('0')), id});
  return numbered;
}

QCoro::Task<> SetlistDetailScreen::exportSetlist() {
  const QString name = state_->setlist().name;
  const bool selectedOnly = state_->selection()->isNotEmpty();
  const QString title =
      (selectedOnly ? QStringLiteral("Export selected songs in ") : QStringLiteral("Export all songs in ")) + name +
      QStringLiteral(" to folder");
  // Taken now, so the numbers match the rows and the selection at the time of the command; the
  // songs themselves are fetched when the loader is called.
  const QList<std::pair<QString, QString>> numbered = exportNumbering();
  std::shared_ptr<const Repositories> repositories = inputs_.repositories;
  SongExportLoader loader = [repositories, numbered] { return loadNumberedSongs(repositories, numbered); };
  // The repositories are passed by reference; the local shared pointer in the coroutine frame
  // keeps them alive until the export is over.
  co_await exportSongs(this, title, std::move(loader), *repositories, name, name);
}

}  // namespace qv
