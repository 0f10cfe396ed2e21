/*
 * Builds a SongDraft from a chart text whose format is already detected. buildChartDraft sends the
 * text through the converter for its format. The chart formats that can carry directives meet in
 * draftFromChartBody, which parses the ChordPro once for the song's fields and has
 * harvestReferenceLinks lift the links out, while link formats fill just the link field.
 * resolveChartDraft starts from the same draft and awaits a metadata service for a single Spotify
 * or YouTube link. Nothing mutable is shared between calls.
 */
#include "import/chart_draft.h"

#include "chordpro/chart_model.h"
#include "chordpro/chordpro_parser.h"
#include "chordpro/duration.h"
#include "core/text.h"
#include "import/chart_structure.h"
#include "import/chord_over_lyrics.h"
#include "import/directive_line.h"
#include "import/genius.h"
#include "import/onsong.h"
#include "import/page_furniture.h"
#include "import/shared_audio_link.h"
#include "reference/reference_links.h"
#include "reference/spotify_metadata_service.h"
#include "reference/youtube_metadata_service.h"

#include <QUrl>

namespace qv {
namespace {

const QString kSpotifyDirective = QStringLiteral("x_spotify");
const QString kYoutubeDirective = QStringLiteral("x_youtube");
const QString kAudioDirective = QStringLiteral("x_audio");

// Tells a directive that was given a value from one that is missing or blank, so that only the
// former can be reported as rejected.
bool hasValue(const QString* text) { return text && !trimUnicode(*text).isEmpty(); }

// The trimmed link when it is 1 to 2,048 characters long, else none.
std::optional<QString> boundedLink(const QString* text) {
  if (!text) return std::nullopt;
  QString link = trimUnicode(*text);
  if (link.isEmpty() || link.size() > kMaxReferenceLinkLength) return std::nullopt;
  return link;
}

std::optional<QString> validatedSpotifyUrl(const QString* text) {
  const std::optional<QString> link = boundedLink(text);
  return link ? spotifyOEmbedLookupUrl(*link) : std::nullopt;
}

// The video test comes first, so a link that both tests accept is stored in its canonical video
// form. A playlist link is kept as written, apart from trimming.
std::optional<QString> validatedYoutubeUrl(const QString* text) {
  const std::optional<QString> link = boundedLink(text);
  if (!link) return std::nullopt;
  if (std::optional<QString> video = youtubeCanonicalUrl(*link)) return video;
  if (youtubePlaylistId(*link)) return link;
  return std::nullopt;
}

// webAddress serves only as a test here: the result is the trimmed link itself, not a rebuilt
// address.
std::optional<QString> validatedAudioUrl(const QString* text) {
  const std::optional<QString> link = boundedLink(text);
  if (!link) return std::nullopt;
  if (!webAddress(*link)) return std::nullopt;
  return link;
}

bool isReferenceDirective(const QString& name) {
  return name == kSpotifyDirective || name == kYoutubeDirective || name == kAudioDirective;
}

// The text without its reference directive lines, tab blocks untouched; the
// very same text when nothing was dropped.
QString stripReferenceDirectives(const QString& text, bool* changed) {
  const QStringList lines = text.split(u'\n');
  QStringList kept;
  kept.reserve(lines.size());
  bool inTab = false;
  *changed = false;
  for (const QString& line : lines) {
    const std::optional<QString> name = directiveNameOf(trimUnicode(line));
    if (name) {
      // The tab state follows the canonical name and is updated before the reference test. A tab
      // block that is never closed therefore protects every line down to the end of the text.
      const QString canonical = canonicalDirectiveName(*name);
      if (canonical == u"start_of_tab") inTab = true;
      if (canonical == u"end_of_tab") inTab = false;
      if (!inTab && isReferenceDirective(*name)) {
        *changed = true;
        // Skipping the line also drops its line break: "a\n{x_audio: u}\nb" becomes "a\nb", with
        // no blank line left behind.
        continue;
      }
    }
    kept.push_back(line);
  }
  return *changed ? kept.join(u'\n') : text;
}

// The subtitle is used only when there is no artist entry at all; an artist entry with an empty
// value still wins.
QString artistFromMetadata(const OrderedMap<QString, QString>& metadata) {
  if (const QString* artist = metadata.get(QStringLiteral("artist"))) return *artist;
  if (const QString* subtitle = metadata.get(QStringLiteral("subtitle"))) return *subtitle;
  return {};
}

SongDraft draftFromChartBody(const QString& chordPro, bool structureChanged = false) {
  const ChordProSongPtr song = parseChordPro(chordPro);
  const OrderedMap<QString, QString>& metadata = song->metadata();
  // The links are read from metadata parsed while the directives were still in the body, and
  // passing it on saves a second parse. The draft then gets the stripped text, so a link lives in
  // its field and not in the chart as well.
  const ReferenceLinkHarvest links = harvestReferenceLinks(chordPro, &metadata);
  SongDraft draft;
  draft.structureChanged = structureChanged;
  if (const QString* title = metadata.get(QStringLiteral("title"))) draft.title = *title;
  draft.artist = artistFromMetadata(metadata);
  if (const QString* key = metadata.get(QStringLiteral("key"))) draft.key = *key;
  if (const QString* tempo = metadata.get(QStringLiteral("tempo"))) draft.tempo = parseTempoLiteral(*tempo);
  if (const QString* duration = metadata.get(QStringLiteral("duration"))) {
    if (const std::optional<int> seconds = parseDurationSeconds(*duration)) draft.durationSeconds = *seconds;
  }
  draft.chordPro = links.text;
  draft.spotifyUrl = links.spotifyUrl;
  draft.youtubeUrl = links.youtubeUrl;
  draft.audioUrl = links.audioUrl;
  return draft;
}

// Converters may add or drop a final line break; ignoring trailing space keeps that from being
// reported as a changed structure.
bool differsIgnoringTrailingSpace(const QString& a, const QString& b) {
  return trimUnicodeRight(a) != trimUnicodeRight(b);
}

// Lyrics without chords are structured and parsed like any chart. Other text goes verbatim into a
// tab block, and its title, artist and other fields stay empty because nothing is parsed.
SongDraft plainTextDraft(const QString& text) {
  const QString stripped = stripPageFurniture(text, true);
  const bool furnitureRemoved = differsIgnoringTrailingSpace(stripped, text);
  if (isLyricOnlyText(stripped)) {
    const QString structured = structureChart(stripped);
    // Compared with the original text rather than the stripped one, so that removed page furniture
    // counts as a change too.
    return draftFromChartBody(structured, differsIgnoringTrailingSpace(structured, text));
  }
  SongDraft draft;
  draft.structureChanged = furnitureRemoved;
  draft.chordPro = QStringLiteral("{start_of_tab}\n") + stripped + QStringLiteral("\n{end_of_tab}\n");
  return draft;
}

std::optional<int> hexDigitValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return std::nullopt;
}

}  // namespace

const SongDraft& emptySongDraft() {
  static const SongDraft empty;
  return empty;
}

// The sign is read first only to find a "0x" behind it; a decimal literal goes to parseStrictInt
// whole, sign included. For "0x78" the loop yields -7, then -7 * 16 - 8 = -120, and the result is
// 120.
std::optional<qint64> parseTempoLiteral(const QString& text) {
  const QString literal = trimUnicode(text);
  qsizetype at = 0;
  bool negative = false;
  if (at < literal.size() && (literal[at] == u'+' || literal[at] == u'-')) negative = literal[at++] == u'-';
  if (literal.mid(at, 2).compare(u"0x", Qt::CaseInsensitive) != 0) return parseStrictInt(literal);
  at += 2;
  if (at >= literal.size()) return std::nullopt;
  // Accumulated as a negative number, whose range reaches the minimum.
  qint64 value = 0;
  constexpr qint64 kMin = std::numeric_limits<qint64>::min();
  for (; at < literal.size(); ++at) {
    const std::optional<int> digit = hexDigitValue(literal[at]);
    if (!digit) return std::nullopt;
    // Tests whether the next step would pass the minimum, without overflowing itself. Division
    // truncates toward zero, so at -2^59 the digit 0 still fits and gives exactly -2^63, while the
    // digit 1 is refused.
    if (value < (kMin + *digit) / 16) return std::nullopt;
    value = value * 16 - *digit;
  }
  if (negative) return value;
  // The minimum has no positive counterpart, so negating it would overflow: "-0x8000000000000000"
  // is accepted, the same literal without the sign is not.
  if (value == kMin) return std::nullopt;
  return -value;
}

ReferenceLinkHarvest harvestReferenceLinks(const QString& text, const OrderedMap<QString, QString>* metadata) {
  ReferenceLinkHarvest harvest;
  if (!text.contains(u"x_") && !text.contains(u"X_")) {
    harvest.text = text;
    return harvest;
  }
  // Declared outside the branch because `metadata` points into the parsed song, which must live
  // until the last link has been read.
  ChordProSongPtr parsed;
  if (!metadata) {
    parsed = parseChordPro(text);
    metadata = &parsed->metadata();
  }
  const QString* spotify = metadata->get(kSpotifyDirective);
  const QString* youtube = metadata->get(kYoutubeDirective);
  const QString* audio = metadata->get(kAudioDirective);
  harvest.spotifyUrl = validatedSpotifyUrl(spotify);
  harvest.youtubeUrl = validatedYoutubeUrl(youtube);
  harvest.audioUrl = validatedAudioUrl(audio);
  // Directive lines are removed whether or not their link was valid; a refused one shows up only
  // in `rejected`.
  harvest.text = stripReferenceDirectives(text, &harvest.changed);
  if (!harvest.spotifyUrl && hasValue(spotify)) harvest.rejected << kSpotifyDirective;
  if (!harvest.youtubeUrl && hasValue(youtube)) harvest.rejected << kYoutubeDirective;
  if (!harvest.audioUrl && hasValue(audio)) harvest.rejected << kAudioDirective;
  return harvest;
}

SongDraft buildChartDraft(DetectedFormat format, const QString& text) {
  switch (format) {
    case DetectedFormat::ultimateGuitar: return draftFromChartBody(convertChordOverLyricsToChordPro(text));
    case DetectedFormat::onSong: return draftFromChartBody(structureChart(convertOnSongToChordPro(text), false));
    case DetectedFormat::genius: {
      SongDraft draft;
      draft.chordPro = convertGeniusToChordPro(stripPageFurniture(text));
      return draft;
    }
    case DetectedFormat::chordPro: return draftFromChartBody(structureChart(text));
    case DetectedFormat::spotifyLink: {
      SongDraft draft;
      const QString link = trimUnicode(text);
      // A link that has no lookup form is kept as typed, trimmed, instead of being lost.
      draft.spotifyUrl = spotifyOEmbedLookupUrl(link).value_or(link);
      return draft;
    }
    case DetectedFormat::youtubeLink: {
      SongDraft draft;
      const QString link = trimUnicode(text);
      draft.youtubeUrl = youtubeCanonicalUrl(link).value_or(link);
      return draft;
    }
    case DetectedFormat::youtubePlaylist: {
      SongDraft draft;
      draft.youtubeUrl = trimUnicode(text);
      return draft;
    }
    case DetectedFormat::plainText: return plainTextDraft(text);
    case DetectedFormat::empty: return emptySongDraft();
  }
  // The switch has no default, so a value without a case of its own ends here as the empty draft.
  return emptySongDraft();
}

// `text` is taken by value because the coroutine may outlive the caller's string, while the
// services are held by reference across the await. Formats other than the two single links,
// playlists included, return the built draft without waiting.
QCoro::Task<SongDraft> resolveChartDraft(DetectedFormat format, QString text, SpotifyMetadataService& spotifyMetadata,
                                         YoutubeMetadataService& youtubeMetadata) {
  const SongDraft built = buildChartDraft(format, text);
  if (format == DetectedFormat::spotifyLink) {
    auto resolving = spotifyMetadata.resolve(built.spotifyUrl.value_or(QString()));
    const std::optional<SpotifyOEmbedMetadata> metadata = co_await resolving;
    SongDraft draft;
    draft.spotifyUrl = built.spotifyUrl;
    if (metadata && metadata->title) draft.title = *metadata->title;
    // A track without metadata, or with a blank title, gives nothing to search for, so no search
    // is suggested.
    draft.suggestYoutubeSearch = !trimUnicode(draft.title).isEmpty();
    co_return draft;
  }
  if (format == DetectedFormat::youtubeLink) {
    auto resolving = youtubeMetadata.resolve(built.youtubeUrl.value_or(QString()));
    const std::optional<YoutubeOEmbedMetadata> metadata = co_await resolving;
    SongDraft draft;
    draft.youtubeUrl = built.youtubeUrl;
    if (metadata) {
      const YoutubeTitleArtist split = youtubeTitleArtistFrom(metadata->authorName, metadata->title);
      draft.title = split.title;
      draft.artist = split.artist;
    }
    co_return draft;
  }
  co_return built;
}

}  // namespace qv
