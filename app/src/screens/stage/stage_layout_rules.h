#pragma once

// The stage view's layout decisions that need no view: how the top strip
// folds its controls away as it narrows, and the line announcing what
// comes next in the set.
//
// Thread: any (pure).

#include "chordpro/notation.h"
#include "reading/play_context.h"

#include <QString>

namespace qv::detail {

struct StripFoldInputs {
  double availableWidth = 0;
  // The measured position counter; 0 without one.
  double counterWidth = 0;
  bool hasCounter = false;
  bool hasChordsToggle = false;
  // Not a PDF chart: the comments and text-size controls exist.
  bool textChart = true;
  bool sidebarAvailable = false;
};

// What the strip leaves out; the close button, the title block and the
// sidebar button never fold.
struct StripFold {
  bool textSize = false;
  bool counter = false;
  bool paperStage = false;
  bool metronome = false;
  bool comments = false;
  bool chords = false;
  friend bool operator==(const StripFold&, const StripFold&) = default;
};

inline constexpr double kStripBaseWidth = 72;
inline constexpr double kStripIconWidth = 44;
inline constexpr double kStripCounterGaps = 12 + 4;
inline constexpr int kSidebarMinStageWidth = 720;
inline constexpr int kSidebarWidth = 240;

// 72 + 44 per icon still shown, plus the counter and its gaps while shown.
double stripNeededWidth(const StripFoldInputs& in, const StripFold& fold);
// Folds, in order, both text-size buttons, the counter, paper stage, the
// metronome, comments and chords until the strip fits or nothing is left.
StripFold computeStripFold(const StripFoldInputs& in);

// "Break - <label>" before a break, "Last song" at the end, else "Next: "
// and the next title with its key, spelled for `notation`, in brackets.
QString peekLabel(const SetlistPlayContext& context, ChordNotation notation);

}  // namespace qv::detail
