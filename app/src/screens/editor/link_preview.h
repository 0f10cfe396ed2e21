#pragma once

// What the link edit dialog shows about a typed Spotify or YouTube link:
// its canonical address, the preview data looked up for it, and the link
// waiting on the clipboard.
//
// Thread: the UI thread.

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

namespace qv {

class SpotifyMetadataService;
class YoutubeMetadataService;

enum class LinkPreviewKind { spotify, youtube };

struct LinkPreviewData {
  // None while not looked up; empty when the lookup found none.
  std::optional<QString> title;
  std::optional<QString> subtitle;
  std::optional<QString> thumbnailUrl;
  friend bool operator==(const LinkPreviewData&, const LinkPreviewData&) = default;
};

// The trimmed text as the link to store and look up: a YouTube video's
// short link; a Spotify track page, or another address on a Spotify host as
// typed; none otherwise. Pure.
std::optional<QString> canonicalLinkUrl(LinkPreviewKind kind, const QString& text);

// What the preview shows before the lookup ends: a YouTube video's
// thumbnail alone; none for Spotify. Pure.
std::optional<LinkPreviewData> initialLinkPreview(LinkPreviewKind kind, const QString& canonicalUrl);

// The looked-up title, subtitle and thumbnail of `canonicalUrl`; a title
// of "" when the service knows none. Never fails.
QCoro::Task<LinkPreviewData> fetchLinkPreview(QString canonicalUrl, LinkPreviewKind kind,
                                              SpotifyMetadataService& spotify, YoutubeMetadataService& youtube);

// The clipboard's trimmed text when it is one link of the kind; none when
// the clipboard cannot be read, holds no text or something else.
QCoro::Task<std::optional<QString>> clipboardLinkFor(LinkPreviewKind kind);

}  // namespace qv
