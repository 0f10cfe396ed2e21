// Every process-wide object comes back as a fresh process has it after the
// one reset the test main runs between tests.
#include "core/process_state.h"
#include "auth/cloud_app_started.h"
#include "core/errors.h"
#include "core/exit_flag.h"
#include "db/data_directory.h"
#include "keyboard/keyboard_hints.h"
#include "keyboard/shortcut_registry.h"
#include "keyboard/unsaved_changes_guard.h"
#include "main/exit/first_run_seeding.h"
#include "main/process_objects.h"
#include "main/startup/font_licenses.h"
#include "records/local_identity.h"
#include "settings/shared_preferences.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QObject>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

// Moves each object away from its fresh value, resets once, and then reads them all. A new
// process-wide object needs a line on both sides of the reset, since a check without a change
// before it would pass by itself.
TEST(ProcessState, OneResetPutsBackEveryProcessWideObject) {
  TempDir dir;
  setExitInFlight();
  setCloudAppStarted();
  shortcutHintsOff().setValue(true);
  LocalIdentity::instance().setUid(u"u1"_s);
  // Lives until the test ends, so the empty registry below is the work of the reset and not of the
  // owner going away.
  QObject owner;
  ShortcutEntry help;
  help.keysLabel = u"F1"_s;
  AppShortcutRegistry::registerScreen(u"library"_s, {help}, &owner);
  const LeaveCheck check = makeLeaveCheck([](QWidget*) -> QCoro::Task<bool> { co_return true; });
  processUnsavedChangesGuard().bind(check);
  registerBundledFontLicense([](const QString&) { return u"text"_s; });
  // Even a default-constructed future gives the optional a value, which is enough to see it
  // cleared.
  setFirstRunSeeding(QFuture<void>());
  runTask(configureSharedPreferencesStorage(dir.path()));
  (void)runTask(SharedPreferences::getInstance());
  const QString folder = dir.file(u"data"_s);
  dataDirectoryProviders().environmentProvider = [folder] {
    return QHash<QString, QString>{{u"QUORVELLA_DATA_DIR"_s, folder}};
  };

  resetProcessStateForTesting();

  EXPECT_FALSE(isExitInFlight());
  EXPECT_FALSE(cloudAppStarted());
  EXPECT_FALSE(shortcutHintsOff().value());
  EXPECT_FALSE(LocalIdentity::instance().uid().has_value());
  EXPECT_TRUE(AppShortcutRegistry::forScreen(u"library"_s).empty());
  EXPECT_EQ(processUnsavedChangesGuard().indexOf(check), -1);
  int licences = 0;
  for (const LicenseEntry& entry : LicenseRegistry::instance().licenses()) {
    (void)entry;
    ++licences;
  }
  EXPECT_EQ(licences, 0);
  EXPECT_FALSE(firstRunSeeding().has_value());
  EXPECT_THROW(runTask(SharedPreferences::getInstance()), StateError) << "no store is installed any more";
  // The provider is called again, so the reset has to put a working one back, not leave it empty.
  // Comparing with `folder` still holds when the surrounding environment sets the variable itself.
  EXPECT_NE(dataDirectoryProviders().environmentProvider().value(u"QUORVELLA_DATA_DIR"_s), folder);
}
