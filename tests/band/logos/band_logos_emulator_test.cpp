// Band logos end to end: the band document in the Firestore emulator, the
// objects in the loopback storage fake, the network blob transport between,
// one device publishing and another downloading and showing the logo.

#include "art/storage/storage_rest_client.h"
#include "art/sync/rest_revisioned_blob_transport.h"
#include "band/band_logo_file_store.h"
#include "band/band_logo_resolver.h"
#include "band/logos/band_logo_fetch.h"
#include "band/logos/cloud_band_logo_service.h"
#include "fakes/fake_auth_service.h"
#include "fakes/fake_cloud_storage.h"
#include "fakes/fake_timers.h"
#include "fakes/library_database_fixture.h"
#include "repositories/band_repository.h"
#include "support/firestore_emulator.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "sync/firestore_v1/firestore_cloud_documents.h"
#include "sync/firestore_v1/firestore_grpc_client.h"
#include "sync/firestore_v1/firestore_messages.h"
#include "ui/artwork/band_artwork.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>
#include <QPainter>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace qv::test {
namespace {

// Publishes, downloads and shows band logos through the real transport, service, resolver and
// widget, with the Firestore emulator holding the revision and a loopback fake holding the picture
// objects. A logo goes from setLogo to a storage object and then to the logoRev field of bands/b1,
// which the local row mirrors. Two devices are played by separate transports over one shared
// database, file store, storage fake and Firestore client. The fixture must therefore create the
// band both as a local row and as an emulator document before a test publishes.
QByteArray picture(QColor color) {
  QImage image(800, 400, QImage::Format_RGBA8888);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setBrush(color);
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QRect(0, 0, 800, 400));
  painter.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "png");
  return png;
}

class BandLogosEndToEnd : public LibraryDatabaseTest {
 protected:
  // The same band is needed twice: as a row for the service to read and as a document to carry
  // logoRev. The document starts with a name only, so logoRevInCloud gives nullopt until the first
  // publish writes 1.
  void SetUp() override {
    LibraryDatabaseTest::SetUp();
    bands = std::make_unique<DriftBandRepository>(db());
    runTask(bands->create(NewBand{.bandCode = u"ABC123"_s, .name = u"The Lanterns"_s, .id = u"b1"_s}));
    RemoteFieldMap fields;
    fields.set(u"name"_s, Value(u"The Lanterns"_s));
    runTask(documents->commit(encodeMergeCommit(documents->database(), documents->documentName(u"bands/b1"_s), fields)),
            30s);
  }

  // Builds a new transport on every call while storage, documents and auth stay shared, so two
  // calls stand for two devices looking at one cloud. The predicate answers true when the sign-in
  // is not proven; left empty, it puts no such bar in the way.
  std::shared_ptr<RestRevisionedBlobTransport> transportWith(std::function<bool()> unproven = {}) {
    RestRevisionedBlobTransport::Parts parts{
        std::make_shared<StorageRestClient>(storage.bucket(), StorageRestOptions{.baseUrl = storage.baseUrl()}, timers),
        std::make_shared<FirestoreCloudDocuments>(documents), auth, std::move(unproven)};
    return std::make_shared<RestRevisionedBlobTransport>(std::move(parts), timers);
  }
  std::shared_ptr<CloudBandLogoService> serviceOver(std::shared_ptr<RevisionedBlobTransport> transport) {
    return CloudBandLogoService::create(*bands, std::move(transport),
                                        [](const Band& band) { return isServerBacked(band); }, {.timers = &timers});
  }
  // Asks the emulator rather than the local row, so a test can tell the published value from the
  // mirrored one. A missing document, a missing field and a value that is no integer all give
  // nullopt.
  std::optional<qint64> logoRevInCloud() {
    const std::optional<FirestoreDocument> doc =
        runTask(documents->getDocument(documents->documentName(u"bands/b1"_s)), 30s);
    const Value* field = doc ? doc->fields.get(u"logoRev"_s) : nullptr;
    return field && field->isInt() ? std::optional<qint64>(field->toInt()) : std::nullopt;
  }
  // Counts only GET requests that carry alt=media, the form that returns an object's bytes.
  // Uploads, deletes and metadata reads therefore do not disturb the count.
  int downloads() const {
    int count = 0;
    for (const FakeCloudStorage::Request& request : storage.requests()) {
      if (request.method == "GET" && request.target.contains("alt=media")) ++count;
    }
    return count;
  }
  // Reads the row afresh on each call, because a Band obtained before a publish still carries the
  // old revisions. The band b1 must exist, since the optional is dereferenced unchecked.
  Band row() { return *runTask(bands->getById(u"b1"_s)); }

  FirestoreEmulator& emulator = FirestoreEmulator::shared();
  QString project = FirestoreEmulator::projectIdForCurrentTest();
  std::shared_ptr<FakeAuthService> auth =
      std::make_shared<FakeAuthService>(QList<FakeAuthService::Answer>{FakeAuthService::token(u"owner"_s)});
  std::shared_ptr<FirestoreGrpcClient> documents = std::make_shared<FirestoreGrpcClient>(
      auth, u"127.0.0.1"_s, emulator.port(), project, false, FirestoreChannelOptions{100ms});
  FakeCloudStorage storage;
  FakeTimers timers;
  std::unique_ptr<DriftBandRepository> bands;
};

TEST_F(BandLogosEndToEnd, ALogoSetOnOneDeviceIsDownloadedOnceAndShownOnAnother) {
  // Device A publishes.
  const std::shared_ptr<CloudBandLogoService> deviceA = serviceOver(transportWith());
  EXPECT_EQ(runTask(deviceA->setLogo(row(), picture(QColor(200, 60, 40))), 30s), BandLogoSetResult::synced);
  EXPECT_EQ(logoRevInCloud(), 1);
  ASSERT_TRUE(storage.has(u"bands/b1/logo-1.png"_s));
  EXPECT_EQ(storage.object(u"bands/b1/logo-1.png"_s)->contentType, "image/png");
  EXPECT_EQ(row().logoRev, 1);

  // Device B has the band row with the mirrored revision and no file yet.
  runTask(bandLogoFileStore().removeAllBandFiles(u"b1"_s));
  // The files are gone while the row still says logoRev 1, so the resolver finds nothing stored
  // and has to fetch. It does so over a transport of its own, not the one that uploaded.
  installBandLogoResolver(
      std::make_shared<StoredBandLogoResolver>(bandLogoFileStore(), bandLogoFetchOver(transportWith())));
  Band atB = row();
  // Both resolves are called before either is awaited, so two requests for the same logo overlap.
  // Equal paths and a download count of 1 show that the second caller caused no transfer of its
  // own.
  auto first = bandLogoResolver().resolve(atB);
  auto second = bandLogoResolver().resolve(atB);
  const std::optional<QString> a = runTask(std::move(first), 30s);
  const std::optional<QString> b = runTask(std::move(second), 30s);
  ASSERT_TRUE(a);
  EXPECT_EQ(a, b);
  EXPECT_EQ(downloads(), 1);

  QWidget window;
  new ThemeScope(&window, buildAppTheme(AppThemeChoice::backstage));
  window.resize(140, 140);
  window.show();
  auto* view = new BandArtwork(atB, 120, 12, false, {}, nullptr, &window);
  view->move(10, 10);
  view->show();
  // The widget gets its logo asynchronously, so a grab taken right after show could catch it
  // without the picture. Waiting for the logo and then draining events lets the repaint happen
  // first.
  pumpUntil([&] { return view->logo().has_value(); }, 30s);
  drainEvents();
  const QImage shown = window.grab().toImage();
  writeTestImage(shown, u"band", u"logo_at_device_b");
  EXPECT_TRUE(showsColor(shown, QColor(200, 60, 40)));
  // Still 1 after the widget has drawn: it was served from the file the resolver had already
  // stored.
  EXPECT_EQ(downloads(), 1);

  // A second logo moves the document on and deletes the first object.
  EXPECT_EQ(runTask(deviceA->setLogo(row(), picture(QColor(40, 90, 200))), 30s), BandLogoSetResult::synced);
  EXPECT_EQ(logoRevInCloud(), 2);
  EXPECT_TRUE(storage.has(u"bands/b1/logo-2.png"_s));
  EXPECT_FALSE(storage.has(u"bands/b1/logo-1.png"_s));
}

TEST_F(BandLogosEndToEnd, StorageRefusingTheUploadTwiceIsDenied_AndTheLogoStaysPending) {
  // Two refusals are scripted because a single refused upload is tried again under another number.
  // Only the second one ends the publish as denied.
  storage.script("POST", FakeCloudStorage::Script{.status = 403});
  storage.script("POST", FakeCloudStorage::Script{.status = 403});
  const std::shared_ptr<CloudBandLogoService> service = serviceOver(transportWith());
  EXPECT_EQ(runTask(service->setLogo(row(), picture(Qt::red)), 30s), BandLogoSetResult::denied);
  // A nonzero localLogoRev marks a logo that is still waiting to be published, and its file has to
  // survive the refusal so that the later flush has something to upload.
  EXPECT_GE(row().localLogoRev, 1);
  EXPECT_TRUE(runTask(bandLogoFileStore().localLogoFile(u"b1"_s, row().localLogoRev)));
  EXPECT_TRUE(storage.objectNames().isEmpty());
  EXPECT_EQ(logoRevInCloud(), std::nullopt);
  // The next flush publishes it: revision 1, the refused numbers skipped
  // only within one publish.
  runTask(service->flushPending(), 30s);
  EXPECT_EQ(row().localLogoRev, 0);
  EXPECT_EQ(logoRevInCloud(), 1);
}

TEST_F(BandLogosEndToEnd, AnUnprovenSessionOrAGoneBandDocumentIsOffline_AndNothingIsSent) {
  const std::shared_ptr<CloudBandLogoService> unproven = serviceOver(transportWith([] { return true; }));
  // SetUp has already talked to Firestore with this auth service, so the count is compared with
  // its value before the call and not with zero. An unchanged count shows that the session was
  // turned away before a token was requested.
  const int tokensBefore = auth->asked();
  EXPECT_EQ(runTask(unproven->setLogo(row(), picture(Qt::red)), 30s), BandLogoSetResult::offline);
  EXPECT_TRUE(storage.requests().isEmpty());
  EXPECT_EQ(auth->asked(), tokensBefore);
  EXPECT_GE(row().localLogoRev, 1);

  // This band gets a row but no document in the emulator, which is how a band deleted in the cloud
  // looks from the device. The publish ends as offline, and no object may remain in storage.
  runTask(bands->create(NewBand{.bandCode = u"XYZ789"_s, .name = u"Gone"_s, .id = u"b9"_s}));
  const std::shared_ptr<CloudBandLogoService> service = serviceOver(transportWith());
  EXPECT_EQ(runTask(service->setLogo(*runTask(bands->getById(u"b9"_s)), picture(Qt::red)), 30s),
            BandLogoSetResult::offline);
  EXPECT_TRUE(storage.objectNames().isEmpty());
  EXPECT_EQ(logoRevInCloud(), std::nullopt);
}

}  // namespace
}  // namespace qv::test
