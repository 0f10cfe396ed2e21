#pragma once

// Shared by the tests of the application module: the exit lines of a
// captured log, the display controllers the root is handed, and the fixture
// of a real start-up over a fresh data folder.

#include "db/app_database.h"
#include "fakes/fake_timers.h"
#include "fakes/fake_window.h"
#include "main/app_entry.h"
#include "main/screens/window_screens.h"
#include "main/startup/quorvella_startup.h"
#include "main/startup/startup_neighbours.h"
#include "main/startup/startup_slots.h"
#include "settings/display_settings.h"
#include "support/temp_dir.h"
#include "ui/widgets/message_bar_host.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

namespace qv {
class Navigator;
}

namespace qv::test {

// The lines of `captured` standard error that begin "exit: ", in order.
QStringList exitLines(const std::string& captured);
// Every line of `captured`.
QStringList lines(const std::string& captured);
// `lines` with every "<digits> ms" made "N ms" ("closed in 12 ms" →
// "closed in N ms").
QStringList withoutMilliseconds(const QStringList& lines);

// Work that is over at once, as a slot that only records returns it.
inline QCoro::Task<> done() { co_return; }

// Writes the first-run marks before the root view is built with `build`,
// so that the home view shows the band at once instead of the first run.
QCoro::Task<> seededBefore(StartupSlot build, StartupContext* context);

// The controllers of a fresh library's display settings, as the start-up
// hands them to the root: the theme kept in `preferences`, the rest over
// `settings`. No video controllers.
DisplaySettings displayOver(const std::shared_ptr<const SettingsRepository>& settings, PreferencesSource preferences);

// What a second start hands this one: the test calls the listeners the
// module set.
class HandedOverLinks final : public QvLaunchLinkSource {
 public:
  void setListener(std::function<void(const QString&)> listener) override { links = std::move(listener); }
  void setFilesListener(std::function<void(const QStringList&)> listener) override { files = std::move(listener); }
  std::function<void(const QString&)> links;
  std::function<void(const QStringList&)> files;
};

// A start-up over a temporary data folder, shown in a main window of the
// test: the real screens and message bar over fake timers, and a fake
// window controller for the app's window. Public, so that case tables can
// reach in.
class StartupFixture : public ::testing::Test {
 public:
  // Makes `dataDir` ("data" in `dir`) the data directory. It is read at
  // each resolution, so a case may point it elsewhere; the reset after each
  // test puts the default back.
  void installDataFolder();
  // Opens the database as the program does, but through the VFS named by
  // `vfs` (empty: the default), until restoreDatabaseProvider.
  // `onWorkerEnd`, when set, runs on the worker as it ends, before the
  // exit message goes.
  void installDatabaseProvider(std::function<void()> onWorkerEnd = {});
  void restoreDatabaseProvider();
  // The running program's environment over this fixture's window, screens
  // and message bar: every real slot, the shell's with `neighbours`.
  StartupEnvironment realEnvironment(StartupNeighbours neighbours);
  // The window's content, and the app's navigator once it shows (else null).
  QWidget* content() const { return window.centralWidget(); }
  Navigator* navigator() const;

  TempDir dir;
  QString dataDir;
  QString vfs;
  QMainWindow window;
  FakeTimers timers;
  MessageBarHost messages{&window, timers};
  WindowScreens screens{&window, &messages, timers, [] {}};
  FakeWindow fakeWindow;

 private:
  BackgroundDatabaseProvider savedProvider_;
};

}  // namespace qv::test
