#include "chordpro/chord.h"

#include "core/text.h"

#include <QHashFunctions>
#include <algorithm>
#include <array>

namespace qv {
namespace {

// The 21 note spellings: a letter A..G with no sign, "#" or "b". Chord
// parsing hands out these shared texts, so a parsed chart does not allocate
// one string per root.
struct Note {
  int letter;      // 0 = A .. 6 = G
  int accidental;  // 0 none, 1 sharp, 2 flat
  qsizetype length() const { return accidental == 0 ? 1 : 2; }
};

constexpr std::array<int, 7> kLetterPitch = {9, 11, 0, 2, 4, 5, 7};
constexpr std::array<int, 6> kMinorFlatKeys = {0, 2, 3, 5, 7, 10};
constexpr std::array<int, 5> kMajorFlatKeys = {1, 3, 5, 8, 10};

// By pitch class: the sharp and the flat spelling, as Note values.
constexpr std::array<Note, 12> kSharpNames = {
    {{2, 0}, {2, 1}, {3, 0}, {3, 1}, {4, 0}, {5, 0}, {5, 1}, {6, 0}, {6, 1}, {0, 0}, {0, 1}, {1, 0}}};
constexpr std::array<Note, 12> kFlatNames = {
    {{2, 0}, {3, 2}, {3, 0}, {4, 2}, {4, 0}, {5, 0}, {6, 2}, {6, 0}, {0, 2}, {0, 0}, {1, 2}, {1, 0}}};

// Literals, so that copying a spelling (as each chord copy does) touches no
// reference count.
const QString& spelling(Note note) {
  static const std::array<QString, 21> names = {
      QStringLiteral("A"),  QStringLiteral("A#"), QStringLiteral("Ab"), QStringLiteral("B"),  QStringLiteral("B#"),
      QStringLiteral("Bb"), QStringLiteral("C"),  QStringLiteral("C#"), QStringLiteral("Cb"), QStringLiteral("D"),
      QStringLiteral("D#"), QStringLiteral("Db"), QStringLiteral("E"),  QStringLiteral("E#"), QStringLiteral("Eb"),
      QStringLiteral("F"),  QStringLiteral("F#"), QStringLiteral("Fb"), QStringLiteral("G"),  QStringLiteral("G#"),
      QStringLiteral("Gb")};
  return names[note.letter * 3 + note.accidental];
}

int pitchClass(Note note) {
  static constexpr std::array<int, 3> signShift = {0, 1, 11};
  return (kLetterPitch[note.letter] + signShift[note.accidental]) % 12;
}

// "^([A-G])([#b]?)", case-sensitive; a scan because it runs for every chord.
std::optional<Note> noteAtStart(QStringView s) {
  if (s.isEmpty() || s[0] < u'A' || s[0] > u'G') return std::nullopt;
  Note note{s[0].unicode() - u'A', 0};
  if (s.size() > 1 && s[1] == u'#') note.accidental = 1;
  if (s.size() > 1 && s[1] == u'b') note.accidental = 2;
  return note;
}

// "^([A-G])([#b]?)$": exactly one note spelling.
std::optional<Note> fullNote(QStringView s) {
  auto note = noteAtStart(s);
  if (note && note->length() == s.size()) return note;
  return std::nullopt;
}

int wrapPitch(int pitch, int semitones) { return ((pitch + semitones % 12) % 12 + 12) % 12; }

bool contains(const auto& set, int pitch) { return std::find(set.begin(), set.end(), pitch) != set.end(); }

// trimUnicode, without a copy for the usual text that has nothing to trim.
QString trimmedText(const QString& text) {
  if (text.isEmpty() || (!isTrimmableSpace(text.front()) && !isTrimmableSpace(text.back()))) return text;
  return trimUnicode(text);
}

// The re-spelled note (the private shift step of transposition); a text that
// is no note spelling comes back unchanged.
QString shiftNote(const QString& note, int semitones, bool flats) {
  const auto parsed = fullNote(note);
  if (!parsed) return note;
  const int index = wrapPitch(pitchClass(*parsed), semitones);
  return spelling(flats ? kFlatNames[index] : kSharpNames[index]);
}

std::optional<int> rootPitchClassOf(const QString& key) {
  // A bare note name is its own root, so the root at the start covers both.
  const auto root = noteAtStart(normalizeAccidentals(trimmedText(key)));
  if (!root) return std::nullopt;
  return pitchClass(*root);
}

bool isMinorKey(const Chord& key) { return key.quality().toLower() == u"m"; }

}  // namespace

Chord::Chord(QString raw, std::optional<QString> root, QString quality, std::optional<QString> bass, bool preferFlats)
    : raw_(std::move(raw)),
      root_(std::move(root)),
      quality_(std::move(quality)),
      bass_(std::move(bass)),
      preferFlats_(preferFlats) {}

Chord Chord::parse(const QString& text) {
  const QString s = normalizeAccidentals(trimmedText(text));
  qsizetype end = s.size();
  std::optional<QString> bass;
  const qsizetype slash = s.lastIndexOf(u'/');
  if (slash > 0 && slash < s.size() - 1) {
    if (const auto note = fullNote(QStringView(s).mid(slash + 1))) {
      bass = spelling(*note);
      end = slash;
    }
  }
  const auto root = noteAtStart(QStringView(s).left(end));
  if (!root) return Chord(text, std::nullopt, QString(), std::nullopt, false);
  const QString& rootName = spelling(*root);
  const bool flat = rootName.contains(u'b') || (bass && bass->contains(u'b'));
  const bool sharp = rootName.contains(u'#') || (bass && bass->contains(u'#'));
  return Chord(text, rootName, QStringView(s).mid(root->length(), end - root->length()).toString(), std::move(bass),
               flat && !sharp);
}

QString Chord::text() const {
  if (!root_) return raw_;
  QString out = *root_ + quality_;
  if (bass_) out += u'/' + *bass_;
  return out;
}

QString Chord::toString() const { return QStringLiteral("Chord(") + text() + u')'; }

Chord Chord::transpose(int semitones, std::optional<bool> preferFlats) const {
  if (!root_) return *this;
  const bool flats = preferFlats.value_or(preferFlats_);
  const QString root = shiftNote(*root_, semitones, flats);
  std::optional<QString> bass;
  if (bass_) bass = shiftNote(*bass_, semitones, flats);
  QString raw = root + quality_;
  if (bass) raw += u'/' + *bass;
  return Chord(std::move(raw), root, quality_, std::move(bass), flats);
}

// The capo is reduced first so that negating it cannot overflow.
Chord Chord::forCapo(int capoFret) const { return transpose(-(capoFret % 12), preferFlats_); }

bool Chord::operator==(const Chord& other) const {
  return root_ == other.root_ && quality_ == other.quality_ && bass_ == other.bass_ && raw_ == other.raw_;
}

size_t qHash(const Chord& chord, size_t seed) {
  return qHashMulti(seed, chord.root().has_value(), chord.root().value_or(QString()), chord.quality(),
                    chord.bass().has_value(), chord.bass().value_or(QString()), chord.raw());
}

QString transposeKey(const QString& key, int semitones) {
  const Chord chord = Chord::parse(key);
  if (!chord.root()) return key;
  const int target = wrapPitch(pitchClass(*fullNote(*chord.root())), semitones);
  const bool flats = isMinorKey(chord) ? contains(kMinorFlatKeys, target) : contains(kMajorFlatKeys, target);
  return chord.transpose(semitones, flats).text();
}

std::optional<bool> preferFlatsForKey(const QString& key) {
  const Chord chord = Chord::parse(key);
  if (!chord.root()) return std::nullopt;
  const int pitch = pitchClass(*fullNote(*chord.root()));
  if (isMinorKey(chord)) {
    if (pitch == 9) return std::nullopt;
    return contains(kMinorFlatKeys, pitch);
  }
  if (pitch == 0) return std::nullopt;
  if (pitch == 6) return *chord.root() == u"Gb";
  return contains(kMajorFlatKeys, pitch);
}

std::optional<int> pitchClassOf(const QString& note) {
  const auto parsed = fullNote(normalizeAccidentals(trimmedText(note)));
  if (!parsed) return std::nullopt;
  return pitchClass(*parsed);
}

int signedTransposeOffset(const std::optional<QString>& fromKey, const std::optional<QString>& toKey) {
  if (!fromKey || !toKey) return 0;
  const auto from = rootPitchClassOf(*fromKey);
  const auto to = rootPitchClassOf(*toKey);
  if (!from || !to) return 0;
  const int d = ((*to - *from) % 12 + 12) % 12;
  return d <= 6 ? d : d - 12;
}

QString normalizeAccidentals(const QString& text) {
  constexpr char16_t sharp = u'\u266F';
  constexpr char16_t flat = u'\u266D';
  if (!text.contains(QChar(sharp)) && !text.contains(QChar(flat))) return text;
  QString out = text;
  out.replace(QChar(sharp), u'#').replace(QChar(flat), u'b');
  return out;
}

}  // namespace qv
