#pragma once

// The update manifest: "latest.json" on the maker's download site, fetched
// at most once per process. Every failure means "no manifest": nothing is
// logged and nothing reaches the user.
//
// Thread: the UI thread.

#include "config/env_config.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace qv {

// The whole request, the body included, must finish within this.
inline constexpr std::chrono::milliseconds kUpdateManifestLimit{3000};
// A longer body is cut off and gives no manifest.
inline constexpr qint64 kUpdateManifestBodyLimit = 1024 * 1024;

struct UpdateManifest {
  QString version;
  std::optional<QString> minimumVersion;
  bool ugImportEnabled = true;
};

// The manifest in `body`, or none when it is not a JSON object, lacks a
// "version" text that is not blank, or holds a "windows" or "macos" member
// that is no text. A "minimumVersion" that is no text counts as absent; an
// "ugImport"."enabled" that is no boolean counts as true.
std::optional<UpdateManifest> parseUpdateManifest(const QByteArray& body);

// The download site + "/latest.json"; empty when the site is not set.
QString updateManifestUrlFor(const EnvConfig& config);

// The maker's download page: the web site + "/download/"; empty when the
// site is not set.
QString downloadPageUrlFor(const EnvConfig& config);

// How the manifest is fetched: from which address, within which limit, over
// which network access (a new one for the fetch when none).
struct ManifestClient {
  QString manifestUrl;
  std::chrono::milliseconds limit = kUpdateManifestLimit;
  QNetworkAccessManager* network = nullptr;
};

// The client of the build's environment (EnvConfig::forEnv of buildEnv());
// none when that configuration is refused.
std::optional<ManifestClient> buildManifestClient();

// One fetch with `client` (the build's when none): the manifest, or none
// for every failure. Only HTTPS with certificate checks, or plain HTTP to a
// loopback host, is asked; any other address gives none without a request.
QCoro::Task<std::optional<UpdateManifest>> fetchLatestUpdateManifest(std::optional<ManifestClient> client = {});

// The first call fetches; every later call, whatever client it passes,
// receives that first result, a failure included, for the rest of the
// process.
QCoro::Task<std::optional<UpdateManifest>> fetchLatestUpdateManifestOnce(std::optional<ManifestClient> client = {});

// The manifest's chart-service import switch; true without a manifest.
QCoro::Task<bool> isUgImportEnabled(std::optional<ManifestClient> client = {});

// Tests only: forgets the fetched manifest (a new process).
void resetUpdateManifestForTesting();

}  // namespace qv
