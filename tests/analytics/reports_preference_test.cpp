/*
 * Checks the stored on/off switch for reports against a real preferences file in a temporary
 * folder. The tests build a ReportsPreference over the process-wide preferences, load it, and then
 * look at its value, its change count, its signal or the bytes on disk. A restart is imitated by
 * configuring the preferences again over the same folder, so only what reached the file carries
 * over.
 */
#include "analytics/reports_preference.h"
#include "settings/shared_preferences.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QFile>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

class Reports : public ::testing::Test {
 protected:
  void SetUp() override { openFacility(); }
  // A fresh facility over the same folder, as at the next start.
  void openFacility() {
    resetSharedPreferencesForTesting();
    runTask(configureSharedPreferencesStorage(dir.path()));
  }
  QByteArray file() const {
    QFile f(dir.file(u"shared_preferences.json"_s));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  TempDir dir;
};

}  // namespace

TEST_F(Reports, OnUntilLoadedAndOnWhenTheKeyIsAbsent) {
  ReportsPreference preference(processPreferences());
  EXPECT_TRUE(preference.value());
  EXPECT_EQ(preference.changeCount(), 0);
  int changes = 0;
  QObject::connect(&preference, &ReportsPreference::valueChanged, [&changes] { ++changes; });
  runTask(preference.load());
  EXPECT_TRUE(preference.value());
  // The load itself moves the count from 0 to 1, although the value stays true and no signal is
  // sent.
  EXPECT_EQ(preference.changeCount(), 1);
  EXPECT_EQ(changes, 0);
}

TEST_F(Reports, AStoredSwitchHoldsAcrossRestarts) {
  ReportsPreference preference(processPreferences());
  runTask(preference.load());
  auto storing = preference.store(false);
  // Value and count move at once, before the write ends.
  EXPECT_FALSE(preference.value());
  EXPECT_EQ(preference.changeCount(), 2);
  runTask(std::move(storing));
  EXPECT_EQ(file(), R"({"qv.share_anonymous_usage_and_crash_reports":false})");

  openFacility();
  ReportsPreference nextStart(processPreferences());
  // Starts as true, so only a signal carrying false can turn it; a silent load would fail the last
  // check.
  bool told = true;
  QObject::connect(&nextStart, &ReportsPreference::valueChanged, [&told](bool v) { told = v; });
  runTask(nextStart.load());
  EXPECT_FALSE(nextStart.value());
  EXPECT_FALSE(told);
}

TEST_F(Reports, SwitchingOffAndOnAgainStillMovesTheCount) {
  ReportsPreference preference(processPreferences());
  runTask(preference.load());
  const int noted = preference.changeCount();
  runTask(preference.store(false));
  runTask(preference.store(true));
  EXPECT_TRUE(preference.value());
  // The value ends where it began, so only the count shows that the switch was touched in between.
  EXPECT_EQ(preference.changeCount(), noted + 2);
}
