#pragma once

// The stage view over the real repositories in a TempDir library, inside
// the menu tests' root (navigator, app-wide layer, message bar) with the
// display scopes a root view places, recording players' scopes, a
// recording screen-awake lock, manual frame tickers and the recording
// click engine.

#include "fakes/library_fixture.h"
#include "fakes/recording_click_engine.h"
#include "menu/test_root.h"
#include "repositories/drift_repositories.h"
#include "screens/stage/performance_screen.h"
#include "screens/stage/performance_screen_state.h"
#include "screens/stage/performance_stage_area.h"
#include "settings/in_memory_settings_repository.h"
#include "settings/table_setting_controllers.h"
#include "settings/theme_mode_controller.h"
#include "support/manual_frame_ticker.h"
#include "support/run_task.h"
#include "ui/foundation/screen_awake.h"
#include "ui/foundation/settings_scopes.h"

#include <QPointer>
#include <QStringList>
#include <memory>
#include <vector>

namespace qv::test {

class StageTestRoot final : public MenuTestRoot {
 public:
  void TestBody() override {}
};

// Writes down each acquire and release.
class RecordingScreenAwake final : public ScreenAwake {
 public:
  void acquire() override { calls << QStringLiteral("acquire"); }
  void release() override { calls << QStringLiteral("release"); }
  QStringList calls;
};

class StageFixture : public LibraryFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A stored song of kLocalBand.
  Song givenSong(const QString& title, const QString& body, std::optional<QString> key = std::nullopt,
                 std::optional<qint64> tempo = std::nullopt, const QString& artist = QString());
  // A context over `songs` at `index`, with `entries` (their overrides)
  // when given and `breaks` after the positions.
  SetlistPlayContext givenContext(const QList<Song>& songs, int index, QList<SetlistEntry> entries = {},
                                  QList<std::optional<QString>> breaks = {});
  // Pushes the stage view with `inputs` (repositories filled in) and lays
  // the window out at `width` × 800.
  PerformanceScreen* openStage(PerformanceScreenInputs inputs, int width = 1280);
  qv::detail::PerformanceScreenState& state() const { return stage->state(); }
  qv::detail::PerformanceStageArea& area() const { return stage->stage(); }
  void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { root.key(k, modifiers); }
  // A key-down through the window marked as an auto-repeat.
  void repeatKey(Qt::Key k);
  ManualFrameTicker& pageTurnTicker() const;
  // The text of the strip's second line.
  QString factsLine() const;
  // The screen as painted, written under the stage's image folder.
  QString writeImage(const QString& name) const;
  // A chart of `lines` lyric lines with chords.
  static QString longChart(int lines);

  StageTestRoot root;
  std::shared_ptr<DriftRepositories> repositories;
  std::unique_ptr<ChordShadingController> shading;
  std::unique_ptr<ChordNotationController> notation;
  std::unique_ptr<SectionColourController> colours;
  std::unique_ptr<ThemeModeController> themeMode;
  std::shared_ptr<InMemorySettingsRepository> displaySettings;
  RecordingScreenAwake awake;
  RecordingClickEngineInPlace clicks;
  std::vector<ManualFrameTicker*> tickers;
  QPointer<PerformanceScreen> stage;
  QList<int> indexChanges;
};

}  // namespace qv::test
