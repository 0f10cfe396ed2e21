/*
 * Checks how the update manifest is fetched, validated and remembered, using loopback servers that
 * give good, malformed, slow or oversized answers. fetchLatestUpdateManifest asks the site on each
 * call and turns a failure into an empty optional. fetchLatestUpdateManifestOnce keeps its first
 * outcome for the whole process, so the fixture clears that memory around each test. The import
 * switch is read from the same manifest and stays on unless it is plainly turned off.
 */
#include "updates/update_manifest.h"

#include "fakes/fake_download_site.h"
#include "support/run_task.h"
#include "updates/site_manifest_client.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::clientOf;
using test::FakeDownloadSite;
using test::LoopbackHttpServer;
using test::runTask;

class UpdateManifestTest : public ::testing::Test {
 protected:
  void SetUp() override { resetUpdateManifestForTesting(); }
  void TearDown() override { resetUpdateManifestForTesting(); }
};

// A bad answer must neither throw nor be retried. A site per case keeps the request counts apart.
TEST_F(UpdateManifestTest, EveryBadAnswerGivesNoneAfterExactlyOneRequest) {
  LoopbackHttpServer::Route late = LoopbackHttpServer::answering(200, "{\"version\":\"2.4.0\"}", "application/json");
  // Longer than the 300ms limit passed below, so the good body arrives too late.
  late.delay = 400ms;
  // Every piece comes well within the limit; only the whole exceeds it.
  LoopbackHttpServer::Route trickle = LoopbackHttpServer::answering(200, "{\"version\":\"2.4.0\"}");
  // The body has 19 bytes, so it goes out in 10 pieces with nine gaps of 60ms, about 540ms in all
  // against a limit of 300ms. A limit that restarted with each piece would let it through.
  trickle.chunkBytes = 2;
  trickle.chunkInterval = 60ms;
  const struct {
    const char* name;
    LoopbackHttpServer::Route route;
  } cases[] = {
      {"404", LoopbackHttpServer::answering(404, "{\"version\":\"2.4.0\"}")},
      {"array", LoopbackHttpServer::answering(200, "[{\"version\":\"2.4.0\"}]")},
      {"not JSON", LoopbackHttpServer::answering(200, "version 2.4.0")},
      {"blank version", LoopbackHttpServer::answering(200, "{\"version\":\"   \"}")},
      {"numeric version", LoopbackHttpServer::answering(200, "{\"version\":2}")},
      {"numeric windows", LoopbackHttpServer::answering(200, "{\"version\":\"2.4.0\",\"windows\":5}")},
      {"late answer", late},
      {"slow body", trickle},
  };
  for (const auto& c : cases) {
    FakeDownloadSite site;
    site.answer(c.route);
    EXPECT_FALSE(runTask(fetchLatestUpdateManifest(clientOf(site, 300ms)))) << c.name;
    EXPECT_EQ(site.requestCount(), 1) << c.name;
  }
}

TEST_F(UpdateManifestTest, ReadsTheMinimumAndTheImportSwitchOnlyWhenTheyHaveTheirTypes) {
  FakeDownloadSite site;
  // Wrongly typed optional fields are ignored one by one: the numeric minimum reads as absent and
  // the text "no" leaves the import on, while the version stays usable. A numeric "windows", by
  // contrast, voids the whole manifest in the cases above.
  site.publish(QStringLiteral("2.4.0"), QStringLiteral("\"minimumVersion\":2,\"ugImport\":{\"enabled\":\"no\"}"));
  const std::optional<UpdateManifest> loose = runTask(fetchLatestUpdateManifest(clientOf(site)));
  ASSERT_TRUE(loose);
  EXPECT_EQ(loose->version, u"2.4.0");
  EXPECT_FALSE(loose->minimumVersion);
  EXPECT_TRUE(loose->ugImportEnabled);

  site.publish(QStringLiteral("2.4.0"),
               QStringLiteral("\"minimumVersion\":\"2.3.1\",\"ugImport\":{\"enabled\":false},\"windows\":\"x\""));
  const std::optional<UpdateManifest> strict = runTask(fetchLatestUpdateManifest(clientOf(site)));
  ASSERT_TRUE(strict);
  EXPECT_EQ(strict->minimumVersion, QStringLiteral("2.3.1"));
  EXPECT_FALSE(strict->ugImportEnabled);
  EXPECT_FALSE(runTask(isUgImportEnabled(clientOf(site))));
}

// Nothing is published here. The single request shows that the default of on follows a real
// attempt, not a skipped one.
TEST_F(UpdateManifestTest, WithoutAManifestTheImportStaysOn) {
  FakeDownloadSite site;
  EXPECT_TRUE(runTask(isUgImportEnabled(clientOf(site))));
  EXPECT_EQ(site.requestCount(), 1);
}

TEST_F(UpdateManifestTest, AsksOnlyHttpsOrLoopbackAndCutsOffAnOversizedBody) {
  for (const QString& address : {QString(), QStringLiteral("http://updates.example.com/latest.json"),
                                 QStringLiteral("file:///tmp/latest.json")}) {
    EXPECT_FALSE(runTask(fetchLatestUpdateManifest(ManifestClient{.manifestUrl = address}))) << address.toStdString();
  }
  FakeDownloadSite site;
  QByteArray huge = "{\"version\":\"2.4.0\",\"pad\":\"";
  // The padding alone fills the limit, and the JSON around it adds 28 bytes. The text is well
  // formed with a good version, so only its size can be the reason for refusal.
  huge += QByteArray(kUpdateManifestBodyLimit, 'x') + "\"}";
  site.answer(200, huge);
  EXPECT_FALSE(runTask(fetchLatestUpdateManifest(clientOf(site))));
}

TEST_F(UpdateManifestTest, OneFetchPerProcessWhateverLaterCallersPass) {
  FakeDownloadSite broken;
  FakeDownloadSite fixed;
  fixed.publish(QStringLiteral("2.4.0"));
  // Both calls start before either is awaited, so the second has to share the request in flight;
  // the count of 1 below depends on that.
  QCoro::Task<std::optional<UpdateManifest>> first = fetchLatestUpdateManifestOnce(clientOf(broken));
  QCoro::Task<std::optional<UpdateManifest>> second = fetchLatestUpdateManifestOnce(clientOf(broken));
  EXPECT_FALSE(runTask(std::move(first)));
  EXPECT_FALSE(runTask(std::move(second)));
  EXPECT_EQ(broken.requestCount(), 1);

  // A failed first fetch is kept like a good one. The broken site now has a manifest and the other
  // had one from the start, yet neither is asked.
  broken.publish(QStringLiteral("2.4.0"));
  EXPECT_FALSE(runTask(fetchLatestUpdateManifestOnce(clientOf(fixed))));
  EXPECT_FALSE(runTask(fetchLatestUpdateManifestOnce(clientOf(broken))));
  EXPECT_EQ(fixed.requestCount(), 0);
  EXPECT_EQ(broken.requestCount(), 1);

  // Only the reset allows a new fetch, which then goes to the client passed with that call.
  resetUpdateManifestForTesting();
  const std::optional<UpdateManifest> renewed = runTask(fetchLatestUpdateManifestOnce(clientOf(fixed)));
  ASSERT_TRUE(renewed);
  EXPECT_EQ(renewed->version, u"2.4.0");
}

}  // namespace
}  // namespace qv
