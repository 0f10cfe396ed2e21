#pragma once

#include <QString>
#include <QStringList>

namespace qv {

// What kind of text reached the application from outside (pasted, read
// from a file or a PDF); the chart draft picks its converter by it.
enum class DetectedFormat {
  ultimateGuitar,   // chord lines above lyric lines, or a bare tab staff
  onSong,           // title and artist lines, 'Key: G' fields, 'Verse 1:' headers
  genius,           // a lyrics page copied from the Genius site
  chordPro,         // ChordPro
  spotifyLink,      // one Spotify track link or URI
  youtubeLink,      // one YouTube video link
  youtubePlaylist,  // one YouTube playlist link
  plainText,        // any other non-blank text
  empty,            // blank
};

// The format of a text: a directive line makes it ChordPro whatever else it
// holds; a single token may be a reference link; then header fields, chord
// lines over lyrics, tab staffs, Genius labels and links, and inline chords
// decide, in that order. Pure; any thread.
DetectedFormat detectFormat(const QString& text);

// Whether a text of the format may be converted without asking: all but
// plainText and empty.
bool isConfidentlyDetected(DetectedFormat format);

// The text holds no chord, tab, bracketed-chord or directive line and at
// least two lyric lines ('[Verse 1]' and 'Chorus:' labels are passed over).
bool isLyricOnlyText(const QString& text);

// Whether a line of `lines` is a header field (title, artist, key, tempo,
// capo, time, duration). With `headerOnly` the search stops at the end of an
// OnSong header: a blank line, a "...:" line, a "[" line, a chord line or a
// third free line (only a title and an artist may stand before the fields).
bool hasOnSongMetadataField(const QStringList& lines, bool headerOnly = false);

}  // namespace qv
