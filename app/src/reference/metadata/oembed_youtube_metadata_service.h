#pragma once

#include "core/shared_result.h"
#include "reference/metadata/youtube_oembed_client.h"
#include "reference/youtube_metadata_service.h"

#include <QHash>
#include <memory>

namespace qv {

// YoutubeMetadataService over the oEmbed endpoint, remembering answers in
// memory for its own life: a short, a "/watch" and an "/embed/" link of one
// video share one lookup; a non-success answer stays none, a failed request
// is asked again next time. No database, no throttle. UI thread.
class OEmbedYoutubeMetadataService final : public YoutubeMetadataService {
 public:
  explicit OEmbedYoutubeMetadataService(YoutubeOEmbedClient client = YoutubeOEmbedClient(youtubeOEmbedEndpoint()));
  ~OEmbedYoutubeMetadataService() override;

  QCoro::Task<std::optional<YoutubeOEmbedMetadata>> resolve(QString link) override;

 private:
  using Lookup = SharedResult<std::optional<YoutubeOEmbedMetadata>>;
  QCoro::Task<std::optional<YoutubeOEmbedMetadata>> fetchOrForget(QString canonicalUrl);

  YoutubeOEmbedClient client_;
  QHash<QString, std::shared_ptr<Lookup>> memo_;
  // Expires with the service; lookups that resume after it stop.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace qv
