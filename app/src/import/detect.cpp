/*
 * Decides what an incoming text is by trying tests in a fixed order and returning at the first
 * that holds. detectFormat trims the text, looks for a reference link if it is one unbroken token,
 * then works on its lines, from a directive down to a count of bracketed chords. It asks
 * hasOnSongMetadataField twice, first for the header and later for the whole text. isLyricOnlyText
 * is a separate test that shares the line checks but not the order.
 */
#include "import/detect.h"

#include "chordpro/chordpro_parser.h"
#include "core/ecma_regex.h"
#include "core/text.h"
#include "import/chart_likeness.h"
#include "import/chord_line.h"
#include "import/directive_line.h"
#include "import/genius.h"
#include "import/import_text.h"
#include "import/onsong.h"
#include "import/section_label.h"
#include "import/tab_line.h"
#include "reference/reference_links.h"

#include <algorithm>
#include <vector>

namespace qv {
namespace {

bool isHeaderKey(const QString& key) {
  return key == u"title" || key == u"artist" || key == u"key" || key == u"tempo" || key == u"capo" || key == u"time" ||
         key == u"duration";
}

// Two chord lines, each standing over a line that is neither a chord line,
// a label nor a directive.
bool looksLikeChordOverLyrics(const std::vector<QString>& trimmed) {
  std::vector<char> chord(trimmed.size());
  for (size_t i = 0; i < trimmed.size(); ++i) chord[i] = !trimmed[i].isEmpty() && isChordLine(trimmed[i]);
  int pairs = 0;
  for (size_t i = 0; i + 1 < trimmed.size(); ++i) {
    const QString& next = trimmed[i + 1];
    // The counter is raised last in the condition, so a pair adds to it only after passing the
    // other tests.
    if (chord[i] && !next.isEmpty() && !chord[i + 1] && !standaloneNonChordBracketLabel(next) &&
        !directiveNameOf(next) && ++pairs == 2) {
      return true;
    }
  }
  return false;
}

bool looksLikeGenius(const QString& text, const std::vector<QString>& trimmed) {
  if (findAnnotationLink(text).found()) return true;
  int labels = 0;
  for (const QString& line : trimmed) {
    if (standaloneNonChordBracketLabel(line) && ++labels == 2) return true;
  }
  return false;
}

// Matches of "\[([^\]\n]{1,20})\]" whose inside is a likely chord, up to 2.
// The inside runs to the first "]" or line break after the "[", which is
// remembered across the "[" that share it.
int countChordBrackets(const QString& text) {
  int count = 0;
  qsizetype stop = -1;  // the first "]" or "\n" after the "[" being tried
  for (qsizetype i = text.indexOf(u'['); i >= 0 && count < 2; i = text.indexOf(u'[', i + 1)) {
    if (stop <= i) {
      stop = i + 1;
      while (stop < text.size() && text[stop] != u']' && text[stop] != u'\n') ++stop;
    }
    // Neither a "]" nor a line break was found up to the end, so no later "[" can match either.
    if (stop == text.size()) break;
    const qsizetype inside = stop - i - 1;
    if (text[stop] != u']' || inside < 1 || inside > 20) continue;
    if (isLikelyChord(text.mid(i + 1, inside))) ++count;
    // A bracket of fitting length is used up even if it holds no chord; the search goes on after
    // its "]".
    i = stop;
  }
  return count;
}

bool hasOnSongShape(const std::vector<QString>& trimmed) {
  // Needs at least one line, which detectFormat ensures by returning early for a blank text.
  if (!hasInlineChordBracket(trimmed.front())) return true;
  return std::any_of(trimmed.begin(), trimmed.end(),
                     [](const QString& line) { return isOnSongSectionLabel(line) && !hasInlineChordBracket(line); });
}

}  // namespace

bool hasOnSongMetadataField(const QStringList& lines, bool headerOnly) {
  static thread_local const EcmaRegex field(QStringLiteral("^([A-Za-z][A-Za-z ]{0,30}?)\\s*:\\s*(.+)$"));
  int freeLines = 0;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString line = trimShared(lines[i]);
    if (const EcmaMatch m = field.match(line); m.hasMatch()) {
      if (isHeaderKey(trimUnicode(m.capturedView(1)).toLower())) return true;
      // Another field, such as 'Album: Home', is passed over: it neither ends the header nor
      // counts as a free line.
      continue;
    }
    if (!headerOnly) continue;
    if (isBlankBookLine(line) && i + 1 < lines.size() && onSongFieldOf(trimShared(lines[i + 1]))) continue;
    if (line.isEmpty() || line.endsWith(u':') || line.startsWith(u'[') || isChordLine(line)) return false;
    if (++freeLines == 3) return false;
  }
  return false;
}

bool isLyricOnlyText(const QString& text) {
  int lyricLines = 0;
  for (const QString& raw : importLines(text)) {
    const QString line = trimShared(raw);
    if (isTabLine(line) || isChordLine(line) || isBracketedChordLine(line) || isChordProDirectiveLine(line)) {
      return false;
    }
    // Labels are passed over before the lyric test, as a long one could otherwise count as sung
    // words.
    if (standaloneNonChordBracketLabel(line) || plainSectionLabel(line)) continue;
    if (isLyricLine(line)) ++lyricLines;
  }
  return lyricLines >= 2;
}

DetectedFormat detectFormat(const QString& text) {
  const QString trimmed = trimShared(text);
  if (trimmed.isEmpty()) return DetectedFormat::empty;
  if (std::none_of(trimmed.begin(), trimmed.end(), isPatternSpace)) {
    if (spotifyTrackIdFrom(trimmed)) return DetectedFormat::spotifyLink;
    // A link that yields both a video and a playlist id counts as the video.
    if (youtubeVideoId(trimmed)) return DetectedFormat::youtubeLink;
    if (youtubePlaylistId(trimmed)) return DetectedFormat::youtubePlaylist;
  }
  const QStringList lines = importLines(trimmed);
  std::vector<QString> trimmedLines;
  trimmedLines.reserve(lines.size());
  for (const QString& line : lines) trimmedLines.push_back(trimShared(line));

  if (std::any_of(trimmedLines.begin(), trimmedLines.end(), [](const QString& l) { return directiveNameOf(l); })) {
    return DetectedFormat::chordPro;
  }
  // Only the header is read here. A 'Capo: 2' below it must not outweigh chord lines over lyrics,
  // so the whole text is searched after those tests.
  if (hasOnSongMetadataField(lines, true)) return DetectedFormat::onSong;
  if (looksLikeChordOverLyrics(trimmedLines) || hasBareTabBlock(lines)) return DetectedFormat::ultimateGuitar;
  if (looksLikeGenius(trimmed, trimmedLines)) return DetectedFormat::genius;
  if (hasOnSongMetadataField(lines)) return DetectedFormat::onSong;
  if (countChordBrackets(trimmed) < 2) return DetectedFormat::plainText;
  // Two inline chords fit both formats. A first line without one, or a section label without one,
  // speaks for OnSong; otherwise the text is ChordPro.
  return hasOnSongShape(trimmedLines) ? DetectedFormat::onSong : DetectedFormat::chordPro;
}

bool isConfidentlyDetected(DetectedFormat format) {
  return format != DetectedFormat::plainText && format != DetectedFormat::empty;
}

}  // namespace qv
