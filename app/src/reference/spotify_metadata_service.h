#pragma once

#include "core/stream.h"
#include "repositories/oembed_cache_repository.h"

#include <qcoro/qcorotask.h>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace qv {

// Looks a song's Spotify links up once and keeps the answers, so that a
// known link never costs a request again. UI thread.
class SpotifyMetadataService {
 public:
  virtual ~SpotifyMetadataService() = default;
  // The metadata of `link`, or none when it is no Spotify link, is not
  // known yet, failed or waits for its retry; never fails.
  virtual QCoro::Task<std::optional<SpotifyOEmbedMetadata>> resolve(QString link) = 0;
  // Starts the lookup of every link of `links` without waiting.
  virtual void prefetch(const QStringList& links) = 0;
  // The lookup URLs (spotifyOEmbedLookupUrl) that a background retry has
  // just resolved; views that showed nothing for one resolve it again.
  // Ends at dispose().
  virtual Stream<QSet<QString>> resolvedUrls() const = 0;
  // Retries every deferred lookup that is due.
  virtual void sweep() = 0;
  // Stops the retries and ends resolvedUrls; nothing is swept afterwards.
  virtual void dispose() = 0;
};

}  // namespace qv
