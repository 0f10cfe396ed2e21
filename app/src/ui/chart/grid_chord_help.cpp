/*
 * Builds a fixed-size chord panel inside a dialog, waits until the dialog is closed, and keeps the
 * panel's config in step with the instrument picked. Each pick comes back through a callback in
 * that config, which builds a fresh config for the same chord and sets it on the panel.
 */
#include "ui/chart/grid_chord_help.h"

#include "ui/chord_help/chord_help_panel.h"
#include "ui/dialog_route.h"
#include "ui/qv_dialog.h"

#include <QPointer>
#include <QVBoxLayout>

namespace qv {

namespace {

constexpr QSize kContentSize{360, 163};

ChordHelpPanelConfig panelConfig(const Chord& chord, ChordDiagramInstrument instrument) {
  ChordHelpPanelConfig config;
  config.chords = {chord};
  config.vertical = false;
  config.instrument = instrument;
  config.enabledInstruments = {ChordDiagramInstrument::guitar, ChordDiagramInstrument::piano,
                               ChordDiagramInstrument::bass4};
  return config;
}

// Hands the panel its new instrument whenever one is picked.
void followPicks(ChordHelpPanel* panel, const Chord& chord) {
  ChordHelpPanelConfig config = panel->config();
  // The callback is stored in the panel's own config, so it holds the panel weakly and does
  // nothing once the panel is destroyed.
  QPointer<ChordHelpPanel> guard(panel);
  config.onInstrumentChanged = [guard, chord](ChordDiagramInstrument picked) {
    if (!guard) return;
    ChordHelpPanelConfig next = panelConfig(chord, picked);
    // A config from panelConfig() carries no callback, so the current one is handed on; without it
    // the next pick would no longer get here.
    next.onInstrumentChanged = guard->config().onInstrumentChanged;
    guard->setConfig(std::move(next));
  };
  panel->setConfig(std::move(config));
}

}  // namespace

QCoro::Task<> showGridChordHelp(QWidget* context, Chord chord) {
  // The builder keeps its own copy of the chord and so does not depend on when the route calls it.
  std::function<QWidget*(DialogCloser<bool>)> build = [chord](DialogCloser<bool> closer) -> QWidget* {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("grid-chord-help"));
    content->setFixedSize(kContentSize);
    auto* panel = new ChordHelpPanel(panelConfig(chord, ChordDiagramInstrument::guitar), content);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    panel->setFixedSize(kContentSize);
    layout->addWidget(panel);
    followPicks(panel, chord);
    QvDialogSpec spec;
    spec.title = QStringLiteral("Chord help");
    spec.content = content;
    spec.onCancel = [closer] { closer.dismiss(); };
    spec.confirmKey = DialogConfirmKey::enter;
    spec.cancelShortcut = QStringLiteral("Esc");
    spec.width = QvDialogWidth::intrinsic;
    spec.titleSize = QvDialogTitleSize::standard;
    return new QvDialog(std::move(spec));
  };
  QCoro::Task<std::optional<bool>> shown = showDialogRoute<bool>(context, std::move(build));
  // The answer is dropped, since callers wait only for the dialog to end.
  co_await shown;
}

}  // namespace qv
