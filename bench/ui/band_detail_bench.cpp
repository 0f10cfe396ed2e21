// The band hub's detail pane, offscreen at 960 × 800 over the real library
// database and repositories: the pane of the current cloud band (header,
// status row, counts watches, "Current band") from its construction to
// its first frame, in the two-pane and the single-pane layout. Aim: 20 ms
// of the hub's 50 ms first frame. The sections come in through builders
// and are timed with their own parts.
#include "band/band_id_sets.h"
#include "db/app_database.h"
#include "db/migrations/library_schema.h"
#include "repositories/drift_repositories.h"
#include "screens/band_hub/band_detail_pane.h"
#include "support/bench_runner.h"
#include "sync/sync_status_controller.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "updates/update_check_controller.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <memory>

namespace {

using qv::bench::run;

QCoro::Task<> detailBenchExec(qv::AppDatabase& db, QString sql) {
  auto statement = db.customStatement(std::move(sql), {}, {QStringLiteral("bands")});
  co_await statement;
}

struct DetailBenchLibrary {
  DetailBenchLibrary() {
    qputenv("QUORVELLA_DATA_DIR", dir.path().toUtf8());
    db = qv::AppDatabase::connect(qv::quorvellaSchema());
    repositories = std::make_shared<qv::DriftRepositories>(*db);
    run(detailBenchExec(*db, QStringLiteral("INSERT INTO bands (id, name, band_code, created_at, updated_at, "
                                            "updated_by) VALUES ('band-000', 'The Late Shift', 'K7MPQ4', 0, 0, 'u')")));
  }

  // One library for the process: the data folder is found once.
  static DetailBenchLibrary& shared() {
    static auto* library = new DetailBenchLibrary();
    return *library;
  }

  QTemporaryDir dir;
  std::unique_ptr<qv::AppDatabase> db;
  std::shared_ptr<qv::DriftRepositories> repositories;
};

void paneToFirstFrame(benchmark::State& state, bool twoPane) {
  DetailBenchLibrary& library = DetailBenchLibrary::shared();
  qv::SyncStatusController status;
  QWidget window;
  new qv::ThemeScope(&window, qv::buildAppTheme(qv::AppThemeChoice::backstage));
  auto* fill = new QVBoxLayout(&window);
  fill->setContentsMargins(0, 0, 0, 0);
  window.resize(twoPane ? 960 : 480, 800);
  window.show();
  QApplication::processEvents();
  QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);

  qv::BandDetailPaneInputs inputs;
  inputs.band = qv::Band{
      .id = QStringLiteral("band-000"), .name = QStringLiteral("The Late Shift"), .bandCode = QStringLiteral("K7MPQ4")};
  inputs.twoPane = twoPane;
  inputs.repositories = library.repositories;
  inputs.current = true;
  inputs.syncStatus = &status;
  inputs.signedIn = true;
  inputs.canReSync = true;
  inputs.onReSync = [] {};
  inputs.onSwitch = [] {};
  inputs.versionGate = &qv::MinVersionGate::instance();
  for (auto _ : state) {
    auto* pane = new qv::BandDetailPane(inputs, &window);
    fill->addWidget(pane);
    QCoreApplication::sendPostedEvents();
    window.render(&frame);
    state.PauseTiming();
    delete pane;
    QApplication::processEvents();
    state.ResumeTiming();
  }
}

void BM_DetailPaneOfTheCurrentCloudBandToItsFirstFrame(benchmark::State& state) { paneToFirstFrame(state, true); }
QV_BENCHMARK(BM_DetailPaneOfTheCurrentCloudBandToItsFirstFrame)->Unit(benchmark::kMillisecond);

void BM_DetailPageOfTheCurrentCloudBandToItsFirstFrame(benchmark::State& state) { paneToFirstFrame(state, false); }
QV_BENCHMARK(BM_DetailPageOfTheCurrentCloudBandToItsFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace
