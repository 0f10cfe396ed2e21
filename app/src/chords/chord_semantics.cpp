/*
 * Resolves a written chord quality to a row number in one constant table and answers each question
 * from that row. Two hash maps, built together on first use, lead from keys and from spellings to
 * rows. A spelling is cleaned of signs and parentheses and checked for a capital M before it is
 * lower-cased and looked up. The interval, name and spelling lookups try the text as a key first;
 * normalizeQuality goes straight to the spellings.
 */
#include "chords/chord_semantics.h"

#include "core/ecma_regex.h"
#include "core/text.h"

#include <QHash>
#include <array>

namespace qv {
namespace {

struct QualityRow {
  const char16_t* key;
  // Semitones folded into one octave, so a ninth is stored as 2. Unused places are filled with 0,
  // which looks like a root.
  std::array<int, 6> intervals;
  // Tells real entries from the filling: the power chord {0, 7} has count 2, though the array
  // holds six.
  int intervalCount;
  const char16_t* name;
  const char16_t* preferred;
  // Accepted lower-case spellings, ended by nullptr.
  std::array<const char16_t*, 8> spellings;
};

// clang-format off
constexpr QualityRow kQualities[] = {
    {u"maj", {0, 4, 7}, 3, u"major", u"", {u"", u"major", u"ma", u"maj"}},
    {u"min", {0, 3, 7}, 3, u"minor", u"m", {u"m", u"mi", u"min", u"minor", u"-"}},
    {u"7", {0, 4, 7, 10}, 4, u"dominant seventh", u"7", {u"7", u"dom7", u"dom"}},
    {u"maj7", {0, 4, 7, 11}, 4, u"major seventh", u"maj7", {u"maj7", u"ma7", u"major7", u"delta", u"delta7"}},
    {u"min7", {0, 3, 7, 10}, 4, u"minor seventh", u"m7", {u"m7", u"mi7", u"min7", u"-7"}},
    {u"dim", {0, 3, 6}, 3, u"diminished", u"dim", {u"dim", u"o"}},
    {u"dim7", {0, 3, 6, 9}, 4, u"diminished seventh", u"dim7", {u"dim7", u"o7"}},
    {u"m7b5", {0, 3, 6, 10}, 4, u"half-diminished", u"m7b5",
     {u"m7b5", u"min7b5", u"mi7b5", u"-7b5", u"m7(b5)", u"halfdim", u"halfdim7"}},
    {u"aug", {0, 4, 8}, 3, u"augmented", u"aug", {u"aug", u"+", u"#5"}},
    {u"aug7", {0, 4, 8, 10}, 4, u"augmented seventh", u"aug7", {u"aug7", u"7#5", u"+7"}},
    {u"sus4", {0, 5, 7}, 3, u"suspended fourth", u"sus4", {u"sus", u"4", u"sus4"}},
    {u"sus2", {0, 2, 7}, 3, u"suspended second", u"sus2", {u"sus2"}},
    {u"7sus4", {0, 5, 7, 10}, 4, u"dominant seventh suspended fourth", u"7sus4", {u"7sus4", u"7sus"}},
    {u"5", {0, 7}, 2, u"power chord", u"5", {u"5"}},
    {u"6", {0, 4, 7, 9}, 4, u"sixth", u"6", {u"6", u"maj6", u"ma6"}},
    {u"min6", {0, 3, 7, 9}, 4, u"minor sixth", u"m6", {u"m6", u"min6", u"mi6", u"-6"}},
    {u"69", {0, 2, 4, 7, 9}, 5, u"six-nine", u"6/9", {u"6/9", u"69", u"6add9"}},
    {u"add9", {0, 2, 4, 7}, 4, u"added ninth", u"add9", {u"add9", u"add2"}},
    {u"madd9", {0, 2, 3, 7}, 4, u"minor added ninth", u"madd9", {u"madd9", u"minadd9", u"m(add9)", u"madd2"}},
    {u"9", {0, 2, 4, 7, 10}, 5, u"dominant ninth", u"9", {u"9", u"dom9"}},
    {u"maj9", {0, 2, 4, 7, 11}, 5, u"major ninth", u"maj9", {u"maj9", u"ma9"}},
    {u"min9", {0, 2, 3, 7, 10}, 5, u"minor ninth", u"m9", {u"m9", u"min9", u"mi9", u"-9"}},
    {u"7b9", {0, 1, 4, 7, 10}, 5, u"dominant flat ninth", u"7b9", {u"7b9"}},
    {u"7#9", {0, 3, 4, 7, 10}, 5, u"dominant sharp ninth", u"7#9", {u"7#9"}},
    {u"11", {0, 2, 4, 5, 7, 10}, 6, u"eleventh", u"11", {u"11"}},
    {u"maj11", {0, 2, 4, 5, 7, 11}, 6, u"major eleventh", u"maj11", {u"maj11"}},
    {u"min11", {0, 2, 3, 5, 7, 10}, 6, u"minor eleventh", u"m11", {u"m11", u"min11", u"-11"}},
    {u"13", {0, 2, 4, 7, 9, 10}, 6, u"thirteenth", u"13", {u"13"}},
    {u"maj13", {0, 2, 4, 7, 9, 11}, 6, u"major thirteenth", u"maj13", {u"maj13"}},
    {u"min13", {0, 2, 3, 7, 9, 10}, 6, u"minor thirteenth", u"m13", {u"m13", u"min13", u"-13"}},
    {u"minmaj7", {0, 3, 7, 11}, 4, u"minor-major seventh", u"m(maj7)",
     {u"minmaj7", u"mmaj7", u"mm7", u"m(maj7)", u"min(maj7)"}},
};
// clang-format on

QString text(const char16_t* s) { return QStringView(s).toString(); }

struct QualityIndex {
  // In table order, so a row number indexes this list and kQualities alike.
  QStringList keys;
  QHash<QString, int> byKey;
  QHash<QString, int> bySpelling;
};

// The static is initialised once, even when several threads make the first call; afterwards it is
// only read.
const QualityIndex& qualityIndex() {
  static const QualityIndex index = [] {
    QualityIndex out;
    for (int i = 0; i < int(std::size(kQualities)); ++i) {
      const QualityRow& row = kQualities[i];
      out.keys.append(text(row.key));
      out.byKey.insert(text(row.key), i);
      for (const char16_t* spelling : row.spellings) {
        if (!spelling) break;
        // Inserting replaces an earlier entry, so a spelling listed in two rows would resolve to
        // the later one. Spellings have to be lower case, since the lookup lower-cases its input.
        out.bySpelling.insert(text(spelling), i);
      }
    }
    return out;
  }();
  return index;
}

QString replaceSigns(QString s) {
  // With these replacements "Δ7" becomes "delta7", "ø7" becomes "halfdim7" and "°7" becomes "o7",
  // all listed spellings.
  s.replace(u'\u0394', QStringLiteral("delta"))
      .replace(u'\u00B0', u'o')
      .replace(u'\u00F8', QStringLiteral("halfdim"))
      .replace(u'\u266F', u'#')
      .replace(u'\u266D', u'b')
      .replace(u'\u2013', u'-')
      .replace(u'\u2014', u'-');
  return s;
}

std::optional<int> normalizedRow(const QString& quality) {
  QString s = replaceSigns(trimUnicode(quality));
  // Only a pair around the whole text is removed: "(m7)" becomes "m7", while "m(maj7)" keeps its
  // parentheses and matches as listed.
  if (s.size() > 1 && s.startsWith(u'(') && s.endsWith(u')')) s = trimUnicode(QStringView(s).mid(1, s.size() - 2));
  static thread_local const EcmaRegex capitalMajor(QStringLiteral("^M\\d*$"));
  // Has to come before lower-casing, which would turn "M7" into the minor "m7". "M7" becomes
  // "maj7"; its small m ends the recursion.
  if (capitalMajor.hasMatch(s)) return normalizedRow(QStringLiteral("maj") + s.mid(1));
  // "Madd9" is looked up as "add9"; lower-cased as a whole it would match "madd9", the minor
  // chord.
  if (s.startsWith(u"Madd")) return normalizedRow(s.mid(1));
  const auto& bySpelling = qualityIndex().bySpelling;
  const auto found = bySpelling.constFind(s.toLower());
  if (found == bySpelling.cend()) return std::nullopt;
  return *found;
}

// A key is looked up as it stands, anything else normalised first.
std::optional<int> rowOf(const QString& quality) {
  // Each key is also a spelling of its own row, so this finds the same row as normalising would,
  // without the trimming and pattern match.
  const auto& byKey = qualityIndex().byKey;
  const auto found = byKey.constFind(quality);
  if (found != byKey.cend()) return *found;
  return normalizedRow(quality);
}

}  // namespace

std::optional<QString> normalizeQuality(const QString& quality) {
  const auto row = normalizedRow(quality);
  if (!row) return std::nullopt;
  return qualityIndex().keys[*row];
}

std::optional<std::span<const int>> intervalsFor(const QString& quality) {
  const auto row = rowOf(quality);
  if (!row) return std::nullopt;
  const QualityRow& r = kQualities[*row];
  // The length comes from the count, so the filling zeros stay outside the span.
  return std::span<const int>(r.intervals.data(), size_t(r.intervalCount));
}

std::optional<QString> qualityDisplayName(const QString& quality) {
  const auto row = rowOf(quality);
  if (!row) return std::nullopt;
  return text(kQualities[*row].name);
}

// Goes through the row, so any spelling ends in the same form: "-7" and "mi7" both give "m7".
std::optional<QString> preferredQualitySpelling(const QString& quality) {
  const auto row = rowOf(quality);
  if (!row) return std::nullopt;
  return text(kQualities[*row].preferred);
}

const QStringList& canonicalQualities() { return qualityIndex().keys; }

int detail::distinctQualitySpellingCount() { return int(qualityIndex().bySpelling.size()); }

}  // namespace qv
