// The notes layer's costs over the 10,000-character chart at 1280 × 800.
// Aims: resolving 300 notes (one fingerprint pass) at most 2 ms; adding a
// note with 50 already shown, from the editor's Save to the new pin painted
// (create, read, resolve, rebuild, paint), at most 16 ms on the UI thread,
// the database worker's share (the write and the watch's read) reported
// apart.
#include "chordpro/chordpro_parser.h"
#include "chordpro/note_anchor.h"
#include "db/app_database.h"
#include "db/migrations/library_schema.h"
#include "fixtures/charts/chart_fixtures.h"
#include "repositories/drift_repositories.h"
#include "repositories/note_repository.h"
#include "repositories/song_repository.h"
#include "screens/chart_view/chart_view_layout.h"
#include "screens/chart_view/chart_view_screen.h"
#include "screens/chart_view/chart_view_state.h"
#include "screens/chart_view/notes_resolution.h"
#include "support/bench_runner.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <memory>

namespace {

using qv::bench::run;

// Measures note resolving twice: alone, on notes held in memory, and as part of the whole path
// from a database write to a painted frame. Both tie a note to its chart line by the line number
// together with the anchor text and occurrence taken from the song's fingerprints, so the
// fingerprints must come from the same chart text that is resolved. In the second benchmark a new
// note reaches the screen only while events are processed, so the code pumps the event loop before
// it paints into an image.
qv::NewNote noteOnLine(const qv::Song& song, const QStringList& fingerprints, int line) {
  const qv::NoteAnchor anchor = qv::anchorForLine(fingerprints, line);
  return qv::NewNote{.bandId = song.bandId,
                     .body = QStringLiteral("Note %1: watch the turnaround").arg(line),
                     .memberId = QStringLiteral("local-user"),
                     .songId = song.id,
                     .updatedBy = QStringLiteral("local-user"),
                     .visibility = qv::NoteVisibility::Private,
                     .lineAnchor = line,
                     .anchorText = anchor.text,
                     .anchorOccurrence = anchor.occurrence};
}

// Goes through nanoseconds to keep the fraction: 2,500,000 ns gives 2.5.
double noteElapsedMs(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

void BM_ResolveNotesForSong(benchmark::State& state) {
  const qv::ChordProSongPtr chart = qv::parseChordPro(qv::fixtures::chartAtLimit());
  const QStringList fingerprints = qv::songLineFingerprints(*chart);
  QList<qv::Note> notes;
  for (int i = 0; i < 300; ++i) {
    // Steps of seven spread the notes and wrap at the end: on a chart of 200 lines, note 299 would
    // land on 2093 % 200 = 93.
    const int line = static_cast<int>((i * 7) % fingerprints.size());
    const qv::NoteAnchor anchor = qv::anchorForLine(fingerprints, line);
    qv::Note note;
    note.id = QString::number(i);
    // Every third note, 100 of the 300, belongs to a member other than the one the notes are
    // resolved for.
    note.memberId = i % 3 == 0 ? QStringLiteral("anna") : QStringLiteral("local-user");
    note.lineAnchor = line;
    note.anchorText = anchor.text;
    note.anchorOccurrence = anchor.occurrence;
    notes.append(note);
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::resolveNotesForSong(notes, *chart, QStringLiteral("local-user")));
  }
}
QV_BENCHMARK(BM_ResolveNotesForSong)->Unit(benchmark::kMillisecond);

void BM_NoteAddToPaintedPin(benchmark::State& state) {
  QTemporaryDir dir;
  qputenv("QUORVELLA_DATA_DIR", dir.path().toUtf8());
  std::unique_ptr<qv::AppDatabase> db = qv::AppDatabase::connect(qv::quorvellaSchema());
  auto repositories = std::make_shared<qv::DriftRepositories>(*db);
  qv::NewSong created;
  created.bandId = QStringLiteral("LOCAL1");
  created.title = QStringLiteral("At the limit");
  created.updatedBy = QStringLiteral("local-user");
  created.chordproBody = qv::fixtures::chartAtLimit();
  const qv::Song song = run(repositories->songs().create(created));
  const QStringList fingerprints = qv::songLineFingerprints(*qv::parseChordPro(song.chordproBody));
  for (int i = 0; i < 50; ++i) run(repositories->notes().create(noteOnLine(song, fingerprints, i * 5)));
  {
    // The block ends the screen's life before the database it reads from is closed.
    qv::ChartViewInputs inputs;
    inputs.repositories = repositories;
    inputs.song = song;
    auto screen = std::make_unique<qv::ChartViewScreen>(std::move(inputs));
    screen->resize(1280, 800);
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    // Waits for an exact count and has no timeout: a count that is never reached, or is passed
    // between two checks, would keep it spinning.
    const auto pumpUntilNotes = [&](size_t count) {
      while (screen->state().resolvedNotes().size() != count) QCoreApplication::processEvents();
    };
    pumpUntilNotes(50);
    // Painting the first 50 notes here keeps the cost of the first frame out of the timed passes.
    screen->render(&frame);
    size_t shown = 50;
    int line = 1;
    double workerMs = 0;
    for (auto _ : state) {
      QElapsedTimer total;
      total.start();
      // The worker's share: the write, then the read the watch runs again.
      QElapsedTimer worker;
      worker.start();
      run(repositories->notes().create(noteOnLine(song, fingerprints, line)));
      run(repositories->notes().listForSong(QStringLiteral("local-user"), song.id));
      const double writeAndRead = noteElapsedMs(worker);
      // The target grows with each pass, from 51 to 70 over the 20 passes, so later passes resolve
      // and paint slightly more notes.
      pumpUntilNotes(++shown);
      QCoreApplication::processEvents();
      screen->render(&frame);
      const double all = noteElapsedMs(total);
      workerMs += writeAndRead;
      // The worker's span lies inside the total, so the difference cannot be negative. Manual time
      // is given in seconds, hence the division.
      state.SetIterationTime((all - writeAndRead) / 1000);
      line = (line + 11) % static_cast<int>(fingerprints.size());
    }
    // The sum is divided by hand because a plain counter is reported as it stands.
    state.counters["worker_ms"] = benchmark::Counter(workerMs / static_cast<double>(state.iterations()));
  }
  run(db->close());
}
QV_BENCHMARK(BM_NoteAddToPaintedPin)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
