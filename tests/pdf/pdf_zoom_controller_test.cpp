/*
 * Tests a zoom controller that keeps a scale from 1.0 to 4.0 and stores it per song as a whole
 * percentage. loadFor() picks the song, shows 1.0 and then applies the stored value; later changes
 * wait 400 ms on a timer and end in one write. Fake timers make that delay exact, and the settings
 * classes count writes or hold back a read. Writes run as coroutines, so the tests drain the
 * events before they look at the store.
 */
#include "pdf/pdf_zoom_controller.h"
#include "fakes/fake_timers.h"
#include "settings/in_memory_settings_repository.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <QPromise>
#include <cmath>
#include <limits>

namespace qv {
namespace {

using namespace std::chrono_literals;

// Returns a copy instead of the map's pointer, so the result stays valid after the map is gone.
std::optional<QString> storedValue(const SettingsMap& values, const QString& key) {
  const QString* value = values.get(key);
  return value ? std::optional<QString>(*value) : std::nullopt;
}

// Counts the writes a controller makes, on top of the values.
class CountingSettings final : public SettingsRepository {
 public:
  QCoro::Task<std::optional<QString>> get(QString key) const override { return store.get(std::move(key)); }
  // Only writes through this method count. Tests that prepare a value go to `store` directly and
  // leave the counter at zero; it is mutable because the interface declares set() const.
  QCoro::Task<> set(QString key, QString value) const override {
    ++writes;
    return store.set(std::move(key), std::move(value));
  }
  QCoro::Task<SettingsMap> getMany(QStringList keys) const override { return store.getMany(std::move(keys)); }
  QCoro::Task<> setAll(SettingsMap entries) const override { return store.setAll(std::move(entries)); }

  InMemorySettingsRepository store;
  mutable int writes = 0;
};

// The controller is built from the settings and the timers, so they are declared first and
// destroyed after it.
struct ZoomRig {
  CountingSettings settings;
  test::FakeTimers timers;
  PdfZoomController zoom{settings, timers};
  std::optional<QString> stored(const QString& id) const {
    return storedValue(settings.store.values(), pdfZoomSettingKey(id));
  }
};

// Each step comes 300 ms after the one before and restarts the 400 ms wait. After the sixth, 300
// ms have passed and nothing is written; the last 100 ms complete the wait, and 1.0 + 6 * 0.25 =
// 2.5 is stored as 250.
TEST(PdfZoomController, SixSteps_EndAt2Point5_AndWriteOnce400msAfterTheLast) {
  ZoomRig rig;
  test::runTask(rig.zoom.loadFor(QStringLiteral("s1")));
  for (int step = 0; step < 6; ++step) {
    rig.zoom.zoomBy(0.25);
    rig.timers.advance(300ms);
  }
  EXPECT_DOUBLE_EQ(rig.zoom.scale(), 2.5);
  EXPECT_EQ(rig.settings.writes, 0);
  rig.timers.advance(100ms);
  test::drainEvents();
  EXPECT_EQ(rig.settings.writes, 1);
  EXPECT_EQ(rig.stored(QStringLiteral("s1")), QStringLiteral("250"));
}

// The jump to 4.0 is the only real change, hence one signal. Steps past either end, NaN and
// infinity must not even arm the timer, which the check for pending timers shows.
TEST(PdfZoomController, StepsBeyondTheBounds_ChangeAndWriteNothing) {
  ZoomRig rig;
  test::runTask(rig.zoom.loadFor(QStringLiteral("s1")));
  int notified = 0;
  QObject::connect(&rig.zoom, &PdfZoomController::scaleChanged, [&] { ++notified; });
  rig.zoom.zoomBy(-0.25);
  EXPECT_EQ(rig.zoom.scale(), 1.0);
  rig.zoom.setScale(4.0);
  rig.timers.advance(1s);
  const int writes = rig.settings.writes;
  rig.zoom.zoomBy(0.25);
  rig.zoom.setScale(std::numeric_limits<double>::quiet_NaN());
  rig.zoom.setScale(std::numeric_limits<double>::infinity());
  rig.timers.advance(1s);
  test::drainEvents();
  EXPECT_EQ(rig.zoom.scale(), 4.0);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(rig.settings.writes, writes);
  EXPECT_EQ(rig.timers.pending(), 0);
}

TEST(PdfZoomController, AStoredZoom_ShowsFitFirst_ThenTheStoredScale) {
  ZoomRig rig;
  test::runTask(rig.settings.store.set(pdfZoomSettingKey(QStringLiteral("s1")), QStringLiteral("150")));
  QList<double> seen;
  // Moves away from 1.0 first, as a reset to the same scale would give no signal. The connection
  // comes after it, so 2.0 is not in the list.
  rig.zoom.setScale(2.0);
  QObject::connect(&rig.zoom, &PdfZoomController::scaleChanged, [&](double s) { seen << s; });
  test::runTask(rig.zoom.loadFor(QStringLiteral("s1")));
  EXPECT_EQ(seen, (QList<double>{1.0, 1.5}));
}

// A settings read that answers only when the test says.
class HeldSettings final : public SettingsRepository {
 public:
  // The value is looked up after the release, not when the read was asked for. The promise must be
  // started before the controller calls this.
  QCoro::Task<std::optional<QString>> get(QString key) const override {
    QFuture<void> release = released.future();
    co_await release;
    co_return storedValue(store.values(), key);
  }
  QCoro::Task<> set(QString key, QString value) const override { return store.set(std::move(key), std::move(value)); }
  QCoro::Task<SettingsMap> getMany(QStringList keys) const override { return store.getMany(std::move(keys)); }
  QCoro::Task<> setAll(SettingsMap entries) const override { return store.setAll(std::move(entries)); }

  InMemorySettingsRepository store{{{QStringLiteral("pdf_zoom_s1"), QStringLiteral("300")}}};
  mutable QPromise<void> released;
};

// loadFor() runs up to the held read, then the user zooms from 1.0 to 1.5. The 300 that arrives
// afterwards must neither replace the scale nor stop the pending write of 150.
TEST(PdfZoomController, AZoomBeforeTheReadReturns_WinsAndIsNotOverwritten) {
  HeldSettings settings;
  settings.released.start();
  test::FakeTimers timers;
  PdfZoomController zoom(settings, timers);
  auto loading = zoom.loadFor(QStringLiteral("s1"));
  zoom.zoomBy(0.5);
  settings.released.finish();
  test::runTask(std::move(loading));
  EXPECT_DOUBLE_EQ(zoom.scale(), 1.5);
  timers.advance(400ms);
  test::drainEvents();
  EXPECT_EQ(storedValue(settings.store.values(), QStringLiteral("pdf_zoom_s1")), QStringLiteral("150"));
}

// Only 200 of the 400 ms have passed when the song changes, so loading s2 has to write the 150 at
// once, under s1.
TEST(PdfZoomController, APendingChange_IsWrittenUnderThePreviousSong_AndOnDispose) {
  ZoomRig rig;
  test::runTask(rig.zoom.loadFor(QStringLiteral("s1")));
  rig.zoom.zoomBy(0.5);
  rig.timers.advance(200ms);
  test::runTask(rig.zoom.loadFor(QStringLiteral("s2")));
  test::drainEvents();
  EXPECT_EQ(rig.stored(QStringLiteral("s1")), QStringLiteral("150"));
  EXPECT_FALSE(rig.stored(QStringLiteral("s2")).has_value());
  EXPECT_EQ(rig.zoom.scale(), 1.0);

  // No time passes before the disposal, so the 175 can only come from dispose() itself. Two writes
  // in total show that nothing was stored twice.
  rig.zoom.zoomBy(0.75);
  rig.zoom.dispose();
  test::drainEvents();
  EXPECT_EQ(rig.stored(QStringLiteral("s2")), QStringLiteral("175"));
  EXPECT_EQ(rig.settings.writes, 2);
}

// The number is a percentage: 1000 would be 10.0 and is cut to 4.0, -20 is raised to 1.0. Text
// that is not a whole number, such as 1.5, counts as no stored zoom and gives 1.0.
TEST(PdfZoomController, StoredValues_AreReadAsIntegersClampedToTheRange) {
  const struct {
    const char* stored;
    double shown;
  } cases[] = {{"250", 2.5}, {"1000", 4.0}, {"-20", 1.0}, {"1.5", 1.0}, {"abc", 1.0}};
  for (const auto& c : cases) {
    ZoomRig rig;
    test::runTask(rig.settings.store.set(pdfZoomSettingKey(QStringLiteral("s")), QString::fromLatin1(c.stored)));
    test::runTask(rig.zoom.loadFor(QStringLiteral("s")));
    EXPECT_DOUBLE_EQ(rig.zoom.scale(), c.shown) << c.stored;
  }
}

}  // namespace
}  // namespace qv
