#pragma once

#include "fakes/fake_download_site.h"
#include "updates/update_manifest.h"

#include <chrono>

namespace qv::test {

// The manifest client of `site`'s "/latest.json".
inline ManifestClient clientOf(const FakeDownloadSite& site, std::chrono::milliseconds limit = kUpdateManifestLimit) {
  return {.manifestUrl = site.baseUrl() + QStringLiteral("/latest.json"), .limit = limit};
}

}  // namespace qv::test
