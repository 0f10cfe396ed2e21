#pragma once

// The chart view's texts and layout decisions that depend on values only:
// the key pill's label, the setlist marks, the capo tooltips, the
// instrument words, which top-bar actions stand inline and how the control
// row folds. Pure.

#include "chordpro/chart_model.h"
#include "chordpro/notation.h"
#include "ui/chord_help/chord_diagram_instrument.h"
#include "ui/setlist_value_mark.h"

#include <QSet>
#include <QString>
#include <optional>

namespace qv {

// How far the control row has folded into the menu.
enum class ChartControlFold { none, arrows, steppers };

struct ChartControlLayout {
  ChartControlFold fold = ChartControlFold::none;
  // There is room for the metronome settings button.
  bool roomy = false;
  bool operator==(const ChartControlLayout&) const = default;
};

// The arrows' width `arrows`, the body width, the save control with the
// sequence `saveAndSequence` and the steppers' width: the fold and the
// roomy flag.
ChartControlLayout chartControlLayout(double arrows, double body, double saveAndSequence, double steppers);

// The top-bar actions that stand inline at the header width `width`.
QSet<QString> chartInlineActions(double width, bool hasChords, bool pdfShown, bool canEdit);

// "+2", "-3", "0".
QString signedOffsetText(int semitones);

// "Key G", "Key G → A (+2)"; none for a song without a key.
std::optional<QString> chartKeyDisplay(const std::optional<QString>& key, int semitones, ChordNotation notation);

// G struck, A emphasised, " (+2)"; none without a key, at a multiple of 12
// or for a key without a root.
std::optional<SetlistValueMark> chartSetlistKeyMark(const std::optional<QString>& key, int semitones,
                                                    ChordNotation notation);

// "piano", "uke", "bass": the instrument in the capo pill.
QString instrumentShortName(ChordDiagramInstrument instrument);
// "Piano", "Ukulele", "Bass": the instrument in the capo explanation.
QString instrumentCapoWord(ChordDiagramInstrument instrument);
// The stored value of "chord_help_instrument".
QString storedChordHelpInstrumentValue(ChordDiagramInstrument instrument);

// The capo stepper's tooltip for `direction` ("up", "down").
QString chartCapoTooltip(ChordDiagramInstrument shown, const QString& direction);
// Why the capo stepper is disabled; none while the capo applies.
std::optional<QString> chartDisabledCapoTooltip(ChordDiagramInstrument shown);

// Some section holds a comment line.
bool chartHasComments(const ChordProSong& chart);
// The hint after a notes or comments explanation for a user who may edit.
QString chartAddLineHint();

// The transposition stepper's warning for a keyless song with chords.
QString chartTransposeKeyWarningText(bool inSetlist);

}  // namespace qv
