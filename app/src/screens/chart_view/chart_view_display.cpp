// The chart view's display commands: chord help and its instrument, the
// chords and comments switches, the text size or PDF zoom, the jumps and
// the metronome overlay's pause. They change how the chart is shown, never
// the song.

#include "screens/chart_view/chart_view_state.h"
#include "screens/chart_view/chart_view_texts.h"

#include <algorithm>

namespace qv::detail {
namespace {

constexpr double kChordHelpScrollStep = 96;

QString chartFlagText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

void ChartViewScreenState::toggleChordHelp() {
  // Both values are read before the switch flips, because recomputing can change them.
  // explainInstrumentCapo() compares them with the new ones, so it has to run after
  // recomputeChordHelp().
  const ChordDiagramInstrument before = displayedInstrument();
  const int capoBefore = displayCapo();
  chordHelpVisible_ = !chordHelpVisible_;
  recomputeChordHelp();
  Q_EMIT changed();
  explainInstrumentCapo(before, capoBefore);
  storeSetting(QStringLiteral("chord_help_visible"), chartFlagText(chordHelpVisible_));
}

void ChartViewScreenState::cycleChordHelpInstrument() {
  // With chord help hidden the first press just opens it, with the instrument left as it was.
  // Later presses move on.
  if (!chordHelpVisible_) {
    toggleChordHelp();
    return;
  }
  const ChordDiagramInstrument next = nextEnabledChordDiagramInstrument(chordHelpInstrument_, chordHelpInstruments_);
  // If the next instrument is the current one, nothing is recomputed or stored.
  if (next != chordHelpInstrument_) setChordHelpInstrument(next);
}

void ChartViewScreenState::setChordHelpInstrument(ChordDiagramInstrument instrument) {
  const ChordDiagramInstrument before = displayedInstrument();
  const int capoBefore = displayCapo();
  chordHelpInstrument_ = instrument;
  chordHelpInstrumentChosen_ = true;
  recomputeChordHelp();
  Q_EMIT changed();
  explainInstrumentCapo(before, capoBefore);
  storeSetting(QStringLiteral("chord_help_instrument"), storedChordHelpInstrumentValue(instrument));
}

// Explains a capo that seems to vanish. With guitar capo 3, a change from guitar to ukulele that
// takes the shown capo from 3 to 0 gives the message. Going between two instruments that both show
// 0 stays silent, as does a change back to guitar.
void ChartViewScreenState::explainInstrumentCapo(ChordDiagramInstrument before, int displayCapoBefore) {
  const ChordDiagramInstrument now = displayedInstrument();
  if (!chordHelpVisible_ || now == before || now == ChordDiagramInstrument::guitar || capoFret_ == 0 ||
      displayCapo() == displayCapoBefore) {
    return;
  }
  capoMessage(QStringLiteral("%1 shows the sounding chords. Guitar capo %2 is not applied.")
                  .arg(instrumentCapoWord(now), QString::number(capoFret_)));
}

void ChartViewScreenState::scrollChordHelp(int direction) {
  if (!chordHelpVisible_ || !chordHelpScroll_.attached()) return;
  // The target is held within the scroll range: from offset 50 one step up would be -46 and
  // becomes 0.
  chordHelpScroll_.jumpTo(std::clamp(chordHelpScroll_.offset() + direction * kChordHelpScrollStep, 0.0,
                                     chordHelpScroll_.maxScrollExtent()));
}

void ChartViewScreenState::toggleChords() {
  showChords_ = !showChords_;
  Q_EMIT changed();
  storeSetting(QStringLiteral("show_chords"), chartFlagText(showChords_));
}

void ChartViewScreenState::toggleComments() {
  // Counts every press, including one on a chart without comments.
  ++notesToggleSerial_;
  // The message does not end the command. The switch below still flips and is stored, even though
  // this chart has nothing to show or hide.
  if (!chartHasComments(*originalParsed_)) {
    QString text =
        QStringLiteral("No comments in this chart. A comment is a line written into the chart that everyone sees.");
    if (canEdit_) text += QStringLiteral(" ") + chartAddLineHint();
    capoMessage(text);
  }
  showComments_ = !showComments_;
  Q_EMIT changed();
  storeSetting(QStringLiteral("show_comments"), chartFlagText(showComments_));
}

void ChartViewScreenState::enlargeChart(int step) {
  if (pdfShown()) {
    // The zoom is asked to move by a quarter per step, so step -2 passes -0.5. The PDF branch
    // announces the change itself, while the text branch leaves it to textFit().
    pdfHost_->pdfZoom().zoomBy(0.25 * step);
    Q_EMIT changed();
  } else {
    autoFit_->textFit().step(step);
  }
}

void ChartViewScreenState::resetToAutoFit() {
  if (pdfShown()) {
    pdfHost_->pdfZoom().resetToFit();
    Q_EMIT changed();
  } else {
    autoFit_->resetChartTextToAuto();
  }
}

void ChartViewScreenState::jumpToChartTop() {
  // Without an attached view there is no position to move, so the jump is dropped.
  if (chartScroll_.attached()) chartScroll_.jumpTo(0);
}

void ChartViewScreenState::jumpToChartBottom() {
  if (chartScroll_.attached()) chartScroll_.jumpTo(chartScroll_.maxScrollExtent());
}

QCoro::Task<> ChartViewScreenState::reloadAfterSettingsClosed() {
  QCoro::Task<> reloading = reloadChordHelpInstrumentsEnabled();
  co_await std::move(reloading);
}

void ChartViewScreenState::togglePauseMetronome() {
  // With the metronome stopped there is nothing to pause, and the flag keeps its value.
  if (!metronome_->metronomeRunning()) return;
  metronomePaused_ = !metronomePaused_;
  Q_EMIT changed();
}

}  // namespace qv::detail
