// The window placement over a fake window and displays and the real
// preferences file.
#include "ui/window/desktop_window_placement_controller.h"
#include "core/process_state.h"

#include "core/plain_value.h"
#include "fake_screens.h"
#include "fakes/fake_window.h"
#include "settings/file_preferences_store.h"
#include "settings/shared_preferences.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QFile>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// The order is the one in which a save writes the keys. Other code here relies on it by index: 0
// and 1 are the position, and mid(2) is what remains without one.
const QStringList kSaveKeys = {u"qv.window_bounds_x"_s, u"qv.window_bounds_y"_s, u"qv.window_bounds_width"_s,
                               u"qv.window_bounds_height"_s, u"qv.window_was_maximized"_s};

// The file store, with every key it is asked to write recorded in order.
class RecordingStore final : public SharedPreferencesStore {
 public:
  explicit RecordingStore(QString path) : file_(std::move(path), QStringLiteral("qv.")) {}
  QCoro::Task<ValueMap> readAll() override { return file_.readAll(); }
  QCoro::Task<bool> setValue(QString key, Value value) override {
    // Recorded first because the next line moves the key away. A write that fails is therefore
    // listed too.
    written << key;
    return file_.setValue(std::move(key), std::move(value));
  }
  // Removals are passed on without being recorded, so the list holds writes only.
  QCoro::Task<bool> remove(QString key) override { return file_.remove(std::move(key)); }

  QStringList written;

 private:
  FileSharedPreferencesStore file_;
};

// The file's content after a save with a position.
Value savedPlacement(double x, double y, double width, double height, bool maximized) {
  return Value(ValueMap{
      {kSaveKeys[0], x}, {kSaveKeys[1], y}, {kSaveKeys[2], width}, {kSaveKeys[3], height}, {kSaveKeys[4], maximized}});
}

// Each test runs a real controller and a real preferences file against a fake window and fake
// displays. The usual order is givenPreferences(), restore() or restoreAndListen(), window
// changes, settle(), and then a look at the file or at the recorded keys.
class WindowPlacementTest : public ::testing::Test {
 protected:
  // Also called by hand in the middle of a test, to register a store again and put the displays
  // back. It leaves the window and the list of failing calls alone.
  void SetUp() override {
    store = std::make_shared<RecordingStore>(dir.file(u"shared_preferences.json"_s));
    setSharedPreferencesStore(store);
    screens.screens = {{u"main"_s, QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1040)}};
    screens.primary = u"main"_s;
    screens.cursor = QPointF(500, 500);
  }
  void TearDown() override {
    // A save may still be running when a test ends; it has to finish while the store, the window
    // and the directory exist. Tests that never restore have no controller to wait for.
    if (controller) pumpUntil([&] { return !controller->saving(); });
  }

  void givenPreferences(const QByteArray& json) { dir.write(u"shared_preferences.json"_s, json); }
  void restore() {
    controller = std::make_shared<DesktopWindowPlacementController>(window, screens, processPreferences());
    runTask(controller->restoreBeforeShow());
  }
  // Restores, then listens as the start-up does afterwards.
  void restoreAndListen() {
    restore();
    // Listening starts after the restore, so the restore's own bounds calls reach no listener, and
    // clearing the log leaves only what the test does next.
    window.addListener(controller.get());
    window.calls.clear();
  }
  void settle() {
    pumpUntil([&] { return !controller->saving(); });
  }
  Value savedFile() {
    QFile file(dir.file(u"shared_preferences.json"_s));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return parseJson(QString::fromUtf8(file.readAll()));
  }
  // The bounds calls are put before the maximise calls whatever their real order, so a match does
  // not prove the order. The filter matches substrings and would also pick up unmaximize.
  QStringList boundsCalls() const { return window.calls.filter(u"setBounds"_s) + window.calls.filter(u"maximize"_s); }

  // Members are destroyed in reverse order, so the directory outlives the fixture's other members,
  // and the controller goes before the window and displays it was given.
  TempDir dir;
  std::shared_ptr<RecordingStore> store;
  FakeWindow window;
  FakeScreens screens;
  std::shared_ptr<DesktopWindowPlacementController> controller;
};

TEST_F(WindowPlacementTest, FirstStartCentresOnALargeAreaAndMaximisesOnASmallOne) {
  restore();
  // The default is 80% of the display's second rectangle, centred: 1920 * 0.8 = 1536 and 1040 *
  // 0.8 = 832, leaving margins of 192 and 104.
  EXPECT_EQ(boundsCalls(), QStringList{u"setBounds(192,104 1536x832)"_s});

  // A fresh window also empties the call log, which would otherwise still hold the first restore.
  window = FakeWindow();
  screens.screens = {{u"small"_s, QRectF(0, 0, 1366, 768), QRectF(0, 0, 1366, 728)}};
  restore();
  EXPECT_EQ(boundsCalls(), (QStringList{u"setBounds(0,0 1366x728)"_s, u"maximize"_s}));
}

TEST_F(WindowPlacementTest, PutsBackWhatWasSavedWhenMostOfItIsOnADisplay) {
  struct Case {
    const char* saved;
    QStringList expected;
  };
  // The visible share decides. At x 1720 with width 300, 200 of 300 px are on the display and the
  // bounds are used; at x 1600 with width 800, only 320 of 800 are, and the default applies.
  const Case cases[] = {
      {R"({"qv.window_bounds_x":100,"qv.window_bounds_y":50.5,"qv.window_bounds_width":800,)"
       R"("qv.window_bounds_height":600,"qv.window_was_maximized":true})",
       {u"setBounds(100,50.5 800x600)"_s, u"maximize"_s}},
      // Its left edge 200 px inside the display's right edge: raised to 320, ending at that edge.
      {R"({"qv.window_bounds_x":1720,"qv.window_bounds_y":100,"qv.window_bounds_width":300,)"
       R"("qv.window_bounds_height":400})",
       {u"setBounds(1600,100 320x400)"_s}},
      // Mostly off every display, a width of 0, a missing bound: the default.
      {R"({"qv.window_bounds_x":1600,"qv.window_bounds_y":100,"qv.window_bounds_width":800,)"
       R"("qv.window_bounds_height":400})",
       {u"setBounds(192,104 1536x832)"_s}},
      {R"({"qv.window_bounds_x":10,"qv.window_bounds_y":10,"qv.window_bounds_width":0,)"
       R"("qv.window_bounds_height":400})",
       {u"setBounds(192,104 1536x832)"_s}},
      {R"({"qv.window_bounds_x":10,"qv.window_bounds_y":10,"qv.window_bounds_width":800})",
       {u"setBounds(192,104 1536x832)"_s}},
  };
  for (const Case& c : cases) {
    // Preferences are shared by the whole process, so each round resets them and registers the
    // store again before its own file is restored.
    resetSharedPreferencesForTesting();
    setSharedPreferencesStore(store);
    givenPreferences(c.saved);
    window = FakeWindow();
    restore();
    EXPECT_EQ(boundsCalls(), c.expected) << c.saved;
  }
}

TEST_F(WindowPlacementTest, AStoredTextLogsTheRawValuesAndFallsBack) {
  // One unreadable value discards the whole set: the three good numbers are not used, and the
  // result equals that of a first start.
  givenPreferences(R"({"qv.window_bounds_x":"abc","qv.window_bounds_y":20,"qv.window_bounds_width":800,)"
                   R"("qv.window_bounds_height":600})");
  testing::internal::CaptureStderr();
  restore();
  const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
  EXPECT_TRUE(
      log.contains(u"WindowPlacement: failed to parse saved window bounds (x=abc, y=20, width=800, "
                   u"height=600) - falling back to computed placement. "_s))
      << log.toStdString();
  EXPECT_TRUE(log.contains(u"window_bounds_x is not a number: abc"_s)) << log.toStdString();
  EXPECT_EQ(boundsCalls(), QStringList{u"setBounds(192,104 1536x832)"_s});
}

TEST_F(WindowPlacementTest, NoDisplaysOrAFailingCallKeepTheHostGeometry) {
  screens.screens.clear();
  restore();
  EXPECT_TRUE(boundsCalls().isEmpty());

  for (const QString& failing : {u"displays"_s, u"cursorPoint"_s}) {
    resetProcessStateForTesting();
    // The process state was just reset, so the store has to be registered again; this also brings
    // back the display removed above. The failing call is named only afterwards.
    SetUp();
    window = FakeWindow();
    screens.failing = {failing};
    testing::internal::CaptureStderr();
    restore();  // never throws
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("WindowPlacement: restore failed: " + failing.toStdString() + " failed\n"), std::string::npos)
        << log;
    EXPECT_TRUE(boundsCalls().isEmpty()) << failing.toStdString();
    // These are the bounds a fresh fake window starts with, so nothing has moved it.
    EXPECT_EQ(window.normalBounds, QRectF(10, 10, 1280, 720));
  }
}

TEST_F(WindowPlacementTest, SavesTheNormalBoundsInKeyOrderWithTheMaximisedFlag) {
  restoreAndListen();
  runTask(window.maximize());
  settle();
  // Only the first five writes are compared, as further saves may follow within the same settle.
  EXPECT_EQ(store->written.mid(0, kSaveKeys.size()), kSaveKeys);
  // The saved bounds are those from before maximising, so a later unmaximise has a sensible size
  // to return to.
  EXPECT_EQ(savedFile(), savedPlacement(192.0, 104.0, 1536.0, 832.0, true));
  QStringList order;
  const Value file = savedFile();
  for (const auto& [name, value] : file.toMap()) order << name;
  EXPECT_EQ(order, kSaveKeys);

  window.normalBounds = QRectF(300, 200, 1000, 700);
  runTask(window.unmaximize());
  settle();
  EXPECT_EQ(savedFile(), savedPlacement(300.0, 200.0, 1000.0, 700.0, false));
}

TEST_F(WindowPlacementTest, WithoutWindowPositionsOnlyTheSizeAndTheMaximisedStateComeBackAndAreSaved) {
  struct Case {
    const char* saved;
    QStringList expected;
  };
  const Case cases[] = {
      // A position saved elsewhere (an X11 session) is not applied.
      {R"({"qv.window_bounds_x":1600,"qv.window_bounds_y":100,"qv.window_bounds_width":800,)"
       R"("qv.window_bounds_height":600,"qv.window_was_maximized":true})",
       {u"setBounds(10,10 800x600)"_s, u"maximize"_s}},
      // Saved without a position, raised to the minimum.
      {R"({"qv.window_bounds_width":300,"qv.window_bounds_height":700})", {u"setBounds(10,10 320x700)"_s}},
      // Nothing saved: the default size where the window is.
      {"{}", {u"setBounds(10,10 1536x832)"_s}},
  };
  for (const Case& c : cases) {
    resetSharedPreferencesForTesting();
    setSharedPreferencesStore(store);
    givenPreferences(c.saved);
    window = FakeWindow();
    // The window now reports that it cannot be positioned, so each expected call keeps the 10,10
    // it already has and changes only the size.
    window.positions = false;
    restore();
    EXPECT_EQ(boundsCalls(), c.expected) << c.saved;
  }

  // This goes on with the window and controller of the last case, whose empty file led to the
  // default 1536x832.
  window.addListener(controller.get());
  store->written.clear();
  window.moveTo(QPointF(40, 40));
  runTask(window.maximize());
  settle();
  EXPECT_EQ(store->written.mid(0, 3), kSaveKeys.mid(2)) << store->written.join(u' ').toStdString();
  EXPECT_FALSE(store->written.contains(kSaveKeys[0]));
  EXPECT_FALSE(store->written.contains(kSaveKeys[1]));
  // The whole map is compared, so a position key left in the file would fail here as well.
  EXPECT_EQ(savedFile(), Value(ValueMap{{kSaveKeys[2], 1536.0}, {kSaveKeys[3], 832.0}, {kSaveKeys[4], true}}));
}

TEST_F(WindowPlacementTest, FullScreenSavesNothing) {
  restoreAndListen();
  runTask(window.setFullScreen(true));
  window.moveTo(QPointF(40, 40));
  settle();
  // The log was not cleared after the restore, so this also shows that restoring by itself writes
  // nothing.
  EXPECT_TRUE(store->written.isEmpty()) << store->written.join(u' ').toStdString();
}

// Some window managers pass through neither state on the way into or out of
// full screen or maximised, with the window already (or still) filling the
// display: those bounds must not replace the normal ones.
TEST_F(WindowPlacementTest, BoundsFillingADisplayInPassingKeepTheNormalBounds) {
  // The first covers the entire display, the second only the area 40 px shorter; both have to be
  // recognised as filling it.
  const QRectF passing[] = {QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1040)};
  for (const QRectF& filling : passing) {
    resetSharedPreferencesForTesting();
    setSharedPreferencesStore(store);
    givenPreferences("{}");
    window = FakeWindow();
    restoreAndListen();
    runTask(window.maximize());
    settle();
    // The fields are set directly, which tells no listener; the move that follows is what makes
    // the controller look at the window in this in-between state.
    window.maximized = false;
    window.normalBounds = filling;
    window.moveTo(filling.topLeft());
    settle();
    runTask(window.maximize());
    settle();
    EXPECT_EQ(savedFile(), savedPlacement(192.0, 104.0, 1536.0, 832.0, true))
        << filling.width() << "x" << filling.height();
  }
}

TEST_F(WindowPlacementTest, ABurstOfMovesNeverOverlapsSavesAndEndsWithTheLastPosition) {
  restoreAndListen();
  for (int i = 1; i <= 100; ++i) {
    window.moveTo(QPointF(i, 2 * i));
    // Moves between two pumps arrive with no chance for the event loop to run, while those after a
    // pump can meet a save already under way.
    if (i % 7 == 0) pumpFor(std::chrono::milliseconds(1));  // some moves land while a save runs
  }
  settle();
  ASSERT_FALSE(store->written.isEmpty());
  // A complete save writes five keys, so a remainder would mean that one was cut short.
  ASSERT_EQ(store->written.size() % kSaveKeys.size(), 0);
  for (qsizetype at = 0; at < store->written.size(); at += kSaveKeys.size()) {
    EXPECT_EQ(store->written.mid(at, kSaveKeys.size()), kSaveKeys) << "saves interleaved at " << at;
  }
  // Fewer saves than moves shows that positions arriving close together are merged; the last one,
  // (100, 200), still has to reach the file.
  EXPECT_LT(store->written.size() / kSaveKeys.size(), 100);
  const Value saved = savedFile();
  EXPECT_EQ(*saved.member(kSaveKeys[0]), Value(100.0));
  EXPECT_EQ(*saved.member(kSaveKeys[1]), Value(200.0));
}

}  // namespace
