#pragma once

// The chart view over the real repositories in a TempDir library, inside
// the menu tests' root (navigator, app-wide layer, message bar) with the
// display scopes a root view places, a band scope whose rights a test
// sets, manual frame tickers, the recording click engine and recording
// key and tempo dialogs.

#include "fakes/library_fixture.h"
#include "fakes/recording_click_engine.h"
#include "menu/test_root.h"
#include "repositories/drift_repositories.h"
#include "screens/chart_view/chart_view_header.h"
#include "screens/chart_view/chart_view_layout.h"
#include "screens/chart_view/chart_view_screen.h"
#include "screens/chart_view/chart_view_state.h"
#include "settings/in_memory_settings_repository.h"
#include "settings/table_setting_controllers.h"
#include "settings/theme_mode_controller.h"
#include "support/manual_frame_ticker.h"
#include "support/run_task.h"
#include "ui/foundation/band_scope.h"
#include "ui/foundation/settings_scopes.h"

#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace qv {
class ThemeScope;
}

namespace qv::test {

class ChartViewTestRoot final : public MenuTestRoot {
 public:
  void TestBody() override {}
};

class ChartViewFixture : public LibraryFixture {
 public:
  void SetUp() override;
  void TearDown() override;

  // A stored song of kLocalBand.
  Song givenSong(const QString& title, const QString& body, std::optional<QString> key = std::nullopt,
                 std::optional<qint64> tempo = std::nullopt, const QString& artist = QString(), QStringList tags = {});
  // A context over `songs` at `index` with `entries` (their overrides);
  // saveOverride records the patch applied to the entry and stores it.
  SetlistPlayContext givenContext(const QList<Song>& songs, int index, QList<SetlistEntry> entries = {});
  // The services a chart view of this fixture is given: its timers, ticker
  // maker, click engine and recording dialogs, then adjustServices.
  ChartViewServices services();
  // Pushes the chart view and lays the window out at `width` × 800.
  ChartViewScreen* openChart(ChartViewInputs inputs, int width = 1280);
  ChartViewScreen* openSong(const Song& song, int width = 1280);
  qv::detail::ChartViewScreenState& state() const { return screen->state(); }
  qv::detail::ChartViewLayout& layout() const { return screen->layout(); }
  qv::detail::ChartViewHeader& header() const { return *layout().header(); }
  void setWidth(int width);
  QString message() const;
  // The screen as painted, written under the chart view's image folder.
  QString writeImage(const QString& name) const;
  // The song as stored now.
  Song stored(const QString& id) const;

  ChartViewTestRoot root;
  std::shared_ptr<DriftRepositories> repositories;
  std::unique_ptr<ChordShadingController> shading;
  std::unique_ptr<ChordNotationController> notation;
  std::unique_ptr<SectionColourController> colours;
  std::unique_ptr<ThemeModeController> themeMode;
  std::shared_ptr<InMemorySettingsRepository> displaySettings;
  BandScope* band = nullptr;
  ThemeScope* theme = nullptr;
  RecordingClickEngineInPlace clicks;
  std::vector<ManualFrameTicker*> tickers;
  QPointer<ChartViewScreen> screen;
  // What the key and tempo dialogs were opened with, and what they answer.
  QList<std::pair<std::optional<QString>, KeyDialogOptions>> keyDialogs;
  std::optional<QString> keyAnswer;
  QList<std::pair<std::optional<int>, TempoDialogOptions>> tempoDialogs;
  std::optional<TempoDialogResult> tempoAnswer;
  QStringList openedDocs;
  // The setlist writes the context was asked for, applied to its entries.
  QList<SetlistEntry> savedEntries;
  std::shared_ptr<QList<SetlistEntry>> setlistEntries = std::make_shared<QList<SetlistEntry>>();
  bool setlistCanEdit = true;
  bool failSetlistWrite = false;
  // Applied to the services of the next openChart.
  std::function<void(ChartViewServices&)> adjustServices;
};

}  // namespace qv::test
