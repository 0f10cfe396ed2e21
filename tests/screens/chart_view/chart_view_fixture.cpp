/*
 * Stages a chart screen in a test window over stored songs. Set-up must run first, because it
 * creates the repositories, settings and scopes that opening a screen relies on. Opening then
 * hands the screen services whose dialogs answer from fixture fields and whose calls are logged in
 * lists, so a test sets the answers beforehand and reads the logs afterwards. Setlist reads and
 * writes go through one shared entry list. Tear-down deletes the screen before the window and the
 * library.
 */
#include "screens/chart_view/chart_view_fixture.h"

#include "core/attached.h"
#include "core/errors.h"
#include "support/test_image.h"
#include "ui/foundation/navigator.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/message_bar_host.h"

#include <QTest>

namespace qv::test {

void ChartViewFixture::SetUp() {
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
  band = new BandScope(window, BandRights{});
  // The root placed the window's theme scope: a second one there would split
  // the painting (which reads the first) from the palette (set by the last).
  theme = attachedTo<ThemeScope>(window);
  ASSERT_TRUE(theme);
  // Uses the same choice as the theme mode controller above, so the scope and the controller start
  // in agreement.
  theme->setTheme(buildAppTheme(AppThemeChoice::backstage));
  root.window->resize(1280, 800);
  drainEvents();
}

void ChartViewFixture::TearDown() {
  // The pointer turns null when a test has already deleted the screen, so a second delete cannot
  // happen here.
  if (screen) delete screen.data();
  drainEvents();
  root.TearDown();
  LibraryFixture::TearDown();
}

Song ChartViewFixture::givenSong(const QString& title, const QString& body, std::optional<QString> key,
                                 std::optional<qint64> tempo, const QString& artist, QStringList tags) {
  NewSong song;
  song.bandId = kLocalBand;
  song.title = title;
  song.artist = artist;
  song.updatedBy = QStringLiteral("local-user");
  song.songKey = std::move(key);
  song.tempo = tempo;
  song.tags = std::move(tags);
  song.chordproBody = body;
  return runTask(repositories->songs().create(song));
}

SetlistPlayContext ChartViewFixture::givenContext(const QList<Song>& songs, int index, QList<SetlistEntry> entries) {
  SetlistPlayContext::Parts parts;
  // The list is emptied, not replaced, so contexts handed out earlier share it and see the new
  // entries.
  setlistEntries->clear();
  for (int i = 0; i < songs.size(); ++i) {
    // Songs beyond the end of `entries` get a default entry: two songs with one entry leave the
    // second without overrides. The song id is then set from the song, whatever the caller put
    // there.
    SetlistEntry entry = i < entries.size() ? entries.at(i) : SetlistEntry{};
    entry.songId = songs.at(i).id;
    parts.entries.append({songs.at(i), entry});
    setlistEntries->append(entry);
  }
  parts.index = index;
  parts.savedEntryAt = [stored = setlistEntries](int position) -> std::optional<SetlistEntry> {
    if (position < 0 || position >= stored->size()) return std::nullopt;
    return stored->at(position);
  };
  // Reads the flag at the time of the call, so a test can change it after the screen is open.
  parts.canEdit = [this] { return setlistCanEdit; };
  parts.saveOverride = [this, stored = setlistEntries](
                           int position, std::shared_ptr<const SetlistOverridePatch> patch) -> QCoro::Task<> {
    // Throws before anything is touched, so a failed write leaves both the entries and the log as
    // they were. The exception reaches whoever awaits the task.
    if (failSetlistWrite) throw StateError(QStringLiteral("setlist write failed"));
    const SetlistEntry entry = patch->applyTo(stored->at(position));
    (*stored)[position] = entry;
    savedEntries << entry;
    co_return;
  };
  return SetlistPlayContext(std::move(parts));
}

ChartViewServices ChartViewFixture::services() {
  ChartViewServices services;
  services.timers = &root.timers;
  services.clicks = &clicks.engine;
  services.makeTicker = [this] {
    auto ticker = std::make_unique<ManualFrameTicker>();
    // The caller owns the ticker; the fixture keeps a bare pointer to drive it, valid only as long
    // as that owner keeps it.
    tickers.push_back(ticker.get());
    return std::unique_ptr<FrameTicker>(std::move(ticker));
  };
  services.keyDialog = [this](QWidget*, std::optional<QString> start,
                              KeyDialogOptions options) -> QCoro::Task<std::optional<QString>> {
    keyDialogs.append({start, options});
    co_return keyAnswer;
  };
  services.tempoDialog = [this](QWidget*, std::optional<int> start, QString,
                                TempoDialogOptions options) -> QCoro::Task<std::optional<TempoDialogResult>> {
    tempoDialogs.append({start, options});
    co_return tempoAnswer;
  };
  services.openDocs = [this](QWidget*, QString path) { openedDocs << path; };
  // Runs last, so a test's replacements win over the defaults above.
  if (adjustServices) adjustServices(services);
  return services;
}

ChartViewScreen* ChartViewFixture::openChart(ChartViewInputs inputs, int width) {
  inputs.repositories = repositories;
  ChartViewServices made = services();
  // Cleared before the screen is built, so tickers it makes while being constructed stay in the
  // list.
  tickers.clear();
  screen = new ChartViewScreen(std::move(inputs), std::move(made));
  root.window->resize(width, 800);
  root.navigator->push(screen);
  drainEvents();
  pumpUntil([&] { return screen && screen->isVisible(); });
  drainEvents();
  return screen;
}

ChartViewScreen* ChartViewFixture::openSong(const Song& song, int width) {
  ChartViewInputs inputs;
  inputs.song = song;
  return openChart(std::move(inputs), width);
}

void ChartViewFixture::setWidth(int width) {
  root.window->resize(width, 800);
  drainEvents();
}

QString ChartViewFixture::message() const { return root.bars->currentMessage(); }

QString ChartViewFixture::writeImage(const QString& name) const {
  return writeTestImage(root.window->grab().toImage(), u"ui/chart_view", name);
}

// The lookup result is dereferenced unchecked, so the id must belong to a stored song.
Song ChartViewFixture::stored(const QString& id) const { return *runTask(repositories->songs().getById(id)); }

}  // namespace qv::test
