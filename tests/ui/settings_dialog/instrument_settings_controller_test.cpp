// The chord-help instrument set as the settings dialog edits it: load,
// toggle, the last instrument kept, publish before store, dispose.
#include "ui/settings_dialog/instrument_settings_controller.h"

#include "scripted_settings.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

namespace qv {
namespace {

using test::ScriptedSettings;
using I = ChordDiagramInstrument;
using namespace Qt::StringLiterals;

// Runs the controller over a scripted repository that can hold reads and writes or make writes
// fail, which makes the moments between start and end of an operation visible. A test seeds the
// stored text under the key, loads a controller and then compares its value, its changed signals
// and the repository's list of writes. Held loads go through startHeldLoad and finishHeldLoad in
// that order, with room in between to toggle, dispose or destroy the controller.
const QString kKey = QStringView(kChordHelpInstrumentsKey).toString();

class InstrumentController : public ::testing::Test {
 protected:
  // A controller over the repository, loaded to its end.
  std::unique_ptr<InstrumentSettingsController> loaded() {
    auto controller = std::make_unique<InstrumentSettingsController>(settings);
    test::runTask(controller->load());
    return controller;
  }
  // Starts the load of a controller over `stored`, held until release().
  void startHeldLoad(const QString& stored) {
    settings->values.set(kKey, stored);
    settings->holdReads = true;
    held = std::make_unique<InstrumentSettingsController>(settings);
    // The spy is attached before load() starts, so a signal sent at any point of the load is
    // counted.
    changes = std::make_unique<QSignalSpy>(held.get(), &InstrumentSettingsController::changed);
    // The task starts at once and stops at the held read; it is kept in the optional because it
    // has to outlive this method.
    loading.emplace(held->load());
  }
  // The read is released before the task is run to its end, as it would otherwise wait on the held
  // read. The task is moved out, so one start allows one finish.
  void finishHeldLoad() {
    settings->release();
    test::runTask(std::move(*loading));
  }

  std::unique_ptr<InstrumentSettingsController> held;
  std::unique_ptr<QSignalSpy> changes;
  std::optional<QCoro::Task<>> loading;
  std::shared_ptr<ScriptedSettings> settings = std::make_shared<ScriptedSettings>();
};

TEST_F(InstrumentController, LoadShowsTheStoredSet) {
  struct Case {
    std::optional<QString> stored;
    ChordDiagramInstrumentSet expected;
  };
  // Stands for a missing key, for an unknown name and for an empty text alike.
  const ChordDiagramInstrumentSet fallback{I::guitar, I::piano, I::bass4};
  const Case cases[] = {
      {std::nullopt, fallback},
      {u"foo"_s, fallback},
      {u""_s, fallback},
      {u"piano,ukulele"_s, {I::piano, I::ukulele}},
      {u"baritone_ukulele,bass6,guitar"_s, {I::guitar, I::bass6, I::ukuleleBaritone}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or(u"<none>"_s).toStdString());
    // Each case gets a new repository, so the first one really finds no stored value and no text
    // is left from the case before.
    settings = std::make_shared<ScriptedSettings>();
    if (c.stored) settings->values.set(kKey, *c.stored);
    const auto controller = loaded();
    EXPECT_TRUE(controller->isLoaded());
    EXPECT_EQ(controller->value(), c.expected);
  }
}

TEST_F(InstrumentController, UntilTheLoadHasArrivedToggleChangesNothing) {
  startHeldLoad(u"piano"_s);
  held->toggle(I::ukulele);
  EXPECT_EQ(held->value(), defaultChordDiagramInstruments()) << "the default set shows meanwhile";
  EXPECT_TRUE(settings->writes.isEmpty());
  EXPECT_EQ(changes->count(), 0);

  finishHeldLoad();
  EXPECT_EQ(held->value(), ChordDiagramInstrumentSet{I::piano});
  // The single signal is the load's own; the toggle tried earlier was dropped, not kept for later.
  EXPECT_EQ(changes->count(), 1);
}

TEST_F(InstrumentController, WithoutARepositoryNothingLoadsAndNothingToggles) {
  InstrumentSettingsController controller(nullptr);
  test::runTask(controller.load());
  controller.toggle(I::ukulele);
  EXPECT_FALSE(controller.isLoaded());
  EXPECT_EQ(controller.value(), defaultChordDiagramInstruments());
}

TEST_F(InstrumentController, ADisposeBeforeTheLoadCompletesPublishesNothing) {
  startHeldLoad(u"piano"_s);
  // The read is still held here, so its result arrives at a controller that is already disposed
  // and must be ignored: the defaults stay, and later toggles write nothing.
  held->dispose();
  finishHeldLoad();
  EXPECT_EQ(changes->count(), 0);
  EXPECT_FALSE(held->isLoaded());
  EXPECT_EQ(held->value(), defaultChordDiagramInstruments());
  held->toggle(I::ukulele);
  EXPECT_TRUE(settings->writes.isEmpty());
}

TEST_F(InstrumentController, AControllerGoneBeforeTheLoadArrivesIsNotTouched) {
  startHeldLoad(u"piano"_s);
  // The spy goes first, then the controller it watches; the load's task lives on in the fixture
  // and ends after both are gone.
  changes.reset();
  held.reset();
  finishHeldLoad();
  SUCCEED() << "the sanitizer reports a use after free";
}

TEST_F(InstrumentController, TheOnlyInstrumentStaysOn) {
  settings->values.set(kKey, u"piano"_s);
  const auto controller = loaded();
  // Local to this test and hiding the fixture's pointer of the same name; created after the load,
  // it counts only what the toggle sends.
  QSignalSpy changes(controller.get(), &InstrumentSettingsController::changed);
  controller->toggle(I::piano);
  EXPECT_EQ(controller->value(), ChordDiagramInstrumentSet{I::piano});
  EXPECT_EQ(changes.count(), 0);
  EXPECT_TRUE(settings->writes.isEmpty());
}

TEST_F(InstrumentController, AToggleIsPublishedFirstThenStoredWithoutWaitingForTheWrite) {
  const auto controller = loaded();
  settings->holdWrites = true;
  // The placeholder is not empty, so the check for an empty list also fails if the listener was
  // never called.
  QStringList writesSeenByTheListener{u"<not called>"_s};
  // Copies the list of writes as it stands when the signal arrives, which shows whether publishing
  // came before the write.
  QObject::connect(controller.get(), &InstrumentSettingsController::changed,
                   [&] { writesSeenByTheListener = settings->writes; });
  controller->toggle(I::ukulele);
  EXPECT_EQ(controller->value(), (ChordDiagramInstrumentSet{I::guitar, I::piano, I::bass4, I::ukulele}));
  EXPECT_TRUE(writesSeenByTheListener.isEmpty()) << "published before the write was issued";
  // The ukulele joins the default set of guitar, piano and bass4, and the text holds the whole new
  // set, not just the change.
  EXPECT_EQ(settings->writes, QStringList{u"chord_help_instruments_enabled=guitar,piano,bass4,ukulele"_s});
  EXPECT_TRUE(settings->finished.isEmpty()) << "the toggle returned while the write is held";

  settings->release();
  // The toggle leaves nothing to wait for, so pending events are run until the released write has
  // been recorded as finished.
  test::drainEvents();
  EXPECT_EQ(settings->finished, settings->writes);
}

TEST_F(InstrumentController, RemovingOneOfSeveralStoresTheRest) {
  const auto controller = loaded();
  controller->toggle(I::guitar);
  test::drainEvents();
  EXPECT_EQ(controller->value(), (ChordDiagramInstrumentSet{I::piano, I::bass4}));
  EXPECT_EQ(*settings->values.get(kKey), u"piano,bass4"_s);
}

TEST_F(InstrumentController, AFailedWriteKeepsThePublishedSet) {
  const auto controller = loaded();
  // Set after the load and before the toggle, so that the toggle's write is the one that fails.
  settings->failWrites = true;
  ::testing::internal::CaptureStderr();
  controller->toggle(I::bass5);
  test::drainEvents();
  // Reading the capture also ends it, so it must come after the events are drained; the failure is
  // logged only once the write has run.
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(controller->value().contains(I::bass5));
  EXPECT_NE(log.find("disk full"), std::string::npos) << log;
}

}  // namespace
}  // namespace qv
