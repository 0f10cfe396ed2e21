/*
 * Turns plain inputs into layout decisions: computeStripFold hides controls one by one, asking
 * stripNeededWidth before each step whether the rest now fits, and peekLabel words the line on
 * what follows in the set.
 */
#include "screens/stage/stage_layout_rules.h"

#include "reading/effective_song_key.h"

namespace qv::detail {

double stripNeededWidth(const StripFoldInputs& in, const StripFold& fold) {
  int icons = 1;  // close
  if (in.hasChordsToggle && !fold.chords) ++icons;
  if (in.textChart) {
    if (!fold.comments) ++icons;
    if (!fold.textSize) icons += 2;
  }
  if (!fold.metronome) ++icons;
  if (!fold.paperStage) ++icons;
  if (in.sidebarAvailable) ++icons;
  // A text chart with chords toggle and sidebar button shows 8 icons unfolded: 72 + 44 * 8 = 424.
  double needed = kStripBaseWidth + kStripIconWidth * icons;
  if (in.hasCounter && !fold.counter) needed += in.counterWidth + kStripCounterGaps;
  return needed;
}

StripFold computeStripFold(const StripFoldInputs& in) {
  StripFold fold;
  bool* const order[] = {&fold.textSize,  &fold.counter,  &fold.paperStage,
                         &fold.metronome, &fold.comments, &fold.chords};
  const bool exists[] = {in.textChart, in.hasCounter, true, true, in.textChart, in.hasChordsToggle};
  // Continuing that example, 400 available folds only the text size, leaving 6 icons and 336.
  // Controls that don't exist are skipped and stay unmarked.
  for (size_t i = 0; i < std::size(order); ++i) {
    if (stripNeededWidth(in, fold) <= in.availableWidth) break;
    if (exists[i]) *order[i] = true;
  }
  return fold;
}

QString peekLabel(const SetlistPlayContext& context, ChordNotation notation) {
  if (const std::optional<QString> label = context.upcomingBreakLabel()) {
    return QStringLiteral("Break - ") + *label;
  }
  const int next = context.index() + 1;
  if (next >= context.entries().size()) return QStringLiteral("Last song");
  const SetlistPlayEntry& entry = context.entries().at(next);
  std::optional<QString> key = entry.entry.keyOverride;
  // An empty override counts as none and falls back to the song's own key.
  if (!key || key->isEmpty()) key = effectiveSongKey(entry.song.toSummary());
  if (!key || key->isEmpty()) return QStringLiteral("Next: ") + entry.song.title;
  return QStringLiteral("Next: %1 (%2)").arg(entry.song.title, displayKey(*key, notation));
}

}  // namespace qv::detail
