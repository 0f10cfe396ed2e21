/*
 * Drives a PdfChartHost through a recording screen, over a library database, a temporary data
 * folder and fake timers. A test attaches a PDF, enters a song and waits for the host's lookup,
 * then compares the file, stored reference and zoom. The screen counts rebuilds and shortcut
 * registrations, which shows when the host acts and when it stays still. Lookups finish on the
 * event loop, so the tests pump events before they look at results.
 */
#include "reading/pdf_chart_host.h"
#include "art/pdf_chart_store.h"
#include "fakes/fake_timers.h"
#include "fakes/library_database_fixture.h"
#include "keyboard/shortcut_registry.h"
#include "pdf/pdf_zoom_controller.h"
#include "settings/in_memory_settings_repository.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QFile>

namespace qv {
namespace {

// A reading screen's side of the host that records what the host asks of it.
class RecordingPdfScreen final : public PdfChartHostHooks {
 public:
  explicit RecordingPdfScreen(AppDatabase& db) : db_(db) {}

  QString pdfChartSongId() const override { return songId; }
  const SettingsRepository& pdfChartSettings() const override { return settings; }
  DriftPdfChartRepository pdfChartRepository() const override { return DriftPdfChartRepository(db_); }
  // Counts from a const hook, which is why registrations is mutable. The single entry is what
  // gives the registry a size of 1.
  std::vector<ShortcutEntry> buildShortcutEntries() const override {
    ++registrations;
    ShortcutEntry entry;
    entry.keysLabel = QStringLiteral("Ctrl+=");
    return {entry};
  }
  QString pdfChartShortcutScreenName() const override { return QStringLiteral("Chart View"); }
  bool isPdfChartHostMounted() const override { return mounted; }
  void rebuildPdfChart() override { ++rebuilds; }

  QString songId;
  bool mounted = true;
  InMemorySettingsRepository settings;
  mutable int registrations = 0;
  int rebuilds = 0;

 private:
  AppDatabase& db_;
};

class PdfChartHostTest : public test::LibraryDatabaseTest {
 protected:
  // The base sets up the database that db() hands out, so it runs first. The data folder is set
  // before the host exists, so that lookups land in the temporary folder.
  void SetUp() override {
    LibraryDatabaseTest::SetUp();
    pdfChartDataDirectoryProvider() = [path = folder.path()]() -> QCoro::Task<QString> { co_return path; };
    screen.emplace(db());
    host = std::make_unique<PdfChartHost>(*screen, &owner, timers);
  }
  // The host refers to the screen and the screen to the database, so they go in that order. The
  // shortcut registry is shared by the process, and clearing it keeps entries out of the next
  // test.
  void TearDown() override {
    host.reset();
    screen.reset();
    AppShortcutRegistry::resetForTesting();
    LibraryDatabaseTest::TearDown();
  }
  // The stored bytes are 17 long, which a test compares with byteSize. The zoom is stored as a
  // percentage, so 200 loads as a scale of 2.0.
  void attachPdf(const QString& songId) {
    test::runTask(PdfChartStore(DriftPdfChartRepository(db())).attach("%PDF-1.4 stand-in", songId + ".pdf", songId));
    (void)test::runTask(screen->settings.set(pdfZoomSettingKey(songId), QStringLiteral("200")));
  }
  // The id has to be set before the reset, as the host asks the screen for it.
  void enter(const QString& songId) {
    screen->songId = songId;
    host->resetPdfChart();
    test::pumpUntil([&] { return host->pdfChartLoaded(); });
    test::drainEvents();
  }

  test::TempDir folder;
  test::FakeTimers timers;
  QObject owner;
  std::optional<RecordingPdfScreen> screen;
  std::unique_ptr<PdfChartHost> host;
};

TEST_F(PdfChartHostTest, ASongWithoutARow_KeepsTheChart_AndRegistersOnce) {
  enter(QStringLiteral("text"));
  EXPECT_FALSE(host->pdfChartFile().has_value());
  EXPECT_FALSE(host->pdfChartStoredRef().has_value());
  EXPECT_EQ(screen->registrations, 1);
  EXPECT_EQ(AppShortcutRegistry::forScreen(QStringLiteral("Chart View")).size(), 1u);
  host->syncShortcutRegistration();
  EXPECT_EQ(screen->registrations, 1);
  EXPECT_EQ(host->pdfZoom().songId(), std::nullopt);  // no file: the zoom is not loaded
}

TEST_F(PdfChartHostTest, ASongWithAPdf_ShowsItsFileAndRef_AndLoadsItsZoom) {
  attachPdf(QStringLiteral("p"));
  enter(QStringLiteral("p"));
  ASSERT_TRUE(host->pdfChartFile().has_value());
  EXPECT_EQ(*host->pdfChartFile(), folder.file(QStringLiteral("pdf_charts/p.pdf")));
  ASSERT_TRUE(host->pdfChartStoredRef().has_value());
  EXPECT_EQ(host->pdfChartStoredRef()->fileName, QStringLiteral("p.pdf"));
  EXPECT_EQ(host->pdfChartStoredRef()->byteSize, 17);
  test::pumpUntil([&] { return host->pdfZoom().scale() == 2.0; });
  EXPECT_EQ(host->pdfZoom().songId(), QStringLiteral("p"));

  // The file was deleted behind the row: the host still hands it to the
  // view, which reports it missing.
  ASSERT_TRUE(QFile::remove(*host->pdfChartFile()));
  enter(QStringLiteral("p"));
  EXPECT_TRUE(host->pdfChartFile().has_value());
}

TEST_F(PdfChartHostTest, MovingBetweenPdfAndTextSongs_RegistersOncePerChange) {
  attachPdf(QStringLiteral("p"));
  enter(QStringLiteral("p"));
  EXPECT_EQ(screen->registrations, 1);
  enter(QStringLiteral("q"));
  EXPECT_EQ(screen->registrations, 2);
  // From one text song to another nothing changes for the shortcuts, so the count stays at 2,
  // while the chart is still rebuilt on entry.
  enter(QStringLiteral("r"));
  EXPECT_EQ(screen->registrations, 2);
  enter(QStringLiteral("p"));
  EXPECT_EQ(screen->registrations, 3);
  EXPECT_EQ(screen->rebuilds, 4);
}

TEST_F(PdfChartHostTest, ALookupFinishingAfterTheSongChanged_ChangesNothing) {
  attachPdf(QStringLiteral("p"));
  screen->songId = QStringLiteral("p");
  host->resetPdfChart();
  screen->songId = QStringLiteral("other");  // moved on before the lookup answered
  test::drainEvents();
  // A result that must not come cannot be waited for, so the loop runs for a fixed time.
  test::pumpFor(std::chrono::milliseconds(50));
  EXPECT_FALSE(host->pdfChartLoaded());
  EXPECT_FALSE(host->pdfChartFile().has_value());
  EXPECT_EQ(screen->rebuilds, 0);
  EXPECT_EQ(screen->registrations, 0);

  screen->mounted = false;
  screen->songId = QStringLiteral("p");
  host->resetPdfChart();
  test::pumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(screen->rebuilds, 0);
}

TEST_F(PdfChartHostTest, Disposal_WritesAPendingZoom) {
  attachPdf(QStringLiteral("p"));
  enter(QStringLiteral("p"));
  test::pumpUntil([&] { return host->pdfZoom().scale() == 2.0; });
  // 2.0 plus 0.25 is 2.25, stored as 225. The fake timers are not advanced here, so the write must
  // not depend on a delay running out.
  host->pdfZoom().zoomBy(0.25);
  host->disposePdfChartHost();
  test::drainEvents();
  EXPECT_EQ(*screen->settings.values().get(pdfZoomSettingKey(QStringLiteral("p"))), QStringLiteral("225"));
}

}  // namespace
}  // namespace qv
