/*
 * Parses each chart and flattens its sections into a list of searchable lines, keeping both the
 * readable text and a lower-cased copy. A chart without such lines still gets its key, with an
 * empty list.
 */
#include "chordpro/lyrics_search_text.h"

#include "chordpro/chordpro_parser.h"
#include "chordpro/note_anchor.h"

namespace qv {
namespace {

// Lyrics and comments are searched; tabs and blank lines are not.
bool isSearchable(const Line& line) {
  switch (line.kind()) {
    case LineKind::lyric:
    case LineKind::grid:
    case LineKind::gridText:
    case LineKind::comment: return true;
    case LineKind::tab:
    case LineKind::empty: return false;
  }
  return false;
}

QList<LyricsSearchEntry> entriesOf(const QString& chart) {
  QList<LyricsSearchEntry> entries;
  const auto song = parseChordPro(chart);
  for (const auto& section : song->sections()) {
    for (const auto& line : section->lines()) {
      if (!isSearchable(*line)) continue;
      QString text = lineText(*line);
      // Braces evaluate from left to right, so the lower-cased copy is made before `text` is moved
      // away. Swapping the two would fold an emptied string.
      entries.append({text.toLower(), std::move(text)});
    }
  }
  return entries;
}

}  // namespace

QHash<QString, QList<LyricsSearchEntry>> lyricsSearchText(const QHash<QString, QString>& charts) {
  QHash<QString, QList<LyricsSearchEntry>> out;
  out.reserve(charts.size());
  for (auto it = charts.constBegin(); it != charts.constEnd(); ++it) out.insert(it.key(), entriesOf(it.value()));
  return out;
}

}  // namespace qv
