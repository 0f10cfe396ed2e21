/*
 * Fixes the steps by which a revisioned blob is published and removed, using an in-memory
 * transport that records its calls and can be told to fail. One number in a document holds the
 * state: a positive one names the live object, a negative one marks it removed, and an absent one
 * means nothing was published. Publishing reads the number, uploads under a higher one, runs an
 * optional preparation, writes the number and only then deletes older objects, so the document
 * does not point at an object that is still to be uploaded. The last test covers the names built
 * by the targets.
 */
#include "art/sync/revisioned_blob_protocol.h"

#include "fakes/in_memory_blob_transport.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::InMemoryBlobTransport;

// This path and those from art are written out by hand, so they check the names that songTarget
// produces instead of repeating them.
const QString kDoc = QStringLiteral("bands/b/songs/s");
QString art(int n) { return QStringLiteral("bands/b/art/s-%1.jpg").arg(n); }
RevisionedBlobTarget songTarget() {
  return RevisionedBlobTarget::songArtTarget(QStringLiteral("b"), QStringLiteral("s"));
}

// Starts a test from a given revision field. The transport is declared before the protocol, which
// is built from it.
struct Given {
  std::shared_ptr<InMemoryBlobTransport> transport = std::make_shared<InMemoryBlobTransport>();
  RevisionedBlobProtocol protocol{transport};
  explicit Given(std::optional<qint64> field) {
    transport->putDocument(kDoc, field);
    // Only a positive number has a live object; a removed or absent revision starts without one.
    if (field && *field > 0) transport->putObject(art(int(*field)), "old");
  }
};

std::exception_ptr deniedBy(const char* code) {
  return std::make_exception_ptr(RevisionedBlobDenied(QString::fromLatin1(code)));
}

TEST(RevisionedBlobProtocol, Publish_UploadsAboveTheMagnitudeFlipsThenCleansUp) {
  struct Case {
    const char* name;
    std::optional<qint64> field;
    bool refuseFirstUpload;
    qint64 answer;
    QStringList calls;
  };
  // The new number is one above the magnitude: absent counts as 0 and gives 1, while 4 and -4 both
  // give 5. When the upload of 5 is refused, 6 is tried, and afterwards both 4 and 5 are deleted.
  // After a removal, 4 is deleted again although its object is already gone.
  const Case cases[] = {
      {"absent", std::nullopt, false, 1, {"read " + kDoc, "put " + art(1), "write " + kDoc + " 1"}},
      {"at 4", 4, false, 5, {"read " + kDoc, "put " + art(5), "write " + kDoc + " 5", "delete " + art(4)}},
      {"removed at 4", -4, false, 5, {"read " + kDoc, "put " + art(5), "write " + kDoc + " 5", "delete " + art(4)}},
      {"upload of 5 refused",
       4,
       true,
       6,
       {"read " + kDoc, "put " + art(5), "put " + art(6), "write " + kDoc + " 6", "delete " + art(4),
        "delete " + art(5)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Given g(c.field);
    if (c.refuseFirstUpload) g.transport->failNext(QStringLiteral("put"), deniedBy("unauthorized"), 5);
    QList<qint64> prepared;
    auto record = [&prepared](qint64 revision) -> QCoro::Task<> {
      prepared.append(revision);
      co_return;
    };
    EXPECT_EQ(test::runTask(g.protocol.publish(songTarget(), "new", record)), c.answer);
    EXPECT_EQ(g.transport->calls(), c.calls);
    // The preparation runs once, with the number whose upload succeeded: in the refused case that
    // is 6, without a call for 5.
    EXPECT_EQ(prepared, QList<qint64>{c.answer});
    EXPECT_EQ(g.transport->revisionAt(kDoc), c.answer);
    EXPECT_EQ(g.transport->objectNames(), QStringList{art(int(c.answer))});
  }
}

TEST(RevisionedBlobProtocol, Publish_FailuresOfUploadOrFlip) {
  {
    SCOPED_TRACE("two refusals end the publish");
    Given g(4);
    // Two refusals use up the first attempt and the single retry.
    g.transport->failNext(QStringLiteral("put"), deniedBy("unauthorized"));
    g.transport->failNext(QStringLiteral("put"), deniedBy("unauthorized"));
    try {
      test::runTask(g.protocol.publish(songTarget(), "new"));
      ADD_FAILURE();
    } catch (const RevisionedBlobDenied& e) {
      EXPECT_EQ(e.code(), u"unauthorized");
    }
    EXPECT_EQ(g.transport->revisionAt(kDoc), 4);
  }
  {
    SCOPED_TRACE("another storage failure is not retried");
    Given g(4);
    // Only a denial with the code unauthorized leads to a second upload; this one ends the publish
    // after one put.
    g.transport->failNext(QStringLiteral("put"), deniedBy("network-request-failed"));
    EXPECT_THROW(test::runTask(g.protocol.publish(songTarget(), "new")), RevisionedBlobDenied);
    EXPECT_EQ(g.transport->calls().filter(QStringLiteral("put")).size(), 1);
  }
  for (const bool retain : {false, true}) {
    SCOPED_TRACE(retain ? "flip refused, object retained" : "flip refused, object dropped");
    Given g(4);
    // A write refused with this text reaches the caller as the same unauthorized denial that a
    // refused upload gives. The document stays at 4 with its object, and retain decides whether
    // the uploaded 5 is kept.
    g.transport->failNext(
        QStringLiteral("write"),
        std::make_exception_ptr(StateError(QStringLiteral("PERMISSION_DENIED: Missing or insufficient permissions."))));
    try {
      test::runTask(g.protocol.publish(songTarget(), "new", {}, retain));
      ADD_FAILURE();
    } catch (const RevisionedBlobDenied& e) {
      EXPECT_EQ(e.code(), u"unauthorized");
    }
    EXPECT_EQ(g.transport->hasObject(art(5)), retain);
    EXPECT_TRUE(g.transport->hasObject(art(4)));
    EXPECT_EQ(g.transport->revisionAt(kDoc), 4);
  }
  {
    SCOPED_TRACE("a failed preparation leaves the upload unreferenced");
    Given g(4);
    // Having no co_await or co_return, this lambda is a plain function and throws as soon as it is
    // called, before any task exists.
    auto failing = [](qint64) -> QCoro::Task<> { throw StateError(QStringLiteral("changed")); };
    EXPECT_THROW(test::runTask(g.protocol.publish(songTarget(), "new", failing)), StateError);
    // Here the uploaded object stays although retain was not asked for, unlike after a refused
    // write.
    EXPECT_TRUE(g.transport->hasObject(art(5)));
    EXPECT_EQ(g.transport->revisionAt(kDoc), 4);
  }
}

TEST(RevisionedBlobProtocol, Remove_FlipsTheSignOnlyOfAPublishedRevision) {
  struct Case {
    const char* name;
    std::optional<qint64> field;
    std::optional<qint64> onlyIf;
    qint64 answer;
    std::optional<qint64> after;
    bool objectGone;
  };
  // Only a live revision changes sign. A removed one answers -5 again, an absent one answers 0,
  // and an onlyIf of 5 that meets 6 answers 6, so a newer publish is not undone. The document is
  // written in exactly the cases where the object goes.
  const Case cases[] = {
      {"at 5", 5, std::nullopt, -5, -5, true},
      {"already removed", -5, std::nullopt, -5, -5, false},
      {"absent", std::nullopt, std::nullopt, 0, std::nullopt, false},
      {"only if 5 while 6", 6, 5, 6, 6, false},
      {"only if 5 at 5", 5, 5, -5, -5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Given g(c.field);
    EXPECT_EQ(test::runTask(g.protocol.remove(songTarget(), c.onlyIf)), c.answer);
    EXPECT_EQ(g.transport->revisionAt(kDoc), c.after);
    EXPECT_EQ(g.transport->calls().filter(QStringLiteral("write")).isEmpty(), !c.objectGone);
    if (c.field && *c.field > 0) {
      EXPECT_EQ(g.transport->hasObject(art(int(*c.field))), !c.objectGone);
    }
  }
}

TEST(RevisionedBlobProtocol, DeleteQuietly_UsesTheMagnitudeAndNeverFails) {
  Given g(std::nullopt);
  g.transport->putObject(art(3), "x");
  test::runTask(g.protocol.deleteQuietly(songTarget(), -3));
  EXPECT_FALSE(g.transport->hasObject(art(3)));
  // Cleared so that the next check sees only the call with 0, which names no object and must not
  // reach the transport.
  g.transport->clearCalls();
  test::runTask(g.protocol.deleteQuietly(songTarget(), 0));
  EXPECT_TRUE(g.transport->calls().isEmpty());
  // Neither a revision without an object nor a transport that throws may surface as an error.
  EXPECT_NO_THROW(test::runTask(g.protocol.deleteQuietly(songTarget(), 9)));
  g.transport->failNext(QStringLiteral("delete"), std::make_exception_ptr(StateError(QStringLiteral("offline"))));
  EXPECT_NO_THROW(test::runTask(g.protocol.deleteQuietly(songTarget(), 2)));
}

TEST(RevisionedBlobTarget, NamesObjectsAndDocuments_AndRefusesCraftedIds) {
  const RevisionedBlobTarget song = RevisionedBlobTarget::songArtTarget(QStringLiteral("b"), QStringLiteral("s"));
  EXPECT_EQ(song.objectNameOf(5), u"bands/b/art/s-5.jpg");
  EXPECT_EQ(song.contentType, u"image/jpeg");
  EXPECT_EQ(song.revisionField, u"artRev");
  const RevisionedBlobTarget logo = RevisionedBlobTarget::bandLogoTarget(QStringLiteral("b"));
  EXPECT_EQ(logo.objectNameOf(5), u"bands/b/logo-5.png");
  EXPECT_EQ(logo.contentType, u"image/png");
  EXPECT_EQ(logo.documentPath, u"bands/b");
  EXPECT_EQ(logo.revisionField, u"logoRev");

  // The id made of a single zero character is not empty, so it needs its own refusal. The message
  // is the same for each of these ids and does not repeat the id.
  for (const QString& bad : {QString(), QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral("a\\b"),
                             QStringLiteral(".."), QString(QChar(0)), QStringLiteral("a\nb")}) {
    SCOPED_TRACE(bad.toStdString());
    try {
      RevisionedBlobTarget::songArtTarget(QStringLiteral("b"), bad);
      ADD_FAILURE();
    } catch (const ArgumentError& e) {
      EXPECT_EQ(e.message(), u"Not a valid document id");
    }
    EXPECT_THROW(RevisionedBlobTarget::bandLogoTarget(bad), ArgumentError);
  }
  // The wording depends on the target: a logo speaks of the band, a song names the document path.
  EXPECT_EQ(missingRevisionDoc(logo).message(), u"Band no longer exists");
  EXPECT_EQ(missingRevisionDoc(song).message(), u"No server document at bands/b/songs/s");
}

}  // namespace
}  // namespace qv
