#pragma once

#include "core/stream.h"

#include <qcoro/qcorotask.h>
#include <QSet>
#include <QString>
#include <optional>

namespace qv {

// What Spotify's oEmbed endpoint tells about a link.
struct SpotifyOEmbedMetadata {
  QString title;
  std::optional<QString> thumbnailUrl;
};

// Looks Spotify links up once and keeps the answers. UI thread.
class SpotifyMetadataService {
 public:
  virtual ~SpotifyMetadataService() = default;
  // The metadata of `link`, or none when it is unknown or cannot be looked
  // up; never fails.
  virtual QCoro::Task<std::optional<SpotifyOEmbedMetadata>> resolve(QString link) = 0;
  // Each time lookups complete, the lookup URLs (spotifyOEmbedLookupUrl)
  // whose metadata is new.
  virtual Stream<QSet<QString>> resolvedUrls() const = 0;
};

}  // namespace qv
