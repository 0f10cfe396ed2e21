/*
 * Computes labels, tooltips and layout choices from the arguments alone and keeps no state, so
 * calls depend on no order. Both key texts go through one blank check and one root check before
 * they transpose and format the key in the chosen notation. The capo tooltips divide the
 * instruments: one words the stepper while the capo applies, the other gives the reason when it
 * does not. The transposition code uses the same set of capo instruments, so the two must change
 * together.
 */
#include "screens/chart_view/chart_view_texts.h"

#include "chordpro/chord.h"

#include <cmath>

namespace qv {
namespace {

// The room the control row never gives away: the title's minimum, the gap
// and the pills' reserve.
constexpr double kChartControlReserve = 24 + 10 + 150;
// Spare width wanted beyond a bare fit, so the roomy flag can only be set on a row that has not
// folded.
constexpr double kChartRoomyMargin = 32;

// A key of nothing but spaces counts as no key, so callers may dereference the key once this
// returns true.
bool chartKeyText(const std::optional<QString>& key) { return key && !key->trimmed().isEmpty(); }

}  // namespace

ChartControlLayout chartControlLayout(double arrows, double body, double saveAndSequence, double steppers) {
  // With a body of 520, 336 is available. Arrows 80, save 150 and steppers 180 need 410, which
  // does not fit, but 330 does without the arrows, so only they fold. A body of 500 leaves 316,
  // and the steppers fold too.
  const double available = body - kChartControlReserve;
  const double need = arrows + saveAndSequence + steppers;
  ChartControlLayout layout;
  // A NaN width folds as far as it can.
  if (!(need <= available)) {
    layout.fold = !(saveAndSequence + steppers <= available) ? ChartControlFold::steppers : ChartControlFold::arrows;
  }
  layout.roomy = need + kChartRoomyMargin <= available;
  return layout;
}

QSet<QString> chartInlineActions(double width, bool hasChords, bool pdfShown, bool canEdit) {
  QSet<QString> actions{QStringLiteral("perform"), QStringLiteral("metronome"), QStringLiteral("autoscroll")};
  // The limits are inclusive and independent of each other. At 600 with chords, no PDF and edit
  // rights, the set gains reference, chords and edit, while comments and notes wait for 700.
  if (width >= 560) actions.insert(QStringLiteral("reference"));
  if (hasChords && width >= 480) actions.insert(QStringLiteral("chords"));
  if (width >= 700 && !pdfShown) {
    actions.insert(QStringLiteral("comments"));
    actions.insert(QStringLiteral("notes"));
  }
  if (width >= 900 && !pdfShown) actions.insert(QStringLiteral("help"));
  if (canEdit && width >= 480) actions.insert(QStringLiteral("edit"));
  return actions;
}

QString signedOffsetText(int semitones) {
  // QString::number writes the minus itself, so only a positive value needs a sign added; zero
  // stays bare.
  return semitones > 0 ? QStringLiteral("+") + QString::number(semitones) : QString::number(semitones);
}

std::optional<QString> chartKeyDisplay(const std::optional<QString>& key, int semitones, ChordNotation notation) {
  if (!chartKeyText(key)) return std::nullopt;
  QString text = QStringLiteral("Key ") + displayKey(*key, notation);
  // A key whose text yields no root is shown as written, without an arrow, because there is
  // nothing to transpose. A whole octave still gets its arrow and "(+12)" here, unlike in the
  // setlist mark.
  if (semitones != 0 && Chord::parse(*key).root()) {
    text += QStringLiteral(" → ") + displayChord(Chord::parse(transposeKey(*key, semitones)), notation) +
            QStringLiteral(" (") + signedOffsetText(semitones) + QStringLiteral(")");
  }
  return text;
}

std::optional<SetlistValueMark> chartSetlistKeyMark(const std::optional<QString>& key, int semitones,
                                                    ChordNotation notation) {
  // The remainder is made non-negative before the test, so -12, 0 and 24 all count as unmoved,
  // while -3 becomes 9 and gets a mark.
  if (!chartKeyText(key) || ((semitones % 12) + 12) % 12 == 0 || !Chord::parse(*key).root()) return std::nullopt;
  SetlistValueMark mark;
  mark.setlistValue = displayKey(transposeKey(*key, semitones), notation);
  mark.songValue = displayKey(*key, notation);
  mark.prefix = QStringLiteral("Key ");
  mark.suffix = QStringLiteral(" (") + signedOffsetText(semitones) + QStringLiteral(")");
  return mark;
}

QString instrumentShortName(ChordDiagramInstrument instrument) {
  switch (instrument) {
    case ChordDiagramInstrument::piano: return QStringLiteral("piano");
    case ChordDiagramInstrument::ukulele:
    case ChordDiagramInstrument::ukuleleBaritone: return QStringLiteral("uke");
    default: return QStringLiteral("bass");
  }
}

QString instrumentCapoWord(ChordDiagramInstrument instrument) {
  switch (instrument) {
    case ChordDiagramInstrument::piano: return QStringLiteral("Piano");
    case ChordDiagramInstrument::ukulele:
    case ChordDiagramInstrument::ukuleleBaritone: return QStringLiteral("Ukulele");
    default: return QStringLiteral("Bass");
  }
}

// These strings are persisted, so renaming one would orphan values already saved. The switch has
// no default, which lets a compiler warn when an enumerator is added; the return after it catches
// values outside the enum.
QString storedChordHelpInstrumentValue(ChordDiagramInstrument instrument) {
  switch (instrument) {
    case ChordDiagramInstrument::guitar: return QStringLiteral("guitar");
    case ChordDiagramInstrument::piano: return QStringLiteral("piano");
    case ChordDiagramInstrument::bass4: return QStringLiteral("bass");
    case ChordDiagramInstrument::bass5: return QStringLiteral("bass5");
    case ChordDiagramInstrument::bass6: return QStringLiteral("bass6");
    case ChordDiagramInstrument::ukulele: return QStringLiteral("ukulele");
    case ChordDiagramInstrument::ukuleleBaritone: return QStringLiteral("baritone_ukulele");
  }
  return QStringLiteral("guitar");
}

// The ukuleles say "not saved" because their capo lives only in the screen's state. Each other
// instrument gets the guitar wording.
QString chartCapoTooltip(ChordDiagramInstrument shown, const QString& direction) {
  if (shown == ChordDiagramInstrument::ukulele) return QStringLiteral("Ukulele capo %1, not saved").arg(direction);
  if (shown == ChordDiagramInstrument::ukuleleBaritone) {
    return QStringLiteral("Baritone uke capo %1, not saved").arg(direction);
  }
  return QStringLiteral("Guitar capo ") + direction;
}

std::optional<QString> chartDisabledCapoTooltip(ChordDiagramInstrument shown) {
  switch (shown) {
    case ChordDiagramInstrument::guitar:
    case ChordDiagramInstrument::ukulele:
    case ChordDiagramInstrument::ukuleleBaritone: return std::nullopt;
    case ChordDiagramInstrument::piano: return QStringLiteral("No capo on piano");
    default: return QStringLiteral("No capo on bass");
  }
}

// Stops at the first comment line found; a chart without sections gives false.
bool chartHasComments(const ChordProSong& chart) {
  for (const SectionPtr& section : chart.sections()) {
    for (const LinePtr& line : section->lines()) {
      if (line->kind() == LineKind::comment) return true;
    }
  }
  return false;
}

QString chartAddLineHint() { return QStringLiteral("Right-click a line to add one."); }

QString chartTransposeKeyWarningText(bool inSetlist) {
  return inSetlist ? QStringLiteral(
                         "No key set on this song - this set's transpose is live only for this "
                         "play-through. Tap to set the key.")
                   : QStringLiteral(
                         "No key set on this song - Transpose still saves into the chart, but no Key will "
                         "be recorded. Tap to set the key.");
}

}  // namespace qv
