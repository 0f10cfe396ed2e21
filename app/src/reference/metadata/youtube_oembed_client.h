#pragma once

#include "reference/youtube_metadata_service.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace qv {

// The client of YouTube's oEmbed endpoint ("https://" + the web host +
// "/oembed" in production). UI thread.
class YoutubeOEmbedClient {
 public:
  explicit YoutubeOEmbedClient(QString endpoint, std::chrono::milliseconds deadline = std::chrono::seconds(6),
                               QNetworkAccessManager* network = nullptr);

  // One request for `canonicalUrl` ("url", with "format" "json"): the
  // metadata, or none for a non-success answer. A failed request, the
  // deadline and a body that is no JSON object with string, null or absent
  // "title" and "author_name" fail (OEmbedRequestError, FormatError).
  QCoro::Task<std::optional<YoutubeOEmbedMetadata>> fetch(QString canonicalUrl) const;

 private:
  QString endpoint_;
  std::chrono::milliseconds deadline_;
  QNetworkAccessManager* network_;
};

// The production endpoint.
QString youtubeOEmbedEndpoint();

}  // namespace qv
