/*
 * Searches a chart site, lists the results of one sheet type and lets the user preview a sheet or
 * take it as the dialog's answer. Typing passes through a debounce into a search loop that runs
 * one request at a time; pages are parsed on a worker and come back as rows, which are indices
 * into the result list. Preview and import share a cache of parsed sheets and one busy flag. State
 * changes are shown by refreshViews() for the widgets and refreshFrame() for the dialog's buttons
 * and width. Closing sets a flag that the coroutines test after they resume, since an answer can
 * arrive when the dialog is finished or gone.
 */
#include "screens/editor/ultimate_guitar_picker.h"

#include "core/background_task.h"
#include "core/worker_run.h"
#include "keyboard/one_shot_timers.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/chord_help/sheet_type_glyph.h"
#include "ui/dialog_route.h"
#include "ui/foundation/after_first_frame.h"
#include "ui/foundation/navigator.h"
#include "ui/launch_external_url.h"
#include "ui/library/art_list_rows.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/qv_dialog.h"
#include "ui/search/adaptive_search_field.h"
#include "ui/search/search_list_picker_dialog.h"
#include "ui/segmented_toggle.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/theme_watch.h"
#include "ui/widgets/view_assets.h"

#include <qcoro/qcorofuture.h>
#include <QApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace qv {

// These words are what selectSheetType() stores in the preferences, so changing one makes a
// remembered choice unreadable. They are not the labels shown to the user.
QString ugSheetTypePreferenceName(UgSheetType type) {
  switch (type) {
    case UgSheetType::chords: return u"chords"_s;
    case UgSheetType::tab: return u"tab"_s;
    case UgSheetType::bass: return u"bass"_s;
    case UgSheetType::ukulele: return u"ukulele"_s;
    case UgSheetType::drums: return u"drums"_s;
  }
  return u"chords"_s;
}

// Looks the name up through ugSheetTypePreferenceName(), so the two directions cannot drift apart.
// An unknown name gives none, and the caller keeps the type it has.
std::optional<UgSheetType> ugSheetTypeFromPreferenceName(const QString& name) {
  for (UgSheetType type : kUgSheetTypes) {
    if (ugSheetTypePreferenceName(type) == name) return type;
  }
  return std::nullopt;
}

// Commas go in from the right, so an insertion does not shift the places still to come: 1234567
// becomes 1234,567 at 4 and then 1,234,567 at 1. The sign is held back so that it is not counted
// as a digit and -123 gets no comma.
QString ugFormatVotes(qint64 votes) {
  const bool negative = votes < 0;
  QString digits = QString::number(negative ? -votes : votes);
  for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, u',');
  return negative ? u'-' + digits : digits;
}

// A first version is shown without a number; the suffix begins at " v2".
QString ugResultTitle(const UgResult& result) {
  return result.version >= 2 ? result.title + u" v"_s + QString::number(result.version) : result.title;
}

namespace {

QString ratingText(const UgResult& result) {
  return u"★"_s + QString::number(result.rating, 'f', 1) + u" ("_s + ugFormatVotes(result.votes) + u" votes)"_s;
}

QString outcomeWord(UgFetchOutcome outcome) {
  switch (outcome) {
    case UgFetchOutcome::ok: return u"ok"_s;
    case UgFetchOutcome::blocked: return u"blocked"_s;
    case UgFetchOutcome::timeout: return u"timeout"_s;
  }
  return u"blocked"_s;
}

// A fetch and its parse: the value, or none with the outcome word.
template <class T>
struct Fetched {
  // Set when the word is "ok"; otherwise the word says why there is no value and is what gets
  // reported.
  std::optional<T> value;
  QString word;
};

// The parameters are taken by value because the coroutine's frame must own them across its
// suspensions. The page is copied into the worker's task for the same reason. A fetch that went
// well but carries no body ends with the outcome's own word and no value.
QCoro::Task<Fetched<QList<UgResult>>> searchAndParse(UgPickerClient client, QString query) {
  UgFetchResult fetched = co_await client.search(std::move(query));
  if (fetched.outcome != UgFetchOutcome::ok || !fetched.body) co_return {std::nullopt, outcomeWord(fetched.outcome)};
  QFuture<UgParseResult<QList<UgResult>>> parsing =
      runOnWorker([page = *fetched.body, domain = client.domain] { return parseSearch(page, domain); });
  UgParseResult<QList<UgResult>> parsed = co_await parsing;
  if (parsed.outcome != UgParseOutcome::ok || !parsed.value) co_return {std::nullopt, u"parse_failed"_s};
  co_return {std::move(parsed.value), u"ok"_s};
}

// Works like searchAndParse(), for a single sheet. It touches no picker state, so it may finish
// after the picker has gone; the callers check for that.
QCoro::Task<Fetched<UgSheet>> fetchAndParseSheet(UgPickerClient client, QUrl address) {
  UgFetchResult fetched = co_await client.fetchSheet(std::move(address));
  if (fetched.outcome != UgFetchOutcome::ok || !fetched.body) co_return {std::nullopt, outcomeWord(fetched.outcome)};
  QFuture<UgParseResult<UgSheet>> parsing = runOnWorker([page = *fetched.body] { return parseSheet(page); });
  UgParseResult<UgSheet> parsed = co_await parsing;
  if (parsed.outcome != UgParseOutcome::ok || !parsed.value) co_return {std::nullopt, u"parse_failed"_s};
  co_return {std::move(parsed.value), u"ok"_s};
}

// Titles and artists come from web pages. A label left on automatic format would render text that
// looks like markup, so plain text is forced.
QLabel* plainText(const QString& text, QWidget* parent = nullptr) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

QProgressBar* thinProgress() {
  auto* bar = new QProgressBar;
  // An empty range makes Qt show a busy indicator, as the length of a request is not known.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedHeight(2);
  return bar;
}

// Stands for the row that searches the web. Being negative it can never be an index into the
// results, and preview() turns it away by its range check.
constexpr int kWebRow = -1;
constexpr int kResultRowHeight = 56;
constexpr int kListPaneWidth = 460;
constexpr int kPaneDivider = 16;
// One step of the width animation, about a frame.
constexpr int kWidthFrameMs = 16;

// The picker's state and views; it lives as long as its dialog.
class UgPicker final : public QObject {
 public:
  // The query is trimmed here, so the first search and its length test in build() work on the
  // trimmed text.
  UgPicker(UgPickerClient client, QString query, std::function<void(QString)> webSearch,
           std::function<void(QString)> report, UltimateGuitarPickerOptions options,
           DialogCloser<UltimateGuitarPickerResult> closer)
      : client_(std::move(client)),
        query_(query.trimmed()),
        webSearch_(std::move(webSearch)),
        report_(std::move(report)),
        options_(std::move(options)),
        closer_(std::move(closer)) {}

  QvDialog* build(const QString& initialQuery);

 private:
  OneShotTimers& timers() const { return options_.timers ? *options_.timers : systemTimers(); }
  // False also when the dialog has no route or navigator. Import and focus changes ask this so
  // that they do not act beneath another route.
  bool topMost() const {
    DialogRoute* route = closer_.route();
    const Navigator* navigator = route ? Navigator::of(route) : nullptr;
    return navigator && navigator->currentRoute() == route;
  }
  // Measured on the window, not on the dialog's surface, whose own width changes with the layout
  // and would feed back into the answer. Without a dialog the layout counts as narrow.
  bool wideLayout() const {
    const QWidget* window = dialog_ ? dialog_->window() : nullptr;
    return window && window->width() - 80 - 48 >= kUgWideLayoutWidth;
  }
  void report(const QString& word) const {
    if (report_) report_(word);
  }
  // May run more than once: a normal close calls it, and so does the dialog's destruction.
  // Dropping the timer and the parked query keeps a new search from starting afterwards.
  void finish() {
    closed_ = true;
    debounce_.reset();
    pending_.reset();
  }
  void closeWith(const UgSheet& sheet) {
    // The picker is marked closed before the route is told, so whatever the closing sets off
    // already finds it finished.
    finish();
    closer_.close({sheet});
  }
  void dismiss() {
    finish();
    closer_.dismiss();
  }

  QList<int> shownRows() const;
  void publishFiltered();
  void publish();
  void queryChanged(const QString& text);
  QCoro::Task<> search(QString query);
  QCoro::Task<> loadSheetType();
  void selectSheetType(UgSheetType type);
  QCoro::Task<> preview(int row);
  void focusPreview();
  void backToResults();
  QCoro::Task<> open(int row);
  void usePreview();
  void openInBrowser(int row);
  bool onKey(const QKeyEvent& event, const SearchListPickerKey<int>& state);
  void refreshViews();
  void refreshFrame();
  // Moves the surface's width towards `target`'s over 150 ms, in frame
  // steps on the picker's timers.
  void animateWidthTo(QvDialogWidth target);
  void stepWidth();
  bool widthAnimating() const { return widthStep_ != nullptr; }

  QWidget* buildHeader(QWidget* existing);
  QWidget* buildContent(QWidget* existing, const SearchListPickerList<int>& list);
  QWidget* buildRow(int row, int position, bool highlighted);
  void fillPreviewPane();

  UgPickerClient client_;
  QString query_;
  std::function<void(QString)> webSearch_;
  std::function<void(QString)> report_;
  UltimateGuitarPickerOptions options_;
  DialogCloser<UltimateGuitarPickerResult> closer_;

  // A row is an index into this list. The sheet cache, the previewed row and the failed row all
  // use such indices, so they mean nothing once the list is replaced.
  QList<UgResult> results_;
  QHash<int, UgSheet> sheets_;
  UgSheetType type_ = UgSheetType::chords;
  // Set once the user picks a type, so that a stored preference arriving later does not override
  // the pick.
  bool typeChosen_ = false;
  bool searched_ = false;
  bool loadFailed_ = false;
  bool searching_ = false;
  // The latest query that came while a search was running. A newer one overwrites it, so the
  // queries in between are never sent.
  std::optional<QString> pending_;
  // Held during a sheet request. Preview and import both refuse to start while it is set, so one
  // sheet is fetched at a time.
  bool busy_ = false;
  bool closed_ = false;
  bool progress_ = false;
  std::optional<int> failedSheet_;
  std::optional<int> previewRow_;
  bool previewLoading_ = false;
  // Where the focus was when the preview opened, for backToResults() to restore. It becomes null
  // by itself if that widget is deleted.
  QPointer<QWidget> focusBefore_;
  std::unique_ptr<OneShotTimer> debounce_;
  StreamController<QList<int>> rows_;
  // Maps a list position to a row. The list's callbacks speak in positions and must go through
  // this.
  QList<int> shown_;

  QPointer<SearchListPickerDialog<int>> dialog_;
  // The width class last aimed for, which the surface may still be moving towards.
  QvDialogWidth shownWidth_ = QvDialogWidth::picker;
  std::unique_ptr<OneShotTimer> widthStep_;
  // The step that fired last, kept so that no timer goes while it fires.
  std::unique_ptr<OneShotTimer> firedWidthStep_;
  int widthElapsedMs_ = 0;
  qreal widthFrom_ = 0;
  qreal widthTo_ = 0;
  qreal widthNow_ = 0;
  // The surface's width beyond its width class (the body's padding).
  std::optional<int> surfacePadding_;
  QPointer<QWidget> header_;
  QPointer<SegmentedToggle> toggle_;
  QPointer<QProgressBar> headerProgress_;
  QPointer<QWidget> content_;
  QPointer<QWidget> listColumn_;
  QPointer<QLabel> loadFailedNotice_;
  QPointer<QWidget> failedSheetNotice_;
  QPointer<QLabel> noResultsNotice_;
  QPointer<KeyboardListNavigatorState> list_;
  QPointer<QWidget> divider_;
  QPointer<QWidget> pane_;
  QPointer<QToolButton> paneBack_;
  QPointer<QLabel> paneTitle_;
  QPointer<QProgressBar> paneProgress_;
  QPointer<QLabel> paneFailure_;
  QPointer<QLabel> paneDetails_;
  QPointer<QPlainTextEdit> paneText_;
};

// The cap counts result rows alone; the web row is added after it and is present even with no
// results. With types tab, chords, tab and the tab type chosen, the rows are 0, 2, -1.
QList<int> UgPicker::shownRows() const {
  QList<int> rows;
  for (int i = 0; i < results_.size() && rows.size() < kUgMaxResultRows; ++i) {
    if (results_[i].type == type_) rows.push_back(i);
  }
  rows.push_back(kWebRow);
  return rows;
}

void UgPicker::publishFiltered() {
  failedSheet_.reset();
  publish();
}

void UgPicker::publish() {
  // Stored before the stream is told, because the list's callbacks look positions up in shown_.
  shown_ = shownRows();
  rows_.add(shown_);
  refreshViews();
}

QvDialog* UgPicker::build(const QString& initialQuery) {
  SearchListPickerSpec<int> spec;
  spec.title = u"Ultimate Guitar"_s;
  spec.searchHint = u"Type a song or artist"_s;
  spec.width = QvDialogWidth::picker;
  spec.height = kUgPickerHeight;
  spec.items = rows_.stream();
  spec.initialQuery = initialQuery;
  spec.showListWhenEmpty = true;
  spec.onQueryChanged = [this](const QString& text) { queryChanged(text); };
  spec.onKey = [this](const QKeyEvent& event, const SearchListPickerKey<int>& state) { return onKey(event, state); };
  spec.headerBuilder = [this](QWidget* existing, QWidget*, const QList<int>&, const QList<int>&) {
    return buildHeader(existing);
  };
  spec.listBuilder = [this](QWidget* existing, QWidget*, const SearchListPickerList<int>& list) {
    return buildContent(existing, list);
  };
  spec.onCancel = [this] { dismiss(); };
  // The keyboard's cancel is two-staged: it first leaves a preview and closes the dialog only from
  // the results. The cancel in onCancel closes at once.
  spec.onKeyboardCancel = [this] {
    if (previewRow_) {
      backToResults();
    } else {
      dismiss();
    }
  };
  dialog_ = new SearchListPickerDialog<int>(std::move(spec));
  // The dialog owns the picker from here on, so the caller has nothing to delete.
  setParent(dialog_);
  // Qt emits destroyed before it deletes the children, so the picker still exists when this runs.
  connect(dialog_, &QObject::destroyed, this, [this] { finish(); });
  publish();
  // The rows are published again once the dialog has been drawn. It may have closed by then, hence
  // the guarded pointer and the flag.
  afterFirstFrame(dialog_, [self = QPointer<UgPicker>(this)] {
    if (self && !self->closed_) self->publish();
  });
  // The starting query is searched at once, without the debounce that typing goes through.
  if (query_.size() >= 2) runDetached(this, u"Chart service search"_s, search(query_));
  runDetached(this, u"Chart service sheet type"_s, loadSheetType());
  refreshFrame();
  return dialog_;
}

void UgPicker::queryChanged(const QString& text) {
  // A report of the text already held is ignored, so it neither restarts the debounce nor repeats
  // the search.
  if (closed_ || text == query_) return;
  query_ = text;
  debounce_.reset();
  if (query_.size() >= 2) {
    debounce_ = timers().start(std::chrono::milliseconds(kUgSearchDebounceMs),
                               [this] { runDetached(this, u"Chart service search"_s, search(query_)); });
  } else {
    // Under two characters there is nothing to search, so the list falls back to the web row. A
    // search still under way finds that its query is no longer the current one and leaves these
    // empty results alone.
    results_.clear();
    sheets_.clear();
    searched_ = false;
    publishFiltered();
  }
}

// Runs as a loop so that at most one search is in flight. A call made meanwhile parks its query
// and returns; the running one picks it up when it is done. If "ab" is out and "abc" gets parked,
// the answer for "ab" is dropped and the loop goes round once more with "abc".
QCoro::Task<> UgPicker::search(QString query) {
  QPointer<UgPicker> self(this);
  while (true) {
    if (searching_) {
      pending_ = query;
      co_return;
    }
    searching_ = true;
    progress_ = true;
    refreshViews();
    Fetched<QList<UgResult>> found = co_await searchAndParse(client_, query);
    // The picker may have been deleted during the wait; no member may be touched before this
    // check.
    if (!self) co_return;
    // Only an answer to the query now in the field is used, so a slow reply cannot replace what
    // the user asked for later.
    if (!closed_ && query == query_) {
      if (!found.value) {
        report(found.word);
      } else if (found.value->isEmpty()) {
        report(u"no_results"_s);
      }
      loadFailed_ = !found.value;
      searched_ = found.value.has_value();
      results_ = found.value.value_or(QList<UgResult>());
      // The cached sheets and the preview belong to indices of the old list and would point at
      // other songs in the new one.
      sheets_.clear();
      previewRow_.reset();
      previewLoading_ = false;
      publishFiltered();
      // New results: the first of them is highlighted, not the web row the
      // highlight stood on.
      if (list_) list_->move(0);
      refreshFrame();
    }
    searching_ = false;
    progress_ = false;
    refreshViews();
    const std::optional<QString> next = std::exchange(pending_, std::nullopt);
    // Nothing more is due when the parked query has been typed past, since the debounce then
    // brings the newer one, or when it is the query just answered.
    if (closed_ || !next || *next != query_ || *next == query || next->size() < 2) co_return;
    query = *next;
  }
}

QCoro::Task<> UgPicker::loadSheetType() {
  if (!options_.preferences) co_return;
  QPointer<UgPicker> self(this);
  std::optional<QString> stored;
  try {
    SharedPreferences* preferences = co_await options_.preferences();
    if (preferences) stored = preferences->getString(QString::fromLatin1(kUgSheetTypePreference));
  } catch (const std::exception&) {
    co_return;  // no remembered type: chords
  }
  // Checked after the wait: the dialog may have closed, or the user may have chosen a type, which
  // wins over the stored one.
  if (!self || closed_ || typeChosen_ || !stored) co_return;
  if (std::optional<UgSheetType> type = ugSheetTypeFromPreferenceName(*stored)) {
    type_ = *type;
    publishFiltered();
  }
}

void UgPicker::selectSheetType(UgSheetType type) {
  if (type == type_ || closed_) return;
  typeChosen_ = true;
  type_ = type;
  publishFiltered();
  if (!options_.preferences) return;
  // The lambda captures nothing and takes its values as parameters, because the closure is gone at
  // the end of this statement while the coroutine's frame keeps its parameters. The write can thus
  // go on without reading the picker.
  runDetached(this, u"Chart service sheet type"_s, [](PreferencesSource preferences, QString name) -> QCoro::Task<> {
    SharedPreferences* store = co_await preferences();
    if (store) co_await store->setString(QString::fromLatin1(kUgSheetTypePreference), name);
  }(options_.preferences, ugSheetTypePreferenceName(type)));
}

// Shows the pane at once, with the progress bar or the cached sheet, and fetches afterwards when
// needed. A request made while another sheet is loading is ignored.
QCoro::Task<> UgPicker::preview(int row) {
  if (row < 0 || row >= results_.size() || busy_ || closed_) co_return;
  // Recorded only on entering the preview. Going from one preview to the next keeps the first
  // place, so leaving returns there.
  if (!previewRow_) {
    QWidget* focused = QApplication::focusWidget();
    focusBefore_ = focused && dialog_ && dialog_->isAncestorOf(focused) ? focused : list_.data();
  }
  previewRow_ = row;
  failedSheet_.reset();
  previewLoading_ = !sheets_.contains(row);
  refreshViews();
  refreshFrame();
  if (!wideLayout()) {
    // Waits for the next turn of the event loop, after the views have changed their visibility. By
    // then the preview may have changed or closed, so the conditions are tested again.
    QTimer::singleShot(0, this, [this, row] {
      if (!closed_ && previewRow_ == row && topMost()) focusPreview();
    });
  }
  if (sheets_.contains(row)) co_return;
  busy_ = true;
  QPointer<UgPicker> self(this);
  Fetched<UgSheet> fetched = co_await fetchAndParseSheet(client_, results_[row].tabUrl);
  if (!self || closed_) co_return;
  busy_ = false;
  if (fetched.value) {
    sheets_.insert(row, *fetched.value);
  } else {
    // A failure is stored nowhere else: no cached sheet and no loading is what fillPreviewPane()
    // shows as failed.
    report(fetched.word);
  }
  previewLoading_ = false;
  refreshViews();
  refreshFrame();
}

void UgPicker::focusPreview() {
  if (pane_) pane_->setFocus(Qt::OtherFocusReason);
}

void UgPicker::backToResults() {
  previewRow_.reset();
  failedSheet_.reset();
  previewLoading_ = false;
  refreshViews();
  refreshFrame();
  // Deferred like the focus change in preview(), and skipped if another preview was opened in
  // between.
  QTimer::singleShot(0, this, [this] {
    if (closed_ || previewRow_ || !topMost()) return;
    // The list takes the focus when the earlier widget no longer exists.
    QWidget* target = focusBefore_ ? focusBefore_.data() : list_.data();
    if (target) target->setFocus(Qt::OtherFocusReason);
  });
}

// Takes a row, not a list position. A sheet already cached by a preview closes the dialog without
// another request; otherwise the dialog stays open until the sheet has arrived, and on failure it
// stays with a notice.
QCoro::Task<> UgPicker::open(int row) {
  if (busy_ || closed_ || !topMost()) co_return;
  if (row == kWebRow) {
    if (webSearch_) webSearch_(query_);
    // The callback runs foreign code that may have closed the picker or put a route above it, so
    // both are checked again before dismissing.
    if (!closed_ && topMost()) dismiss();
    co_return;
  }
  if (row < 0 || row >= results_.size()) co_return;
  if (sheets_.contains(row)) {
    report(u"ok"_s);
    closeWith(sheets_.value(row));
    co_return;
  }
  busy_ = true;
  progress_ = true;
  failedSheet_.reset();
  refreshViews();
  QPointer<UgPicker> self(this);
  Fetched<UgSheet> fetched = co_await fetchAndParseSheet(client_, results_[row].tabUrl);
  if (!self || closed_) co_return;
  busy_ = false;
  progress_ = false;
  refreshViews();
  // With another route on top, the answer is dropped: the dialog neither closes nor shows a
  // notice.
  if (!topMost()) co_return;
  if (!fetched.value) {
    report(fetched.word);
    failedSheet_ = row;
    refreshViews();
    co_return;
  }
  sheets_.insert(row, *fetched.value);
  report(u"ok"_s);
  closeWith(*fetched.value);
}

void UgPicker::usePreview() {
  // The confirm button is already there while the sheet loads; until the sheet is cached, pressing
  // it does nothing.
  if (!previewRow_ || !sheets_.contains(*previewRow_) || closed_) return;
  report(u"ok"_s);
  closeWith(sheets_.value(*previewRow_));
}

void UgPicker::openInBrowser(int row) {
  if (row < 0 || row >= results_.size() || !dialog_) return;
  const QUrl address = results_[row].tabUrl;
  // The address was taken from a parsed page, so it is opened only when it is https and on the
  // site's own domain.
  if (!ugOpensInBrowser(address, client_.domain)) return;
  // Run on the dialog rather than the picker, with the context and address passed as parameters
  // for the coroutine to own.
  runDetached(dialog_, u"Open the chart page"_s, [](QPointer<QWidget> context, QString url) -> QCoro::Task<> {
    if (context) co_await launchExternalUrl(context, url);
  }(dialog_.data(), address.toString()));
}

// Answers true for a key it has handled. The order matters: with a preview open, Enter is tested
// for using that sheet before it can import the highlighted row.
bool UgPicker::onKey(const QKeyEvent& event, const SearchListPickerKey<int>& state) {
  if (event.type() != QEvent::KeyPress || closed_) return false;
  const int key = event.key();
  // The keypad's own flag is removed so that its Enter key counts as pressed without modifiers.
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  const bool toggleFocused = toggle_ && toggle_->hasFocus();
  // Worked out by elimination: a preview is open and none of the search field, the list and the
  // toggle has the focus.
  const bool inPane = previewRow_ && !state.searchHasFocus && !state.listHasFocus && !toggleFocused;
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  if (key == Qt::Key_Left && modifiers == Qt::NoModifier && inPane) {
    backToResults();
    return true;
  }
  if (key == Qt::Key_O && modifiers == Qt::ControlModifier && previewRow_) {
    openInBrowser(*previewRow_);
    return true;
  }
  // Side by side, Enter takes the previewed sheet wherever the focus is; in the narrow layout it
  // does so only from the pane.
  if (enter && modifiers == Qt::NoModifier && previewRow_ && (wideLayout() || inPane)) {
    usePreview();
    return true;
  }
  const std::optional<int> highlighted = state.highlightedIndex;
  const bool valid = highlighted && *highlighted >= 0 && *highlighted < state.visibleItems.size();
  if (key == Qt::Key_F8 && valid) {
    const int row = state.visibleItems[*highlighted];
    // F8 works as a switch: on the row already previewed it closes the preview, on another row it
    // moves the preview there.
    if (previewRow_ == row) {
      backToResults();
    } else {
      runDetached(this, u"Chart preview"_s, preview(row));
    }
    return true;
  }
  // Covers Enter in the search field. In the list itself, opening a row arrives through the
  // navigator's onOpen instead.
  if (enter && modifiers == Qt::NoModifier && state.searchHasFocus && valid) {
    runDetached(this, u"Chart import"_s, open(state.visibleItems[*highlighted]));
    return true;
  }
  return false;
}

QWidget* UgPicker::buildHeader(QWidget* existing) {
  // The header is built once and then reused; refreshViews() brings its widgets up to date.
  if (existing) return existing;
  auto* header = new QWidget;
  auto* column = new QVBoxLayout(header);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  SegmentedToggleOptions toggle;
  for (UgSheetType type : kUgSheetTypes) toggle.labels.push_back(ugSheetTypeLabel(type));
  // The enum's number serves as the index here and in refreshViews(), so the enum's values must
  // run in the order of kUgSheetTypes.
  toggle.selectedIndex = int(type_);
  toggle.onChanged = [this](int index) {
    if (index < 0 || index >= int(kUgSheetTypes.size())) return;
    selectSheetType(kUgSheetTypes[size_t(index)]);
  };
  toggle.tooltipMessage = u"Sheet type"_s;
  toggle.tooltipKey = u"Left / Right"_s;
  toggle.iconBuilder = [](int index) -> QWidget* { return new SheetTypeGlyph(kUgSheetTypes[size_t(index)], 20); };
  toggle.onArrowDown = [this] {
    if (list_) list_->setFocus(Qt::OtherFocusReason);
  };
  toggle_ = new SegmentedToggle(std::move(toggle), header);
  toggle_->setObjectName(u"ug-sheet-type"_s);
  toggle_->setAccessibleName(u"Sheet type"_s);
  column->addWidget(toggle_, 0, Qt::AlignLeft);
  headerProgress_ = thinProgress();
  column->addWidget(headerProgress_);
  header_ = header;
  refreshViews();
  return header;
}

// The widgets are created on the first call and kept, so the preview and the scroll positions
// outlive a new set of rows. The navigator's parameters below are set anew on every call.
QWidget* UgPicker::buildContent(QWidget* existing, const SearchListPickerList<int>& list) {
  if (!existing) {
    auto* content = new QWidget;
    content->setObjectName(u"ug-picker-content"_s);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* listColumn = new QWidget(content);
    auto* column = new QVBoxLayout(listColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    loadFailedNotice_ = plainText(u"Couldn't load Ultimate Guitar results."_s);
    loadFailedNotice_->setObjectName(u"ug-load-failed"_s);
    column->addWidget(loadFailedNotice_);
    auto* failed = new QWidget;
    failed->setObjectName(u"ug-sheet-failed"_s);
    auto* failedRow = new QHBoxLayout(failed);
    failedRow->setContentsMargins(0, 0, 0, 0);
    failedRow->addWidget(plainText(u"Couldn't load this sheet."_s), 1);
    auto* openButton = new TextButton(u"Open on Ultimate Guitar"_s, failed);
    openButton->setObjectName(u"ug-open-failed"_s);
    setShortcutTooltip(openButton, {.message = u"Open on Ultimate Guitar"_s, .shortcut = u"Ctrl+O"_s});
    connect(openButton, &QPushButton::clicked, this, [this] {
      // The row is read when the button is clicked, not when it is built, as the failed sheet
      // changes over the dialog's life.
      if (!failedSheet_ || closed_) return;
      openInBrowser(*failedSheet_);
      if (topMost()) dismiss();
    });
    failedRow->addWidget(openButton);
    failedSheetNotice_ = failed;
    column->addWidget(failed);
    noResultsNotice_ = plainText(QString());
    noResultsNotice_->setObjectName(u"ug-no-results"_s);
    column->addWidget(noResultsNotice_);
    list_ = new KeyboardListNavigatorState;
    list_->setObjectName(u"ug-results"_s);
    // Room for a few rows, so that the notices never squeeze the web row away.
    list_->setMinimumHeight(3 * kResultRowHeight);
    column->addWidget(list_, 1);
    listColumn_ = listColumn;
    row->addWidget(listColumn, 1);
    divider_ = new QWidget(content);
    divider_->setFixedWidth(kPaneDivider);
    row->addWidget(divider_);
    auto* pane = new QWidget(content);
    pane->setObjectName(u"ug-preview"_s);
    // The pane itself takes the focus, while its back button and text refuse it. Keys pressed in
    // the preview therefore reach onKey() with none of the other widgets focused.
    pane->setFocusPolicy(Qt::StrongFocus);
    auto* paneColumn = new QVBoxLayout(pane);
    paneColumn->setContentsMargins(0, 0, 0, 0);
    paneColumn->setSpacing(6);
    auto* heading = new QHBoxLayout;
    paneBack_ = new QToolButton(pane);
    watchTheme(paneBack_, [back = paneBack_](const AppTheme& theme) {
      if (back) back->setIcon(viewIconOf(ViewIcon::arrowBack, 18, theme.scheme.onSurface, back->devicePixelRatioF()));
    });
    paneBack_->setObjectName(u"ug-preview-back"_s);
    paneBack_->setAutoRaise(true);
    paneBack_->setFocusPolicy(Qt::NoFocus);
    setShortcutTooltip(paneBack_, {.message = u"Back to results"_s, .shortcut = u"Esc"_s});
    connect(paneBack_, &QToolButton::clicked, this, [this] { backToResults(); });
    heading->addWidget(paneBack_);
    paneTitle_ = plainText(QString());
    QFont titleFont = paneTitle_->font();
    titleFont.setWeight(QFont::DemiBold);
    paneTitle_->setFont(titleFont);
    heading->addWidget(paneTitle_, 1);
    paneColumn->addLayout(heading);
    paneProgress_ = thinProgress();
    paneColumn->addWidget(paneProgress_);
    paneFailure_ = plainText(u"Couldn't load this sheet."_s);
    paneFailure_->setObjectName(u"ug-preview-failed"_s);
    paneColumn->addWidget(paneFailure_);
    paneDetails_ = plainText(QString());
    paneDetails_->setObjectName(u"ug-preview-details"_s);
    paneColumn->addWidget(paneDetails_);
    paneText_ = new QPlainTextEdit(pane);
    paneText_->setObjectName(u"ug-preview-text"_s);
    paneText_->setReadOnly(true);
    paneText_->setFocusPolicy(Qt::NoFocus);
    paneText_->setFrameShape(QFrame::NoFrame);
    QFont mono(u"JetBrains Mono"_s);
    mono.setStyleHint(QFont::Monospace);
    mono.setFamilies({u"JetBrains Mono"_s, u"DejaVu Sans Mono"_s, u"monospace"_s});
    paneText_->setFont(mono);
    paneColumn->addWidget(paneText_, 1);
    pane_ = pane;
    row->addWidget(pane, 1);
    content_ = content;
  }
  list.listKey.attach(list_);
  KeyboardListNavigator params;
  params.itemCount = int(list.visibleItems.size());
  params.itemExtent = kResultRowHeight;
  params.focusNode = list.listFocusNode;
  params.itemIdentity = [this](int position) -> std::optional<ListItemId> {
    if (position < 0 || position >= shown_.size()) return std::nullopt;
    // The identity follows the result and not its position, so filtering can move a row without
    // making it another one. Adding 1 turns the web row into 0 and result 2 into 3.
    return ListItemId(qint64(shown_[position]) + 1);
  };
  params.itemBuilder = [this](QWidget*, int position, bool highlighted) -> QWidget* {
    // A position past the end is drawn as the web row, the fallback that buildRow() also uses for
    // an index beyond the results.
    return buildRow(shown_.value(position, kWebRow), position, highlighted);
  };
  params.onOpen = [this](int position) {
    if (position >= 0 && position < shown_.size()) runDetached(this, u"Chart import"_s, open(shown_[position]));
  };
  params.onArrowRight = [this](int position) {
    if (position >= 0 && position < shown_.size()) runDetached(this, u"Chart preview"_s, preview(shown_[position]));
  };
  params.onArrowLeft = [this] {
    if (previewRow_) backToResults();
  };
  list_->setNavigator(std::move(params));
  refreshViews();
  return content_;
}

QWidget* UgPicker::buildRow(int row, int position, bool highlighted) {
  ArtListRowInputs inputs;
  inputs.highlighted = highlighted;
  inputs.artSize = 36;
  // The tap looks its row up at click time, so it opens what the list holds then; the bounds check
  // covers a list that has become shorter.
  inputs.onTap = [this, position] {
    if (list_) list_->move(position);
    if (position < shown_.size()) runDetached(this, u"Chart import"_s, open(shown_[position]));
  };
  if (row == kWebRow || row >= results_.size()) {
    auto* globe = new QLabel;
    watchTheme(globe, [globe](const AppTheme& theme) {
      globe->setPixmap(
          viewIconPixmap(ViewIcon::travelExplore, 28, theme.scheme.onSurfaceVariant, globe->devicePixelRatioF()));
    });
    globe->setAlignment(Qt::AlignCenter);
    inputs.art = globe;
    inputs.title = u"Search the web in your browser"_s;
    return new ArtListRow(std::move(inputs));
  }
  const UgResult& result = results_[row];
  inputs.art = new SheetTypeGlyph(result.type, 36);
  inputs.title = ugResultTitle(result);
  inputs.subtitle = ugResultDetails(result);
  auto* eye = new QToolButton;
  eye->setObjectName(u"ug-preview-button"_s);
  eye->setAutoRaise(true);
  eye->setFocusPolicy(Qt::NoFocus);
  watchTheme(eye, [eye](const AppTheme& theme) {
    eye->setIcon(viewIconOf(ViewIcon::visibility, 18, theme.scheme.onSurfaceVariant, eye->devicePixelRatioF()));
  });
  setShortcutTooltip(eye, {.message = u"Preview"_s, .shortcut = u"F8"_s});
  connect(eye, &QToolButton::clicked, this, [this, row, position] {
    // The eye button switches the preview as F8 does, but for its own row instead of the
    // highlighted one.
    if (previewRow_ == row) {
      backToResults();
      return;
    }
    if (list_) list_->move(position);
    runDetached(this, u"Chart preview"_s, preview(row));
  });
  inputs.trailing = eye;
  return new ArtListRow(std::move(inputs));
}

// Shows one of three states: loading, failed (not loading and nothing cached) or the sheet. Title
// and details come from the search result, key and capo from the sheet itself.
void UgPicker::fillPreviewPane() {
  if (!pane_ || !previewRow_ || *previewRow_ >= results_.size()) return;
  const UgResult& result = results_[*previewRow_];
  paneTitle_->setText(ugResultTitle(result));
  const bool loaded = sheets_.contains(*previewRow_);
  paneProgress_->setVisible(previewLoading_);
  paneFailure_->setVisible(!previewLoading_ && !loaded);
  paneDetails_->setVisible(loaded);
  paneText_->setVisible(loaded);
  if (!loaded) return;
  const UgSheet& sheet = sheets_[*previewRow_];
  QStringList details;
  if (!result.artist.trimmed().isEmpty()) details << result.artist.trimmed();
  details << ugSheetTypeLabel(result.type) << ratingText(result);
  if (sheet.key && !sheet.key->isEmpty()) details << u"Key "_s + *sheet.key;
  // A capo of 0 means none is used, so it is left out like a missing one.
  if (sheet.capo && *sheet.capo > 0) details << u"Capo "_s + QString::number(*sheet.capo);
  paneDetails_->setText(details.join(u" · "_s));
  // Setting the text resets the scroll position, and this runs on every refresh; unchanged text is
  // therefore left alone.
  if (paneText_->toPlainText() != sheet.content) paneText_->setPlainText(sheet.content);
}

// Derives the visibility of the widgets from the state alone, so it can be called after any change
// and any number of times. It may run before the header or content exists; the builders call it
// again once they have made them.
void UgPicker::refreshViews() {
  if (closed_) return;
  const bool wide = wideLayout();
  const bool previewing = previewRow_.has_value();
  if (headerProgress_) headerProgress_->setVisible(progress_);
  if (toggle_ && toggle_->selectedIndex() != int(type_)) toggle_->setSelectedIndex(int(type_));
  if (dialog_) {
    // In the narrow layout the preview takes the whole dialog, so the search field and the type
    // toggle give way to it.
    const bool hideTop = previewing && !wide;
    if (header_) header_->setVisible(!hideTop);
    if (AdaptiveSearchField* field = dialog_->picker()->searchField()) field->setVisible(!hideTop);
  }
  if (!content_) return;
  loadFailedNotice_->setVisible(loadFailed_);
  failedSheetNotice_->setVisible(failedSheet_.has_value());
  bool anyOfType = false;
  for (const UgResult& result : results_) anyOfType = anyOfType || result.type == type_;
  noResultsNotice_->setText(u"No "_s + ugSheetTypeLabel(type_) + u" sheets for this search."_s);
  // Shown only after a search that succeeded, so that neither a failed one nor an untouched dialog
  // claims there are no sheets.
  noResultsNotice_->setVisible(searched_ && !anyOfType);
  listColumn_->setVisible(!previewing || wide);
  if (previewing && wide) {
    listColumn_->setFixedWidth(kListPaneWidth);
  } else {
    // setFixedWidth() set both the minimum and the maximum, so both are undone for the list to
    // fill the row again.
    listColumn_->setMinimumWidth(0);
    listColumn_->setMaximumWidth(QWIDGETSIZE_MAX);
  }
  // Hidden behind a narrow preview, the list must not be a stop for the keyboard focus.
  list_->setFocusPolicy(previewing && !wide ? Qt::NoFocus : Qt::StrongFocus);
  divider_->setVisible(previewing && wide);
  pane_->setVisible(previewing);
  paneBack_->setVisible(!wide);
  fillPreviewPane();
}

void UgPicker::animateWidthTo(QvDialogWidth target) {
  const QvDialogWidth from = shownWidth_;
  // Recorded first, even if nothing gets animated: refreshFrame() compares against it and would
  // otherwise start over on each call.
  shownWidth_ = target;
  QWidget* surface = dialog_->surface();
  const std::optional<int> fromWidth = QvDialog::resolvedWidth(dialog_, from);
  const std::optional<int> toWidth = QvDialog::resolvedWidth(dialog_, target);
  // With no visible surface, full screen or an unknown width there is nothing to animate, and the
  // width changes in one go.
  if (!surface || !surface->isVisible() || dialog_->isFullScreen() || !fromWidth || !toWidth) {
    widthStep_.reset();
    return;
  }
  // Measured only at rest, as a width in mid-animation matches no class. A surface of 608 for a
  // class of 560 gives 48, which is then added to the target.
  if (!widthAnimating() || !surfacePadding_) surfacePadding_ = surface->width() - *fromWidth;
  // A reversal in mid-animation starts from the width reached so far, so the surface does not
  // jump.
  widthFrom_ = widthAnimating() ? widthNow_ : qreal(surface->width());
  widthTo_ = qreal(*toWidth + *surfacePadding_);
  widthNow_ = widthFrom_;
  widthElapsedMs_ = 0;
  widthStep_ = timers().start(std::chrono::milliseconds(kWidthFrameMs), [this] { stepWidth(); });
}

// Called by the timer for a frame and starts the next one itself. Nine steps of 16 ms reach 144,
// the tenth waits the remaining 6.
void UgPicker::stepWidth() {
  // The last step is shorter, so the animation ends at 150 ms.
  widthElapsedMs_ = std::min(widthElapsedMs_ + kWidthFrameMs, kUgWidthAnimationMs);
  const int left = kUgWidthAnimationMs - widthElapsedMs_;
  // The move also empties widthStep_, so after the last step widthAnimating() is false and
  // refreshFrame() gives the dialog its plain width class.
  firedWidthStep_ = std::move(widthStep_);
  const qreal progress =
      QEasingCurve(QEasingCurve::OutCubic).valueForProgress(qreal(widthElapsedMs_) / kUgWidthAnimationMs);
  widthNow_ = widthFrom_ + (widthTo_ - widthFrom_) * progress;
  if (widthElapsedMs_ < kUgWidthAnimationMs) {
    widthStep_ = timers().start(std::chrono::milliseconds(std::min(kWidthFrameMs, left)), [this] { stepWidth(); });
  }
  refreshFrame();
}

// Starts from the dialog's current spec and changes what depends on the preview, so the rest stays
// as build() set it. It is also the step that applies each animated width.
void UgPicker::refreshFrame() {
  if (!dialog_ || closed_) return;
  QvDialogSpec spec = dialog_->spec();
  spec.content = nullptr;
  spec.footerLeading = nullptr;
  spec.confirmChild = nullptr;
  const bool previewing = previewRow_.has_value();
  const QvDialogWidth width = previewing && wideLayout() ? QvDialogWidth::twoPane : QvDialogWidth::picker;
  // Comes before the test below, since it may start the animation that the test looks for.
  if (width != shownWidth_) animateWidthTo(width);
  if (widthAnimating()) {
    // The wider class, held to the animated width.
    spec.width = QvDialogWidth::twoPane;
    spec.maxWidth = widthNow_;
  } else {
    spec.width = width;
    spec.maxWidth.reset();
  }
  // During a preview Esc goes back to the results, so the cancel button must not advertise it.
  spec.cancelShortcut = previewing ? QString() : u"Esc"_s;
  const bool loaded = previewing && sheets_.contains(*previewRow_);
  // The button appears as soon as loading starts, so the footer does not change when the sheet
  // arrives; a failed load removes it.
  if (previewing && (previewLoading_ || loaded)) {
    spec.confirmLabel = u"Use this chart"_s;
    spec.confirmTooltip = u"Use this chart"_s;
    spec.onConfirm = [this] { usePreview(); };
  } else {
    spec.confirmLabel.reset();
    spec.confirmTooltip.reset();
    spec.onConfirm = {};
  }
  if (previewing) {
    DialogSecondaryAction open;
    open.label = u"Open on Ultimate Guitar"_s;
    open.icon = viewIconOf(ViewIcon::travelExplore, 18, dialog_->palette().color(QPalette::ButtonText),
                           dialog_->devicePixelRatioF());
    open.onPressed = [this] {
      // Reads the row at the time of the press, as the preview may have moved on or closed since
      // this was set.
      if (previewRow_) openInBrowser(*previewRow_);
    };
    open.shortcutLabel = u"Ctrl+O"_s;
    spec.secondaryAction = open;
  } else {
    spec.secondaryAction.reset();
  }
  dialog_->setSpec(std::move(spec));
}

}  // namespace

QString ugResultDetails(const UgResult& result) { return result.artist.trimmed() + u" · "_s + ratingText(result); }

// Everything must hold: a valid address, the https scheme and a host that belongs to the site. An
// empty domain refuses all addresses.
bool ugOpensInBrowser(const QUrl& address, const QString& domain) {
  return address.isValid() && address.scheme() == u"https"_s && !domain.isEmpty() &&
         ugHostBelongsToSite(address.host(), domain);
}

// Both functions hold a share of the client, so it lives as long as any copy of the result,
// including those kept by a running request.
UgPickerClient UgPickerClient::over(std::shared_ptr<UltimateGuitarClient> client, const UgSite& site) {
  UgPickerClient out;
  out.search = [client](QString query) { return client->search(std::move(query)); };
  out.fetchSheet = [client](QUrl address) { return client->fetchSheet(std::move(address)); };
  out.domain = site.domain;
  return out;
}

QCoro::Task<std::optional<UltimateGuitarPickerResult>> showUltimateGuitarPickerDialog(
    QWidget* context, UgPickerClient client, QString initialQuery, std::function<void(QString query)> webSearch,
    std::function<void(QString outcome)> reportOutcome, UltimateGuitarPickerOptions options) {
  // Only describes how to build the dialog; showDialogRoute() supplies the closer. The values are
  // moved into the lambda because the route runs it later, and copied from there into the picker.
  std::function<QWidget*(DialogCloser<UltimateGuitarPickerResult>)> build =
      [client = std::move(client), initialQuery, webSearch = std::move(webSearch),
       reportOutcome = std::move(reportOutcome),
       options = std::move(options)](DialogCloser<UltimateGuitarPickerResult> closer) -> QWidget* {
    // Not leaked: build() makes the picker a child of the dialog it returns.
    auto* picker = new UgPicker(client, initialQuery, webSearch, reportOutcome, options, closer);
    return picker->build(initialQuery);
  };
  std::optional<UltimateGuitarPickerResult> result =
      co_await showDialogRoute<UltimateGuitarPickerResult>(context, std::move(build));
  co_return result;
}

}  // namespace qv
