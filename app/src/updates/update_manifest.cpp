/*
 * Fetches the update manifest over the network, parses it and keeps the first outcome.
 * fetchLatestUpdateManifest settles on a client, checks its address, lets getBody download the
 * bytes and passes them to parseUpdateManifest. The Once variant runs that through a single shared
 * result, which isUgImportEnabled reads too. Failures travel as an empty optional, so callers need
 * no error handling of their own for them.
 */
#include "updates/update_manifest.h"

#include "core/build_env.h"
#include "core/errors.h"
#include "core/plain_value.h"
#include "core/shared_result.h"
#include "net/reply_deadline.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

namespace qv {
namespace {

// A function-local static is built on first use, so the result does not depend on the
// initialisation order of source files.
SharedResult<std::optional<UpdateManifest>>& onceResult() {
  static SharedResult<std::optional<UpdateManifest>> result;
  return result;
}

bool isTextOrAbsent(const Value& manifest, const QString& key) {
  const Value* member = manifest.member(key);
  return !member || member->isString();
}

// The body of a 200 answer within the limits, or none.
QCoro::Task<std::optional<QByteArray>> getBody(ManifestClient client) {
  // Declared before the reply so that it is destroyed after it. A QNetworkAccessManager is the
  // parent of its replies, and destroying it first would delete the reply that the unique_ptr
  // below still owns.
  std::unique_ptr<QNetworkAccessManager> own;
  QNetworkAccessManager* network = client.network;
  if (!network) {
    own = std::make_unique<QNetworkAccessManager>();
    network = own.get();
  }
  QNetworkRequest request{QUrl(client.manifestUrl)};
  // A redirect could lead off HTTPS or off loopback.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  std::unique_ptr<QNetworkReply> reply(network->get(request));

  QCoro::Task<ReplyWaitEnd> waiting = awaitReplyWithin(*reply, client.limit, kUpdateManifestBodyLimit);
  const ReplyWaitEnd end = co_await std::move(waiting);

  if (end != ReplyWaitEnd::finished || reply->error() != QNetworkReply::NoError) co_return std::nullopt;
  // An unfollowed redirect ends without a network error, so a 302 gets past the test above and is
  // turned away here.
  if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) co_return std::nullopt;
  QByteArray body = reply->readAll();
  // Measured on the bytes actually read: a body of exactly 1048576 bytes passes, one byte more
  // gives none.
  if (body.size() > kUpdateManifestBodyLimit) co_return std::nullopt;
  co_return body;
}

QCoro::Task<std::optional<UpdateManifest>> fetchFirst(std::optional<ManifestClient> client) {
  QCoro::Task<std::optional<UpdateManifest>> fetching = fetchLatestUpdateManifest(std::move(client));
  co_return co_await std::move(fetching);
}

}  // namespace

std::optional<UpdateManifest> parseUpdateManifest(const QByteArray& body) {
  Value manifest;
  try {
    // Invalid UTF-8 does not fail in fromUtf8, which puts replacement characters in its place;
    // only the JSON parse can reject the text.
    manifest = parseJson(QString::fromUtf8(body));
  } catch (const FormatError&) {
    return std::nullopt;
  }
  if (!manifest.isMap()) return std::nullopt;
  const Value* version = manifest.member(QStringLiteral("version"));
  // Trimming serves the blank test alone. The version is stored as sent, and compareVersions trims
  // it when comparing.
  if (!version || !version->isString() || version->toString().trimmed().isEmpty()) return std::nullopt;
  // These members are validated but not kept: a wrong type rejects the whole manifest, a missing
  // member does not.
  if (!isTextOrAbsent(manifest, QStringLiteral("windows")) || !isTextOrAbsent(manifest, QStringLiteral("macos"))) {
    return std::nullopt;
  }
  UpdateManifest result;
  result.version = version->toString();
  if (const Value* minimum = manifest.member(QStringLiteral("minimumVersion")); minimum && minimum->isString()) {
    result.minimumVersion = minimum->toString();
  }
  if (const Value* ug = manifest.member(QStringLiteral("ugImport")); ug && ug->isMap()) {
    const Value* enabled = ug->member(QStringLiteral("enabled"));
    // Only an explicit boolean false turns the switch off. An enabled of 0, an empty ugImport
    // object or no ugImport at all leaves it true.
    result.ugImportEnabled = !(enabled && enabled->isBool() && !enabled->toBool());
  }
  return result;
}

QString updateManifestUrlFor(const EnvConfig& config) {
  // Without this an unset site would give the bare path /latest.json, which is not empty and could
  // pass for an address.
  if (config.downloadSiteUrl.isEmpty()) return {};
  return config.downloadSiteUrl + QStringLiteral("/latest.json");
}

QString downloadPageUrlFor(const EnvConfig& config) {
  if (config.webSiteUrl.isEmpty()) return {};
  return config.webSiteUrl + QStringLiteral("/download/");
}

std::optional<ManifestClient> buildManifestClient() {
  try {
    return ManifestClient{.manifestUrl = updateManifestUrlFor(EnvConfig::forEnv(buildEnv()))};
  } catch (const QvError&) {
    // A refused production configuration: no manifest, like any failure.
    return std::nullopt;
  }
}

QCoro::Task<std::optional<UpdateManifest>> fetchLatestUpdateManifest(std::optional<ManifestClient> client) {
  // A client given by the caller is used as it is; the build's configuration is consulted only
  // when there is none.
  if (!client) client = buildManifestClient();
  if (!client || !isAllowedServiceAddress(client->manifestUrl)) co_return std::nullopt;
  QCoro::Task<std::optional<QByteArray>> getting = getBody(std::move(*client));
  const std::optional<QByteArray> body = co_await std::move(getting);
  if (!body) co_return std::nullopt;
  co_return parseUpdateManifest(*body);
}

QCoro::Task<std::optional<UpdateManifest>> fetchLatestUpdateManifestOnce(std::optional<ManifestClient> client) {
  // A failure arrives as an ordinary empty value and not as an exception, so it is shared like a
  // success and no second request follows.
  QCoro::Task<std::optional<UpdateManifest>> shared = onceResult().get([client] { return fetchFirst(client); });
  co_return co_await std::move(shared);
}

QCoro::Task<bool> isUgImportEnabled(std::optional<ManifestClient> client) {
  QCoro::Task<std::optional<UpdateManifest>> fetching = fetchLatestUpdateManifestOnce(std::move(client));
  const std::optional<UpdateManifest> manifest = co_await std::move(fetching);
  co_return !manifest || manifest->ugImportEnabled;
}

void resetUpdateManifestForTesting() { onceResult().resetForTesting(); }

}  // namespace qv
