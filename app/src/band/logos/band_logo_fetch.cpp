/*
 * Turns a blob transport into the function that gets a band's logo bytes for a given revision; the
 * production variant first builds the REST transport, then uses the same wrapper.
 */
#include "band/logos/band_logo_fetch.h"

#include "art/sync/rest_revisioned_blob_transport.h"
#include "art/sync/revisioned_blob_target.h"

namespace qv {
namespace {

// Takes its arguments by value, so the coroutine frame still owns them after the calling lambda
// has returned.
QCoro::Task<std::optional<QByteArray>> fetchLogo(std::shared_ptr<RevisionedBlobTransport> transport, QString bandId,
                                                 qint64 revision) {
  auto getting = transport->getBytes(RevisionedBlobTarget::bandLogoTarget(bandId), revision);
  co_return co_await std::move(getting);
}

}  // namespace

BandLogoFetch bandLogoFetchOver(std::shared_ptr<RevisionedBlobTransport> transport) {
  return [transport = std::move(transport)](QString bandId, qint64 revision) {
    return fetchLogo(transport, std::move(bandId), revision);
  };
}

BandLogoFetch buildBandLogoFetch(std::shared_ptr<AuthService> auth, std::shared_ptr<CloudDocuments> documents) {
  return bandLogoFetchOver(RestRevisionedBlobTransport::production(std::move(auth), std::move(documents)));
}

}  // namespace qv
