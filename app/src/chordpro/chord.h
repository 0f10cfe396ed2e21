#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <optional>

namespace qv {

// A chord symbol as written in a chart, always in standard notation (B is B
// natural). Immutable and pure: every function here may be called from any
// thread.
//
// A chord without a root is "unparsed": it only carries its raw text
// ('N.C.', 'x', 'am'), prints as that text and is never transposed.
class Chord {
 public:
  // Builds a chord from its five fields; code outside the chart layer makes
  // chords only through parse() and transpose().
  Chord(QString raw, std::optional<QString> root, QString quality, std::optional<QString> bass, bool preferFlats);

  // Reads a chord symbol. Never fails: text that is not a chord gives an
  // unparsed chord whose raw text is `text` as given.
  static Chord parse(const QString& text);

  // The text given to parse(), untrimmed and with its own accidental signs;
  // for a transposed chord the rebuilt text.
  const QString& raw() const { return raw_; }
  // "A" to "G" with an optional "#" or "b"; absent for an unparsed chord.
  const std::optional<QString>& root() const { return root_; }
  // Everything between root and bass exactly as written; empty when unparsed.
  const QString& quality() const { return quality_; }
  // The bass note of a slash chord, in the form of a root; absent without one.
  const std::optional<QString>& bass() const { return bass_; }
  // Whether the chord as written asks for flats when transposed.
  bool preferFlats() const { return preferFlats_; }

  // The printed form: root, quality and "/" bass, or the raw text when unparsed.
  QString text() const;
  // "Chord(" + text() + ")", for diagnostics.
  QString toString() const;

  // Moves the chord by any number of semitones. `preferFlats` chooses the
  // spelling; absent keeps the chord's own. An unparsed chord comes back
  // unchanged.
  Chord transpose(int semitones, std::optional<bool> preferFlats = std::nullopt) const;
  // The shape to finger with a capo on `capoFret`, in the chord's own spelling.
  Chord forCapo(int capoFret) const;

  // Equal when root, quality, bass and raw text are; the flat preference
  // takes no part.
  bool operator==(const Chord& other) const;

 private:
  QString raw_;
  std::optional<QString> root_;
  QString quality_;
  std::optional<QString> bass_;
  bool preferFlats_;
};

// Consistent with Chord::operator== (the flat preference is left out).
size_t qHash(const Chord& chord, size_t seed = 0);

// Transposes a key name ('G', 'Am', 'F/A') and spells the result as that key
// is spelled: minor keys (quality "m" in any letter case) and major keys each
// have their own flat keys. A key without a root comes back unchanged.
QString transposeKey(const QString& key, int semitones);

// Whether chords played in `key` should be spelled with flats; absent for C
// major, A minor and anything without a root (each chord keeps its spelling).
std::optional<bool> preferFlatsForKey(const QString& key);

// The pitch class 0..11 (C = 0) of a bare note name such as ' F♯ ' or 'Cb';
// absent for anything else ('Am', 'H', 'c').
std::optional<int> pitchClassOf(const QString& note);

// The transposition, in -5..+6, that takes the root of `fromKey` to the root
// of `toKey`; 0 when either is absent or has no root. A tritone is +6.
int signedTransposeOffset(const std::optional<QString>& fromKey, const std::optional<QString>& toKey);

// Replaces every "♯" by "#" and every "♭" by "b".
QString normalizeAccidentals(const QString& text);

}  // namespace qv

template <>
struct std::hash<qv::Chord> {
  size_t operator()(const qv::Chord& chord) const noexcept { return qv::qHash(chord); }
};
