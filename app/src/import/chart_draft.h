#pragma once

#include "core/ordered_map.h"
#include "import/detect.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>
#include <optional>

namespace qv {

class SpotifyMetadataService;
class YoutubeMetadataService;

// What every importer hands on: the chart as ChordPro with the song's fields
// and reference links read from it. A value; any thread.
struct SongDraft {
  // The import changed the text beyond converting its format (furniture
  // removed, lyrics restructured).
  bool structureChanged = false;
  // Empty when unknown.
  QString title{};
  QString artist{};
  // The key directive as written.
  std::optional<QString> key{};
  std::optional<qint64> tempo{};
  std::optional<qint64> durationSeconds{};
  // Empty for a draft made from a link.
  QString chordPro{};
  std::optional<QString> spotifyUrl{};
  std::optional<QString> audioUrl{};
  // A video or playlist link.
  std::optional<QString> youtubeUrl{};
  // A Spotify track's title was found, so a YouTube search may be offered.
  bool suggestYoutubeSearch = false;
  friend bool operator==(const SongDraft&, const SongDraft&) = default;
};

// The one empty draft: nothing known, nothing changed.
const SongDraft& emptySongDraft();

// A chart with its reference directives taken out and their links
// validated. A value; any thread.
struct ReferenceLinkHarvest {
  // The chart without its reference directive lines; the very same text
  // when none was removed.
  QString text{};
  bool changed = false;
  std::optional<QString> spotifyUrl{};
  std::optional<QString> youtubeUrl{};
  std::optional<QString> audioUrl{};
  // The directives whose non-blank value failed validation, in the order
  // "x_spotify", "x_youtube", "x_audio".
  QStringList rejected{};
  friend bool operator==(const ReferenceLinkHarvest&, const ReferenceLinkHarvest&) = default;
};

// Links longer than this are never accepted.
inline constexpr qsizetype kMaxReferenceLinkLength = 2048;

// The draft of `text` read as `format`, through that format's converter.
// Pure and total; any thread.
SongDraft buildChartDraft(DetectedFormat format, const QString& text);

// buildChartDraft, and for a single Spotify or YouTube link the title (and
// artist) its metadata service knows. The services never fail; a link
// without metadata gives empty title and artist. UI thread; the services
// must outlive the task.
QCoro::Task<SongDraft> resolveChartDraft(DetectedFormat format, QString text, SpotifyMetadataService& spotifyMetadata,
                                         YoutubeMetadataService& youtubeMetadata);

// Takes the x_spotify, x_youtube and x_audio directive lines out of
// `text` (those inside a tab block stay) and validates their links: only
// Spotify lookup links, YouTube video or playlist links, and http(s) audio
// links with a host, each of at most 2,048 characters. `metadata` is the
// chart's parsed metadata when the caller has it; a text without "x_" or
// "X_" is never parsed. Pure; any thread.
ReferenceLinkHarvest harvestReferenceLinks(const QString& text, const OrderedMap<QString, QString>* metadata = nullptr);

// A tempo directive's integer literal (an optional sign and decimal
// digits, or "0x" and hex digits); none for anything else or a value
// beyond 64 bits.
std::optional<qint64> parseTempoLiteral(const QString& text);

}  // namespace qv
