#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

namespace qv {

// What YouTube's oEmbed endpoint tells about a video.
struct YoutubeOEmbedMetadata {
  std::optional<QString> title{};
  // The channel.
  std::optional<QString> authorName{};
  friend bool operator==(const YoutubeOEmbedMetadata&, const YoutubeOEmbedMetadata&) = default;
};

// Looks YouTube links up and remembers the answers for its own life. UI
// thread.
class YoutubeMetadataService {
 public:
  virtual ~YoutubeMetadataService() = default;
  // The metadata of `link`'s video, or none (no video id, a non-success
  // answer, a failed request); never fails.
  virtual QCoro::Task<std::optional<YoutubeOEmbedMetadata>> resolve(QString link) = 0;
};

}  // namespace qv
