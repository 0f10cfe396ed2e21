/*
 * Builds the surroundings in which tests run a real start-up, and turns captured log text into
 * lines that can be compared. The fixture redirects two process-wide hooks, the data directory's
 * environment and the background database provider, to lambdas that read its own members when
 * called. The environment it hands out likewise points at its window, screens and message bar.
 * Both therefore depend on the fixture being alive, and the database provider has to be put back
 * explicitly.
 */
#include "main_test_support.h"

#include "db/background_connection.h"
#include "db/data_directory.h"
#include "db/migrations/library_schema.h"
#include "main/shell/quorvella_app.h"
#include "main/startup/artwork_slots.h"
#include "main/startup/player_slots.h"
#include "main/startup/settings_slots.h"
#include "main/startup/shell_slots.h"
#include "main/startup/startup_context.h"
#include "repositories/drift_repositories.h"
#include "repositories/settings_repository.h"
#include "ui/foundation/navigator.h"

#include <QHash>
#include <QRegularExpression>

namespace qv::test {

// `context` is used again after the first wait, so it must stay valid until the returned task is
// finished. Building starts only once both marks are written.
QCoro::Task<> seededBefore(StartupSlot build, StartupContext* context) {
  SettingsMap marks;
  marks.set(QStringLiteral("first_run_tour_seeded"), QStringLiteral("true"));
  marks.set(QStringLiteral("first_run_tour_seed_version"), QStringLiteral("5"));
  QCoro::Task<> writing = context->repositories->settings().setAll(std::move(marks));
  co_await std::move(writing);
  QCoro::Task<> building = build(*context);
  co_await std::move(building);
}

// The environment holds plain pointers to the fixture's members and owns none of them, so it must
// not be used after the fixture is gone.
StartupEnvironment StartupFixture::realEnvironment(StartupNeighbours neighbours) {
  StartupEnvironment environment;
  environment.window = &fakeWindow;
  environment.presenter = &screens;
  environment.messages = &messages;
  environment.databaseSchema = [] { return quorvellaSchema(); };
  fillSettingsSlots(environment.hooks);
  fillArtworkSlots(environment.hooks);
  fillPlayerSlots(environment.hooks);
  fillShellSlots(environment.hooks, std::move(neighbours), &window);
  return environment;
}

// The cast gives null for missing content as well as for another kind of widget, so this can be
// polled before the app is shown.
Navigator* StartupFixture::navigator() const {
  auto* app = qobject_cast<QuorvellaApp*>(content());
  return app ? app->navigator() : nullptr;
}

// Blank lines are dropped: "a\n\nb\n" gives two entries, with none for the final line break.
QStringList lines(const std::string& captured) {
  return QString::fromStdString(captured).split(u'\n', Qt::SkipEmptyParts);
}

QStringList exitLines(const std::string& captured) {
  QStringList out;
  for (const QString& line : lines(captured)) {
    if (line.startsWith(QStringLiteral("exit: "))) out << line;
  }
  return out;
}

QStringList withoutMilliseconds(const QStringList& lines) {
  static const QRegularExpression elapsed(QStringLiteral("\\d+ ms"));
  QStringList out;
  // The loop variable is a copy because replace() edits in place; the caller's list stays as it
  // was.
  for (QString line : lines) out << line.replace(elapsed, QStringLiteral("N ms"));
  return out;
}

DisplaySettings displayOver(const std::shared_ptr<const SettingsRepository>& settings, PreferencesSource preferences) {
  DisplaySettings display;
  display.theme = std::make_unique<ThemeModeController>(AppThemeChoice::backstage, std::move(preferences));
  display.chartFont = std::make_unique<ChartFontController>(settings, ChartFontChoice::system);
  display.chordNotation = std::make_unique<ChordNotationController>(settings, ChordNotation::standard);
  display.chordPosition = std::make_unique<ChordPositionController>(settings, ChordPosition::above);
  display.chordShading = std::make_unique<ChordShadingController>(settings, ChordShading::off);
  display.sectionColour = std::make_unique<SectionColourController>(settings, false);
  return display;
}

void StartupFixture::installDataFolder() {
  dataDir = dir.file(QStringLiteral("data"));
  dataDirectoryProviders().environmentProvider = [this] {
    return QHash<QString, QString>{{QStringLiteral("QUORVELLA_DATA_DIR"), dataDir}};
  };
}

// The current provider is saved before it is overwritten. A second call without a restore in
// between would save this fixture's own lambda and lose the original.
void StartupFixture::installDatabaseProvider(std::function<void()> onWorkerEnd) {
  savedProvider_ = backgroundDatabaseProvider();
  backgroundDatabaseProvider() = [this, onWorkerEnd](const QString& file, ExitSender exit) {
    ConnectionOptions options;
    options.path = file;
    // Read at each open, so a test can change `vfs` between two openings.
    options.vfs = vfs;
    options.setup = setupQuorvellaDatabase;
    options.onWorkerStart = [exit, onWorkerEnd] {
      // The worker's start hook returns the function to run at its end. `exit` and `onWorkerEnd`
      // are captured by value because that function outlives this call.
      return std::function<void()>([exit, onWorkerEnd] {
        if (onWorkerEnd) onWorkerEnd();
        exit.send();
      });
    };
    return std::make_unique<BackgroundConnection>(std::move(options));
  };
}

// Call this only after installDatabaseProvider; before it, `savedProvider_` is merely
// default-constructed and would replace the working provider. The installed lambda captures the
// fixture, so restore before the fixture is destroyed.
void StartupFixture::restoreDatabaseProvider() { backgroundDatabaseProvider() = savedProvider_; }

}  // namespace qv::test
