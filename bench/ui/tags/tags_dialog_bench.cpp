// The tags dialog over a palette of 300 tags for 50 songs: from the call to
// the dialog's first frame painted (aim: 16 ms), and one typed character of
// chip filtering with the relayout and repaint it posts (aim: 2 ms).
#include "support/bench_runner.h"
#include "ui/dialog_route.h"
#include "ui/foundation/navigator.h"
#include "ui/qv_dialog.h"
#include "ui/tags/tags_dialog.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <memory>

namespace {

using qv::bench::turnLoopUntil;

constexpr int kPaletteTags = 300;
constexpr int kTaggedSongs = 50;

qv::TagsDialogInputs bigInputs() {
  QList<qv::SongSummary> songs;
  for (int i = 0; i < kPaletteTags; ++i) {
    qv::SongSummary s;
    s.id = QStringLiteral("p%1").arg(i);
    s.tags = {QStringLiteral("Tag number %1").arg(i)};
    songs.append(s);
  }
  qv::TagsDialogInputs inputs;
  inputs.bandTags = qv::BandTags::of(songs);
  for (int i = 0; i < kTaggedSongs; ++i) {
    inputs.songTags.append({QStringLiteral("Tag number %1").arg(i % 20), QStringLiteral("Tag number %1").arg(i)});
  }
  return inputs;
}

struct DialogHost {
  DialogHost() {
    window = std::make_unique<QWidget>();
    new qv::ThemeScope(window.get(), qv::buildAppTheme(qv::AppThemeChoice::backstage));
    home = new QWidget;
    navigator = new qv::Navigator(home);
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(navigator);
    window->resize(1000, 800);
    window->show();
    QApplication::processEvents();
  }
  qv::QvDialog* dialog() const {
    auto* route = qobject_cast<qv::DialogRoute*>(navigator->currentRoute());
    return route ? qobject_cast<qv::QvDialog*>(route->dialog()) : nullptr;
  }
  void open(const qv::TagsDialogInputs& inputs) {
    pending = std::make_unique<QCoro::Task<std::optional<qv::TagsDialogResult>>>(qv::showTagsDialog(home, inputs));
    // The route opens at once; the turns after it lay the dialog out and
    // paint it into the window's backing store: its first frame.
    FramePainted painted(dialog());
    while (!painted.seen) QCoreApplication::processEvents();
  }

  // Sees the dialog's first paint.
  struct FramePainted : QObject {
    explicit FramePainted(QWidget* target) { target->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint) seen = true;
      return QObject::eventFilter(watched, event);
    }
    bool seen = false;
  };

  void close() {
    if (qv::QvDialog* d = dialog()) d->cancelFromKeyboard();
    turnLoopUntil([this] { return !dialog(); });
    pending.reset();
    // The closed dialog's widgets go now, not during the next opening.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  std::unique_ptr<QWidget> window;
  QWidget* home;
  qv::Navigator* navigator;
  std::unique_ptr<QCoro::Task<std::optional<qv::TagsDialogResult>>> pending;
};

void BM_TagsDialogOpenToFirstFrame(benchmark::State& state) {
  DialogHost host;
  const qv::TagsDialogInputs inputs = bigInputs();
  for (auto _ : state) {
    host.open(inputs);
    state.PauseTiming();
    host.close();
    state.ResumeTiming();
  }
}
QV_BENCHMARK(BM_TagsDialogOpenToFirstFrame)->Unit(benchmark::kMillisecond);

// `withFrame`: also the turn after the key, which lays the dialog out and
// paints the chips that now show.
void typeIntoTheFilter(benchmark::State& state, bool withFrame) {
  DialogHost host;
  host.open(bigInputs());
  auto* body = host.dialog()->findChild<qv::TagsDialogBody*>();
  QLineEdit* field = body->field();
  field->setText(QStringLiteral("tag number 1"));
  QCoreApplication::processEvents();
  bool typeDigit = true;
  for (auto _ : state) {
    QKeyEvent press(QEvent::KeyPress, typeDigit ? Qt::Key_2 : Qt::Key_Backspace, Qt::NoModifier,
                    typeDigit ? QStringLiteral("2") : QString());
    QApplication::sendEvent(field, &press);
    if (withFrame) QCoreApplication::processEvents();
    typeDigit = !typeDigit;
  }
  host.close();
}

void BM_TagsDialogOneKeystrokeOfFiltering(benchmark::State& state) { typeIntoTheFilter(state, false); }
QV_BENCHMARK(BM_TagsDialogOneKeystrokeOfFiltering)->Unit(benchmark::kMicrosecond);

void BM_TagsDialogOneKeystrokeWithItsFrame(benchmark::State& state) { typeIntoTheFilter(state, true); }
QV_BENCHMARK(BM_TagsDialogOneKeystrokeWithItsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
