// The start-up against an empty Qt window started the same way (offscreen,
// a process of its own, interleaved rounds): to "startup: running" and to
// the Songs tab's first frame, for a first start and for a library of 4,000
// songs, as ratios of wall time and of peak resident memory (VmHWM at the
// line). Aims: at most 1.3x the wall time and 1.4x the memory.
//
// The program runs from a copy of the installed layout whose module is a
// probe: it runs the real module and says when the Songs tab first paints.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>

namespace {

constexpr int kLibrarySongs = 4000;
const QByteArray kRunning = "startup: running";
const QByteArray kSongsFrame = "probe: songs tab first frame";

struct Start {
  double ms = 0;
  double peakMiB = 0;
  bool reached = false;
};

double peakMiBOf(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  const QRegularExpression peak(QStringLiteral("VmHWM:\\s+(\\d+) kB"));
  const QRegularExpressionMatch match = peak.match(QString::fromLatin1(status.readAll()));
  return match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : 0;
}

// Starts `program` offscreen over `data` and waits for `line` on its
// standard error; ends it with SIGTERM.
Start startUntil(const QString& program, const QByteArray& line, const QString& data) {
  QTemporaryDir runtime;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("QUORVELLA_DATA_DIR"), data);
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
  QProcess process;
  process.setProcessEnvironment(env);
  Start start;
  QElapsedTimer clock;
  clock.start();
  process.start(program, {});
  QByteArray err;
  while (!err.contains(line) && process.state() != QProcess::NotRunning && clock.elapsed() < 30000) {
    process.waitForReadyRead(5);
    err += process.readAllStandardError();
  }
  start.ms = double(clock.nsecsElapsed()) / 1e6;
  start.reached = err.contains(line);
  if (start.reached) start.peakMiB = peakMiBOf(process.processId());
  ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
  if (!process.waitForFinished(10000)) process.kill();
  return start;
}

// A copy of the installed layout: the host, and the probe as its module.
class ProbeLayout {
 public:
  ProbeLayout() {
    QDir(folder_.path()).mkdir(QStringLiteral("data"));
    QFile::copy(QStringLiteral(QV_BENCH_BIN_DIR "/quorvella"), program());
    QFile::copy(QStringLiteral(QV_BENCH_PROBE_MODULE), folder_.filePath(QStringLiteral("data/libapp.so")));
  }
  QString program() const { return folder_.filePath(QStringLiteral("quorvella")); }

 private:
  QTemporaryDir folder_;
};

// The library of a first start, with 4,000 more songs in its active band.
bool seedLibrary(const ProbeLayout& layout, const QString& data) {
  // The first-run seeding is over once the library shows.
  if (!startUntil(layout.program(), kSongsFrame, data).reached) return false;
  sqlite3* db = nullptr;
  const QByteArray path = QDir(data).filePath(QStringLiteral("quorvella.sqlite")).toUtf8();
  if (sqlite3_open(path.constData(), &db) != SQLITE_OK) return false;
  const QByteArray insert = QStringLiteral(
                                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                "INSERT INTO songs (id, band_id, title, artist, tags_json, chordpro_body, updated_at, "
                                "updated_by) SELECT 'bench' || i, COALESCE((SELECT value FROM settings WHERE key = "
                                "'activeBandId'), (SELECT id FROM bands LIMIT 1)), 'Song ' || i, 'Artist', '[]', "
                                "'[G]la', 1700000000, 'u' FROM n")
                                .arg(kLibrarySongs)
                                .toUtf8();
  const bool inserted = sqlite3_exec(db, insert.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return inserted;
}

// Interleaved rounds of the empty window and the program; the program's
// time is the iteration's, the averages and ratios are counters.
void againstEmptyWindow(benchmark::State& state, const QByteArray& line, bool existingLibrary) {
  const ProbeLayout layout;
  QTemporaryDir library;
  if (existingLibrary && !seedLibrary(layout, library.path())) {
    state.SkipWithError("the library could not be made");
    return;
  }
  Start emptySum;
  Start programSum;
  int rounds = 0;
  for (auto _ : state) {
    QTemporaryDir fresh;
    const Start empty = startUntil(QStringLiteral(QV_BENCH_EMPTY_WINDOW), "empty: first frame", fresh.path());
    const Start program = startUntil(layout.program(), line, existingLibrary ? library.path() : fresh.path());
    if (!empty.reached || !program.reached) {
      state.SkipWithError("a start did not reach its line");
      return;
    }
    state.SetIterationTime(program.ms / 1000.0);
    emptySum.ms += empty.ms;
    emptySum.peakMiB += empty.peakMiB;
    programSum.ms += program.ms;
    programSum.peakMiB += program.peakMiB;
    ++rounds;
  }
  if (rounds == 0) return;
  state.counters["empty_ms"] = emptySum.ms / rounds;
  state.counters["program_ms"] = programSum.ms / rounds;
  state.counters["wall_ratio"] = programSum.ms / emptySum.ms;
  state.counters["empty_MiB"] = emptySum.peakMiB / rounds;
  state.counters["program_MiB"] = programSum.peakMiB / rounds;
  state.counters["peak_ratio"] = programSum.peakMiB / emptySum.peakMiB;
}

void BM_FirstStartToRunning(benchmark::State& state) { againstEmptyWindow(state, kRunning, false); }
void BM_FirstStartToSongsFrame(benchmark::State& state) { againstEmptyWindow(state, kSongsFrame, false); }
void BM_LibraryOf4000ToRunning(benchmark::State& state) { againstEmptyWindow(state, kRunning, true); }
void BM_LibraryOf4000ToSongsFrame(benchmark::State& state) { againstEmptyWindow(state, kSongsFrame, true); }

BENCHMARK(BM_FirstStartToRunning)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FirstStartToSongsFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LibraryOf4000ToRunning)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LibraryOf4000ToSongsFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
