#pragma once

// Keeping a song's key, tempo, time, capo and duration fields in step with
// the metadata directives of its chart, at the level of the text: the text is
// split at "\n" and joined with "\n", so every line not edited keeps its exact
// bytes ("\r" included). Directive names are matched literally (pattern
// characters are escaped) and without regard to letter case; aliases are not
// resolved ('{t: X}' is not "title"). Nothing here fails. Every function is
// pure and may run on any thread (the database migration derives capos on
// its worker).

#include "chordpro/chart_model.h"
#include "core/plain_value.h"

#include <QString>
#include <optional>

namespace qv {

// The value of the last line '{name: value}' (trimmed; blanks only give the
// empty text, the value runs to the last "}" of the line); absent when no
// line holds the directive with a colon.
std::optional<QString> directiveValue(const QString& text, const QString& name);

// Whether some line holds the directive, with or without a value, so a bare
// '{duration}' counts.
bool hasMetadataDirective(const QString& text, const QString& name);

// Replaces the first line holding the directive (the last with
// `replaceLast`), bare or with a value, by "{name:value}" (the value as
// given). Without such a line, inserts it at the end of the chart's header:
// the leading run of directive lines whose names are letters and "_" only and
// do not open or close a section.
QString setMetadataDirective(const QString& text, const QString& name, const QString& value, bool replaceLast = false);

// The tempo dialog's result: sets "tempo" to `bpm`, and "time" to `newTime`
// when it differs from `currentTime`, the signature the chart had before.
QString applyTempoResult(const QString& text, qint64 bpm, const std::optional<QString>& currentTime,
                         const QString& newTime);

// Removes every capo line outside tab blocks ('{capo: 2}', '{Capo}',
// '{meta: capo 1}') and, unless `capo` is 0, writes "{capo: N}" where the
// first of them stood, else after the leading run of non-structural
// directive lines.
QString setSongCapo(const QString& text, int capo);

// The highest capo fret a chart keeps; higher ones are clamped to it.
inline constexpr int kMaxCapo = 11;

// The chart without its key, tempo, time, capo and duration lines: two charts
// with equal authored content differ only in those. A text without "{" comes
// back unchanged.
QString chartAuthoredContent(const QString& text);

// The capo the chart declares (its first capo, '{meta: capo N}' included),
// 1 to 11 (larger values are capped); absent when missing, not an integer,
// zero or negative.
std::optional<int> deriveSongCapo(const QString& text);

// A song's key and tempo as derived from its chart.
struct SongKeyAndTempo {
  std::optional<QString> key;
  std::optional<qint64> tempo;

  bool operator==(const SongKeyAndTempo& other) const = default;
};

// The key and tempo of the last key and tempo lines with a value. A blank key
// or missing key line gives `fallbackKey`; a missing or non-integer tempo
// ('120 bpm') gives `fallbackTempo`.
SongKeyAndTempo deriveSongKeyAndTempo(const QString& text, const std::optional<QString>& fallbackKey,
                                      std::optional<qint64> fallbackTempo);

// Band sync's merge hook for one song field. For any field but
// "chordproBody" it returns `chosen` untouched. For the chart text it returns
// `chosen` (absent or not a text: empty) with each metadata directive of
// `carried` brought over when the chosen text lacks it, or when only the
// carried side changed it since `base` (absent or not a text: no base).
std::optional<Value> reconcileSongDirectives(const QString& field, const std::optional<Value>& base,
                                             const std::optional<Value>& carried, const std::optional<Value>& chosen);

// The chart as shown: every '%{name}' in lyrics and comments (not in tab
// sections or grid rows) replaced by the song's title, artist, key or tempo or
// by the chart's own metadata (which wins), names canonicalised ('%{t}' is the
// title), unknown names by the empty text. Inserted values are not expanded
// again. A chart without any reference comes back as the same object.
ChordProSongPtr expandMetadataReferences(const ChordProSongPtr& song, const QString& title,
                                         const std::optional<QString>& artist, const std::optional<QString>& key,
                                         std::optional<qint64> tempo);

}  // namespace qv
