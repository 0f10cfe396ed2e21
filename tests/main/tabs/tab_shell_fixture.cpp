/*
 * Builds and tears down the widget tree that the tab shell tests run in. The host owns the scopes,
 * the shortcut layer, the navigator and the shell through Qt parenting, so dropping the host drops
 * them all. showShell goes through showShellAtOnce and then processes events, and switchShell
 * destroys the old host before showing a new one. SetUp must run first, because the shell's inputs
 * carry the repositories made there and the file helpers need the data directory. The remaining
 * helpers send keys, wait for dialogs and put rows and files in place.
 */
#include "tab_shell_fixture.h"

#include "art/song_scoped_file_store.h"
#include "core/file_system.h"
#include "keyboard/early_key_handlers.h"
#include "keyboard/keyboard_hints.h"
#include "main/process_objects.h"
#include "menu/app_shortcuts.h"
#include "menu/global_menu_controller.h"
#include "menu/menu_states.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/dialog_route.h"
#include "ui/foundation/navigator.h"
#include "ui/foundation/route_observer.h"
#include "ui/foundation/settings_scopes.h"
#include "ui/library/library_art_size.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/onboarding/first_run_welcome.h"
#include "ui/qv_dialog.h"
#include "ui/theme/theme_scope.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace qv::test {

void TabShellTest::SetUp() {
  LibraryFixture::SetUp();
  installEarlyKeyDispatcher();
  repositories = std::make_shared<DriftRepositories>(db());
  // The tour and the menu controller are process-wide objects, so each test hands them its own
  // fake timers.
  FirstRunCoachTour::instance().useTimers(timers);
  GlobalMenuController::instance().useTimers(timers);
  dataDir = runTask(SongScopedFileStore::directory());
}

void TabShellTest::TearDown() {
  // The shell goes first so that nothing starts new maintenance during the wait. The repositories
  // are released only afterwards, since running maintenance may still need them.
  host.reset();
  pumpUntil([] { return runningStartupMaintenances() == 0; });
  drainEvents();
  repositories.reset();
  LibraryFixture::TearDown();
}

TabShellInputs TabShellTest::inputsFor(const QString& bandId) {
  TabShellInputs inputs;
  inputs.repositories = repositories;
  const bool local = bandId == kLocalBand;
  inputs.band =
      Band{.id = bandId, .name = bandId, .bandCode = local ? QStringLiteral("LOCAL1") : QStringLiteral("CODE")};
  inputs.bandId = bandId;
  inputs.bandName = bandId;
  inputs.cloudBand = !local;
  return inputs;
}

qv::detail::AppTabShell* TabShellTest::showShell(TabShellInputs inputs, AppThemeChoice choice) {
  showShellAtOnce(std::move(inputs), choice);
  drainEvents();
  return shell;
}

qv::detail::AppTabShell* TabShellTest::showShellAtOnce(TabShellInputs inputs, AppThemeChoice choice) {
  // Assigning here destroys any earlier host with its shell, which clears the shell pointer. The
  // plain pointers to the theme, navigator and app are set again below and must not be used in
  // between.
  host = std::make_unique<QWidget>();
  host->setFont(testFont(14));
  theme = new ThemeScope(host.get(), buildAppTheme(choice));
  new KeyboardHintsScope(host.get());
  new ThemeModeScope(host.get(), themeMode);
  new FirstRunRevealGate(host.get(), [this](int count) { rendered << count; });
  // Published only when the test has set a holder, which has to outlive the host.
  if (artSize) new LibraryArtSizeScope(artSize, host.get());
  app = new AppShortcuts({.menu = &GlobalMenuController::instance(),
                          .leaveChecks = &processUnsavedChangesGuard(),
                          .band = &BandMenuState::instance(),
                          .trash = &TrashMenuState::instance(),
                          .video = &VideoPositionMenuState::instance()},
                         host.get());
  auto* fill = new QVBoxLayout(host.get());
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(app);
  // Placed under the theme at once, as the home view places it.
  shell = new qv::detail::AppTabShell(std::move(inputs), app);
  navigator = new Navigator(shell);
  // The observer is linked before the host is shown, so it is in place for the first events.
  navigator->addObserver(routeObserver().link(*navigator));
  app->setChild(navigator);
  host->resize(800, 600);
  host->show();
  QApplication::setActiveWindow(host.get());
  return shell;
}

qv::detail::AppTabShell* TabShellTest::switchShell(TabShellInputs inputs) {
  host.reset();
  // Draining here lets deferred work of the old shell finish before its successor exists.
  drainEvents();
  return showShell(std::move(inputs));
}

void TabShellTest::press(Qt::Key key, Qt::KeyboardModifiers modifiers, bool autoRepeat) {
  QWidget* target = QApplication::focusWidget();
  if (!target) target = shell;
  QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
  // sendEvent delivers the key synchronously, so the stack-allocated event is enough. The drain
  // then runs whatever the key handler queued.
  QApplication::sendEvent(target, &event);
  drainEvents();
}

QvDialog* TabShellTest::dialogOnTop() {
  QvDialog* dialog = nullptr;
  // Keeps pumping until the top route is a dialog route whose dialog is a visible QvDialog. Any
  // other route leaves the pointer null and the wait goes on.
  pumpUntil([&] {
    auto* route = qobject_cast<DialogRoute*>(navigator->currentRoute());
    dialog = route ? qobject_cast<QvDialog*>(route->dialog()) : nullptr;
    return dialog && dialog->isVisible();
  });
  return dialog;
}

void TabShellTest::writeDataFile(const QString& relative) {
  const QString path = dataDir + u'/' + relative;
  createFolder(QFileInfo(path).absolutePath());
  QFile file(path);
  // A fatal assertion leaves only this helper, and the calling test carries on.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("bytes");
}

bool TabShellTest::dataFileExists(const QString& relative) const {
  return QFileInfo::exists(dataDir + u'/' + relative);
}

void TabShellTest::trashSong(const QString& id, const QString& bandId, qint64 days) {
  // Age is expressed through updated_at in seconds: 91 days puts it 91 * 86,400 = 7,862,400
  // seconds before the fixture's clock. Naming the songs table tells its watchers about the
  // change.
  exec(QStringLiteral("INSERT INTO songs (id, band_id, title, artist, updated_at, updated_by, deleted) "
                      "VALUES (?, ?, ?, '', ?, 'u', 1)"),
       {id, bandId, id, secs(now()) - days * 86'400}, {QStringLiteral("songs")});
}

}  // namespace qv::test
