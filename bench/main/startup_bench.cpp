// Cold start of the program on an empty library in a temporary folder,
// offscreen, up to the "startup: running" line (aim: under 1 s). Each round
// starts the installed layout (the host and its module) afresh and ends it
// with SIGTERM, the way the desktop session would.
#include <benchmark/benchmark.h>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

namespace {

void BM_ColdStartToRunning(benchmark::State& state) {
  for (auto _ : state) {
    QTemporaryDir data;
    QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUORVELLA_DATA_DIR"), data.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::SeparateChannels);

    QElapsedTimer clock;
    clock.start();
    program.start(QStringLiteral(QV_BENCH_BIN_DIR "/quorvella"), {});
    QByteArray err;
    while (!err.contains("startup: running") && program.state() != QProcess::NotRunning && clock.elapsed() < 20000) {
      program.waitForReadyRead(100);
      err += program.readAllStandardError();
    }
    state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    if (!err.contains("startup: running")) {
      state.SkipWithError("the program did not reach \"startup: running\"");
      program.kill();
      program.waitForFinished();
      break;
    }
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    program.waitForFinished(10000);
  }
}
BENCHMARK(BM_ColdStartToRunning)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
