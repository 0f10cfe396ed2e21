/*
 * Drives the metronome settings controller over three repositories: the real settings table from
 * the fixture, a plain in-memory map, and a gated fake that decides when reads and writes finish.
 * Each case asks `of` for the controller of its repository, and most wait for the load through
 * loadedOver before they look at a getter. The gated cases step in between: they set a value while
 * the load is held, refuse one read, or refuse one write of two. A controller goes with its
 * repository, so the repository has to stay alive while the reference is used.
 */
#include "settings/in_memory_settings_repository.h"
#include "settings/metronome_settings_controller.h"
#include "settings_test_support.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QPointer>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// `of` hands back a controller whose load may still be running, so events are pumped until
// isLoaded() holds; a getter read earlier could show a default in place of the stored value. The
// reference is good only while `repository` lives.
MetronomeSettingsController& loadedOver(const std::shared_ptr<const SettingsRepository>& repository) {
  auto& controller = MetronomeSettingsController::of(repository);
  pumpUntil([&] { return controller.isLoaded(); });
  return controller;
}

// Builds a new repository on each call, so each call also leads to a controller of its own and no
// case sees the values of another.
std::shared_ptr<const SettingsRepository> inMemory(SettingsMap values) {
  return std::make_shared<InMemorySettingsRepository>(std::move(values));
}

class MetronomeTableTest : public SettingsStoresTest {};

}  // namespace

TEST_F(MetronomeTableTest, AnEmptyTableGivesTheDefaults) {
  auto& metronome = loadedOver(settings());
  EXPECT_EQ(metronome.countInMeasures(), 2);
  EXPECT_TRUE(metronome.flash());
  EXPECT_FALSE(metronome.beatBar());
  EXPECT_EQ(metronome.clickMode(), MetronomeClickMode::countIn);
  EXPECT_EQ(metronome.clickSound(), MetronomeClickSound::click);
}

// Each stored text differs from the default of its key, so a value that was not read at all would
// fail here too.
TEST_F(MetronomeTableTest, StoredValuesAreReadInTheirKinds) {
  storeSetting(u"metronome_count_in_measures"_s, u"5"_s);
  storeSetting(u"metronome_flash_enabled"_s, u"false"_s);
  storeSetting(u"metronome_edge_pulse_enabled"_s, u"true"_s);
  storeSetting(u"metronome_click_mode"_s, u"always"_s);
  storeSetting(u"metronome_click_sound"_s, u"beep"_s);
  auto& metronome = loadedOver(settings());
  EXPECT_EQ(metronome.countInMeasures(), 5);
  EXPECT_FALSE(metronome.flash());
  EXPECT_TRUE(metronome.beatBar());
  EXPECT_EQ(metronome.clickMode(), MetronomeClickMode::always);
  EXPECT_EQ(metronome.clickSound(), MetronomeClickSound::beep);
}

TEST_F(MetronomeTableTest, SetStoresTheCountAsAnIntegerAndTheFlagsAsBooleans) {
  auto& metronome = loadedOver(settings());
  // The count passes through a number, which turns "04" into "4", and the flag through a boolean,
  // which turns "no" into "false". The checks read the table itself, not the controller.
  runTask(metronome.set(u"metronome_count_in_measures"_s, u"04"_s));
  runTask(metronome.set(u"metronome_flash_enabled"_s, u"no"_s));
  runTask(metronome.set(u"metronome_edge_pulse_enabled"_s, u"true"_s));
  runTask(metronome.set(u"metronome_click_sound"_s, u"wood"_s));
  EXPECT_EQ(storedSetting(u"metronome_count_in_measures"_s), u"4"_s);
  EXPECT_EQ(storedSetting(u"metronome_flash_enabled"_s), u"false"_s);
  EXPECT_EQ(storedSetting(u"metronome_edge_pulse_enabled"_s), u"true"_s);
  EXPECT_EQ(storedSetting(u"metronome_click_sound"_s), u"wood"_s);
}

// A recognised mode wins over the flag: "off" with the flag "true" stays off. Without a mode the
// flag "false" gives off, while "true" or no flag gives countIn. "Always" in the wrong case is not
// taken for always; the expected off is also what its flag "false" gives alone.
TEST(MetronomeSettingsTest, ClickModeFallsBackOnTheOlderCountInFlag) {
  const struct {
    std::optional<QString> mode;
    std::optional<QString> countInClick;
    MetronomeClickMode expected;
  } cases[] = {
      {std::nullopt, u"false"_s, MetronomeClickMode::off},       {std::nullopt, u"true"_s, MetronomeClickMode::countIn},
      {std::nullopt, std::nullopt, MetronomeClickMode::countIn}, {u"always"_s, u"false"_s, MetronomeClickMode::always},
      {u"count_in"_s, u"false"_s, MetronomeClickMode::countIn},  {u"off"_s, u"true"_s, MetronomeClickMode::off},
      {u"Always"_s, u"false"_s, MetronomeClickMode::off},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode.value_or(u"<absent>"_s).toStdString() + " / " +
                 c.countInClick.value_or(u"<absent>"_s).toStdString());
    SettingsMap stored;
    // An absent value is left out of the map altogether, since a missing key and a stored text are
    // different cases here.
    if (c.mode) stored.set(u"metronome_click_mode"_s, *c.mode);
    if (c.countInClick) stored.set(u"metronome_count_in_click"_s, *c.countInClick);
    // The temporary repository lives until the end of this statement, so the getter has to be
    // called within it.
    EXPECT_EQ(loadedOver(inMemory(stored)).clickMode(), c.expected);
  }
}

// Both ends of the range count as valid: 0 and 8 are kept, while 12, -1 and the word "two" give
// the default 2. Sound names are matched by case, so "WOOD" gives click.
TEST(MetronomeSettingsTest, CountInOutsideNoughtToEightAndUnknownSoundsGiveDefaults) {
  const struct {
    QString count;
    int bars;
  } counts[] = {{u"12"_s, 2}, {u"-1"_s, 2}, {u"two"_s, 2}, {u"0"_s, 0}, {u"8"_s, 8}};
  for (const auto& c : counts) {
    SCOPED_TRACE(c.count.toStdString());
    EXPECT_EQ(loadedOver(inMemory({{u"metronome_count_in_measures"_s, c.count}})).countInMeasures(), c.bars);
  }
  EXPECT_EQ(loadedOver(inMemory({{u"metronome_click_sound"_s, u"wood"_s}})).clickSound(), MetronomeClickSound::wood);
  EXPECT_EQ(loadedOver(inMemory({{u"metronome_click_sound"_s, u"WOOD"_s}})).clickSound(), MetronomeClickSound::click);
}

TEST(MetronomeSettingsTest, ASetBeforeTheLoadFinishedWinsOverTheStoredValue) {
  auto repository = std::make_shared<GatedSettingsRepository>();
  repository->values.set(u"metronome_flash_enabled"_s, u"true"_s);
  repository->values.set(u"metronome_click_sound"_s, u"beep"_s);
  // Reads are held before the controller exists, so its load cannot finish ahead of the set below.
  repository->holdReads(true);
  auto& metronome = MetronomeSettingsController::of(repository);
  int notifications = 0;
  QObject::connect(&metronome, &SettingNotifier::changed, [&] { ++notifications; });
  // The set publishes its value and notifies before its task is waited for; the write itself stays
  // at the gate until release().
  QCoro::Task<> setting = metronome.set(u"metronome_flash_enabled"_s, u"false"_s);
  EXPECT_FALSE(metronome.flash());
  EXPECT_EQ(notifications, 1) << "told at once for the set";
  // Held reads and the pending write wait at the same gate, so this one call lets both go on.
  repository->release();
  runTask(std::move(setting));
  pumpUntil([&] { return notifications == 2; });
  EXPECT_FALSE(metronome.flash()) << "the stored true did not replace the set value";
  EXPECT_EQ(metronome.clickSound(), MetronomeClickSound::beep) << "keys not set are loaded";
  // Handles what is still queued, so that a surplus third notification would be counted before the
  // last check.
  drainEvents();
  EXPECT_EQ(notifications, 2) << "told once for the load";
}

// The refusal concerns one key: the count keeps its default 2 although 6 is stored, and the beat
// bar still loads as true. The captured text is compared whole, so a second line would fail the
// test.
TEST(MetronomeSettingsTest, AFailedReadLeavesThatKeyAtItsDefaultWithOneDebugLine) {
  auto repository = std::make_shared<GatedSettingsRepository>();
  repository->values.set(u"metronome_count_in_measures"_s, u"6"_s);
  repository->values.set(u"metronome_edge_pulse_enabled"_s, u"true"_s);
  repository->failingReads << u"metronome_count_in_measures"_s;
  // Capturing starts before the controller is made, because the line is written during its load.
  testing::internal::CaptureStderr();
  auto& metronome = loadedOver(repository);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Metronome settings: reading metronome_count_in_measures failed (default kept): read refused: "
            "metronome_count_in_measures\n");
  EXPECT_EQ(metronome.countInMeasures(), 2);
  EXPECT_TRUE(metronome.beatBar());
}

TEST(MetronomeSettingsTest, QuickSetsReachTheStoreInCallOrderAndAFailureOnlyItsCaller) {
  auto repository = std::make_shared<GatedSettingsRepository>();
  repository->release(true);
  auto& metronome = loadedOver(repository);
  // The fake fixes success or failure when a write reaches it. The first write gets there now and
  // will fail; the second is still queued behind it in the controller.
  repository->failWrites();
  QCoro::Task<> first = metronome.set(u"metronome_click_sound"_s, u"wood"_s);
  QCoro::Task<> second = metronome.set(u"metronome_count_in_measures"_s, u"3"_s);
  EXPECT_EQ(metronome.countInMeasures(), 3) << "both published at once";
  EXPECT_EQ(repository->writes, QStringList({u"metronome_click_sound=wood"_s})) << "the second waits its turn";
  // Switched back before the gate opens, so the second write, which reaches the fake only after
  // the first has ended, succeeds.
  repository->failWrites(false);
  repository->release();
  EXPECT_THROW(runTask(std::move(first)), StateError);
  runTask(std::move(second));
  // The refused write is missing here, while the one queued behind it completed: a failure does
  // not break the queue.
  EXPECT_EQ(repository->finished, QStringList({u"metronome_count_in_measures=3"_s}));
  EXPECT_EQ(metronome.clickSound(), MetronomeClickSound::wood) << "the failed value stays for the run";
}

TEST(MetronomeSettingsTest, OfGivesOneControllerPerRepositoryWhileItLives) {
  auto first = inMemory({});
  auto second = inMemory({});
  // A QPointer turns null when its object is destroyed, so the end of the controller can be
  // checked without touching freed memory.
  QPointer<MetronomeSettingsController> ofFirst = &MetronomeSettingsController::of(first);
  EXPECT_EQ(&MetronomeSettingsController::of(first), ofFirst.data());
  EXPECT_NE(&MetronomeSettingsController::of(second), ofFirst.data());
  // Drops the repository, then asks for another controller before the check, so the test allows
  // the old entry to be cleared as late as the next `of` call.
  first.reset();
  (void)MetronomeSettingsController::of(second);
  EXPECT_TRUE(ofFirst.isNull()) << "the entry went with its repository";
}

// The stage toggle is added last and wins while its screen is current. Once it is not current, and
// again once it is removed, the chart toggle is chosen, which gives stage, chart, chart.
TEST(MetronomeSettingsTest, TheActiveToggleIsTheNewestScreenThatIsCurrent) {
  auto repository = inMemory({});
  auto& metronome = MetronomeSettingsController::of(repository);
  QStringList toggled;
  bool chartCurrent = true;
  bool stageCurrent = true;
  const auto chart = metronome.addToggle([&] { toggled << u"chart"_s; }, [&] { return chartCurrent; });
  const auto stage = metronome.addToggle([&] { toggled << u"stage"_s; }, [&] { return stageCurrent; });
  metronome.activeToggle()();
  stageCurrent = false;
  metronome.activeToggle()();
  stageCurrent = true;
  metronome.removeToggle(stage);
  metronome.activeToggle()();
  EXPECT_EQ(toggled, QStringList({u"stage"_s, u"chart"_s, u"chart"_s}));
  chartCurrent = false;
  // With no current screen the result is an empty function, which a caller has to test before
  // calling it.
  EXPECT_FALSE(metronome.activeToggle());
  metronome.removeToggle(chart);
}
