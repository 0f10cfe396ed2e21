// The song editor's hot paths with a 10,000-character chart:
//   a keystroke in the chart field: the changed block's style runs, the
//   capo derivation and the pill labels (aim: 2 ms);
//   the paste rules' reading of that keystroke in an existing song's chart,
//   run on the loop's next turn (aim: 0.5 ms);
//   unsaved-changes check and storage text under German notation
//   (aim: 1 ms);
//   Save of an existing song to the written row through the local-edit
//   merge (aim: 30 ms, under 16 ms of it on the UI thread, counted as the
//   UI thread's CPU time);
//   opening the song to its first frame (aim: 50 ms);
//   the fresh-import rule of a paste over a 10,000-character auto-filled
//   chart (aim: 0.5 ms);
//   a 10,000-character OnSong paste into a new song's empty chart, to the
//   converted chart drawn (aim: 16 ms), with the UI thread's CPU time for
//   the rest of that frame beside it;
//   exporting 500 songs with artwork into a folder (aim: 2 s, no step of
//   the UI loop over 16 ms, counted as the longest gap between the ticks
//   of a 2 ms timer; a 0 ms one would keep the loop too busy to measure).
#include "art/song_art_store.h"
#include "db/app_database.h"
#include "db/migrations/library_schema.h"
#include "repositories/band_repository.h"
#include "repositories/drift_repositories.h"
#include "repositories/song_repository.h"
#include "screens/editor/chart_paste_rules.h"
#include "screens/editor/song_edit_screen.h"
#include "screens/editor/song_export.h"
#include "settings/table_setting_controllers.h"
#include "support/bench_runner.h"
#include "ui/file_dialogs.h"
#include "ui/foundation/after_first_frame.h"
#include "ui/foundation/settings_scopes.h"
#include "ui/widgets/message_bar_host.h"

#include <benchmark/benchmark.h>
#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>
#include <ctime>
#include <memory>
#include "screens/editor/chart_text_field.h"

namespace {

using qv::bench::run;
using qv::bench::turnLoopUntil;

// 10,000 characters of verses, choruses and directives.
QString longChart() {
  QString chart = QStringLiteral("{title: Long}\n{key: G}\n{tempo: 96}\n{capo: 2}\n");
  int verse = 0;
  while (chart.size() < 10000) {
    chart += QStringLiteral("{start_of_verse: Verse %1}\n[G]Walking down the [D/F#]road again, [Em]hold on [C]tight\n")
                 .arg(++verse);
    chart += QStringLiteral("{c: softly}\n[Am7]Every night the [D]lights go [G]down\n{end_of_verse}\n");
  }
  return chart.left(10000);
}

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// A window-less host holding the notation scope the editor reads.
struct Host {
  explicit Host(qv::ChordNotation notation) : controller(nullptr, notation) {
    new qv::ChordNotationScope(&widget, controller);
    widget.resize(900, 700);
  }
  qv::ChordNotationController controller;
  QWidget widget;
};

qv::SongEditScreen* newEditor(Host& host, std::optional<qv::Song> song = std::nullopt,
                              std::shared_ptr<const qv::Repositories> repositories = {}) {
  qv::SongEditScreenArgs args;
  args.repositories = std::move(repositories);
  args.bandId = QStringLiteral("b1");
  args.song = std::move(song);
  return new qv::SongEditScreen(std::move(args), &host.widget);
}

void BM_KeystrokeInA10kChart(benchmark::State& state) {
  Host host(qv::ChordNotation::standard);
  qv::SongEditScreen* editor = newEditor(host);
  editor->setChartBody(longChart());
  qv::ChartTextField* field = editor->chartField();
  QTextCursor cursor(field->document());
  cursor.setPosition(5000);
  bool insert = true;
  for (auto _ : state) {
    if (insert) {
      cursor.insertText(QStringLiteral("["));
    } else {
      cursor.deletePreviousChar();
    }
    insert = !insert;
  }
  if (editor->songCapo() != 2) state.SkipWithError("capo not derived");
}
QV_BENCHMARK(BM_KeystrokeInA10kChart)->Unit(benchmark::kMillisecond);

void BM_DirtyAndStorageTextUnderGermanNotation(benchmark::State& state) {
  Host host(qv::ChordNotation::german);
  qv::SongEditScreen* editor = newEditor(host);
  editor->setChartBody(longChart());
  qsizetype size = 0;
  for (auto _ : state) {
    const bool dirty = editor->isDirty();
    size += editor->storageText().size() + (dirty ? 1 : 0);
  }
  benchmark::DoNotOptimize(size);
}
QV_BENCHMARK(BM_DirtyAndStorageTextUnderGermanNotation)->Unit(benchmark::kMillisecond);

// The library in a data directory of its own, one band and one song.
struct Library {
  Library() {
    static QTemporaryDir dir;  // the data directory is resolved once per process
    qputenv("QUORVELLA_DATA_DIR", dir.path().toUtf8());
    db = qv::AppDatabase::connect(qv::quorvellaSchema());
    repositories = std::make_shared<qv::DriftRepositories>(*db);
    const qv::Band band = run(repositories->bands().create(qv::NewBand{.bandCode = QStringLiteral("LOCAL1"),
                                                                       .name = QStringLiteral("Band"),
                                                                       .updatedBy = QStringLiteral("local-user"),
                                                                       .id = QStringLiteral("b1")}));
    qv::NewSong song;
    song.bandId = band.id;
    song.title = QStringLiteral("Long");
    song.updatedBy = QStringLiteral("local-user");
    song.chordproBody = longChart();
    stored = run(repositories->songs().create(song));
  }
  std::unique_ptr<qv::AppDatabase> db;
  std::shared_ptr<qv::DriftRepositories> repositories;
  qv::Song stored;
};

// One library for the process: its data directory is resolved once.
Library& sharedLibrary() {
  static auto* library = new Library;
  return *library;
}

void BM_ChartChangeRulesOnAKeystrokeInAnExisting10kSong(benchmark::State& state) {
  Library& library = sharedLibrary();
  Host host(qv::ChordNotation::standard);
  qv::SongEditScreen* editor = newEditor(host, library.stored, library.repositories);
  turnLoopUntil([&] { return editor->localAudioLoaded(); });
  QTextCursor cursor(editor->chartField()->document());
  cursor.setPosition(5000);
  bool insert = true;
  for (auto _ : state) {
    state.PauseTiming();
    if (insert) {
      cursor.insertText(QStringLiteral("["));
    } else {
      cursor.deletePreviousChar();
    }
    insert = !insert;
    state.ResumeTiming();
    // The edit is read on the loop's next turn.
    QCoreApplication::sendPostedEvents(editor, QEvent::MetaCall);
  }
  if (editor->status()) state.SkipWithError("a keystroke imported");
  delete editor;
}
QV_BENCHMARK(BM_ChartChangeRulesOnAKeystrokeInAnExisting10kSong)->Unit(benchmark::kMillisecond);

void BM_SaveAnExisting10kSong(benchmark::State& state) {
  Library& library = sharedLibrary();
  Host host(qv::ChordNotation::standard);
  double uiMs = 0;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::optional<qv::Song> current = run(library.repositories->songs().getById(library.stored.id));
    qv::SongEditScreen* editor = newEditor(host, current, library.repositories);
    turnLoopUntil([&] { return editor->localAudioLoaded(); });
    editor->setTitle(QStringLiteral("Long %1").arg(++round));
    state.ResumeTiming();
    const double before = threadCpuMs();
    editor->save();
    turnLoopUntil([&] { return editor->savedSong().has_value() && !editor->saving(); });
    uiMs += threadCpuMs() - before;
    state.PauseTiming();
    delete editor;
    state.ResumeTiming();
  }
  state.counters["ui_ms"] = benchmark::Counter(uiMs / static_cast<double>(state.iterations()));
}
QV_BENCHMARK(BM_SaveAnExisting10kSong)->Unit(benchmark::kMillisecond);

void BM_OpenA10kSongToItsFirstFrame(benchmark::State& state) {
  Library& library = sharedLibrary();
  Host host(qv::ChordNotation::standard);
  host.widget.show();
  for (auto _ : state) {
    bool drawn = false;
    qv::SongEditScreen* editor = newEditor(host, library.stored, library.repositories);
    editor->resize(host.widget.size());
    editor->show();
    qv::afterFirstFrame(editor, [&drawn] { drawn = true; });
    turnLoopUntil([&] { return drawn; });
    state.PauseTiming();
    turnLoopUntil([&] { return editor->localAudioLoaded(); });
    delete editor;
    state.ResumeTiming();
  }
}
QV_BENCHMARK(BM_OpenA10kSongToItsFirstFrame)->Unit(benchmark::kMillisecond);

void BM_FreshImportFromEditOn10k(benchmark::State& state) {
  const QString body = longChart();
  const QString pasted = QStringLiteral("\n{title: New}\n[G]Hello [C]world\n[D]and more!");
  const QString text = body.left(5003) + pasted + body.mid(5003);
  for (auto _ : state) benchmark::DoNotOptimize(qv::freshImportFromEdit(body, text, 5003 + pasted.size()));
}
QV_BENCHMARK(BM_FreshImportFromEditOn10k)->Unit(benchmark::kMillisecond);

// 10,000 characters of an OnSong chart: a header, then sections of chord
// lines over lyrics.
QString longOnSongChart() {
  QString chart = QStringLiteral("Long Song\nThe Band\nKey: G\nTempo: 96\n\n");
  int verse = 0;
  while (chart.size() < 10000) {
    chart += QStringLiteral(
                 "Verse %1:\nG          D/F#        Em      C\nWalking down the road again, hold on tight\n"
                 "Am7            D          G\nEvery night the lights go down\n\n")
                 .arg(++verse);
  }
  return chart.left(10000);
}

void BM_OnSongPasteOf10kToTheConvertedChart(benchmark::State& state) {
  Host host(qv::ChordNotation::standard);
  host.widget.show();
  const QString pasted = longOnSongChart();
  double restOfFrameMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Empty while the editor opens, so that its clipboard check takes
    // nothing.
    QGuiApplication::clipboard()->clear();
    qv::SongEditScreen* editor = newEditor(host);
    editor->resize(host.widget.size());
    editor->show();
    bool drawn = false;
    qv::afterFirstFrame(editor, [&drawn] { drawn = true; });
    turnLoopUntil([&] { return drawn; });
    QGuiApplication::clipboard()->setText(pasted);
    editor->chartField()->setFocus();
    state.ResumeTiming();
    editor->chartField()->paste();
    // The paste is read once the edit is complete, on the loop's next turn.
    turnLoopUntil([&] { return editor->status().has_value(); });
    editor->chartField()->viewport()->repaint();
    state.PauseTiming();
    // Apart: the rest of that frame, the pills and the chip laid out and the
    // window's other changed parts painted.
    const double before = threadCpuMs();
    QCoreApplication::sendPostedEvents();
    restOfFrameMs += threadCpuMs() - before;
    const bool converted = editor->status() && editor->status()->message == QStringLiteral("Converted from OnSong");
    delete editor;
    if (!converted) {
      state.SkipWithError("not converted");
      break;
    }
    state.ResumeTiming();
  }
  state.counters["rest_of_frame_ms"] = benchmark::Counter(restOfFrameMs / static_cast<double>(state.iterations()));
}
QV_BENCHMARK(BM_OnSongPasteOf10kToTheConvertedChart)->Unit(benchmark::kMillisecond);

// Answers every folder question with one folder.
class FixedFolderDialogs final : public qv::FileDialogFacility {
 public:
  explicit FixedFolderDialogs(QString folder) : folder_(std::move(folder)) {}
  QCoro::Task<std::optional<qv::PickedFile>> pickFile(QString, qv::FileTypeFilter, QStringList) override {
    co_return std::nullopt;
  }
  QCoro::Task<std::optional<QString>> saveFile(QByteArray, QString, QString) override { co_return std::nullopt; }
  QCoro::Task<std::optional<QString>> saveFileFrom(QString, QString, QString) override { co_return std::nullopt; }
  QCoro::Task<std::optional<QString>> getDirectoryPath(QString) override {
    const QString folder = folder_;
    co_return folder;
  }

 private:
  QString folder_;
};

void BM_Export500SongsWithArtwork(benchmark::State& state) {
  Library& library = sharedLibrary();
  static const QList<qv::SongExportEntry> entries = [&library] {
    QImage picture(600, 600, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG");
    QList<qv::SongExportEntry> made;
    for (int i = 0; i < 500; ++i) {
      qv::NewSong song;
      song.bandId = QStringLiteral("b1");
      song.title = QStringLiteral("Export %1").arg(i);
      song.artist = QStringLiteral("Band");
      song.updatedBy = QStringLiteral("local-user");
      song.chordproBody = longChart().left(2000);
      const qv::Song stored = run(library.repositories->songs().create(song));
      run(library.repositories->songArtStore().attach(jpeg, QStringLiteral("art.jpg"), stored.id, true));
      made << qv::SongExportEntry{QString(), stored};
    }
    return made;
  }();
  QTemporaryDir out;
  FixedFolderDialogs dialogs(out.path());
  qv::setFileDialogFacility(&dialogs);
  Host host(qv::ChordNotation::standard);
  auto* bars = new qv::MessageBarHost(&host.widget);
  QElapsedTimer sinceTurn;
  qint64 longestStepMs = 0;
  QTimer ticker;
  ticker.setInterval(2);
  QObject::connect(&ticker, &QTimer::timeout, [&] { longestStepMs = std::max(longestStepMs, sinceTurn.restart()); });
  for (auto _ : state) {
    bool done = false;
    sinceTurn.start();
    ticker.start();
    [](bool& finished, QCoro::Task<> exporting) -> QCoro::Task<> {
      co_await exporting;
      finished = true;
    }(done, qv::exportSongs(
                &host.widget, QStringLiteral("Export"),
                []() -> QCoro::Task<QList<qv::SongExportEntry>> { co_return entries; }, *library.repositories,
                QStringLiteral("Lib")));
    turnLoopUntil([&] { return done; });
    ticker.stop();
  }
  if (!bars->currentMessage().startsWith(QStringLiteral("Exported 500 songs"))) state.SkipWithError("export failed");
  state.counters["longest_ui_step_ms"] = benchmark::Counter(static_cast<double>(longestStepMs));
  qv::setFileDialogFacility(nullptr);
}
QV_BENCHMARK(BM_Export500SongsWithArtwork)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
