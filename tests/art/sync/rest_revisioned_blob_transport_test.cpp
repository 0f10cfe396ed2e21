// The network transport of revisioned blobs: the guarding documents in the
// Firestore emulator, the objects in the loopback storage fake.

#include "art/sync/rest_revisioned_blob_transport.h"
#include "art/storage/storage_rest_client.h"
#include "art/sync/revisioned_blob_protocol.h"
#include "art/sync/revisioned_blob_target.h"
#include "fakes/fake_auth_service.h"
#include "fakes/fake_cloud_storage.h"
#include "fakes/fake_timers.h"
#include "support/captured_stderr.h"
#include "support/firestore_emulator.h"
#include "support/run_task.h"
#include "sync/firestore_v1/firestore_cloud_documents.h"
#include "sync/firestore_v1/firestore_grpc_client.h"
#include "sync/firestore_v1/firestore_messages.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace qv::test {
namespace {

// The Firestore emulator accepts this bearer token as an administrator, so security rules do not
// get in the way of the documents.
const QString kToken = u"owner"_s;

// A single auth service supplies the token for both the documents and the objects, and its count
// of requests is checked below. The emulator is shared, but the project id comes from the current
// test, which keeps documents of different tests apart. The Firestore client is declared after
// auth, emulator and project because its initializer uses them.
class RestBlobTransport : public ::testing::Test {
 protected:
  // Builds a fresh storage client for each transport, on the same fake server and the same
  // documents. When unproven is given and returns true, the transport refuses to send; left empty,
  // it blocks nothing.
  std::shared_ptr<RestRevisionedBlobTransport> transportWith(std::function<bool()> unproven = {}) {
    RestRevisionedBlobTransport::Parts parts{
        std::make_shared<StorageRestClient>(storage.bucket(), StorageRestOptions{.baseUrl = storage.baseUrl()}, timers),
        std::make_shared<FirestoreCloudDocuments>(documents), auth, std::move(unproven)};
    return std::make_shared<RestRevisionedBlobTransport>(std::move(parts), timers);
  }
  void writeDoc(const QString& path, const ValueMap& fields) {
    runTask(documents->commit(
                encodeMergeCommit(documents->database(), documents->documentName(path), remoteFieldsOf(fields))),
            30s);
  }
  // A missing document and one without fields both give an empty map.
  ValueMap docFields(const QString& path) {
    const std::optional<FirestoreDocument> doc = runTask(documents->getDocument(documents->documentName(path)), 30s);
    return doc ? doc->fields : ValueMap{};
  }

  FirestoreEmulator& emulator = FirestoreEmulator::shared();
  QString project = FirestoreEmulator::projectIdForCurrentTest();
  std::shared_ptr<FakeAuthService> auth =
      std::make_shared<FakeAuthService>(QList<FakeAuthService::Answer>{FakeAuthService::token(kToken)});
  std::shared_ptr<FirestoreGrpcClient> documents = std::make_shared<FirestoreGrpcClient>(
      auth, u"127.0.0.1"_s, emulator.port(), project, false, FirestoreChannelOptions{100ms});
  FakeCloudStorage storage;
  FakeTimers timers;
};

TEST_F(RestBlobTransport, TheFlipMasksOnlyTheRevisionField_AndObjectsTravelThroughStorage) {
  writeDoc(u"bands/b/songs/s"_s, {{u"title"_s, Value(u"Blue"_s)}, {u"artRev"_s, Value(qint64(4))}});
  storage.putObject(u"bands/b/art/s-4.jpg"_s, "old");
  RevisionedBlobProtocol protocol(transportWith());
  const RevisionedBlobTarget target = RevisionedBlobTarget::songArtTarget(u"b"_s, u"s"_s);
  // With artRev at 4, publishing uploads s-5.jpg, sets artRev to 5 and removes s-4.jpg. The title
  // has to survive, which shows that the write touches no other field.
  EXPECT_EQ(runTask(protocol.publish(target, "new"), 30s), 5);
  const ValueMap fields = docFields(u"bands/b/songs/s"_s);
  EXPECT_EQ(*fields.get(u"artRev"_s), Value(qint64(5)));
  EXPECT_EQ(*fields.get(u"title"_s), Value(u"Blue"_s));
  ASSERT_TRUE(storage.object(u"bands/b/art/s-5.jpg"_s));
  EXPECT_EQ(storage.object(u"bands/b/art/s-5.jpg"_s)->contentType, "image/jpeg");
  EXPECT_FALSE(storage.has(u"bands/b/art/s-4.jpg"_s));
  EXPECT_EQ(runTask(protocol.transport().getBytes(target, 5), 30s), QByteArray("new"));
  // Removal keeps the number and changes its sign, so 5 becomes -5 and the count is not lost for a
  // later publish.
  EXPECT_EQ(runTask(protocol.remove(target), 30s), -5);
  EXPECT_EQ(*docFields(u"bands/b/songs/s"_s).get(u"artRev"_s), Value(qint64(-5)));
}

TEST_F(RestBlobTransport, MissingDocumentsAndMalformedFieldsFailTheRead) {
  RevisionedBlobProtocol protocol(transportWith());
  try {
    // Publishing reads the revision first, so a missing document ends it before any upload.
    runTask(protocol.publish(RevisionedBlobTarget::songArtTarget(u"b"_s, u"nosong"_s), "x"), 30s);
    ADD_FAILURE();
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), u"No server document at bands/b/songs/nosong");
  }
  try {
    runTask(protocol.transport().readRevision(RevisionedBlobTarget::bandLogoTarget(u"noband"_s)), 30s);
    ADD_FAILURE();
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), u"Band no longer exists");
  }
  // A flip of a document that went away fails: it requires the document.
  EXPECT_ANY_THROW(
      runTask(protocol.transport().writeRevision(RevisionedBlobTarget::songArtTarget(u"b"_s, u"gone"_s), 1), 30s));
  // The failed write must not have created the document either.
  EXPECT_TRUE(docFields(u"bands/b/songs/gone"_s).isEmpty());
  // Text in the revision field is an error and is not treated as an absent revision.
  writeDoc(u"bands/b/songs/t"_s, {{u"artRev"_s, Value(u"five"_s)}});
  EXPECT_THROW(runTask(protocol.transport().readRevision(RevisionedBlobTarget::songArtTarget(u"b"_s, u"t"_s)), 30s),
               FormatError);
  // None of these failures reached the storage server, the failed publish included.
  EXPECT_TRUE(storage.requests().isEmpty());
}

TEST_F(RestBlobTransport, WithoutAProvenSession_NothingIsSent_AndTheTokenIsNeverShown) {
  CapturedStderr stderrText;
  auto transport = transportWith([] { return true; });
  const RevisionedBlobTarget target = RevisionedBlobTarget::songArtTarget(u"b"_s, u"s"_s);
  try {
    runTask(transport->putBytes(target, 1, "x"), 30s);
    ADD_FAILURE();
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), u"Sign in again");
  }
  EXPECT_THROW(runTask(transport->readRevision(target), 30s), StateError);
  EXPECT_TRUE(storage.requests().isEmpty());
  // The token was not even requested. This check has to stand before the next upload, which does
  // ask for one.
  EXPECT_EQ(auth->asked(), 0);

  // A refused upload carries the storage code, never the token.
  storage.script("POST", FakeCloudStorage::Script{.status = 403});
  try {
    runTask(transportWith()->putBytes(target, 1, "x"), 30s);
    ADD_FAILURE();
  } catch (const RevisionedBlobDenied& e) {
    EXPECT_EQ(e.code(), u"unauthorized");
    EXPECT_FALSE(e.message().contains(kToken));
  }
  // The refused POST is the first request recorded, since the list was still empty before it.
  EXPECT_FALSE(storage.requests().front().target.contains(kToken.toUtf8()));
  EXPECT_FALSE(stderrText.text().contains(u"Bearer"_s));
}

}  // namespace
}  // namespace qv::test
