/*
 * Ties a note to a song line by the line's normalised text, so it can be found again after lines
 * move. A song is flattened into one list of fingerprints; an anchor is a fingerprint plus the
 * count of equal ones before it, and resolving looks that pair up in a list. Texts are compared
 * exactly, so both lists must be normalised alike.
 */
#include "chordpro/note_anchor.h"

#include "core/ecma_regex.h"
#include "core/text.h"

#include <cstdlib>

namespace qv {

QString lineText(const Line& line) {
  // The casts are unchecked: a line's kind must match its class.
  switch (line.kind()) {
    case LineKind::lyric:
    case LineKind::grid:
    case LineKind::gridText: {
      QString out;
      for (const auto& segment : static_cast<const LyricLine&>(line).segments()) out += segment.lyric;
      return out;
    }
    case LineKind::comment: return static_cast<const CommentLine&>(line).text();
    case LineKind::tab: return static_cast<const TabLine&>(line).text();
    case LineKind::empty: return {};
  }
  return {};
}

QString collapseWhiteSpace(const QString& text) {
  static thread_local const EcmaRegex whiteSpace(QStringLiteral("\\s+"));
  return trimUnicode(whiteSpace.replaceAll(text, QStringLiteral(" ")));
}

QString stripChordBrackets(const QString& text) {
  static thread_local const EcmaRegex brackets(QStringLiteral("\\[[^\\]]*\\]"));
  // A blank replaces each bracket, so "Hel[G]lo" becomes "Hel lo"; an unclosed "[" stays.
  return collapseWhiteSpace(brackets.replaceAll(text, QStringLiteral(" ")));
}

QStringList songLineFingerprints(const ChordProSong& song) {
  QStringList out;
  for (const auto& section : song.sections()) {
    // Empty lines get an entry too, which keeps list indexes equal to line positions counted
    // across sections.
    for (const auto& line : section->lines()) out << stripChordBrackets(lineText(*line)).toLower();
  }
  return out;
}

NoteAnchor anchorForLine(const QStringList& fingerprints, qsizetype lineIndex) {
  if (lineIndex < 0 || lineIndex >= fingerprints.size()) return {};
  const QString& text = fingerprints[lineIndex];
  // For {"a", "b", "a"}, index 2 gives occurrence 1.
  int occurrence = 0;
  for (qsizetype i = 0; i < lineIndex; ++i) {
    if (fingerprints[i] == text) ++occurrence;
  }
  return {occurrence, text};
}

std::optional<qsizetype> resolveNoteAnchor(int occurrence, const QString& text, const QStringList& fingerprints,
                                           std::optional<qsizetype> pinnedLine) {
  std::vector<qsizetype> matches;
  for (qsizetype i = 0; i < fingerprints.size(); ++i) {
    if (fingerprints[i] == text) matches.push_back(i);
  }
  if (matches.empty()) return std::nullopt;
  // The sign test comes first because a negative value would turn huge in the cast.
  if (occurrence >= 0 && static_cast<size_t>(occurrence) < matches.size()) return matches[occurrence];
  if (!pinnedLine) return matches.back();
  qsizetype nearest = matches.front();
  for (const qsizetype match : matches) {
    // Strictly nearer only, so the earlier match wins a tie.
    if (std::llabs(match - *pinnedLine) < std::llabs(nearest - *pinnedLine)) nearest = match;
  }
  return nearest;
}

}  // namespace qv
