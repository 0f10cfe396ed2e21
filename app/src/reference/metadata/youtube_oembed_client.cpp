/*
 * Asks the YouTube endpoint for a video's title and author in one request. fetch() puts the answer
 * of getOEmbed() through the status test and then through oEmbedFields(). Nothing is caught here,
 * so the caller can tell a failure from an answer without metadata.
 */
#include "reference/metadata/youtube_oembed_client.h"

#include "core/errors.h"
#include "reference/metadata/oembed_json.h"
#include "reference/metadata/oembed_request.h"
#include "reference/reference_hosts.h"

namespace qv {

YoutubeOEmbedClient::YoutubeOEmbedClient(QString endpoint, std::chrono::milliseconds deadline,
                                         QNetworkAccessManager* network)
    : endpoint_(std::move(endpoint)), deadline_(deadline), network_(network ? network : &oEmbedNetworkAccess()) {}

QCoro::Task<std::optional<YoutubeOEmbedMetadata>> YoutubeOEmbedClient::fetch(QString canonicalUrl) const {
  // Copies: the client may be gone when the request ends.
  QNetworkAccessManager* network = network_;
  const QString endpoint = endpoint_;
  const std::chrono::milliseconds deadline = deadline_;
  QCoro::Task<OEmbedAnswer> asking =
      getOEmbed(*network, endpoint,
                {{QStringLiteral("url"), canonicalUrl}, {QStringLiteral("format"), QStringLiteral("json")}}, deadline);
  const OEmbedAnswer answer = co_await std::move(asking);
  if (answer.status != 200) co_return std::nullopt;
  const std::optional<OEmbedFields> fields =
      oEmbedFields(answer.body, {QStringLiteral("title"), QStringLiteral("author_name")});
  // Thrown rather than returned as none: OEmbedYoutubeMetadataService keeps a none for its whole
  // life but forgets a lookup that threw, so an unreadable body is asked for again.
  if (!fields) throw FormatError(QStringLiteral("YouTube oEmbed answer is not a valid object: ") + canonicalUrl);
  co_return YoutubeOEmbedMetadata{.title = (*fields)[0], .authorName = (*fields)[1]};
}

QString youtubeOEmbedEndpoint() { return QStringLiteral("https://%1/oembed").arg(kYoutubeWebHost); }

}  // namespace qv
