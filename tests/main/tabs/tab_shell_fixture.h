#pragma once

// The tab shell over the real repositories of a library in a temporary data
// folder, placed on a minimal host: the theme, the keyboard hints, the
// app-wide shortcut layer, a reveal gate and the navigator whose first page
// it is.

#include "fakes/fake_timers.h"
#include "fakes/library_fixture.h"
#include "main/shell/app_tab_shell.h"
#include "repositories/drift_repositories.h"
#include "settings/theme_mode_controller.h"
#include "ui/theme/app_theme.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <memory>

namespace qv {
class AppShortcuts;
class LibraryArtSizeHolder;
class Navigator;
class QvDialog;
class ThemeScope;
}  // namespace qv

namespace qv::test {

class TabShellTest : public LibraryFixture {
 protected:
  void SetUp() override;
  // Waits for every running maintenance before the database closes.
  void TearDown() override;

  // The inputs of a shell for `bandId`, one of the fixture's bands (named
  // after its id), with the fixture's repositories.
  TabShellInputs inputsFor(const QString& bandId);
  // A host in `theme` with a shell of `inputs` as its navigator's first
  // page, shown and active.
  qv::detail::AppTabShell* showShell(TabShellInputs inputs, AppThemeChoice theme = AppThemeChoice::backstage);
  // showShell without processing a single event after the show.
  qv::detail::AppTabShell* showShellAtOnce(TabShellInputs inputs, AppThemeChoice theme = AppThemeChoice::backstage);
  // Replaces the shown shell with one of `inputs`, as a band switch does.
  qv::detail::AppTabShell* switchShell(TabShellInputs inputs);
  // Sends a key press (or a repeat of it) to the focus widget, else the
  // shell.
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false);
  // The dialog on top of the navigator once it shows.
  QvDialog* dialogOnTop();
  // A file of `relative` under the data directory, written and read.
  void writeDataFile(const QString& relative);
  bool dataFileExists(const QString& relative) const;
  // A song of the band trashed `days` ago (updated then, never synced).
  void trashSong(const QString& id, const QString& bandId, qint64 days);

  std::shared_ptr<DriftRepositories> repositories;
  std::unique_ptr<QWidget> host;
  ThemeScope* theme = nullptr;
  Navigator* navigator = nullptr;
  AppShortcuts* app = nullptr;
  QPointer<qv::detail::AppTabShell> shell;
  // The counts the Songs page reported to the reveal gate.
  QList<int> rendered;
  FakeTimers timers;
  ThemeModeController themeMode{AppThemeChoice::backstage, PreferencesSource()};
  // When set, the host publishes it as the root view does (not owned).
  LibraryArtSizeHolder* artSize = nullptr;
  QString dataDir;
};

}  // namespace qv::test
