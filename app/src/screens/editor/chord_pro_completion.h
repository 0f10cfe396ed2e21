#pragma once

// What the chart field's suggestions are made of: where a "[" or "{" still
// waits for its closing bracket at the caret, the directive or chord under
// the caret, the chords the chart already uses and the chords built from a
// typed root. Pure functions of their arguments; any thread.

#include "chordpro/chord.h"
#include "chordpro/directive_reference.h"
#include "chordpro/notation.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace qv {

// The trigger search reads at most this many characters in all.
inline constexpr int kCompletionTriggerBudget = 48;

// The offset of the "[" or "{" whose suggestions apply at `caret`, or -1:
// no line break, "]", "}" or separator (blank, tab, ":") between it and
// the caret, and the rest of the line does not close it first.
int chordProCompletionTrigger(QStringView text, qsizetype caret);

// A directive or chord under the caret with the offsets of its brackets
// (start at the opening one, end just after the closing one).
struct ChordProDirectiveAtCaret {
  ChordProDirectiveInfo info;
  qsizetype start = 0;
  qsizetype end = 0;
};

// The reference row of the directive line the caret stands on, between its
// first "{" and just after its last "}" (inclusive); none otherwise or for
// a directive the reference does not describe.
std::optional<ChordProDirectiveAtCaret> chordProDirectiveAtCaret(const QString& text, qsizetype caret);

// A chord offered or explained: the parsed chord (standard notation), its
// canonical quality key and the notation it is shown in.
struct ChordSuggestion {
  Chord chord;
  QString qualityKey;
  ChordNotation notation = ChordNotation::standard;

  // The chord in the user's notation.
  QString text() const;
  // The bass note in the user's notation, or none.
  std::optional<QString> bassText() const;
};

// The chart's bracketed chords with a root and a known quality, each
// spelling once (Am7, Amin7 and G/B apart), most used first, ties in the
// order of first appearance. No limit.
QList<ChordSuggestion> chartChordSuggestions(const QString& text, ChordNotation notation);

// The suggestions for the text typed after "[": the chart chords whose
// text starts with it (ignoring case), then the typed root with each
// canonical quality's preferred spelling that starts with it. None for
// empty text, a "/", whitespace or no root letter A to H.
QList<ChordSuggestion> matchChordSuggestions(const QString& typed, const QList<ChordSuggestion>& chartChords,
                                             ChordNotation notation);

struct ChordAtCaret {
  ChordSuggestion chord;
  qsizetype start = 0;
  qsizetype end = 0;
};

// The chord whose brackets hold the caret (after the "[", not after the
// "]"), read in `notation`; none unless it has a root and a known quality.
std::optional<ChordAtCaret> chordAtCaret(const QString& text, qsizetype caret, ChordNotation notation);

}  // namespace qv
