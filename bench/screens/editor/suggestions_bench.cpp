// The chart field's suggestions and the chart lookup's parsing:
//   a keystroke with the chord list open in a 10,000-character chart of
//   400 chord tokens: trigger, refilter, placement and one repaint of the
//   popup (aim: 1 ms);
//   opening the chord list there, the chart chords gathered once (aim: 2 ms);
//   chordProCompletionTrigger at any caret (aim: 1 µs);
//   computeIntellisensePlacement (aim: 0.2 µs);
//   parseSearch of a 1 MB search page on a worker, with the UI loop never
//   held over 16 ms (the longest gap between the ticks of a 2 ms timer,
//   and the UI thread's CPU time within it, which preemption on a loaded
//   machine does not inflate).
#include "core/worker_run.h"
#include "import/ultimate_guitar.h"
#include "keyboard/one_shot_timers.h"
#include "screens/editor/chart_text_field.h"
#include "screens/editor/chord_pro_completion.h"
#include "screens/editor/chord_pro_intellisense.h"
#include "screens/editor/intellisense_placement.h"
#include "screens/editor/intellisense_popup.h"
#include "settings/app_theme_choice.h"
#include "support/bench_runner.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <benchmark/benchmark.h>
#include <qcoro/qcorofuture.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <ctime>
#include <memory>

namespace {

using namespace Qt::StringLiterals;
using qv::bench::run;
using qv::bench::turnLoopUntil;

// 10,000 characters holding 400 bracketed chords of 24 spellings.
QString chordChart() {
  static const QStringList chords = {u"G"_s,     u"D"_s,  u"Em"_s,    u"C"_s,  u"Am7"_s,   u"D/F#"_s,
                                     u"Bm"_s,    u"F"_s,  u"A"_s,     u"E7"_s, u"Cmaj7"_s, u"Gsus4"_s,
                                     u"Dm"_s,    u"Bb"_s, u"Fmaj7"_s, u"A7"_s, u"Em7"_s,   u"C/G"_s,
                                     u"Asus2"_s, u"B7"_s, u"Ab"_s,    u"Eb"_s, u"Gm"_s,    u"Cadd9"_s};
  QString chart = u"{title: Long}\n{key: G}\n"_s;
  int n = 0;
  while (n < 400) {
    QString line;
    for (int i = 0; i < 4; ++i, ++n) line += u'[' + chords[n % chords.size()] + u"]walking down the "_s;
    chart += line + u'\n';
  }
  while (chart.size() < 10000) chart += u"lyrics without chords go on and on\n"_s;
  return chart.left(10000);
}

struct Field {
  Field() {
    new qv::ThemeScope(&window, qv::buildAppTheme(qv::AppThemeChoice::backstage));
    auto* column = new QVBoxLayout(&window);
    field = new qv::ChartTextField;
    column->addWidget(field);
    field->setPlainText(chordChart());
    suggestions = new qv::ChordProIntellisense(field, qv::systemTimers(), {});
    window.resize(1000, 700);
    window.show();
    window.activateWindow();
    field->setFocus();
    turnLoopUntil([this] { return field->hasFocus(); });
    // A new empty line in the middle of the chart, as where one types a
    // chord.
    QTextCursor cursor = field->textCursor();
    cursor.setPosition(int(field->toPlainText().indexOf(u'\n', 4000)));
    cursor.insertText(u"\n"_s);
    field->setTextCursor(cursor);
  }
  void type(const QString& text) { field->textCursor().insertText(text); }
  void backspace() { field->textCursor().deletePreviousChar(); }

  QWidget window;
  qv::ChartTextField* field;
  qv::ChordProIntellisense* suggestions;
};

void BM_KeystrokeWithTheChordListOpen(benchmark::State& state) {
  Field f;
  f.type(u"["_s);
  if (f.suggestions->state() != qv::ChordProIntellisense::State::listOpen) state.SkipWithError("no list");
  bool typed = false;
  for (auto _ : state) {
    if (typed) {
      f.backspace();
    } else {
      f.type(u"A"_s);
    }
    typed = !typed;
    f.suggestions->popup()->repaint();
  }
  if (f.suggestions->state() != qv::ChordProIntellisense::State::listOpen) state.SkipWithError("list closed");
}
QV_BENCHMARK(BM_KeystrokeWithTheChordListOpen)->Unit(benchmark::kMillisecond);

void BM_OpeningTheChordList(benchmark::State& state) {
  Field f;
  for (auto _ : state) {
    f.type(u"["_s);
    state.PauseTiming();
    if (f.suggestions->entries().size() != 24) state.SkipWithError("chart chords not gathered");
    f.suggestions->close();
    f.backspace();
    state.ResumeTiming();
  }
}
QV_BENCHMARK(BM_OpeningTheChordList)->Unit(benchmark::kMillisecond);

void BM_CompletionTrigger(benchmark::State& state) {
  const QString chart = chordChart();
  qsizetype caret = 1;
  int found = 0;
  for (auto _ : state) {
    found += qv::chordProCompletionTrigger(chart, caret) >= 0 ? 1 : 0;
    caret = caret * 7 % chart.size() + 1;
  }
  benchmark::DoNotOptimize(found);
}
QV_BENCHMARK(BM_CompletionTrigger)->Unit(benchmark::kNanosecond);

void BM_Placement(benchmark::State& state) {
  const QRectF bounds(-40, -120, 1000, 700);
  qreal x = 0;
  for (auto _ : state) {
    x = x > 900 ? 0 : x + 37;
    benchmark::DoNotOptimize(
        qv::computeIntellisensePlacement(bounds, QRectF(x, 300, 2, 20), qv::suggestionListSize(int(x) % 12)));
  }
}
QV_BENCHMARK(BM_Placement)->Unit(benchmark::kNanosecond);

// A search page of about 1 MB: the store of a few thousand hits.
QString searchPage() {
  QString results;
  for (int i = 0; results.size() < 950000; ++i) {
    if (i) results += u',';
    results += QStringLiteral(
                   "{\"type\":\"Chords\",\"tab_access_type\":\"public\",\"song_name\":\"Song %1\","
                   "\"artist_name\":\"Artist %1\",\"tab_url\":\"https://tabs.example.com/tab/%1\","
                   "\"rating\":4.5,\"votes\":%1,\"version\":2}")
                   .arg(i);
  }
  QString json = u"{\"store\":{\"page\":{\"data\":{\"results\":["_s + results + u"]}}}}"_s;
  json.replace(u'&', u"&amp;"_s).replace(u'"', u"&quot;"_s);
  return u"<html><body><div class=\"js-store\" data-content=\""_s + json + u"\"></div></body></html>"_s;
}

QCoro::Task<qsizetype> parseOnWorker(QString page) {
  QFuture<qv::UgParseResult<QList<qv::UgResult>>> parsing =
      qv::runOnWorker([page] { return qv::parseSearch(page, u"example.com"); });
  qv::UgParseResult<QList<qv::UgResult>> parsed = co_await parsing;
  co_return parsed.value ? parsed.value->size() : 0;
}

// The UI thread's own CPU time, which a busy machine's preemption does
// not add to.
double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

void BM_ParseSearchOnAWorker(benchmark::State& state) {
  const QString page = searchPage();
  qint64 longest = 0;
  double longestCpu = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    double lastCpu = threadCpuMs();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(2);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const qint64 now = clock.elapsed();
      const double cpu = threadCpuMs();
      longest = std::max(longest, now - last);
      longestCpu = std::max(longestCpu, cpu - lastCpu);
      last = now;
      lastCpu = cpu;
    });
    tick.start();
    const qsizetype hits = run(parseOnWorker(page));
    if (hits < 1000) state.SkipWithError("the page did not parse");
  }
  state.counters["longest_ui_gap_ms"] = double(longest);
  state.counters["longest_ui_step_cpu_ms"] = longestCpu;
  state.counters["page_bytes"] = double(page.toUtf8().size());
}
QV_BENCHMARK(BM_ParseSearchOnAWorker)->Unit(benchmark::kMillisecond);

}  // namespace
