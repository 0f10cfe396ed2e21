// A publish whose revision write is held by the document server past the
// publish limit: the network blob transport over a scripted Firestore
// server that answers the Commit 7 s after the publish started, and the
// loopback storage fake.

#include "art/storage/storage_rest_client.h"
#include "art/sync/rest_revisioned_blob_transport.h"
#include "band/band_logo_file_store.h"
#include "band/logos/cloud_band_logo_service.h"
#include "fakes/fake_auth_service.h"
#include "fakes/fake_cloud_storage.h"
#include "fakes/fake_timers.h"
#include "fakes/library_database_fixture.h"
#include "fakes/scripted_firestore_server.h"
#include "repositories/band_repository.h"
#include "support/run_task.h"
#include "sync/firestore_v1/firestore_cloud_documents.h"
#include "sync/firestore_v1/firestore_grpc_client.h"
#include "sync/firestore_v1/firestore_messages.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace qv::test {
namespace {

using Step = ScriptedFirestoreServer::Step;

class BandLogoLateLanding : public LibraryDatabaseTest {
 protected:
  // The base opens the database, so it must run before the repository is built on it. The code
  // "ABC123" makes the band server-backed, which the service's predicate asks for.
  void SetUp() override {
    LibraryDatabaseTest::SetUp();
    bands = std::make_unique<DriftBandRepository>(db());
    runTask(bands->create(NewBand{.bandCode = u"ABC123"_s, .name = u"The Lanterns"_s, .id = u"b1"_s}));
  }
  // The encoded answer to GetDocument. It holds a name and no logo revision, so the publish under
  // test is expected to write revision 1.
  QByteArray bandDocument() const {
    FirestoreDocument doc{documents->documentName(u"bands/b1"_s), ValueMap{{u"name"_s, Value(u"The Lanterns"_s)}}, 5};
    ProtoWriter writer;
    writeDocument(writer, doc);
    return writer.toBytes();
  }
  // Reads the database afresh on each call, so the polling lambdas see later writes. It
  // dereferences the result, so band b1 must exist.
  Band row() { return *runTask(bands->getById(u"b1"_s)); }

  // Declared before the document client, whose initialiser asks for the server's port; members are
  // initialised in this order.
  ScriptedFirestoreServer server;
  std::shared_ptr<FakeAuthService> auth =
      std::make_shared<FakeAuthService>(QList<FakeAuthService::Answer>{FakeAuthService::token(u"owner"_s)});
  std::shared_ptr<FirestoreGrpcClient> documents =
      std::make_shared<FirestoreGrpcClient>(auth, u"127.0.0.1"_s, server.port(), u"demo-logos"_s, false);
  FakeCloudStorage storage;
  // Moved by hand with advance(), whereas the server's delay runs in real time.
  FakeTimers timers;
  std::unique_ptr<DriftBandRepository> bands;
};

TEST_F(BandLogoLateLanding, TheCallerHearsOfflineAtFiveSeconds_AndTheLandingAtSevenIsMirrored) {
  server.script(u"GetDocument"_s, {Step::answer(bandDocument())});
  // Status 0 is OK in gRPC, so despite its name this step is a successful, empty answer held back
  // for 7 s.
  server.script(u"Commit"_s, {Step::fail(0, {}, 7s)});
  RestRevisionedBlobTransport::Parts parts{
      std::make_shared<StorageRestClient>(storage.bucket(), StorageRestOptions{.baseUrl = storage.baseUrl()}, timers),
      std::make_shared<FirestoreCloudDocuments>(documents),
      auth,
      {}};
  const auto service =
      CloudBandLogoService::create(*bands, std::make_shared<RestRevisionedBlobTransport>(std::move(parts), timers),
                                   [](const Band& band) { return isServerBacked(band); }, {.timers = &timers});

  QImage image(64, 64, QImage::Format_RGBA8888);
  image.fill(Qt::darkGreen);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "png");

  QElapsedTimer elapsed;
  elapsed.start();
  auto out = std::make_shared<detail::Outcome<BandLogoSetResult>>();
  // Runs the publish alongside the test, which has to keep pumping events while the Commit is
  // held.
  auto watcher = detail::awaitInto(service->setLogo(row(), png), out);
  // Once the Commit has arrived, the image is already uploaded and only the revision write is
  // outstanding.
  pumpUntil([&] {
    const QList<ScriptedFirestoreServer::Call> calls = server.calls();
    return !calls.isEmpty() && calls.last().method == u"Commit";
  });
  // Kept now because the landing resets the column to 0, and the last checks need the number to
  // find the pending file.
  const qint64 pending = row().localLogoRev;
  EXPECT_TRUE(storage.has(u"bands/b1/logo-1.png"_s));
  // The publish limit passes while the server holds the Commit.
  pumpFor(std::chrono::milliseconds(std::max<qint64>(0, 5000 - elapsed.elapsed())));
  // Real time has been brought to 5 s first: after 300 ms, for example, the wait was 4700 ms. This
  // then makes the limit expire on the fake clock too.
  timers.advance(kBandLogoPublishLimit);
  pumpUntil([&] { return out->finished; });
  ASSERT_FALSE(out->error);
  EXPECT_EQ(*out->result, BandLogoSetResult::offline);
  // Below 7 s, so the answer cannot have come from the Commit.
  EXPECT_LT(elapsed.elapsed(), 6500);
  EXPECT_EQ(row().logoRev, std::nullopt);

  // The Commit lands at 7 s: the logo was still the pending one.
  pumpUntil([&] { return row().logoRev == 1; }, 15s);
  EXPECT_GE(elapsed.elapsed(), 7000);
  // Polled separately from the revision, so the test does not require both to change at once.
  pumpUntil([&] { return row().localLogoRev == 0; });
  EXPECT_TRUE(runTask(bandLogoFileStore().logoFile(u"b1"_s, 1)));
  pumpUntil([&] { return !runTask(bandLogoFileStore().localLogoFile(u"b1"_s, pending)); });
  // The late landing must leave the uploaded image in place, since the band now refers to it.
  EXPECT_TRUE(storage.has(u"bands/b1/logo-1.png"_s));
}

}  // namespace
}  // namespace qv::test
