/*
 * Checks how the art size step is loaded from preferences, moved by calls and keys, and written
 * back. Each test starts with its own in-memory store, installed as the shared one before
 * processPreferences() is asked for. Values planted directly in that store play the part of
 * earlier runs, and values read from it show what was saved. Saving is not finished when a step
 * call returns, so tests drain the event queue before they look.
 */
#include "ui/library/library_art_size.h"

#include "fakes/in_memory_preferences_store.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QKeyEvent>
#include <QSignalSpy>

namespace qv {
namespace {

using test::drainEvents;
using test::runTask;

// The store holds prefixed names, so a test that goes around the preferences has to add the prefix
// itself.
QString stored(const QString& key) { return QStringView(kPreferencesKeyPrefix).toString() + key; }

class LibraryArtSize : public ::testing::Test {
 protected:
  void SetUp() override { setSharedPreferencesStore(store); }

  void plant(const QString& key, qint64 value) { store->members.set(stored(key), Value(value)); }
  // Gives nullopt both for a missing key and for a value that is not an integer.
  std::optional<qint64> storedInt(const QString& key) const {
    const Value* value = store->members.get(stored(key));
    if (!value || !value->isInt()) return std::nullopt;
    return value->toInt();
  }
  std::unique_ptr<LibraryArtSizeController> load() {
    return runTask(LibraryArtSizeController::load(processPreferences()));
  }

  std::shared_ptr<test::InMemoryPreferencesStore> store = std::make_shared<test::InMemoryPreferencesStore>();
};

// With nothing stored the step depends on the width: 6 at 1000, 5 at 400, 2 at 100. The label
// counts from one, so step 6 reads "7".
TEST_F(LibraryArtSize, NothingStoredFollowsTheWidthAndStepsVisibly) {
  auto controller = load();
  EXPECT_FALSE(controller->isExplicit());
  EXPECT_EQ(controller->value(), 6);
  EXPECT_EQ(controller->effectiveStep(1000), 6);
  EXPECT_EQ(libraryArtTargetOf(6), 190);
  EXPECT_EQ(libraryArtColumnsFor(6, 1000), 4);
  EXPECT_EQ(libraryArtStepLabel(controller->effectiveStep(1000)), u"7"_qs);
  EXPECT_EQ(libraryArtDefaultStepFor(400), 5);
  EXPECT_EQ(libraryArtDefaultStepFor(100), 2);

  QSignalSpy changed(controller.get(), &LibraryArtSizeController::changed);
  // 220 px still gives four columns at 1,000: step 7 is passed over.
  EXPECT_TRUE(controller->stepUp(1000));
  // One call goes from 6 to 8, because a step that leaves the column count as it was would change
  // nothing visible. It still counts as one change, with one signal and one stored value.
  EXPECT_EQ(controller->value(), 8);
  EXPECT_TRUE(controller->isExplicit());
  EXPECT_EQ(changed.size(), 1);
  drainEvents();
  EXPECT_EQ(storedInt(u"library_art_size_step_v5"_qs), 8);
}

// Below step 2 lie the row modes, 1 for List and 0 for Compact. At either end a step returns
// false, and at the lower end the test also shows that it sends no signal and stores nothing.
TEST_F(LibraryArtSize, StepsDownThroughTheRowModesAndStopsAtCompact) {
  LibraryArtSizeController controller(processPreferences(), 2, true);
  EXPECT_TRUE(controller.stepDown(1000));
  EXPECT_EQ(libraryArtStepLabel(controller.value()), u"List"_qs);
  EXPECT_TRUE(controller.stepDown(1000));
  EXPECT_EQ(libraryArtStepLabel(controller.value()), u"Compact"_qs);
  drainEvents();
  // Emptied only after the earlier writes have drained, so a value found later could come only
  // from the refused step.
  store->members = {};
  QSignalSpy changed(&controller, &LibraryArtSizeController::changed);
  EXPECT_FALSE(controller.stepDown(1000));
  drainEvents();
  EXPECT_EQ(controller.value(), 0);
  EXPECT_EQ(changed.size(), 0);
  EXPECT_FALSE(storedInt(u"library_art_size_step_v5"_qs));
  LibraryArtSizeController top(processPreferences(), 9, true);
  EXPECT_FALSE(top.stepUp(1000));
  EXPECT_EQ(top.value(), 9);
}

// A v5 value is used as it is and held to the range 0 to 9, so 42 loads as 9 and -3 as 0. Older
// keys count on other scales: 5 under v4 becomes 6, and 3 under v3 becomes 5.
TEST_F(LibraryArtSize, MigratesOlderKeysToTheNearestStep) {
  struct Case {
    QString key;
    qint64 value;
    int step;
  };
  const Case cases[] = {
      {u"library_art_size_step_v5"_qs, 4, 4},  {u"library_art_size_step_v5"_qs, 42, 9},
      {u"library_art_size_step_v5"_qs, -3, 0}, {u"library_art_size_step_v4"_qs, 5, 6},
      {u"library_art_size_step_v4"_qs, 99, 9}, {u"library_art_size_step_v3"_qs, 3, 5},
      {u"library_art_size_step_v2"_qs, 1, 3},  {u"library_art_size_step"_qs, 4, 7},
      {u"library_art_size_step"_qs, -1, 4},
  };
  for (const Case& c : cases) {
    store->members = {};
    plant(c.key, c.value);
    auto controller = load();
    EXPECT_EQ(controller->value(), c.step) << c.key.toStdString() << " " << c.value;
    EXPECT_TRUE(controller->isExplicit());
    // A migrated step is written under the v5 key, but a v5 value out of range is left as stored:
    // 42 stays 42 while the controller uses 9.
    EXPECT_EQ(storedInt(u"library_art_size_step_v5"_qs), c.key == u"library_art_size_step_v5"_qs ? c.value : c.step);
    if (c.key != u"library_art_size_step_v5"_qs) {
      EXPECT_EQ(storedInt(c.key), c.value) << "the older key stays";
    }
    // The next case plants a new value, so the shared preferences are dropped and the same store
    // is installed again before load() runs.
    resetSharedPreferencesForTesting();
    setSharedPreferencesStore(store);
  }
}

// This variant has only steps 0 and 1, starts at 1 and counts as explicit from the beginning, so a
// step up is refused at once.
TEST_F(LibraryArtSize, SetlistDetailOffersTwoStepsAndARestoreYieldsToTheUser) {
  auto controller = LibraryArtSizeController::setlistDetail(processPreferences());
  EXPECT_EQ(controller->maximumStep(), 1);
  EXPECT_EQ(controller->value(), 1);
  EXPECT_TRUE(controller->isExplicit());
  EXPECT_FALSE(controller->stepUp(1000));
  plant(u"setlist_detail_art_size_step"_qs, 0);
  runTask(controller->restore());
  EXPECT_EQ(controller->value(), 0);

  plant(u"setlist_detail_art_size_step"_qs, 7);
  auto restoring = controller->restore();
  // Moves from 0 to 1 before the pending restore has run to its end. The user's step has to
  // survive it and replace the planted 7 in the store.
  EXPECT_TRUE(controller->stepUp(1000));
  runTask(std::move(restoring));
  EXPECT_EQ(controller->value(), 1);
  drainEvents();
  EXPECT_EQ(storedInt(u"setlist_detail_art_size_step"_qs), 1);
}

// Each case starts with a new controller at step 6, the default for a width of 1000. A used key
// gives 8 going up, as 7 is passed over, and 5 going down. Shift and the keypad flag are allowed,
// since plus needs one of them on many keyboards; auto-repeats and releases leave the step at 6.
TEST_F(LibraryArtSize, KeysStepOnKeyDownWithoutCtrlAltOrMeta) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QEvent::Type type;
    bool repeat;
    bool used;
    int step;
  };
  const Case cases[] = {
      {Qt::Key_Equal, Qt::NoModifier, QEvent::KeyPress, false, true, 8},
      {Qt::Key_Plus, Qt::ShiftModifier, QEvent::KeyPress, false, true, 8},
      {Qt::Key_Plus, Qt::KeypadModifier, QEvent::KeyPress, false, true, 8},
      {Qt::Key_Minus, Qt::NoModifier, QEvent::KeyPress, false, true, 5},
      {Qt::Key_Minus, Qt::KeypadModifier, QEvent::KeyPress, false, true, 5},
      {Qt::Key_Equal, Qt::ControlModifier, QEvent::KeyPress, false, false, 6},
      {Qt::Key_Minus, Qt::AltModifier, QEvent::KeyPress, false, false, 6},
      {Qt::Key_Equal, Qt::MetaModifier, QEvent::KeyPress, false, false, 6},
      {Qt::Key_Equal, Qt::NoModifier, QEvent::KeyRelease, false, false, 6},
      {Qt::Key_Equal, Qt::NoModifier, QEvent::KeyPress, true, false, 6},
      {Qt::Key_A, Qt::NoModifier, QEvent::KeyPress, false, false, 6},
  };
  for (const Case& c : cases) {
    LibraryArtSizeController controller(processPreferences());
    QKeyEvent event(c.type, c.key, c.modifiers, QString(), c.repeat);
    EXPECT_EQ(handleLibraryArtSizeKey(event, controller, 1000), c.used) << c.key << " " << int(c.modifiers);
    EXPECT_EQ(controller.value(), c.step) << c.key << " " << int(c.modifiers);
  }
}

}  // namespace
}  // namespace qv
