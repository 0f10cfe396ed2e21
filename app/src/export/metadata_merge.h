#pragma once

#include <QString>

namespace qv {

struct Song;

// The first line of the chart view's clipboard text, by which the song
// editor knows the text as its own.
inline constexpr QStringView kOwnClipboardHeader = u"# Quorvella chart-view clipboard export";

// The song's chart with the song's own fields as header directives, in the
// order title, artist, key, tempo, x_spotify, x_youtube, x_audio: each only
// when the field has a value and the chart has no directive of that name.
// With any header, the headers, a blank line and the chart unchanged; else
// the chart byte for byte. Importing the result gives the fields back. Pure;
// any thread.
QString mergeMetadataForExport(const Song& song);

// kOwnClipboardHeader, "\n" and mergeMetadataForExport of the song.
QString mergeMetadataForClipboardExport(const Song& song);

// The text starts with kOwnClipboardHeader once its leading white space is
// removed.
bool isOwnClipboardExport(const QString& text);

}  // namespace qv
