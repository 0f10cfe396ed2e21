#pragma once

#include <QString>
#include <optional>

namespace qv {

// Text in the OnSong app's shape: a title line, an artist line, 'Key: G'
// header fields, 'Verse 1:' section headers, inline bracketed chords.
// Pure; any thread.

// A 'Key: G' field: the key (a letter, then up to 30 letters, spaces or
// parentheses) and the value, both trimmed.
struct OnSongField {
  QString key;
  QString value;
};
// The field of a line of the shape "Key : value"; none otherwise.
std::optional<OnSongField> onSongFieldOf(const QString& line);
// "Book:" with nothing after it, any letter case.
bool isBlankBookLine(const QString& line);
// The label of a section header, 1 to 40 characters and a final ":"
// ('Verse 1:' gives "Verse 1"), trimmed; none otherwise.
std::optional<QString> onSongSectionLabelOf(const QString& line);
// The line is a section header: 'Verse 1:' is, 41 characters and ":" or a
// lone ":" are not.
bool isOnSongSectionLabel(const QString& line);

// The OnSong text as ChordPro: the leading title and artist lines and
// header fields become directives (fields the map does not know become
// comments), section headers open sections, the body is copied and then
// chord lines over lyrics are merged. A final "\n" reads as one more blank
// body line.
QString convertOnSongToChordPro(const QString& text);

}  // namespace qv
