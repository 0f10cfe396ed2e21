/*
 * Drives the picker dialog from query to picked sheet with no network and with timers the tests
 * advance by hand. The dialog calls the client of a scripted service, which parks each request
 * until the test answers it with a generated page or a failure. The fixture runs the dialog as a
 * detached coroutine and collects what comes out: the picked result, the web searches and the
 * outcome words. Tests therefore act, answer a request by its index, and pump events until the
 * dialog shows the effect.
 */
#include "screens/editor/ultimate_guitar_picker.h"

#include "core/background_task.h"
#include "fakes/loopback_http_server.h"
#include "import/ug_test_pages.h"
#include "menu/test_root.h"
#include "settings/shared_preferences.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "support/test_image.h"
#include "ui/dialog_route.h"
#include "ui/foundation/navigator.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/qv_dialog.h"
#include "ui/search/adaptive_search_field.h"
#include "ui/search/search_list_picker_dialog.h"
#include "ui/segmented_toggle.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <vector>

namespace qv {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::pumpUntil;
using test::runTask;

// Turns the future into the task type the client returns. The future is taken by value, so the
// coroutine frame keeps it while suspended.
QCoro::Task<UgFetchResult> awaitAnswer(QFuture<UgFetchResult> answer) {
  UgFetchResult result = co_await answer;
  co_return result;
}

// The service as the test answers it: each request waits until answered.
struct ScriptedService {
  struct Request {
    QString what;
    // QPromise can only be moved; the shared pointer lets a Request be copied and lets a test
    // answer it long after the call.
    std::shared_ptr<QPromise<UgFetchResult>> promise;
    void answer(const QString& page) const { finish({UgFetchOutcome::ok, page}); }
    void fail(UgFetchOutcome outcome = UgFetchOutcome::blocked) const { finish({outcome, std::nullopt}); }
    // The result has to go in before finish(), since a finished future takes no more results. Call
    // this once for a request.
    void finish(UgFetchResult result) const {
      promise->addResult(std::move(result));
      promise->finish();
    }
  };
  // Requests stand in call order, so searches[1] is the second search the dialog sent, and the
  // size tells how many were sent.
  std::vector<Request> searches;
  std::vector<Request> sheets;

  // Both callbacks capture this service, so it must outlive the dialog that uses the client.
  UgPickerClient client() {
    UgPickerClient out;
    out.domain = u"ug.test"_s;
    out.search = [this](QString query) { return start(searches, query); };
    out.fetchSheet = [this](QUrl address) { return start(sheets, address.toString()); };
    return out;
  }
  // This is a plain function, not a coroutine: the request is recorded before it returns, and the
  // reference `into` is not held across a suspension.
  static QCoro::Task<UgFetchResult> start(std::vector<Request>& into, const QString& what) {
    auto promise = std::make_shared<QPromise<UgFetchResult>>();
    promise->start();
    into.push_back({what, promise});
    return awaitAnswer(promise->future());
  }
};

// The defaults describe an ordinary Chords hit, so a test names only the fields it cares about.
struct Hit {
  QString title;
  QString type = u"Chords"_s;
  int version = 1;
  double rating = 4.5;
  qint64 votes = 10;
};

QString searchPage(const std::vector<Hit>& hits) {
  ValueList entries;
  int n = 0;
  for (const Hit& hit : hits) {
    entries.push_back(test::ugResultEntry(hit.title, u"https://tabs.ug.test/tab/"_s + QString::number(++n),
                                          ValueMap{{u"type"_s, hit.type},
                                                   {u"version"_s, hit.version},
                                                   {u"rating"_s, hit.rating},
                                                   {u"votes"_s, int(hit.votes)}}));
  }
  return test::ugPage(test::ugSearchStore(Value(std::move(entries))));
}

QString sheetPage(const QString& content, const QString& title = u"Blue Moon"_s) {
  return test::ugPage(
      test::ugSheetStore(ValueMap{{u"song_name"_s, title}, {u"artist_name"_s, u"The Band"_s}}, content));
}

// Holds the dialog's surroundings for a test. Everything the detached coroutine writes to lives
// here, so a test should bring the dialog to its end before the fixture goes.
class Picker : public test::MenuTestRoot {
 protected:
  void SetUp() override {
    MenuTestRoot::SetUp();
    // Preferences go to a temporary directory, and this must be finished before a dialog asks for
    // them.
    runTask(configureSharedPreferencesStorage(prefsDir.path()));
  }

  // Opens the dialog and returns once it is visible. It clears `done` and `result`, so a test can
  // open the dialog twice, but `webSearches` and `outcomes` keep adding up.
  void open(const QString& query, QSize windowSize = {800, 700}) {
    window->resize(windowSize);
    UltimateGuitarPickerOptions options;
    options.preferences = [] { return SharedPreferences::getInstance(); };
    options.timers = &timers;
    done = false;
    result.reset();
    // The coroutine lambda captures nothing and takes its values as parameters. Parameters are
    // copied into the coroutine frame, while captures would die with the temporary lambda at the
    // first suspension.
    runDetached(
        u"picker"_s,
        [](Picker* self, UgPickerClient client, QString query, UltimateGuitarPickerOptions options) -> QCoro::Task<> {
          std::optional<UltimateGuitarPickerResult> picked = co_await showUltimateGuitarPickerDialog(
              self->navigator->currentRoute(), client, query, [self](QString q) { self->webSearches << q; },
              [self](QString word) { self->outcomes << word; }, options);
          self->result = picked;
          // Set after `result`, so a test that waited for `done` can read `result` at once.
          self->done = true;
        }(this, service.client(), query, options));
    pumpUntil([&] { return dialog() && dialog()->isVisible(); });
    drainEvents();
  }

  // Looks the dialog up afresh from the current route, and gives null when the top route holds no
  // picker, for instance after it closed.
  SearchListPickerDialog<int>* dialog() const {
    auto* route = qobject_cast<DialogRoute*>(navigator->currentRoute());
    return route ? dynamic_cast<SearchListPickerDialog<int>*>(route->dialog()) : nullptr;
  }
  // Values from 0 up are search results; -1 is the row that searches the web, which stands last
  // and is there even without results.
  QList<int> rows() const { return dialog() ? dialog()->picker()->visibleItems() : QList<int>(); }
  KeyboardListNavigatorState* list() const { return dialog()->findChild<KeyboardListNavigatorState*>(u"ug-results"_s); }
  // Skips hidden and empty labels, so a notice counts only while the user could see it.
  QStringList visibleTexts() const {
    QStringList out;
    for (QLabel* label : dialog()->findChildren<QLabel*>()) {
      if (label->isVisible() && !label->text().isEmpty()) out << label->text();
    }
    return out;
  }
  // The keys add to the text already in the field: opened with "b", typing "l" gives "bl". The
  // debounce still has to be advanced by the test.
  void typeQuery(const QString& text) {
    QTest::keyClicks(dialog()->picker()->searchField()->findChild<QLineEdit*>(), text);
    drainEvents();
  }
  // Handling one event may post others, so several passes are made. None of them moves the fake
  // timers.
  void drainEvents() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  void snapshot(const QString& name) {
    drainEvents();
    test::writeTestImage(window->grab().toImage(), u"screens_editor", name);
  }

  test::TempDir prefsDir;
  ScriptedService service;
  QStringList webSearches;
  QStringList outcomes;
  std::optional<UltimateGuitarPickerResult> result;
  bool done = false;
};

TEST_F(Picker, OneCharacterSearchesNothingThenTypingSearchesAfterTheDebounceOnlyTheNewestQuery) {
  open(u"b"_s);
  EXPECT_TRUE(service.searches.empty());
  EXPECT_EQ(rows(), QList<int>{-1});
  typeQuery(u"l"_s);
  // 399 ms is one short of the 400 ms debounce, and the next single millisecond completes it.
  timers.advance(399ms);
  EXPECT_TRUE(service.searches.empty());
  timers.advance(1ms);
  ASSERT_EQ(service.searches.size(), 1u);
  EXPECT_EQ(service.searches[0].what, u"bl"_s);
  // Typing on while it runs: one more search afterwards, of the last query.
  typeQuery(u"u"_s);
  timers.advance(400ms);
  typeQuery(u"e"_s);
  timers.advance(400ms);
  // Both debounces have run out, but the first request is still unanswered, so no second one is
  // sent.
  EXPECT_EQ(service.searches.size(), 1u);
  service.searches[0].answer(searchPage({{u"Old"_s}}));
  pumpUntil([&] { return service.searches.size() == 2; });
  // "blu" is skipped: only the text as it stands when the first answer arrives is searched.
  EXPECT_EQ(service.searches[1].what, u"blue"_s);
  EXPECT_EQ(rows(), QList<int>{-1});  // the older answer never reached the list
  service.searches[1].answer(searchPage({{u"Blue"_s}, {u"Blue Moon"_s}}));
  pumpUntil([&] { return rows().size() == 3; });
  EXPECT_EQ(rows(), (QList<int>{0, 1, -1}));
}

TEST_F(Picker, AnAnswerAfterTheDialogClosedIsDropped) {
  open(u"blue"_s);
  ASSERT_EQ(service.searches.size(), 1u);
  key(Qt::Key_Escape);
  pumpUntil([&] { return done; });
  EXPECT_FALSE(result);
  // The service still holds the promise, so the answer can arrive although the dialog is gone. It
  // must not report an outcome.
  service.searches[0].answer(searchPage({{u"Blue"_s}}));
  drainEvents();
  EXPECT_TRUE(outcomes.isEmpty());
}

TEST_F(Picker, TheSheetTypeIsRememberedAndAChoiceBeforeTheReadWins) {
  // One character starts no search, which leaves the sheet type as the only thing going on.
  open(u"x"_s);
  auto* toggle = dialog()->findChild<SegmentedToggle*>(u"ug-sheet-type"_s);
  ASSERT_TRUE(toggle);
  // The click comes right after opening, without waiting for the stored type, so a late read must
  // not overwrite it.
  QTest::mouseClick(toggle->segments()[2], Qt::LeftButton);
  pumpUntil([&] { return toggle->selectedIndex() == 2; });
  key(Qt::Key_Escape);
  pumpUntil([&] { return done; });
  drainEvents();

  open(u"x"_s);
  // The stored type is read asynchronously, so the new toggle may show another segment at first.
  pumpUntil([&] {
    auto* next = dialog()->findChild<SegmentedToggle*>(u"ug-sheet-type"_s);
    return next && next->selectedIndex() == 2;
  });
  SharedPreferences* preferences = runTask(SharedPreferences::getInstance());
  EXPECT_EQ(preferences->getString(QString::fromLatin1(kUgSheetTypePreference)), u"bass"_s);
}

TEST_F(Picker, ListsAtMostThirtyResultsOfTheTypeAndFormatsVersionRatingAndVotes) {
  std::vector<Hit> hits(50, Hit{u"Song"_s});
  hits.push_back({u"Blue Moon"_s, u"Bass Tabs"_s, 3, 4.56, 12345});
  open(u"blue"_s);
  service.searches[0].answer(searchPage(hits));
  // The 50 Chords hits alone exceed the limit: 30 of them plus the web row make 31.
  pumpUntil([&] { return rows().size() == 31; });
  EXPECT_EQ(rows().back(), -1);
  // This local hides the fixture's `result` and is built by hand, so the formatting checks do not
  // depend on the list. 4.56 is shown as 4.6, and version 1 gets no suffix.
  UgResult result{u"Blue Moon"_s, u"The Band"_s, UgSheetType::bass, 4.56, 12345, 3, QUrl()};
  EXPECT_EQ(ugResultTitle(result), u"Blue Moon v3"_s);
  EXPECT_EQ(ugResultDetails(result), u"The Band · ★4.6 (12,345 votes)"_s);
  result.version = 1;
  EXPECT_EQ(ugResultTitle(result), u"Blue Moon"_s);
  EXPECT_EQ(ugFormatVotes(999), u"999"_s);
  EXPECT_EQ(ugFormatVotes(1234567), u"1,234,567"_s);
  snapshot(u"ug_picker_results"_s);
}

TEST_F(Picker, FailuresShowTheirNoticesAndTheWebRowSearchesTheQuery) {
  open(u"blue"_s);
  service.searches[0].fail(UgFetchOutcome::timeout);
  pumpUntil([&] { return visibleTexts().contains(u"Couldn't load Ultimate Guitar results."_s); });
  EXPECT_EQ(rows(), QList<int>{-1});
  EXPECT_EQ(outcomes, QStringList{u"timeout"_s});
  snapshot(u"ug_picker_load_failed"_s);

  typeQuery(u"s"_s);
  timers.advance(400ms);
  ASSERT_EQ(service.searches.size(), 2u);
  // The fetch itself succeeds here; the page just holds no data to read, which is reported under a
  // different word than a failed fetch.
  service.searches[1].answer(u"<html>no store</html>"_s);
  pumpUntil([&] { return outcomes.size() == 2; });
  EXPECT_EQ(outcomes.back(), u"parse_failed"_s);

  typeQuery(u"y"_s);
  timers.advance(400ms);
  auto* toggle = dialog()->findChild<SegmentedToggle*>(u"ug-sheet-type"_s);
  // The type changes while the search is running. The only hit is a Chords sheet, so nothing is
  // left under Bass.
  QTest::mouseClick(toggle->segments()[2], Qt::LeftButton);
  service.searches[2].answer(searchPage({{u"Blue"_s}}));
  pumpUntil([&] { return visibleTexts().contains(u"No Bass sheets for this search."_s); });
  snapshot(u"ug_picker_no_results"_s);

  // With no results the web row is the only one, so it has index 0.
  list()->move(0);
  QTest::keyClick(list(), Qt::Key_Return);
  pumpUntil([&] { return done; });
  EXPECT_EQ(webSearches, QStringList{u"bluesy"_s});
  EXPECT_FALSE(result);
}

TEST_F(Picker, NarrowPreviewInPlaceThenEnterUsesTheLoadedSheet) {
  open(u"blue"_s);
  service.searches[0].answer(searchPage({{u"Blue"_s}, {u"Blue Moon"_s, u"Chords"_s, 2}}));
  pumpUntil([&] { return rows().size() == 3; });
  list()->setFocus();
  // Index 1 is the second hit; the same row must be highlighted again after the preview closes.
  list()->move(1);
  key(Qt::Key_F8);
  ASSERT_EQ(service.sheets.size(), 1u);
  service.sheets[0].answer(sheetPage(u"[ch]G[/ch]\nBlue moon"_s));
  QWidget* pane = dialog()->findChild<QWidget*>(u"ug-preview"_s);
  pumpUntil([&] { return pane->hasFocus(); });
  auto* text = dialog()->findChild<QPlainTextEdit*>(u"ug-preview-text"_s);
  pumpUntil([&] { return text->isVisible(); });
  EXPECT_FALSE(list()->isVisible());
  snapshot(u"ug_picker_preview_narrow"_s);
  key(Qt::Key_Left);
  // Focus may land on the list or on a widget inside it, and either counts.
  pumpUntil(
      [&] { return list()->isVisible() && (list()->hasFocus() || list()->isAncestorOf(QApplication::focusWidget())); });
  EXPECT_EQ(list()->highlightedIndex(), 1);
  key(Qt::Key_F8);
  pumpUntil([&] { return pane->hasFocus(); });
  EXPECT_EQ(service.sheets.size(), 1u);  // kept from the first preview
  key(Qt::Key_Return);
  pumpUntil([&] { return done; });
  ASSERT_TRUE(result);
  // The [ch] marks around the chord are gone from the sheet that is handed back.
  EXPECT_EQ(result->sheet.content, u"G\nBlue moon"_s);
  EXPECT_EQ(outcomes, QStringList{u"ok"_s});
}

TEST_F(Picker, WidePreviewSitsBesideTheListAndEnterFromTheFieldUsesIt) {
  open(u"blue"_s, {1400, 800});
  service.searches[0].answer(searchPage({{u"Blue Moon"_s}}));
  pumpUntil([&] { return rows().size() == 2; });
  list()->move(0);
  key(Qt::Key_F8);
  ASSERT_EQ(service.sheets.size(), 1u);
  service.sheets[0].answer(sheetPage(u"[ch]G[/ch]\nBlue moon"_s));
  auto* text = dialog()->findChild<QPlainTextEdit*>(u"ug-preview-text"_s);
  pumpUntil([&] { return text->isVisible(); });
  EXPECT_TRUE(list()->isVisible());
  // The surface widens over 150 ms, then stands in the two-pane class.
  EXPECT_TRUE(dialog()->spec().maxWidth);
  // Taken before the fake timers move, so this is the width before the animation's first step.
  const int narrow = dialog()->surface()->width();
  timers.advance(75ms);
  drainEvents();
  const int halfway = dialog()->surface()->width();
  EXPECT_GT(halfway, narrow);
  EXPECT_TRUE(dialog()->spec().maxWidth);
  timers.advance(75ms);
  drainEvents();
  EXPECT_EQ(dialog()->spec().width, QvDialogWidth::twoPane);
  EXPECT_FALSE(dialog()->spec().maxWidth);
  // The surface grows by exactly the difference of the two widths, 920 - 460 = 460.
  EXPECT_EQ(dialog()->surface()->width() - narrow, 920 - 460);
  snapshot(u"ug_picker_preview_wide"_s);
  // With focus in the search field, Enter must still use the previewed sheet.
  dialog()->picker()->searchField()->findChild<QLineEdit*>()->setFocus();
  key(Qt::Key_Return);
  pumpUntil([&] { return done; });
  ASSERT_TRUE(result);
}

TEST_F(Picker, AFailedImportOffersThePageInTheBrowserAndClosesWithoutASheet) {
  open(u"blue"_s);
  service.searches[0].answer(searchPage({{u"Blue Moon"_s}}));
  pumpUntil([&] { return rows().size() == 2; });
  list()->setFocus();
  list()->move(0);
  // Enter without a preview has to fetch the sheet first, so a request appears here.
  QTest::keyClick(list(), Qt::Key_Return);
  ASSERT_EQ(service.sheets.size(), 1u);
  service.sheets[0].fail();
  pumpUntil([&] { return visibleTexts().contains(u"Couldn't load this sheet."_s); });
  EXPECT_EQ(outcomes, QStringList{u"blocked"_s});
  snapshot(u"ug_picker_sheet_failed"_s);
  auto* button = dialog()->findChild<QPushButton*>(u"ug-open-failed"_s);
  ASSERT_TRUE(button && button->isVisible());
  button->click();
  // The dialog's end and the browser launch are awaited together, with no order assumed between
  // them.
  pumpUntil([&] { return done && launcher.opened.size() == 1; });
  EXPECT_EQ(launcher.opened.front(), QUrl(u"https://tabs.ug.test/tab/1"_s));
  EXPECT_FALSE(result);
}

TEST(UgOpensInBrowser, OnlyHttpsOnTheServicesDomain) {
  EXPECT_TRUE(ugOpensInBrowser(QUrl(u"https://tabs.ug.test/x"_s), u"ug.test"_s));
  EXPECT_TRUE(ugOpensInBrowser(QUrl(u"https://ug.test/x"_s), u"ug.test"_s));
  EXPECT_FALSE(ugOpensInBrowser(QUrl(u"http://tabs.ug.test/x"_s), u"ug.test"_s));
  // The host ends in "ug.test" but has no dot before it, so it is another domain and not a
  // subdomain.
  EXPECT_FALSE(ugOpensInBrowser(QUrl(u"https://evilug.test/x"_s), u"ug.test"_s));
  // The domain must end the host; standing at its front is not enough.
  EXPECT_FALSE(ugOpensInBrowser(QUrl(u"https://ug.test.evil.com/x"_s), u"ug.test"_s));
}

}  // namespace
}  // namespace qv
