/*
 * Shows the scanned rows of a batch import for review and commits the user's choice.
 * BatchImportChoices keeps the checked and replace marks by row index, and BatchImportReview feeds
 * them to a search picker whose list, header, keys and buttons all change that one state and then
 * refresh the views. Confirming copies the choice, locks the dialog and runs the commit as a
 * coroutine, whose progress returns through the confirm label. The result travels through the
 * dialog closer; a failed commit travels beside it in a shared exception pointer, which the
 * awaiting function rethrows once the dialog has closed.
 */
#include "screens/import/batch_import_review_dialog.h"

#include "core/background_task.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/stream.h"
#include "screens/import/batch_import_review_row.h"
#include "ui/dialog_route.h"
#include "ui/dialog_text.h"
#include "ui/form_controls.h"
#include "ui/foundation/plain_text.h"
#include "ui/library/library_empty_state.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/lists/search_list_keys.h"
#include "ui/qv_dialog.h"
#include "ui/search/search_list_picker_dialog.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/shortcut_tooltip.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/theme_watch.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

namespace qv {

namespace {

using namespace Qt::StringLiterals;

constexpr qreal kReviewBodyHeight = 480;
constexpr qreal kReviewRowExtent = 64;

// Holds the empty state without passing its height-for-width on: the
// picker's body keeps its own height instead of shrinking to the text.
class ReviewEmptyBox final : public QWidget {
 public:
  explicit ReviewEmptyBox(QWidget* inner) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(inner);
  }
  bool hasHeightForWidth() const override { return false; }
};

// Only 1 is singular: 1 gives "1 song", 0 gives "0 songs". The plural is a bare "s", so the word
// passed must form its plural that way.
QString pluralOfReviewCount(int count, const QString& word) {
  return QString::number(count) + u' ' + word + (count == 1 ? QString() : u"s"_s);
}

}  // namespace

// New songs start checked and all other rows unchecked, so confirming at once touches no
// duplicate. The two flags are settled here once: one decides whether "Replace all duplicates" is
// offered, the other whether a setlist alone may be confirmed.
BatchImportChoices::BatchImportChoices(const QList<BatchImportRow>& rows) : rows_(rows) {
  for (int i = 0; i < rows_.size(); ++i) {
    const BatchImportRow& row = rows_.at(i);
    if (row.kind == BatchImportRowKind::newSong) checked_.insert(i);
    if (row.isLibraryDuplicate()) anyReplaceable_ = true;
    if (row.kind == BatchImportRowKind::duplicate) anyDuplicate_ = true;
  }
}

// The range test comes first because rows_.at() must not see a bad index. An unreadable row can
// never be checked, and toggle() and checkAll() both rely on this.
bool BatchImportChoices::canCheck(int index) const {
  return index >= 0 && index < rows_.size() && rows_.at(index).kind != BatchImportRowKind::unreadable;
}

// Keeps the rule that a replace mark exists only on a checked row: unchecking drops the mark too,
// so checking the row again later does not bring back an old replace.
void BatchImportChoices::toggle(int index) {
  if (!canCheck(index)) return;
  // QSet::remove() returns true when the index was there, so this one call both tests and
  // unchecks.
  if (checked_.remove(index)) {
    replace_.remove(index);
  } else {
    checked_.insert(index);
  }
}

// Turning replace on also checks the row, since a replace on an unchecked row would mean nothing.
// Turning it off leaves the row checked. Rows that are not library duplicates are ignored, which
// lets replaceAllDuplicates() call this for every index.
void BatchImportChoices::setReplace(int index, bool replace) {
  if (index < 0 || index >= rows_.size() || !rows_.at(index).isLibraryDuplicate()) return;
  if (replace) {
    replace_.insert(index);
    checked_.insert(index);
  } else {
    replace_.remove(index);
  }
}

void BatchImportChoices::replaceAllDuplicates() {
  for (int i = 0; i < rows_.size(); ++i) setReplace(i, true);
}

// Only adds checks, and only among the rows passed in: with a search active, rows hidden by it
// keep the state they had. Replace marks are untouched.
void BatchImportChoices::checkAll(const QList<int>& visible) {
  for (int index : visible) {
    if (canCheck(index)) checked_.insert(index);
  }
}

// With nothing checked, confirming still makes sense when a setlist is wanted and at least one row
// is a duplicate. A wanted setlist needs a name that is more than spaces: "   " refuses even with
// songs checked.
bool BatchImportChoices::canConfirm(bool createSetlist, const QString& setlistName) const {
  if (checked_.isEmpty() && !(createSetlist && anyDuplicate_)) return false;
  if (createSetlist && setlistName.trimmed().isEmpty()) return false;
  return true;
}

// Intersecting guarantees that the commit gets no replace index missing from its chosen set,
// whatever order the marks were set in.
QSet<int> BatchImportChoices::checkedReplace() const { return replace_ & checked_; }

// Zero counts are left out except the new one, so the line is never empty. 12 new, 3 in the
// library and 1 unreadable give "12 new · 3 already in library · 1 unreadable"; a folder with
// nothing new still starts with "0 new".
QString batchImportCountsLine(const QList<BatchImportRow>& rows) {
  int fresh = 0;
  int inLibrary = 0;
  int inFolder = 0;
  int unreadable = 0;
  for (const BatchImportRow& row : rows) {
    if (row.kind == BatchImportRowKind::newSong) ++fresh;
    if (row.isLibraryDuplicate()) ++inLibrary;
    if (row.isDuplicateInFolder()) ++inFolder;
    if (row.kind == BatchImportRowKind::unreadable) ++unreadable;
  }
  QStringList parts{QString::number(fresh) + u" new"_s};
  if (inLibrary > 0) parts << QString::number(inLibrary) + u" already in library"_s;
  if (inFolder > 0) parts << QString::number(inFolder) + u" duplicate in folder"_s;
  if (unreadable > 0) parts << QString::number(unreadable) + u" unreadable"_s;
  return parts.join(u" · "_s);
}

QString batchImportConfirmLabel(int checked) { return u"Import "_s + pluralOfReviewCount(checked, u"song"_s); }

// Lower-cased because the filter's contains() is case-sensitive. The spaces between the parts keep
// a query from matching across the end of one and the start of the next without a space in it.
QString batchImportRowSearchText(const BatchImportRow& row) {
  return (row.title + u' ' + row.artist + u' ' + row.fileName()).toLower();
}

namespace {

// The review's state and views: the choices, the setlist option, the
// importing state, and the dialog they are shown in.
class BatchImportReview final : public QObject {
 public:
  // choices_, createSetlist_ and countsLine_ read inputs_, not the moved-from parameter. That
  // works because inputs_ is declared before them, and members initialise in declaration order.
  BatchImportReview(BatchImportReviewInputs inputs, DialogCloser<BatchImportCommitResult> closer,
                    std::shared_ptr<std::exception_ptr> failure)
      : inputs_(std::move(inputs)),
        closer_(std::move(closer)),
        failure_(std::move(failure)),
        choices_(inputs_.rows),
        createSetlist_(inputs_.suggestedSetlistName.has_value()),
        countsLine_(batchImportCountsLine(inputs_.rows)) {}

  QvDialog* build();
  bool committing() const { return committing_; }

 private:
  bool hasSetlistPane() const { return inputs_.suggestedSetlistName.has_value(); }
  // Without a setlist pane there is no field and the name is empty. That does no harm, because
  // createSetlist_ is then false from the start and nothing can turn it on.
  QString setlistName() const { return setlistField_ ? setlistField_->text() : QString(); }
  // False during a commit, so a second click or key press cannot start another one.
  bool canConfirm() const { return !committing_ && choices_.canConfirm(createSetlist_, setlistName()); }

  QWidget* buildHeader(QWidget* existing);
  QWidget* buildList(QWidget* existing, const SearchListPickerList<int>& list);
  QWidget* buildEmpty(QWidget* existing);
  QWidget* buildSetlistPane();
  bool onKey(const QKeyEvent& event, const SearchListPickerKey<int>& state);

  void toggle(int rowIndex);
  void toggleHighlighted(std::optional<int> highlighted, const QList<int>& visible);
  void refresh();
  void refreshFrame();
  void refreshList();
  void confirm();
  QCoro::Task<> runCommit(QSet<int> chosen, QSet<int> replace, std::optional<QString> setlist);

  BatchImportReviewInputs inputs_;
  DialogCloser<BatchImportCommitResult> closer_;
  // Shared with showBatchImportReviewDialog(), which reads it after the dialog and this object may
  // be gone.
  std::shared_ptr<std::exception_ptr> failure_;
  BatchImportChoices choices_;
  bool createSetlist_;
  QString countsLine_;
  // True from confirm() until the commit fails or the dialog goes. While it is set, each handler
  // that changes the choice, and cancelling, does nothing.
  bool committing_ = false;
  int doneCount_ = 0;
  int totalCount_ = 0;
  // What the frame's actions show.
  struct FrameLook {
    QString label;
    bool canConfirm = false;
    bool committing = false;
    friend bool operator==(const FrameLook&, const FrameLook&) = default;
  };
  // The look last handed to the frame; empty until the first refreshFrame(), which therefore
  // always applies its description.
  std::optional<FrameLook> shownLook_;
  QPointer<SearchListPickerDialog<int>> dialog_;
  QPointer<KeyboardListNavigatorState> list_;
  // Maps a list position to a row index under the current search. If the search leaves rows 4 and
  // 9, position 1 is row 9. Choices are keyed by row index, so they survive a change of search.
  QList<int> shownRows_;
  QPointer<TextButton> replaceAll_;
  QPointer<DenseCheckboxRow> setlistCheck_;
  QPointer<QLineEdit> setlistField_;
};

// Builds the picker over row indices rather than the rows themselves, then makes this object the
// dialog's child. The callbacks capture a bare `this`, so the review has to live as long as the
// dialog that calls them.
QvDialog* BatchImportReview::build() {
  QList<int> indices;
  for (int i = 0; i < inputs_.rows.size(); ++i) indices << i;
  SearchListPickerSpec<int> spec;
  spec.title = u"Import into "_s + inputs_.bandName;
  spec.searchHint = u"Search title, artist, filename"_s;
  spec.width = hasSetlistPane() ? QvDialogWidth::twoPane : QvDialogWidth::wide;
  spec.height = kReviewBodyHeight;
  spec.items = Stream<QList<int>>::just(indices);
  spec.filter = [this](const QList<int>& all, const QString& query) {
    if (query.isEmpty()) return all;
    QList<int> visible;
    for (int index : all) {
      if (batchImportRowSearchText(inputs_.rows.at(index)).contains(query)) visible << index;
    }
    return visible;
  };
  spec.onKey = [this](const QKeyEvent& event, const SearchListPickerKey<int>& state) { return onKey(event, state); };
  spec.headerBuilder = [this](QWidget* existing, QWidget*, const QList<int>&, const QList<int>&) {
    return buildHeader(existing);
  };
  spec.listBuilder = [this](QWidget* existing, QWidget*, const SearchListPickerList<int>& list) {
    return buildList(existing, list);
  };
  spec.emptyBuilder = [this](QWidget* existing, QWidget*, const QList<int>&) { return buildEmpty(existing); };
  if (hasSetlistPane()) spec.footerLeading = buildSetlistPane();
  spec.onCancel = [this] {
    if (!committing_) closer_.dismiss();
  };
  spec.onConfirm = [this] { confirm(); };
  spec.confirmLabel = batchImportConfirmLabel(static_cast<int>(choices_.checked().size()));
  spec.confirmTooltip = u"Import selected songs"_s;
  spec.cancelTooltip = u"Cancel import"_s;
  dialog_ = new SearchListPickerDialog<int>(std::move(spec));
  // Passes ownership to the dialog; until here nothing owns this object.
  setParent(dialog_);
  refreshFrame();
  return dialog_;
}

// Built once and reused: the counts describe all scanned rows, not the ones the search leaves, so
// they never change while the dialog is open.
QWidget* BatchImportReview::buildHeader(QWidget* existing) {
  if (existing) return existing;
  auto* header = new QWidget;
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  // One line: a wrapping label would make the picker's body as short as
  // its content instead of its own height.
  auto* counts = new DialogElidedLabel(countsLine_, header);
  counts->setObjectName(u"batch-import-counts"_s);
  watchTheme(counts, [counts](const AppTheme& theme) { applyTextStyle(counts, dialogCaptionStyle(theme.scheme)); });
  row->addWidget(counts, 1);
  if (choices_.anyReplaceable()) {
    replaceAll_ = new TextButton(u"Replace all duplicates"_s, header);
    replaceAll_->setObjectName(u"batch-import-replace-all"_s);
    ShortcutTooltipData tip;
    tip.message = u"Check every song already in your library and replace it in place"_s;
    new ShortcutTooltip(replaceAll_, tip);
    connect(replaceAll_, &QPushButton::clicked, this, [this] {
      if (committing_) return;
      choices_.replaceAllDuplicates();
      refresh();
    });
    replaceAll_->setEnabled(!committing_);
    row->addWidget(replaceAll_);
  }
  return header;
}

// Called again with the earlier widget in `existing`, which must be the navigator state this
// method returned before, as the cast is unchecked. The visible rows are copied to a member
// because the callbacks set below run long after `list` is gone.
QWidget* BatchImportReview::buildList(QWidget* existing, const SearchListPickerList<int>& list) {
  auto* state = existing ? static_cast<KeyboardListNavigatorState*>(existing) : new KeyboardListNavigatorState;
  // The rows leave the Tab order while the setlist pane offers its fields.
  if (hasSetlistPane()) state->setFocusPolicy(Qt::ClickFocus);
  list_ = state;
  shownRows_ = list.visibleItems;
  list.listKey.attach(state);
  KeyboardListNavigator params;
  params.itemCount = static_cast<int>(shownRows_.size());
  params.itemExtent = kReviewRowExtent;
  params.focusNode = list.listFocusNode;
  // Identity is the row index, not the position, so a row stays the same item when the search
  // moves it up or down the list.
  params.itemIdentity = [this](int position) -> std::optional<ListItemId> {
    if (position < 0 || position >= shownRows_.size()) return std::nullopt;
    return ListItemId(qint64(shownRows_.at(position)));
  };
  // Reuses a row widget only when it already shows the same row index, because its actions have
  // captured that index. Reusing it for another row would toggle the wrong song.
  params.itemBuilder = [this](QWidget* existingRow, int position, bool highlighted) -> QWidget* {
    const int rowIndex = shownRows_.value(position, -1);
    if (rowIndex < 0) return existingRow ? existingRow : new QWidget;
    BatchImportReviewRowState look{.checked = choices_.isChecked(rowIndex),
                                   .replace = choices_.isReplaced(rowIndex),
                                   .highlighted = highlighted,
                                   .interactive = !committing_};
    auto* row = dynamic_cast<BatchImportReviewRow*>(existingRow);
    if (row && row->rowIndex() == rowIndex) {
      row->setState(look);
      return row;
    }
    BatchImportReviewRowActions actions;
    actions.inTabOrder = !hasSetlistPane();
    actions.onTap = [this, rowIndex] {
      if (committing_) return;
      // Looked up at the time of the tap, since a search may have moved the row after its widget
      // was made. The highlight moves first, so the keyboard goes on from the tapped row.
      const auto position = shownRows_.indexOf(rowIndex);
      if (list_ && position >= 0) list_->move(static_cast<int>(position));
      toggle(rowIndex);
    };
    actions.onReplaceChanged = [this, rowIndex](bool replace) {
      if (committing_) return;
      choices_.setReplace(rowIndex, replace);
      refresh();
    };
    return new BatchImportReviewRow(inputs_.rows.at(rowIndex), rowIndex, look, std::move(actions));
  };
  params.onOpen = [this](int position) {
    if (!committing_ && position >= 0 && position < shownRows_.size()) toggle(shownRows_.at(position));
  };
  state->setNavigator(std::move(params));
  return state;
}

QWidget* BatchImportReview::buildEmpty(QWidget* existing) {
  if (existing) return existing;
  LibraryEmptyStateInputs empty;
  empty.icon = ViewIcon::searchOff;
  empty.title = u"No matches"_s;
  return new ReviewEmptyBox(new LibraryEmptyState(std::move(empty)));
}

QWidget* BatchImportReview::buildSetlistPane() {
  auto* pane = new QWidget;
  auto* row = new QHBoxLayout(pane);
  row->setContentsMargins(0, 0, 0, 0);
  QLabel* label = plainLabel(u"Create setlist"_s);
  watchTheme(label, [label](const AppTheme& theme) { applyTextStyle(label, dialogBodyStyle(theme.scheme)); });
  DenseCheckboxRowOptions option;
  option.value = createSetlist_;
  option.onChanged = [this](bool on) {
    if (committing_) return;
    createSetlist_ = on;
    refresh();
  };
  option.label = label;
  setlistCheck_ = new DenseCheckboxRow(std::move(option), pane);
  setlistCheck_->setObjectName(u"batch-import-create-setlist"_s);
  setlistCheck_->checkBox()->setAccessibleName(u"Create setlist"_s);
  setlistField_ = new QLineEdit(inputs_.suggestedSetlistName.value_or(QString()), pane);
  setlistField_->setObjectName(u"batch-import-setlist-name"_s);
  setlistField_->setPlaceholderText(u"Setlist name"_s);
  // textEdited fires for the user's typing, not for setText(). Only the frame needs a refresh, as
  // the name can enable or disable the confirm button but changes no row.
  connect(setlistField_, &QLineEdit::textEdited, this, [this] { refreshFrame(); });
  row->addWidget(setlistCheck_);
  row->addWidget(setlistField_, 1);
  return pane;
}

bool BatchImportReview::onKey(const QKeyEvent& event, const SearchListPickerKey<int>& state) {
  if (event.type() != QEvent::KeyPress) return false;
  // In the name field, keys such as Space and Ctrl+A belong to the text and must not toggle or
  // check rows.
  if (setlistField_ && setlistField_->hasFocus()) return false;
  if (committing_) {
    // Nothing changes the choice while the import runs; the frame's own
    // keys (Esc refused) stay as they are.
    const bool selectionKey = (event.key() == Qt::Key_A && event.modifiers().testFlag(Qt::ControlModifier)) ||
                              (event.key() == Qt::Key_Space && state.listHasFocus) ||
                              ((event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) &&
                               state.searchHasFocus && !event.modifiers().testFlag(Qt::ControlModifier));
    // Ctrl+Enter is not claimed here; if it reaches confirm(), canConfirm() turns it away.
    return selectionKey;
  }
  MultiSelectPickerKeys<int> keys;
  keys.highlightedIndex = state.highlightedIndex;
  keys.listHasFocus = state.listHasFocus;
  keys.searchHasFocus = state.searchHasFocus;
  keys.onConfirm = [this] { confirm(); };
  keys.onSelectAll = [this](const QList<int>& visible) {
    choices_.checkAll(visible);
    refresh();
  };
  keys.onToggle = [this](std::optional<int> highlighted, const QList<int>& visible) {
    toggleHighlighted(highlighted, visible);
  };
  keys.visibleItems = state.visibleItems;
  return multiSelectPickerKeys(event, keys);
}

void BatchImportReview::toggle(int rowIndex) {
  if (committing_) return;
  choices_.toggle(rowIndex);
  refresh();
}

// `highlighted` is a position in `visible`, not a row index: with visible rows 2, 5 and 7,
// position 1 toggles row 5. A highlight left beyond the end of a shortened list is ignored.
void BatchImportReview::toggleHighlighted(std::optional<int> highlighted, const QList<int>& visible) {
  if (!highlighted || *highlighted < 0 || *highlighted >= visible.size()) return;
  toggle(visible.at(*highlighted));
}

void BatchImportReview::refresh() {
  refreshFrame();
  refreshList();
}

// Brings the confirm label, the buttons and the setlist controls in line with the state. Called
// for every choice, name edit and progress step, so it compares looks before it touches the frame.
void BatchImportReview::refreshFrame() {
  if (!dialog_) return;
  const QString label =
      committing_ ? u"Importing "_s + QString::number(doneCount_) + u" of "_s + QString::number(totalCount_) + u"..."_s
                  : batchImportConfirmLabel(static_cast<int>(choices_.checked().size()));
  const FrameLook look{label, canConfirm(), committing_};
  if (replaceAll_) replaceAll_->setEnabled(!committing_);
  if (setlistCheck_) setlistCheck_->setEnabled(!committing_);
  // Set before the early return below because this can change while the look does not: with 3
  // songs checked and a name given, unticking "Create setlist" leaves the label and canConfirm as
  // they were, yet the field must be disabled.
  if (setlistField_) setlistField_->setEnabled(createSetlist_ && !committing_);
  // A new description rebuilds the frame's actions: only when they change.
  if (shownLook_ == look) return;
  shownLook_ = look;
  QvDialogSpec frame = dialog_->spec();
  // The description is a copy of the current one; its widget pointers are cleared, as this update
  // concerns only the label, the callbacks and canCancel.
  frame.content = nullptr;
  frame.footerLeading = nullptr;
  frame.confirmChild = nullptr;
  frame.confirmLabel =
      committing_ ? u"Importing "_s + QString::number(doneCount_) + u" of "_s + QString::number(totalCount_) + u"..."_s
                  : batchImportConfirmLabel(static_cast<int>(choices_.checked().size()));
  // An empty function stands for an action that is not available now, so the look must include
  // canConfirm for this to be renewed.
  frame.onConfirm = canConfirm() ? std::function<void()>([this] { confirm(); }) : std::function<void()>();
  frame.onCancel = committing_ ? std::function<void()>() : std::function<void()>([this] { closer_.dismiss(); });
  frame.canCancel = !committing_;
  dialog_->setSpec(std::move(frame));
  if (replaceAll_) replaceAll_->setEnabled(!committing_);
  if (setlistCheck_) setlistCheck_->setEnabled(!committing_);
  if (setlistField_) setlistField_->setEnabled(createSetlist_ && !committing_);
}

// The parameters are unchanged; they are set again because the item builder reads the choices and
// committing_ each time it makes a row's look.
void BatchImportReview::refreshList() {
  if (!list_) return;
  KeyboardListNavigator params = list_->navigator();
  list_->setNavigator(std::move(params));
}

// Takes the choice and the trimmed name by value before locking, so the commit works on a fixed
// set. With 3 rows checked, the label goes to "Importing 0 of 3...". With only a setlist to make,
// the total is 0.
void BatchImportReview::confirm() {
  if (!canConfirm()) return;
  const QSet<int> chosen = choices_.checked();
  const QSet<int> replace = choices_.checkedReplace();
  const std::optional<QString> setlist =
      createSetlist_ ? std::optional<QString>(setlistName().trimmed()) : std::optional<QString>();
  committing_ = true;
  doneCount_ = 0;
  totalCount_ = static_cast<int>(chosen.size());
  if (setlistCheck_) setlistCheck_->setEnabled(false);
  refresh();
  runDetached(this, u"Batch import commit"_s, runCommit(chosen, replace, setlist));
}

// The parameters are by value because the coroutine outlives the call that started it. The review
// can be destroyed at any suspension, so after the await no member is touched until `mounted` has
// been tested.
QCoro::Task<> BatchImportReview::runCommit(QSet<int> chosen, QSet<int> replace, std::optional<QString> setlist) {
  StillThere mounted(this);
  QPointer<BatchImportReview> self(this);
  // The commit may report progress after the dialog has gone, hence the guarded pointer. Only the
  // count done is used; the total was fixed in confirm(). The list is not refreshed, since
  // progress changes no row.
  std::function<void(int, int)> onProgress = [self](int done, int) {
    if (!self) return;
    self->doneCount_ = done;
    self->refreshFrame();
  };
  // A local copy keeps the action and whatever it captured alive in the coroutine frame, even when
  // the review and its inputs_ are destroyed during the await.
  BatchImportCommitAction commit = inputs_.commit;
  std::optional<BatchImportCommitResult> result;
  std::exception_ptr failed;
  try {
    QCoro::Task<BatchImportCommitResult> committing = commit(chosen, replace, setlist, onProgress);
    result = co_await std::move(committing);
  } catch (...) {
    failed = std::current_exception();
  }
  // With the review gone, the outcome is dropped, an exception included: there is no dialog left
  // to close.
  if (!mounted) co_return;
  if (failed) {
    // A failure of the whole commit comes before its first row: nothing was
    // written, and the dialog must not stay stuck importing.
    debugLog(u"import: the commit failed: "_s + describeException(failed));
    // Cleared before dismiss(), because the route's popGuard refuses to close while committing()
    // is true.
    committing_ = false;
    *failure_ = failed;
    closer_.dismiss();
    co_return;
  }
  // No exception was caught, so `result` was assigned above and holds a value.
  closer_.close(*result);
}

}  // namespace

// Completes with the commit's result, with none when the user dismissed the dialog, or by throwing
// what the commit threw. The closer can carry only the first two, so the exception takes its own
// way through `failure`.
QCoro::Task<std::optional<BatchImportCommitResult>> showBatchImportReviewDialog(QWidget* context,
                                                                                BatchImportReviewInputs inputs) {
  auto failure = std::make_shared<std::exception_ptr>();
  // Shared and still empty here: the guard below is made before the review exists, and the build
  // callback fills the pointer in later.
  auto review = std::make_shared<QPointer<BatchImportReview>>();
  std::function<QWidget*(DialogCloser<BatchImportCommitResult>)> build =
      [inputs = std::move(inputs), failure, review](DialogCloser<BatchImportCommitResult> closer) -> QWidget* {
    // Has no parent yet; build() gives it to the dialog it returns. The inputs are copied, since
    // the lambda's captures are const.
    auto* state = new BatchImportReview(inputs, closer, failure);
    *review = state;
    return state->build();
  };
  DialogRouteOptions options;
  // Holds the dialog open during a commit. Before the review is built and after it is destroyed
  // the pointer is null, and closing is allowed.
  options.popGuard = [review] { return !*review || !(*review)->committing(); };
  QCoro::Task<std::optional<BatchImportCommitResult>> showing =
      showDialogRoute<BatchImportCommitResult>(context, build, options);
  std::optional<BatchImportCommitResult> result = co_await std::move(showing);
  // Tested only after the dialog has closed. A failed commit also dismisses the dialog, so without
  // this the caller would take the failure for a cancel.
  if (*failure) std::rethrow_exception(*failure);
  co_return result;
}

}  // namespace qv
