/*
 * Turns typed or pasted text into a link address and then into what a preview row shows.
 * canonicalLinkUrl yields the address; the other two preview functions take it as given, without
 * trimming or checking it again. initialLinkPreview answers at once from the address alone, and
 * fetchLinkPreview awaits the metadata service of the kind. Nothing is kept between calls.
 */
#include "screens/editor/link_preview.h"

#include "core/text.h"
#include "import/detect.h"
#include "reference/reference_links.h"
#include "reference/spotify_metadata_service.h"
#include "reference/youtube_metadata_service.h"

#include <QClipboard>
#include <QGuiApplication>

namespace qv {

std::optional<QString> canonicalLinkUrl(LinkPreviewKind kind, const QString& text) {
  const QString trimmed = trimUnicode(text);
  if (trimmed.isEmpty()) return std::nullopt;
  return kind == LinkPreviewKind::youtube ? youtubeCanonicalUrl(trimmed) : spotifyOEmbedLookupUrl(trimmed);
}

std::optional<LinkPreviewData> initialLinkPreview(LinkPreviewKind kind, const QString& canonicalUrl) {
  if (kind != LinkPreviewKind::youtube) return std::nullopt;
  return LinkPreviewData{
      .title = std::nullopt, .subtitle = std::nullopt, .thumbnailUrl = youtubeThumbnailUrl(canonicalUrl)};
}

QCoro::Task<LinkPreviewData> fetchLinkPreview(QString canonicalUrl, LinkPreviewKind kind,
                                              SpotifyMetadataService& spotify, YoutubeMetadataService& youtube) {
  LinkPreviewData data;
  if (kind == LinkPreviewKind::spotify) {
    auto resolving = spotify.resolve(canonicalUrl);
    const std::optional<SpotifyOEmbedMetadata> metadata = co_await resolving;
    // Both no answer and an answer without a title end as an empty but set title; leaving it unset
    // would read as a lookup still to come.
    data.title = metadata && metadata->title ? *metadata->title : QString();
    if (metadata) data.thumbnailUrl = metadata->thumbnailUrl;
    co_return data;
  }
  auto resolving = youtube.resolve(canonicalUrl);
  const std::optional<YoutubeOEmbedMetadata> metadata = co_await resolving;
  const YoutubeTitleArtist parts = metadata ? youtubeTitleArtistFrom(metadata->authorName, metadata->title)
                                            : youtubeTitleArtistFrom(std::nullopt, std::nullopt);
  data.title = parts.title;
  if (!parts.artist.isEmpty()) data.subtitle = parts.artist;
  // The picture comes from the address, not from the answer, so it matches initialLinkPreview and
  // stays when the lookup finds nothing.
  data.thumbnailUrl = youtubeThumbnailUrl(canonicalUrl);
  co_return data;
}

QCoro::Task<std::optional<QString>> clipboardLinkFor(LinkPreviewKind kind) {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  // A clipboard that cannot be read counts as empty; Qt gives "" for it.
  const QString text = clipboard ? trimUnicode(clipboard->text()) : QString();
  if (text.isEmpty()) co_return std::nullopt;
  const DetectedFormat format = detectFormat(text);
  const DetectedFormat wanted =
      kind == LinkPreviewKind::spotify ? DetectedFormat::spotifyLink : DetectedFormat::youtubeLink;
  // A link of the other service is refused here too, so the Spotify dialog is not offered a
  // YouTube link.
  if (format != wanted) co_return std::nullopt;
  co_return text;
}

}  // namespace qv
