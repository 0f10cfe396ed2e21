// The settings dialog over the real stores: what is chosen in one dialog
// is what a dialog opened afresh over the same library database and
// preferences file shows.
#include "settings_dialog_window.h"

#include "analytics/desktop_reporting.h"
#include "db/app_database.h"
#include "db/data_directory.h"
#include "db/migrations/library_schema.h"
#include "repositories/settings_repository.h"
#include "settings/display_settings.h"
#include "settings/metronome_settings_controller.h"
#include "support/temp_dir.h"
#include "ui/form_controls.h"
#include "ui/settings_dialog/about_tab.h"
#include "ui/settings_dialog/chords_tab.h"

#include <QCheckBox>
#include <QFile>
#include <QHash>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// One run of the program over the data folder: the database, the
// preferences, the display settings and the reports switch loaded from it.
struct Session {
  // The repository is made from this database, so it is declared first and destroyed last.
  std::shared_ptr<AppDatabase> database;
  std::shared_ptr<const SettingsRepository> settings;
  DisplaySettings display;
  std::unique_ptr<ReportsPreference> reports;
};

// Adds files in a temporary folder to the window fixture. Each run is start(), openOverSession()
// and end(); the window must be deleted before end(), because its scopes use the session's
// controllers.
class SettingsPersistenceTest : public SettingsDialogWindow {
 protected:
  void SetUp() override {
    SettingsDialogWindow::SetUp();
    const QString data = dir.file(u"data"_s);
    // Set before start(), where AppDatabase::connect() is given no path of its own.
    dataDirectoryProviders().environmentProvider = [data] {
      return QHash<QString, QString>{{u"QUORVELLA_DATA_DIR"_s, data}};
    };
  }
  void TearDown() override {
    // The base deletes the window first; only then may end() delete the controllers it was using.
    SettingsDialogWindow::TearDown();
    end(session);
    resetDataDirectoryForTesting();
  }

  void start() {
    // Replaces the in-memory store of the base SetUp(), or that of the run before, ahead of any
    // processPreferences() call for this session.
    resetSharedPreferencesForTesting();
    runTask(configureSharedPreferencesStorage(dir.file(u"data"_s)));
    session = std::make_unique<Session>();
    session->database = std::shared_ptr<AppDatabase>(AppDatabase::connect(quorvellaSchema()));
    session->settings = std::make_shared<DriftSettingsRepository>(*session->database);
    const SettingsSources sources{session->settings, processPreferences()};
    // Each step runs to its end before the next begins. openOverSession() dereferences the
    // controllers they leave in `display`, so it needs start() to have finished.
    for (DisplaySettingsStep step : kDisplaySettingsSteps) runTask(step(session->display, sources));
    session->reports = std::make_unique<ReportsPreference>(processPreferences());
    runTask(session->reports->load());
    // The base SetUp() configured reporting with its own preference; from here on it follows the
    // session's.
    resetDesktopReportingForTesting();
    DesktopReportingSetup setup;
    setup.reports = session->reports.get();
    setup.preferences = processPreferences();
    configureDesktopReporting(std::move(setup));
  }
  void end(std::unique_ptr<Session>& ending) {
    // A test that ended its session leaves the pointer null, so the second call from TearDown()
    // does nothing.
    if (!ending) return;
    // Turning reports off discards the queue in the background; it must end
    // before the preferences it writes are replaced.
    pumpUntil([] { return !desktopReportWorkRunning(); });
    // Reporting has a plain pointer to the session's `reports`, so it lets go before the session
    // is deleted.
    resetDesktopReportingForTesting();
    // The session gives up its repository before the database beneath it is closed.
    ending->settings.reset();
    runTask(ending->database->close());
    ending.reset();
  }

  void openOverSession(SettingsTab tab = SettingsTab::appearance) {
    DisplaySettings& d = session->display;
    open(session->settings,
         DisplayControllers{*d.theme, *d.chartFont, *d.chordNotation, *d.chordPosition, *d.chordShading,
                            *d.sectionColour},
         tab);
  }

  void toTabBar() {
    // focusedRow() is -1 while no row has the focus, which is where Up from the first row leads.
    // The limit keeps a stuck focus from looping for ever.
    for (int i = 0; i < 12 && dialog()->focusedRow() != -1; ++i) key(kUp);
    ASSERT_EQ(dialog()->focusedRow(), -1);
  }
  // Both indices count from zero, so selected(0, 1) is the second row of the first tab; at()
  // throws if there is no such row.
  int selected(int tab, int row) { return dialog()->rowsFor(tab).at(static_cast<std::size_t>(row)).selectedIndex; }
  // A file not yet written reads as empty, so a test can poll it while the write is under way.
  QByteArray preferencesFile() const {
    QFile file(dir.file(u"data/shared_preferences.json"_s));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  InstrumentsSettingsRow* instrumentsRow() { return dialog()->findChild<InstrumentsSettingsRow*>(); }
  QCheckBox* reportsBox() {
    auto* row = dialog()->findChild<ReportsSettingsRow*>();
    return row ? row->checkboxRow()->checkBox() : nullptr;
  }

  // Declared before `session`, so the folder outlasts a session that is still open.
  TempDir dir;
  std::unique_ptr<Session> session;
};

// Digits count from one and selectedIndex from zero: digit(9) on the first row here is expected as
// index 8 in the second run. With the focus on the tab bar a digit chooses a tab instead, hence
// the return to it between tabs.
TEST_F(SettingsPersistenceTest, ChoicesMadeInTheDialogShowInADialogOpenedOverTheSameFiles) {
  start();
  openOverSession();
  // Appearance: acoustic, then the mono chart font.
  key(kDown);
  key(digit(9));
  downTo(1);
  key(digit(4));
  // An assertion that fails inside a helper ends only the helper; this wrapper makes it end the
  // test too.
  ASSERT_NO_FATAL_FAILURE(toTabBar());
  // Chords: strong shading, German notation, the 5-string bass added.
  key(digit(2));
  downTo(1);
  key(digit(3));
  downTo(2);
  key(digit(2));
  downTo(3);
  // The first toggle showing on tells that the stored instruments have arrived, so the digit
  // changes the loaded state.
  pumpUntil([this] { return instrumentsRow() && instrumentsRow()->toggles()[0]->isOn(); });
  key(digit(4));
  ASSERT_NO_FATAL_FAILURE(toTabBar());
  // Metronome: four bars of count-in.
  key(digit(3));
  const MetronomeSettingsController& metronome = MetronomeSettingsController::of(session->settings);
  // The steps to the right must start from the loaded count, not from a value that loading would
  // then replace.
  pumpUntil([&metronome] { return metronome.isLoaded(); });
  key(kDown);
  keys({kRight, kRight});
  ASSERT_NO_FATAL_FAILURE(toTabBar());
  // About: reports off.
  key(digit(4));
  key(kDown);
  key(kSpace);
  ASSERT_NE(reportsBox(), nullptr);
  EXPECT_FALSE(reportsBox()->isChecked());
  key(kEscape);
  pumpUntil([this] { return *closed; });
  drainEvents();
  window.reset();
  // Deleted with the window; null makes dialog() answer null instead of following a dangling
  // pointer.
  navigator = nullptr;
  // The writes reach the files before the next run reads them.
  pumpUntil([this] {
    return runTask(session->settings->get(u"metronome_count_in_measures"_s)) == std::optional<QString>(u"4"_s);
  });
  // Waits only for the key to reach the file; the value is checked through the second run.
  pumpUntil([this] { return preferencesFile().contains(QStringView(kShareReportsKey).toUtf8()); });
  end(session);

  start();
  openOverSession();
  EXPECT_EQ(session->display.theme->value(), AppThemeChoice::acoustic);
  EXPECT_EQ(selected(0, 0), 8);
  EXPECT_EQ(selected(0, 1), 3);
  EXPECT_EQ(selected(1, 1), 2);
  EXPECT_EQ(selected(1, 2), 1);
  key(digit(2));
  pumpUntil([this] { return instrumentsRow() && instrumentsRow()->toggles()[3]->isOn(); });
  std::vector<bool> on;
  for (InstrumentEnabledToggle* toggle : instrumentsRow()->toggles()) on.push_back(toggle->isOn());
  // The first run touched index 3 alone, so 0 to 2 are on by default and must have survived the
  // write.
  EXPECT_EQ(on, (std::vector<bool>{true, true, true, true, false, false, false}));
  key(digit(3));
  // The count-in arrives after the tab is shown, so it is polled for.
  pumpUntil([this] { return selected(2, 0) == 4; });
  EXPECT_EQ(selected(2, 0), 4);
  key(digit(4));
  ASSERT_NE(reportsBox(), nullptr);
  EXPECT_FALSE(reportsBox()->isChecked());
  // The loaded preference must agree with the box, as reporting reads the preference.
  EXPECT_FALSE(session->reports->value());
}

}  // namespace
