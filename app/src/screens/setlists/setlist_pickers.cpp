#include "screens/setlists/setlist_pickers.h"

#include "core/background_task.h"
#include "db/exit_guard.h"
#include "records/entity_limits.h"
#include "records/local_identity.h"
#include "reference/spotify_metadata_service.h"
#include "repositories/repositories.h"
#include "repositories/setlist_repository.h"
#include "repositories/song_repository.h"
#include "screens/browser/undo_toast.h"
#include "screens/setlists/setlist_picker_rows.h"
#include "screens/setlists/setlist_prompts.h"
#include "setlist/setlist_creation.h"
#include "ui/dialog_route.h"
#include "ui/foundation/band_scope.h"
#include "ui/library/library_counts.h"
#include "ui/library/library_empty_state.h"
#include "ui/library/library_sort.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/lists/search_list_keys.h"
#include "ui/players/player_scopes.h"
#include "ui/search/search_list_picker_dialog.h"
#include "ui/widgets/message_bar_host.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/validation_feedback.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>

namespace qv {

namespace {

constexpr qreal kSetlistPickerHeight = 420;
constexpr qreal kSongPickerHeight = 460;
constexpr qreal kPickerRowExtent = 52;

bool isEnterKey(const QKeyEvent& event) { return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter; }

bool isPrimary(const QKeyEvent& event) { return event.modifiers().testFlag(Qt::ControlModifier); }

QWidget* pickerEmptyState(QWidget* existing, ViewIcon icon, const QString& title) {
  (void)existing;
  LibraryEmptyStateInputs empty;
  empty.icon = icon;
  empty.title = title;
  return new LibraryEmptyState(std::move(empty));
}

// One row of the setlist picker: a setlist, or the create row (none).
struct SetlistChoice {
  std::optional<Setlist> setlist;
};

int songCountOf(const Setlist& setlist) {
  int count = 0;
  for (const SetlistEntry& entry : setlist.entries)
    if (!entry.isBreak()) ++count;
  return count;
}

// The setlist picker's state while it is open.
class AddToSetlistPicker final : public QObject {
 public:
  AddToSetlistPicker(QString bandId, bool canCreate, std::shared_ptr<const Repositories> repositories,
                     DialogCloser<Setlist> closer)
      : bandId_(std::move(bandId)),
        canCreate_(canCreate),
        repositories_(std::move(repositories)),
        closer_(std::move(closer)) {}

  QvDialog* build() {
    SearchListPickerSpec<SetlistChoice> spec;
    spec.title = QStringLiteral("Add to setlist");
    spec.searchHint = QStringLiteral("Search setlists");
    spec.width = QvDialogWidth::picker;
    spec.height = kSetlistPickerHeight;
    QPointer<AddToSetlistPicker> self(this);
    spec.items = abandonWatchOnExit(QStringLiteral("setlist picker watch"), repositories_->setlists().watchAll(bandId_))
                     .map([self](const QList<Setlist>& setlists) {
                       if (self) self->all_ = setlists;
                       QList<SetlistChoice> choices;
                       for (const Setlist& setlist : setlists) choices.push_back({setlist});
                       return choices;
                     });
    spec.filter = [this](const QList<SetlistChoice>& all, const QString& query) {
      QList<SetlistChoice> visible;
      for (const SetlistChoice& choice : all)
        if (choice.setlist && choice.setlist->name.toLower().contains(query)) visible.push_back(choice);
      if (canCreate_) visible.push_back({});
      return visible;
    };
    spec.onQueryChanged = [this](const QString& typed) {
      typed_ = typed;
      refreshList();
    };
    spec.onKey = [this](const QKeyEvent& event, const SearchListPickerKey<SetlistChoice>& state) {
      return onKey(event, state);
    };
    spec.listBuilder = [this](QWidget* existing, QWidget*, const SearchListPickerList<SetlistChoice>& list) {
      return buildList(existing, list);
    };
    spec.emptyBuilder = [this](QWidget* existing, QWidget*, const QList<SetlistChoice>& all) {
      return pickerEmptyState(existing, ViewIcon::queueMusicOutlined,
                              all.isEmpty() ? QStringLiteral("No setlists yet") : QStringLiteral("No matches"));
    };
    spec.onCancel = [this] { closer_.dismiss(); };
    dialog_ = new SearchListPickerDialog<SetlistChoice>(std::move(spec));
    setParent(dialog_);
    return dialog_;
  }

  // Whether the typed text makes the setlist directly.
  bool createsDirectly() const {
    const QString wanted = typed_.trimmed().toLower();
    if (wanted.isEmpty()) return false;
    return std::none_of(all_.begin(), all_.end(),
                        [&](const Setlist& setlist) { return setlist.name.trimmed().toLower() == wanted; });
  }

 private:
  QWidget* buildList(QWidget* existing, const SearchListPickerList<SetlistChoice>& list) {
    auto* state = existing ? static_cast<KeyboardListNavigatorState*>(existing) : new KeyboardListNavigatorState;
    list_ = state;
    shown_ = list.visibleItems;
    list.listKey.attach(state);
    KeyboardListNavigator params;
    params.itemCount = static_cast<int>(shown_.size());
    params.itemExtent = kPickerRowExtent;
    params.focusNode = list.listFocusNode;
    params.itemBuilder = [this](QWidget*, int position, bool highlighted) -> QWidget* {
      const SetlistChoice& choice = shown_.at(position);
      PickerRowInputs row;
      row.highlighted = highlighted;
      row.onTap = [this, position] { activate(position); };
      if (choice.setlist) {
        row.art = setlistPickerArt(choice.setlist->name);
        row.title = choice.setlist->name;
        row.subtitle = countWithNoun(songCountOf(*choice.setlist), QStringLiteral("song"));
      } else {
        row.art = setlistPickerCreateIcon();
        row.title = createsDirectly() ? QStringLiteral("New setlist \"") + typed_.trimmed() + QStringLiteral("\"")
                                      : QStringLiteral("New setlist...");
        row.tooltip = QStringLiteral("New setlist (Ctrl+N)");
        row.objectName = QStringLiteral("setlist-picker-create");
      }
      return new PickerRow(std::move(row));
    };
    params.onOpen = [this](int position) { activate(position); };
    state->setNavigator(std::move(params));
    return state;
  }

  void refreshList() {
    if (!list_) return;
    KeyboardListNavigator params = list_->navigator();
    list_->setNavigator(std::move(params));
  }

  void activate(int position) {
    if (position < 0 || position >= shown_.size()) return;
    const SetlistChoice& choice = shown_.at(position);
    if (choice.setlist) {
      closer_.close(*choice.setlist);
    } else if (canCreate_) {
      runDetached(this, QStringLiteral("new setlist from the picker"), create());
    }
  }

  bool onKey(const QKeyEvent& event, const SearchListPickerKey<SetlistChoice>& state) {
    if (event.type() != QEvent::KeyPress) return false;
    if (event.key() == Qt::Key_N && isPrimary(event)) {
      if (canCreate_) runDetached(this, QStringLiteral("new setlist from the picker"), create());
      return true;
    }
    if (isEnterKey(event) && !isPrimary(event) && state.searchHasFocus && state.highlightedIndex) {
      activate(*state.highlightedIndex);
      return true;
    }
    return false;
  }

  QCoro::Task<> create() {
    if (creating_) co_return;
    creating_ = true;
    QPointer<AddToSetlistPicker> self(this);
    struct Busy {
      QPointer<AddToSetlistPicker> picker;
      ~Busy() {
        if (picker) picker->creating_ = false;
      }
    } busy{self};
    QString name = typed_.trimmed();
    if (!createsDirectly()) {
      std::optional<QString> typed = co_await promptForSetlistName(dialog_, QString(), QStringLiteral("New setlist"));
      if (!self || !typed || typed->trimmed().isEmpty()) co_return;
      name = typed->trimmed();
    }
    QPointer<QWidget> context(dialog_);
    // Made before the await: GCC frees an awaited callable temporary twice.
    ShowSetlistMessage refused = [context](const QString& message) {
      if (context) showValidationMessage(context, message);
    };
    QCoro::Task<std::optional<Setlist>> creating =
        tryCreateSetlist(*repositories_, bandId_, newSetlistEntries(), name, dialog_, std::move(refused));
    std::optional<Setlist> made = co_await std::move(creating);
    if (made && self) closer_.close(*made);
  }

  QString bandId_;
  bool canCreate_;
  std::shared_ptr<const Repositories> repositories_;
  DialogCloser<Setlist> closer_;
  QList<Setlist> all_;
  QString typed_;
  bool creating_ = false;
  QPointer<SearchListPickerDialog<SetlistChoice>> dialog_;
  QPointer<KeyboardListNavigatorState> list_;
  QList<SetlistChoice> shown_;
};

// The song picker's state while it is open.
class SongPicker final : public QObject {
 public:
  SongPicker(QString bandId, QSet<QString> onSetlist, std::shared_ptr<const Repositories> repositories,
             DialogCloser<QList<SongSummary>> closer)
      : bandId_(std::move(bandId)),
        onSetlist_(std::move(onSetlist)),
        repositories_(std::move(repositories)),
        closer_(std::move(closer)) {}

  QvDialog* build() {
    SearchListPickerSpec<SongSummary> spec;
    spec.title = QStringLiteral("Add songs");
    spec.searchHint = QStringLiteral("Search title, artist");
    spec.width = QvDialogWidth::picker;
    spec.height = kSongPickerHeight;
    QPointer<SongPicker> self(this);
    spec.items =
        abandonWatchOnExit(QStringLiteral("song picker watch"), repositories_->songs().watchAllSummaries(bandId_))
            .map([self](const QList<SongSummary>& songs) {
              std::vector<SongSummary> sorted(songs.begin(), songs.end());
              titleSort().sortInPlace(sorted);
              QList<SongSummary> list(sorted.begin(), sorted.end());
              if (self) self->all_ = list;
              return list;
            });
    spec.filter = [this](const QList<SongSummary>& all, const QString& query) {
      QList<SongSummary> visible;
      for (const SongSummary& song : all) {
        if (!showAll_ && onSetlist_.contains(song.id)) continue;
        if (!query.isEmpty() && !(song.title + QLatin1Char(' ') + song.artist).toLower().contains(query)) continue;
        visible.push_back(song);
      }
      return visible;
    };
    spec.onKey = [this](const QKeyEvent& event, const SearchListPickerKey<SongSummary>& state) {
      return onKey(event, state);
    };
    spec.headerBuilder = [this](QWidget*, QWidget*, const QList<SongSummary>& all, const QList<SongSummary>& visible) {
      return buildHeader(all, visible);
    };
    spec.listBuilder = [this](QWidget* existing, QWidget*, const SearchListPickerList<SongSummary>& list) {
      return buildList(existing, list);
    };
    spec.emptyBuilder = [](QWidget* existing, QWidget*, const QList<SongSummary>& all) {
      return pickerEmptyState(existing, ViewIcon::audiotrack,
                              all.isEmpty() ? QStringLiteral("No songs in the library") : QStringLiteral("No matches"));
    };
    spec.onCancel = [this] { closer_.dismiss(); };
    spec.confirmLabel = confirmLabel();
    spec.confirmTooltip = QStringLiteral("Add selected songs");
    dialog_ = new SearchListPickerDialog<SongSummary>(std::move(spec));
    setParent(dialog_);
    refreshFrame();
    return dialog_;
  }

 private:
  static const LibrarySort<SongSummary>& titleSort() {
    static const LibrarySort<SongSummary> sort{.label = QStringLiteral("Title"),
                                               .key = [](const SongSummary& song) { return song.title; }};
    return sort;
  }

  QString confirmLabel() const {
    return checked_.isEmpty() ? QStringLiteral("Add")
                              : QStringLiteral("Add (") + QString::number(checked_.size()) + QStringLiteral(")");
  }

  QList<SongSummary> visible() const { return dialog_ ? dialog_->picker()->visibleItems() : QList<SongSummary>(); }

  QWidget* buildHeader(const QList<SongSummary>& all, const QList<SongSummary>& visible) {
    if (all.isEmpty()) return nullptr;
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    int already = 0;
    for (const SongSummary& song : all)
      if (onSetlist_.contains(song.id)) ++already;
    if (already > 0) {
      auto* toggle = new TextButton(
          showAll_ ? QStringLiteral("Hide songs already on setlist")
                   : QStringLiteral("Show all (") + QString::number(already) + QStringLiteral(" on setlist)"),
          header);
      toggle->setObjectName(QStringLiteral("song-picker-show-all"));
      QObject::connect(toggle, &QPushButton::clicked, this, [this] {
        showAll_ = !showAll_;
        rebuildPicker();
      });
      row->addWidget(toggle);
    }
    const bool allChecked =
        !visible.isEmpty() && std::all_of(visible.begin(), visible.end(),
                                          [&](const SongSummary& song) { return checked_.contains(song.id); });
    auto* select =
        new TextButton(allChecked ? QStringLiteral("Clear selection") : QStringLiteral("Select all"), header);
    select->setObjectName(QStringLiteral("song-picker-select"));
    select->setEnabled(!visible.isEmpty());
    if (!allChecked) select->setToolTip(QStringLiteral("Select all (Ctrl+A)"));
    QObject::connect(select, &QPushButton::clicked, this, [this] { toggleVisibleSelection(this->visible()); });
    row->addWidget(select);
    return header;
  }

  QWidget* buildList(QWidget* existing, const SearchListPickerList<SongSummary>& list) {
    auto* state = existing ? static_cast<KeyboardListNavigatorState*>(existing) : new KeyboardListNavigatorState;
    list_ = state;
    shown_ = list.visibleItems;
    list.listKey.attach(state);
    KeyboardListNavigator params;
    params.itemCount = static_cast<int>(shown_.size());
    params.itemExtent = kPickerRowExtent;
    params.focusNode = list.listFocusNode;
    params.itemIdentity = [this](int position) -> std::optional<ListItemId> {
      if (position < 0 || position >= shown_.size()) return std::nullopt;
      return ListItemId(shown_.at(position).id);
    };
    if (!metadata_) metadata_ = SpotifyMetadataScope::resolve(dialog_, repositories_->oembedCache());
    params.itemBuilder = [this](QWidget*, int position, bool highlighted) -> QWidget* {
      const SongSummary& song = shown_.at(position);
      PickerRowInputs row;
      row.highlighted = highlighted;
      row.art = songPickerArt(song, metadata_.get());
      row.title = song.title;
      if (!song.artist.isEmpty()) row.subtitle = song.artist;
      row.alreadyOnSetlist = onSetlist_.contains(song.id);
      row.checked = checked_.contains(song.id);
      row.onTap = [this, position] {
        if (list_) list_->move(position);
        toggleAt(position);
      };
      return new PickerRow(std::move(row));
    };
    params.onOpen = [this](int position) { toggleAt(position); };
    state->setNavigator(std::move(params));
    return state;
  }

  bool onKey(const QKeyEvent& event, const SearchListPickerKey<SongSummary>& state) {
    if (event.type() != QEvent::KeyPress) return false;
    MultiSelectPickerKeys<SongSummary> keys;
    keys.highlightedIndex = state.highlightedIndex;
    keys.listHasFocus = state.listHasFocus;
    keys.searchHasFocus = state.searchHasFocus;
    keys.onConfirm = [this] { confirm(); };
    keys.onSelectAll = [this](const QList<SongSummary>& shown) { selectAll(shown); };
    keys.onToggle = [this](std::optional<int> index, const QList<SongSummary>&) {
      if (index) toggleAt(*index);
    };
    keys.visibleItems = state.visibleItems;
    keys.enterCommits = true;
    keys.hasSelection = !checked_.isEmpty();
    return multiSelectPickerKeys(event, keys);
  }

  void toggleAt(int position) {
    if (position < 0 || position >= shown_.size()) return;
    const QString id = shown_.at(position).id;
    if (!checked_.remove(id)) checked_.insert(id);
    refresh();
  }

  void selectAll(const QList<SongSummary>& shown) {
    for (const SongSummary& song : shown) checked_.insert(song.id);
    refresh();
  }

  void toggleVisibleSelection(const QList<SongSummary>& shown) {
    const bool allChecked = !shown.isEmpty() && std::all_of(shown.begin(), shown.end(), [&](const SongSummary& song) {
      return checked_.contains(song.id);
    });
    for (const SongSummary& song : shown) {
      if (allChecked) {
        checked_.remove(song.id);
      } else {
        checked_.insert(song.id);
      }
    }
    refresh();
  }

  void confirm() {
    if (checked_.isEmpty()) return;
    QList<SongSummary> picked;
    for (const SongSummary& song : all_)
      if (checked_.contains(song.id)) picked.push_back(song);
    closer_.close(picked);
  }

  void refresh() {
    refreshFrame();
    rebuildPicker();
  }

  void rebuildPicker() {
    if (!dialog_) return;
    dialog_->picker()->refresh();
  }

  void refreshFrame() {
    if (!dialog_) return;
    const QString label = confirmLabel();
    if (shownLabel_ == label) return;
    shownLabel_ = label;
    QvDialogSpec frame = dialog_->spec();
    frame.content = nullptr;
    frame.footerLeading = nullptr;
    frame.confirmChild = nullptr;
    frame.confirmLabel = label;
    frame.onConfirm = checked_.isEmpty() ? std::function<void()>() : std::function<void()>([this] { confirm(); });
    dialog_->setSpec(std::move(frame));
  }

  QString bandId_;
  QSet<QString> onSetlist_;
  std::shared_ptr<const Repositories> repositories_;
  DialogCloser<QList<SongSummary>> closer_;
  QList<SongSummary> all_;
  QSet<QString> checked_;
  bool showAll_ = false;
  std::shared_ptr<SpotifyMetadataService> metadata_;
  std::optional<QString> shownLabel_;
  QPointer<SearchListPickerDialog<SongSummary>> dialog_;
  QPointer<KeyboardListNavigatorState> list_;
  QList<SongSummary> shown_;
};

}  // namespace

QCoro::Task<std::optional<Setlist>> showAddToSetlistDialog(QWidget* context, QString bandId, bool canCreate,
                                                           std::shared_ptr<const Repositories> repositories) {
  std::function<QWidget*(DialogCloser<Setlist>)> build = [bandId, canCreate,
                                                          repositories](DialogCloser<Setlist> closer) -> QWidget* {
    return (new AddToSetlistPicker(bandId, canCreate, repositories, std::move(closer)))->build();
  };
  std::optional<Setlist> chosen = co_await showDialogRoute<Setlist>(context, build);
  co_return chosen;
}

QCoro::Task<std::optional<QList<SongSummary>>> showSongPickerDialog(QWidget* context, QString bandId,
                                                                    QSet<QString> onSetlist,
                                                                    std::shared_ptr<const Repositories> repositories) {
  std::function<QWidget*(DialogCloser<QList<SongSummary>>)> build =
      [bandId, onSetlist, repositories](DialogCloser<QList<SongSummary>> closer) -> QWidget* {
    return (new SongPicker(bandId, onSetlist, repositories, std::move(closer)))->build();
  };
  std::optional<QList<SongSummary>> picked = co_await showDialogRoute<QList<SongSummary>>(context, build);
  co_return picked;
}

QString addedToSetlistMessage(const QList<SongSummary>& songs, const QString& setlistName) {
  const QString target = QStringLiteral(" to \"") + setlistName + QStringLiteral("\"");
  if (songs.size() == 1) return QStringLiteral("Added \"") + songs.front().title + QStringLiteral("\"") + target;
  return QStringLiteral("Added ") + QString::number(songs.size()) + QStringLiteral(" songs") + target;
}

QCoro::Task<> addSongsToSetlist(QWidget* context, QString bandId, std::shared_ptr<const Repositories> repositories,
                                QList<SongSummary> songs, bool canCreate) {
  if (!context || songs.isEmpty() || !canEditSetlistsOf(context)) co_return;
  QPointer<QWidget> alive(context);
  std::optional<Setlist> chosen = co_await showAddToSetlistDialog(context, bandId, canCreate, repositories);
  if (!alive || !chosen) co_return;
  // The setlist as it is now, not as the picker listed it: a band member's
  // change made while the picker was open stays.
  std::optional<Setlist> current = co_await repositories->setlists().getById(chosen->id);
  if (!alive || !current || current->deleted) co_return;
  QStringList ids;
  for (const SongSummary& song : songs) ids.push_back(song.id);
  const Setlist updated =
      current->copyWith({.entries = appendSongsToSetlist(current->entries, ids), .updatedBy = currentUpdatedBy()});
  try {
    validateSetlistFields(updated.entries, updated.name);
    co_await repositories->setlists().update(updated);
  } catch (const InputLimitException& refused) {
    if (alive) showValidationMessage(alive, refused.message());
    co_return;
  }
  if (!alive) co_return;
  if (MessageBarHost* messages = MessageBarHost::of(alive))
    messages->showMessage(addedToSetlistMessage(songs, updated.name));
}

}  // namespace qv
