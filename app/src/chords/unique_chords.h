#pragma once

// The chart view's capo and transpose decisions: the distinct chords as
// shown (for the chord help panel), the key that sounds when a chart is
// played with a capo, and what to store after the player changed transpose
// or capo. A chart with {capo: N} carries its chords as the shapes played
// with that capo; its {key} may name either those shapes or the sounding key,
// which the chords decide. Pure; any thread.

#include "chordpro/chart_model.h"

#include <QString>
#include <optional>
#include <vector>

namespace qv {

// The distinct chords of the chart's lyric lines and grid rows as displayed,
// in order of first appearance: written as shapes for `declaredCapo`, shown
// as shapes for `displayedCapo` (0: the sounding chords). Unparsed chords are
// left out; chords are distinct by their text.
std::vector<Chord> uniqueDisplayedChords(const ChordProSong& chart, int displayedCapo, int declaredCapo);

// The key to show as sounding for `key` played with a capo on `capo`: the key
// moved up by the capo when the chart's chords show that the key names the
// shapes (more tonic chords of the written key than of the key a capo below,
// then more diatonic chords, then the first chord is the written tonic);
// else the key unchanged. Also unchanged for an absent key, capo 0, a key
// without a root or a chart without chords. A quality counts as minor here
// when it starts with "m" but not "maj" ('m7' and 'min' are minor, 'M' is not).
std::optional<QString> soundingKeyForDisplay(const ChordProSong& chart, const std::optional<QString>& key, int capo);

// What to store after a transpose or capo change.
struct TransposeCapoSave {
  QString chartText;
  // Absent: the song's key stays as it is.
  std::optional<QString> songKey;

  bool operator==(const TransposeCapoSave& other) const = default;
};

// The chart text and song key to store. `transposedChart` is `storedChart`
// after transposeInKey(transpose, capo, key); `key` is the effective key,
// `capo` the chosen capo, `declaredCapo` the stored chart's. The chords are
// re-shaped for the chosen capo; the key directive (and the song key) follow
// the transpose, and on a capo change keep naming what they named before (see
// capoSaveKeyShift). A capo directive is written when `force` is set (the
// player changed the capo, or a setlist chose it) or the stored chart has one.
TransposeCapoSave saveTransposeCapo(bool force, const std::optional<QString>& key, const ChordProSong& transposedChart,
                                    int capo, const ChordProSong& storedChart, int declaredCapo,
                                    const std::optional<QString>& songKey, int transpose);

// The semitones by which the key directive and the song key move when the
// capo changed from `declaredCapo` to `capo`: `transpose` when it did not or
// there is no key; otherwise the shift under which the re-shaped chart, with
// the moved key and the new capo, still sounds the key that will sound.
int capoSaveKeyShift(const ChordProSong& reshapedChart, const std::optional<QString>& key, int capo,
                     const ChordProSong& storedChart, int declaredCapo, int transpose);

}  // namespace qv
