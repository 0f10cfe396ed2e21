/*
 * Finds a video's title and author for a YouTube link, sharing the work between links of one
 * video. resolve() turns the link into its canonical URL and finds or makes the shared lookup kept
 * under it; that lookup runs fetchOrForget(). An answer, even none, stays in the memo, while an
 * exception takes the entry out.
 */
#include "reference/metadata/oembed_youtube_metadata_service.h"

#include "core/log.h"
#include "reference/reference_links.h"

#include <exception>

namespace qv {

OEmbedYoutubeMetadataService::OEmbedYoutubeMetadataService(YoutubeOEmbedClient client) : client_(std::move(client)) {}

OEmbedYoutubeMetadataService::~OEmbedYoutubeMetadataService() = default;

QCoro::Task<std::optional<YoutubeOEmbedMetadata>> OEmbedYoutubeMetadataService::resolve(QString link) {
  const std::optional<QString> url = youtubeCanonicalUrl(link);
  if (!url) co_return std::nullopt;
  std::shared_ptr<Lookup> shared = memo_.value(*url);
  if (!shared) {
    shared = std::make_shared<Lookup>();
    memo_.insert(*url, shared);
  }
  const QString canonical = *url;
  QCoro::Task<std::optional<YoutubeOEmbedMetadata>> getting =
      shared->get([this, canonical] { return fetchOrForget(canonical); });
  co_return co_await std::move(getting);
}

QCoro::Task<std::optional<YoutubeOEmbedMetadata>> OEmbedYoutubeMetadataService::fetchOrForget(QString canonicalUrl) {
  // Taken before the first suspension: afterwards the service and its memo_ may be gone, and only
  // this local copy may be read.
  const std::weak_ptr<int> alive = life_;
  try {
    QCoro::Task<std::optional<YoutubeOEmbedMetadata>> fetching = client_.fetch(canonicalUrl);
    co_return co_await std::move(fetching);
  } catch (const std::exception& error) {
    debugLog(QStringLiteral("YouTube metadata of %1 failed: %2").arg(canonicalUrl, QString::fromUtf8(error.what())));
  }
  if (!alive.expired()) memo_.remove(canonicalUrl);
  co_return std::nullopt;
}

}  // namespace qv
