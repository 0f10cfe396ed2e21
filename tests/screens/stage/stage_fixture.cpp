/*
 * Builds a stage view over a temporary song library and lets tests drive it. SetUp prepares the
 * library, then the root window, then hangs the display scopes on that window, so that a stage
 * pushed later finds them; TearDown goes the other way round. Tests store songs, wrap them in a
 * play context and open a stage, which gets its timers, click engine and frame tickers from the
 * fixture.
 */
#include "screens/stage/stage_fixture.h"

#include "screens/stage/stage_top_strip.h"
#include "support/test_image.h"
#include "ui/foundation/navigator.h"
#include "ui/theme/theme_scope.h"

#include <QKeyEvent>
#include <QTest>

namespace qv::test {

void StageFixture::SetUp() {
  LibraryFixture::SetUp();
  root.SetUp();
  repositories = std::make_shared<DriftRepositories>(db());
  displaySettings = std::make_shared<InMemorySettingsRepository>();
  shading = std::make_unique<ChordShadingController>(displaySettings, ChordShading::soft);
  notation = std::make_unique<ChordNotationController>(displaySettings, ChordNotation::standard);
  colours = std::make_unique<SectionColourController>(displaySettings, true);
  themeMode = std::make_unique<ThemeModeController>(AppThemeChoice::backstage, PreferencesSource());
  QWidget* window = root.window.get();
  new ChordShadingScope(window, *shading);
  new SectionColourScope(window, *colours);
  new ThemeModeScope(window, *themeMode);
  new ChordNotationScope(window, *notation);
  new ScreenAwakeScope(window, awake);
  root.window->resize(1280, 800);
  drainEvents();
}

void StageFixture::TearDown() {
  // The stage holds raw pointers to the root's timers and to the click engine, so it goes first.
  // The pointer is already null when a test has closed the stage itself.
  if (stage) delete stage.data();
  drainEvents();
  root.TearDown();
  LibraryFixture::TearDown();
}

Song StageFixture::givenSong(const QString& title, const QString& body, std::optional<QString> key,
                             std::optional<qint64> tempo, const QString& artist) {
  NewSong song;
  song.bandId = kLocalBand;
  song.title = title;
  song.artist = artist;
  song.updatedBy = QStringLiteral("local-user");
  song.songKey = std::move(key);
  song.tempo = tempo;
  song.chordproBody = body;
  return runTask(repositories->songs().create(song));
}

SetlistPlayContext StageFixture::givenContext(const QList<Song>& songs, int index, QList<SetlistEntry> entries,
                                              QList<std::optional<QString>> breaks) {
  SetlistPlayContext::Parts parts;
  for (int i = 0; i < songs.size(); ++i) {
    // The entries may be fewer than the songs: with three songs and one entry, the last two get
    // default entries. The song id is overwritten either way, so callers need to set only the
    // overrides.
    SetlistEntry entry = i < entries.size() ? entries.at(i) : SetlistEntry{};
    entry.songId = songs.at(i).id;
    parts.entries.append({songs.at(i), entry});
  }
  parts.index = index;
  parts.breaksAfter = breaks;
  parts.onIndexChanged = [this](int position) { indexChanges << position; };
  return SetlistPlayContext(std::move(parts));
}

PerformanceScreen* StageFixture::openStage(PerformanceScreenInputs inputs, int width) {
  inputs.repositories = repositories;
  PerformanceScreenServices services;
  services.timers = &root.timers;
  services.clicks = &clicks.engine;
  services.makeTicker = [this] {
    auto ticker = std::make_unique<ManualFrameTicker>();
    // The stage takes ownership of the ticker and the list keeps a bare pointer, which dangles
    // once that stage is gone. That is why openStage clears the list before it builds a new one.
    tickers.push_back(ticker.get());
    return std::unique_ptr<FrameTicker>(std::move(ticker));
  };
  tickers.clear();
  stage = new PerformanceScreen(std::move(inputs), services);
  root.window->resize(width, 800);
  root.navigator->push(stage);
  drainEvents();
  pumpUntil([&] { return stage && stage->isVisible(); });
  drainEvents();
  return stage;
}

void StageFixture::repeatKey(Qt::Key k) {
  QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(stage, &press);
  drainEvents();
}

ManualFrameTicker& StageFixture::pageTurnTicker() const {
  // The cast holds because makeTicker hands out ManualFrameTicker objects and no other kind.
  return static_cast<ManualFrameTicker&>(state().pageTurnTicker());
}

QString StageFixture::factsLine() const { return area().strip()->secondLine(); }

QString StageFixture::writeImage(const QString& name) const {
  return writeTestImage(root.window->grab().toImage(), u"screens/stage", name);
}

QString StageFixture::longChart(int lines) {
  QString body = QStringLiteral("{title: Long}\n{start_of_verse}\n");
  for (int i = 0; i < lines; ++i) body += QStringLiteral("[C]Line %1 [G]on\n").arg(i);
  body += QStringLiteral("{end_of_verse}\n");
  return body;
}

}  // namespace qv::test
