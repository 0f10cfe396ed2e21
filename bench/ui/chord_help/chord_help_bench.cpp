// The chord help's paint costs. Aims: the panel's first paint with 40
// readings in the side form, voicing memos warm, at most 4 ms; all seven
// diagrams of one chord painted into a QImage at most 0.5 ms.
#include "support/bench_runner.h"
#include "ui/chord_help/chord_help_panel.h"
#include "ui/chord_help/instrument_diagram.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <benchmark/benchmark.h>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

namespace {

using qv::ChordDiagramInstrument;

// Crosses the five qualities with the eight roots, 5 × 8 = 40 chords. The quality is the outer
// loop, so the first eight are the bare roots C to B and the ninth is "Cm".
std::vector<qv::Chord> fortyChords() {
  static const char* const roots[] = {"C", "D", "E", "F", "G", "A", "Bb", "B"};
  static const char* const qualities[] = {"", "m", "7", "maj7", "m7"};
  std::vector<qv::Chord> out;
  for (const char* quality : qualities) {
    for (const char* root : roots) out.push_back(qv::Chord::parse(QString::fromLatin1(root) + quality));
  }
  return out;
}

// Each iteration builds a new panel, shows it, renders it and deletes it, so the time is that of a
// first paint and never a repaint.
void BM_PanelFirstPaint40Readings(benchmark::State& state) {
  const std::vector<qv::Chord> chords = fortyChords();
  const qv::AppTheme theme = qv::buildAppTheme(qv::AppThemeChoice::backstage);
  const qv::ChordDiagramColors colors = qv::ChordDiagramColors::from(theme.scheme, theme.chordAccent());
  {
    // Warm the voicing memos.
    QImage warm(84, 78, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&warm);
    for (const qv::Chord& chord : chords) {
      // The chords are painted over one another at the origin and the image is thrown away; only
      // the lookups they cause matter.
      qv::paintChordDiagram(painter, {0, 0}, chord, ChordDiagramInstrument::guitar, colors, {});
    }
  }
  QWidget host;
  new qv::ThemeScope(&host, theme);
  auto* layout = new QVBoxLayout(&host);
  layout->setContentsMargins(0, 0, 0, 0);
  // Lets the host count as shown, so that layout and rendering run, without a window appearing on
  // the screen.
  host.setAttribute(Qt::WA_DontShowOnScreen);
  host.resize(230, 1400);
  QImage target(230, 1400, QImage::Format_ARGB32_Premultiplied);
  int tiles = 0;
  for (auto _ : state) {
    qv::ChordHelpPanelConfig config;
    config.chords = chords;
    auto* panel = new qv::ChordHelpPanel(std::move(config), &host);
    layout->addWidget(panel);
    host.show();
    panel->show();
    // Settles the panel's geometry at once; no event loop turns inside the iteration to deliver a
    // posted layout request.
    layout->activate();
    host.render(&target);
    benchmark::DoNotOptimize(target.bits());
    tiles = panel->tiles()->paintedTiles();
    // Takes the panel out of the host and its layout too, so the next iteration's panel does not
    // share the space with this one.
    delete panel;
  }
  // A render that painted no tile would look very fast, so it is reported as an error instead of a
  // time.
  if (tiles == 0) state.SkipWithError("no tile was painted");
  state.counters["painted_tiles"] = tiles;
}
QV_BENCHMARK(BM_PanelFirstPaint40Readings)->Unit(benchmark::kMillisecond);

void BM_SevenDiagramsOfOneChord(benchmark::State& state) {
  const qv::Chord chord = qv::Chord::parse(QStringLiteral("D/F#"));
  const qv::AppTheme theme = qv::buildAppTheme(qv::AppThemeChoice::backstage);
  const qv::ChordDiagramColors colors = qv::ChordDiagramColors::from(theme.scheme, theme.chordAccent());
  // One cell of 84 × 78 per instrument, side by side: 7 × 84 = 588 pixels wide, the last cell
  // starting at 6 × 84 = 504. An eighth instrument would fall outside the image.
  QImage image(7 * 84, 78, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (size_t i = 0; i < qv::kChordDiagramInstruments.size(); ++i) {
      qv::paintChordDiagram(painter, {84.0 * static_cast<qreal>(i), 0}, chord, qv::kChordDiagramInstruments[i], colors,
                            {});
    }
  }
}
QV_BENCHMARK(BM_SevenDiagramsOfOneChord)->Unit(benchmark::kMicrosecond);

}  // namespace
