// The band hub's file backup and restore, offscreen, over the real library
// database and snapshot service with 4,000 songs of about 3,000
// characters and 300 PDF charts of 1 MB:
//   the backup command to the save dialog (aim 1.5 s), the snapshot written
//   into its workspace and handed to the dialog as a file, so that the
//   peak resident size grows by less than 32 MB (peak_rss_growth_mb);
//   the restore of that file from its last confirmation to the message
//   (aim 1 s).
// For both, stall_ms is the longest gap between turns of a 1 ms ticker on
// the UI thread (aim under 16 ms).
#include "backup/library_snapshot_service.h"
#include "band/active_band_controller.h"
#include "band/band_id_sets.h"
#include "db/app_database.h"
#include "db/migrations/library_schema.h"
#include "fakes/fake_timers.h"
#include "menu/commands.h"
#include "repositories/drift_repositories.h"
#include "screens/band_hub/band_screen.h"
#include "support/bench_runner.h"
#include "support/resident_memory.h"
#include "support/stall_probe.h"
#include "ui/dialog_route.h"
#include "ui/file_dialogs.h"
#include "ui/foundation/navigator.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/message_bar_host.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace {

using qv::bench::run;

// With 1 MiB for each chart, the 300 PDFs put 300 MiB of files beside the database.
constexpr int kSongs = 4000;
constexpr int kPdfs = 300;
constexpr qint64 kPdfBytes = 1024 * 1024;

// One statement that writes the songs or charts tables.
QCoro::Task<> exec(qv::AppDatabase& db, QString sql, qv::SqlArgs args = qv::SqlArgs()) {
  const QStringList written{QStringLiteral("songs"), QStringLiteral("pdf_charts")};
  // The SQL and its arguments are taken by value, so they live in the coroutine's frame while the
  // statement runs. The database is only referenced and must outlive the task; callers here run it
  // to its end at once.
  auto running = db.customStatement(std::move(sql), std::move(args), written);
  co_await std::move(running);
}

// About 3,000 characters of chords over lyrics.
QString chart() {
  // Each line is 41 characters with its newline, so 90 of them and the 16 of the title make 3,706.
  return QStringLiteral("{title: A song}\n") +
         QStringLiteral("[C]Walk the [Am]line, [F]walk it [G]slow\n").repeated(90);
}

// The dialogs of the hub's file actions: the pick answers `picked`; a save
// notes when it was asked and is cancelled, so that the backup ends there.
class BenchFileDialogs final : public qv::FileDialogFacility {
 public:
  QCoro::Task<std::optional<qv::PickedFile>> pickFile(QString, qv::FileTypeFilter, QStringList) override {
    std::optional<qv::PickedFile> file = qv::PickedFile{QStringLiteral("backup.sqlite"), picked};
    co_return file;
  }
  // Leaves askedAt alone: a backup handed over as bytes would not end the benchmark's wait, which
  // looks for the file form below.
  QCoro::Task<std::optional<QString>> saveFile(QByteArray, QString, QString) override { co_return std::nullopt; }
  QCoro::Task<std::optional<QString>> saveFileFrom(QString, QString, QString) override {
    // Read from the same clock as the benchmark's start, so the difference of the two is the time
    // from command to dialog.
    askedAt = clock.nsecsElapsed();
    co_return std::nullopt;
  }
  QCoro::Task<std::optional<QString>> getDirectoryPath(QString) override { co_return std::nullopt; }

  QString picked;
  QElapsedTimer clock;
  // Nanoseconds on `clock`, or -1 while no save has been asked for since the last reset.
  qint64 askedAt = -1;
};

// The library in a fresh data directory, with the hub over it in a window
// with a navigator and a message area.
struct HubBackupsBench {
  HubBackupsBench() {
    // The environment is set before the database is opened and the services are built, so that
    // their files go into the temporary directories and not into the user's own.
    qputenv("XDG_RUNTIME_DIR", scratch.path().toUtf8());
    QFile::setPermissions(scratch.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("QUORVELLA_DATA_DIR", (dir.path() + QStringLiteral("/data")).toUtf8());
    db = qv::AppDatabase::connect(qv::quorvellaSchema());
    repositories = std::make_shared<qv::DriftRepositories>(*db);
    snapshots = std::make_shared<qv::LibrarySnapshotService>(*db);
    run(exec(*db, QStringLiteral("INSERT INTO bands (id, name, band_code, created_at, updated_at, updated_by) "
                                 "VALUES ('b1', 'Band', 'C0DE42', 0, 0, 'u')")));
    // The recursive query counts from 1 up to the first argument and gives one row per number, so
    // a single statement writes song-1 to song-4000. The second argument is the body, the same for
    // all songs.
    run(exec(*db,
             QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                            "INSERT INTO songs (id, band_id, title, artist, chordpro_body, updated_at, updated_by, "
                            "deleted) SELECT 'song-' || i, 'b1', 'Song ' || i, 'Artist', ?, 0, 'u', 0 FROM n"),
             {qint64(kSongs), chart()}));
    const QString dataDir = run(qv::AppDatabase::dataDirectory());
    QDir().mkpath(dataDir + QStringLiteral("/pdf_charts"));
    const QByteArray pdf(kPdfBytes, 'p');
    // Counts from 1 so that the file names match the ids song-1 to song-300 that the chart rows
    // below refer to.
    for (int i = 1; i <= kPdfs; ++i) {
      QFile file(dataDir + QStringLiteral("/pdf_charts/song-%1.pdf").arg(i));
      if (!file.open(QIODevice::WriteOnly)) qv::bench::failRun(QStringLiteral("cannot write ") + file.fileName());
      file.write(pdf);
    }
    run(exec(*db,
             QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                            "INSERT INTO pdf_charts (song_id, file_name, byte_size, updated_at) "
                            "SELECT 'song-' || i, 'c.pdf', ?, 0 FROM n"),
             {qint64(kPdfs), kPdfBytes}));
    dialogs.clock.start();
    dialogs.picked = dir.path() + QStringLiteral("/picked/backup.sqlite");
    // Taken from the full library before the hub exists. This file is what the pick dialog later
    // answers with, so the restore benchmark puts back a library of the same size.
    run(snapshots->backupTo(dialogs.picked));
    qv::setFileDialogFacility(&dialogs);

    new qv::ThemeScope(&window, qv::buildAppTheme(qv::AppThemeChoice::backstage));
    messages = new qv::MessageBarHost(&window, timers);
    navigator = new qv::Navigator(new QWidget);
    auto* fill = new QVBoxLayout(&window);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(navigator);
    window.resize(1280, 800);
    // The id of the band inserted above, set before the hub is built so that it opens with a band
    // already active.
    activeBand->setValue(QStringLiteral("b1"));
    qv::BandScreenInputs inputs;
    inputs.repositories = repositories;
    inputs.activeBand = activeBand;
    inputs.snapshots = snapshots;
    inputs.unsyncedBands = std::make_shared<qv::UnsyncedBandsController>();
    inputs.carryOverFailures = std::make_shared<qv::CarryOverFailuresController>();
    hub = new qv::BandScreen(std::move(inputs), {}, &timers);
    navigator->push(hub);
    window.show();
    // Without an active window QApplication::focusWidget() stays null, and the dialog waits below
    // would not end.
    QApplication::setActiveWindow(&window);
    // Keeps the hub's first load out of both benchmarks.
    qv::bench::turnLoopUntil([this] { return hub->state().bandsArrived; });
  }
  ~HubBackupsBench() {
    navigator->pop();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qv::setFileDialogFacility(nullptr);
    snapshots.reset();
    repositories.reset();
    run(db->close());
  }
  static HubBackupsBench& shared() {
    // Built at the first call, when the application object already exists, and then kept, so that
    // the slow seeding is done once for both benchmarks.
    static auto* bench = new HubBackupsBench();
    return *bench;
  }
  // Starts the command and returns; the callers then turn the event loop until its effect shows.
  // An id that matches no command does nothing.
  void runCommand(const QString& id) {
    for (const qv::Command& command : hub->commands())
      if (command.id == id) command.action(hub);
  }
  // Null whenever the route on top is not a dialog, such as the hub itself.
  QWidget* topDialog() const {
    auto* route = qobject_cast<qv::DialogRoute*>(navigator->currentRoute());
    return route ? route->dialog() : nullptr;
  }
  // Waits for the next dialog after `previous` and sends `key` to it.
  QWidget* answerDialog(QWidget* previous, Qt::Key key) {
    QWidget* shown = nullptr;
    qv::bench::turnLoopUntil([&] {
      shown = topDialog();
      // The comparison with `previous` skips a dialog that is still closing. Focus is required
      // because the key is sent to the focused widget.
      return shown && shown != previous && shown->isVisible() && QApplication::focusWidget();
    });
    QTest::keyClick(QApplication::focusWidget(), key);
    return shown;
  }
  // Also true when the scratch directory does not exist, as the listing is then empty.
  bool workspacesGone() const {
    return QDir(scratch.path() + QStringLiteral("/quorvella_scratch"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
        .isEmpty();
  }
  // Called after each restore, so that the pre-restore copies of the library do not add up on the
  // disk over the iterations.
  void dropSafetyCopies() const {
    QDir data(run(qv::AppDatabase::dataDirectory()));
    for (const QString& name : data.entryList({QStringLiteral("quorvella-pre-restore-*")})) data.remove(name);
  }

  // The two temporary directories are declared first and so destroyed last, after the database and
  // the window that use files in them.
  QTemporaryDir dir;
  QTemporaryDir scratch;
  std::unique_ptr<qv::AppDatabase> db;
  std::shared_ptr<qv::DriftRepositories> repositories;
  std::shared_ptr<qv::LibrarySnapshotService> snapshots;
  std::shared_ptr<qv::ActiveBandController> activeBand = std::make_shared<qv::ActiveBandController>();
  BenchFileDialogs dialogs;
  qv::test::FakeTimers timers;
  QWidget window;
  // Plain pointers into the window's widgets; nothing here deletes them directly.
  qv::MessageBarHost* messages = nullptr;
  qv::Navigator* navigator = nullptr;
  qv::BandScreen* hub = nullptr;
};

void BM_HubBackupCommandToSaveDialog(benchmark::State& state) {
  HubBackupsBench& bench = HubBackupsBench::shared();
  double stall = 0;
  double growthMb = 0;
  for (auto _ : state) {
    // The resident size is read first and the peak reset after it, so that VmHWM later holds this
    // iteration's peak alone. Both are in kB: a rise of 20,480 is reported as 20 MB.
    const qint64 before = qv::bench::statusKb("VmRSS");
    qv::bench::resetPeak();
    // Must come before the command; an old value of 0 or more would end the wait at once.
    bench.dialogs.askedAt = -1;
    qv::bench::StallProbe probe;
    const qint64 start = bench.dialogs.clock.nsecsElapsed();
    bench.runCommand(QStringLiteral("band.backup"));
    qv::bench::turnLoopUntil([&] { return bench.dialogs.askedAt >= 0; });
    // Nanoseconds to the seconds that manual timing expects: a start at 2,000,000,000 and a dialog
    // at 3,200,000,000 give 1.2 s.
    state.SetIterationTime(double(bench.dialogs.askedAt - start) / 1e9);
    stall = std::max(stall, probe.longestMs());
    growthMb = std::max(growthMb, double(qv::bench::statusKb("VmHWM") - before) / 1024.0);
    // The cancelled backup still has its workspace to remove. Waiting for that, after the time is
    // set, keeps the work out of the next iteration's figures.
    qv::bench::turnLoopUntil([&] { return bench.workspacesGone(); });
  }
  state.counters["stall_ms"] = stall;
  state.counters["peak_rss_growth_mb"] = growthMb;
}
QV_BENCHMARK(BM_HubBackupCommandToSaveDialog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HubRestoreConfirmedToMessage(benchmark::State& state) {
  HubBackupsBench& bench = HubBackupsBench::shared();
  double stall = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A message left by the last iteration would satisfy the wait for a non-empty one before the
    // restore had finished.
    bench.messages->removeCurrentMessage();
    bench.runCommand(QStringLiteral("band.restore"));
    QWidget* first = bench.answerDialog(nullptr, Qt::Key_Return);
    // Waits for the second dialog with the timer still paused, so that only the work after the
    // last confirmation is measured.
    qv::bench::turnLoopUntil([&] {
      QWidget* shown = bench.topDialog();
      return shown && shown != first && shown->isVisible() && QApplication::focusWidget();
    });
    qv::bench::StallProbe probe;
    state.ResumeTiming();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Y);
    // Any message ends the wait, one about a failure included; the check of its text below stops
    // the run then, so a failed restore is not taken for a fast one.
    qv::bench::turnLoopUntil([&] { return !bench.messages->currentMessage().isEmpty(); });
    state.PauseTiming();
    stall = std::max(stall, probe.longestMs());
    if (!bench.messages->currentMessage().startsWith(QStringLiteral("Library restored.")))
      qv::bench::failRun(bench.messages->currentMessage());
    bench.dropSafetyCopies();
    // The timer must be running again when the iteration ends, as the next one begins by pausing
    // it.
    state.ResumeTiming();
  }
  state.counters["stall_ms"] = stall;
}
QV_BENCHMARK(BM_HubRestoreConfirmedToMessage)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
