/*
 * Writes a song's fields in front of its chart as directives, parsing the chart first to learn
 * which ones it already has, and marks and recognises the clipboard form by its first line.
 */
#include "export/metadata_merge.h"

#include "chordpro/chart_model.h"
#include "chordpro/chordpro_parser.h"
#include "core/text.h"
#include "records/song.h"

namespace qv {

QString mergeMetadataForExport(const Song& song) {
  const ChordProSongPtr chart = parseChordPro(song.chordproBody);
  const OrderedMap<QString, QString>& metadata = chart->metadata();
  QString headers;
  auto add = [&](const char* name, const std::optional<QString>& value) {
    const QString directive = QString::fromLatin1(name);
    // The chart wins over the field: with title "A", key "G" and a chart holding {key: D}, only
    // {title: A} is added.
    if (!value || value->isEmpty() || metadata.contains(directive)) return;
    headers += u'{' + directive + QStringLiteral(": ") + *value + QStringLiteral("}\n");
  };
  add("title", song.title);
  add("artist", song.artist);
  add("key", song.songKey);
  add("tempo", song.tempo ? std::optional<QString>(QString::number(*song.tempo)) : std::nullopt);
  add("x_spotify", song.spotifyUrl);
  add("x_youtube", song.youtubeUrl);
  add("x_audio", song.audioUrl);
  // Returning here keeps the separating blank line off a chart that gained no header.
  if (headers.isEmpty()) return song.chordproBody;
  return headers + u'\n' + song.chordproBody;
}

QString mergeMetadataForClipboardExport(const Song& song) {
  return kOwnClipboardHeader.toString() + u'\n' + mergeMetadataForExport(song);
}

bool isOwnClipboardExport(const QString& text) { return trimUnicodeLeft(text).startsWith(kOwnClipboardHeader); }

}  // namespace qv
