// Publishing band logos over an in-memory blob transport, with the revisioned
// blob protocol on top, fake timers for the limits and a fixed clock.

#include "band/logos/cloud_band_logo_service.h"
#include "art/sync/revisioned_blob_protocol.h"
#include "band/band_logo_file_store.h"
#include "band/band_logo_resolver.h"
#include "core/first_value.h"
#include "fakes/fake_timers.h"
#include "fakes/in_memory_blob_transport.h"
#include "fakes/library_database_fixture.h"
#include "repositories/band_repository.h"
#include "support/captured_stderr.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace qv::test {
namespace {

// Checks how band logos are published, removed, flushed and reconciled when the cloud is slow,
// refuses or changes underneath. A logo is first saved on the device under a local revision, then
// uploaded as an object, then named by a revision write to the band document, and finally mirrored
// into the row. Gates on the in-memory transport stop a chosen read, put or write, while fake
// timers run out the time limits, so late completions can be staged exactly. In the row,
// localLogoRev 0 means nothing is pending, a positive value a waiting logo and -1 a waiting
// removal. A negative logoRev records a removed revision, so removing 2 leaves -2.
const QString kDoc = u"bands/b1"_s;
const QString kField = u"logoRev"_s;

// The picture is deliberately small and not square, so the 512 by 512 size found later in the
// cloud can only come from normalisation in setLogo.
QByteArray picture(QColor color) {
  QImage image(40, 20, QImage::Format_RGBA8888);
  image.fill(color);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "png");
  return png;
}

QString object(qint64 revision) { return u"bands/b1/logo-%1.png"_s.arg(revision); }

class BandLogoPublishing : public LibraryDatabaseTest {
 protected:
  // The document for b1 exists from the start but has no logoRev, so a first publish gets revision
  // 1. No band row is made here; the tests create it with the code they need.
  void SetUp() override {
    LibraryDatabaseTest::SetUp();
    bands = std::make_unique<DriftBandRepository>(db());
    transport->putDocument(kDoc, std::nullopt, kField);
    // The predicate reads publishAllowed when it is called, not when the service is created, so a
    // test can switch publishing off to collect pending logos and on again before a flush.
    service = CloudBandLogoService::create(*bands, transport,
                                           [this](const Band& band) { return isServerBacked(band) && publishAllowed; },
                                           {.timers = &timers});
  }

  // The band code decides whether the band counts as server backed: the default does, while LOCAL1
  // makes a band that stays on the device.
  Band makeBand(const QString& id, const QString& code = u"ABC123"_s) {
    return runTask(bands->create(NewBand{.bandCode = code, .name = u"Band "_s + id, .id = id}));
  }
  Band row(const QString& id = u"b1"_s) { return *runTask(bands->getById(id)); }
  // Changes only the mirrored revision in the row. The cloud document, the object and the stored
  // file are left as they are, so a test that needs them has to set them up itself.
  void setPublished(const QString& id, std::optional<qint64> revision) {
    Band band = row(id);
    band.logoRev = revision;
    runTask(bands->update(band));
  }
  bool hasFile(const QString& key) { return runTask(bandLogoFileStore().bytesFor(key)).has_value(); }
  // New local revisions are taken from this clock in milliseconds, so while it stands still a test
  // can predict the key of a pending file. Advancing the fake timers does not move it.
  qint64 nowMs() const { return clock.nowUtc().toMSecsSinceEpoch(); }

  // Runs `task` until the gate is reached, so a test can move time on then.
  template <class T>
  std::shared_ptr<detail::Outcome<T>> start(QCoro::Task<T> task, BlobGate& gate) {
    auto out = std::make_shared<detail::Outcome<T>>();
    // The watcher task is kept in the fixture, so it lasts beyond this call while the operation is
    // still held at its gate.
    watchers.push_back(detail::awaitInto(std::move(task), out));
    pumpUntil([&] { return gate.reached; });
    return out;
  }
  template <class T>
  T finish(const std::shared_ptr<detail::Outcome<T>>& out) {
    pumpUntil([&] { return out->finished; });
    // The error is rethrown before the result is read, so a failed operation shows up in the test
    // as its own exception.
    if (out->error) std::rethrow_exception(out->error);
    return *out->result;
  }

  // A setLogo of b1 whose revision write is held past the publish limit:
  // offline, and the write waits at the gate given back.
  std::shared_ptr<BlobGate> publishPastTheLimit() {
    // The gate has to be armed before setLogo starts, otherwise the revision write would pass
    // through and the publish would end as synced. The picture is already uploaded when this gate
    // is reached, since the put comes before the write.
    const std::shared_ptr<BlobGate> write = transport->holdNext(u"write"_s);
    auto publishing = start(service->setLogo(row(), picture(Qt::red)), *write);
    timers.advance(kBandLogoPublishLimit);
    EXPECT_EQ(finish(publishing), BandLogoSetResult::offline);
    return write;
  }

  std::unique_ptr<DriftBandRepository> bands;
  std::shared_ptr<InMemoryBlobTransport> transport = std::make_shared<InMemoryBlobTransport>();
  FakeTimers timers;
  bool publishAllowed = true;
  std::shared_ptr<CloudBandLogoService> service;
  // Declared last and so destroyed first, while the service, the timers and the transport still
  // exist.
  std::vector<QCoro::Task<>> watchers;
};

TEST_F(BandLogoPublishing, ASetLogoOnAServerBand_IsPublishedAndMirrored) {
  const Band band = makeBand(u"b1"_s);
  EXPECT_EQ(runTask(service->setLogo(band, picture(Qt::red))), BandLogoSetResult::synced);
  EXPECT_EQ(transport->revisionAt(kDoc, kField), 1);
  EXPECT_TRUE(transport->hasObject(object(1)));
  EXPECT_EQ(row().logoRev, 1);
  EXPECT_EQ(row().localLogoRev, 0);
  EXPECT_TRUE(hasFile(u"b1-1"_s));
  // The clock has not moved, so this is the key the pending copy was saved under. It must be gone
  // once the logo is stored under its published key b1-1.
  EXPECT_FALSE(hasFile(BandLogoFileStore::localKey(u"b1"_s, nowMs())));
  // The stored logo is the normalised picture, byte for byte the object.
  EXPECT_EQ(runTask(bandLogoFileStore().bytesFor(u"b1-1"_s)), transport->object(object(1)));
  EXPECT_EQ(QImage::fromData(*transport->object(object(1))).size(), QSize(512, 512));

  // A second logo replaces the first everywhere.
  EXPECT_EQ(runTask(service->setLogo(row(), picture(Qt::blue))), BandLogoSetResult::synced);
  EXPECT_EQ(transport->revisionAt(kDoc, kField), 2);
  EXPECT_FALSE(transport->hasObject(object(1)));
  EXPECT_FALSE(hasFile(u"b1-1"_s));
  EXPECT_TRUE(hasFile(u"b1-2"_s));
}

TEST_F(BandLogoPublishing, ADeviceLocalBandKeepsItsLogoOnTheDevice_AndNoFlushUploadsIt) {
  const Band band = makeBand(u"b1"_s, u"LOCAL1"_s);
  EXPECT_EQ(runTask(service->setLogo(band, picture(Qt::red))), BandLogoSetResult::deviceOnly);
  const qint64 first = nowMs();
  EXPECT_EQ(row().localLogoRev, first);
  EXPECT_TRUE(hasFile(BandLogoFileStore::localKey(u"b1"_s, first)));

  // The same millisecond: the next revision, and the older file goes.
  EXPECT_EQ(runTask(service->setLogo(row(), picture(Qt::blue))), BandLogoSetResult::deviceOnly);
  // A local revision is the clock's milliseconds unless that would not exceed the previous one.
  // Here the clock stands at the value already used, so first + 1 is taken and the two pictures
  // never share a file name.
  EXPECT_EQ(row().localLogoRev, first + 1);
  EXPECT_TRUE(hasFile(BandLogoFileStore::localKey(u"b1"_s, first + 1)));
  EXPECT_FALSE(hasFile(BandLogoFileStore::localKey(u"b1"_s, first)));

  runTask(service->flushPending());
  runTask(service->flushPending());
  EXPECT_TRUE(transport->calls().isEmpty());
  EXPECT_EQ(row().localLogoRev, first + 1);
}

TEST_F(BandLogoPublishing, NormalisationRefusalsReachTheCaller_AndChangeNothing) {
  const Band band = makeBand(u"b1"_s);
  try {
    runTask(service->setLogo(band, "not a picture"));
    // Reached only when setLogo accepts the text as a picture; the expected path leaves the try
    // block by exception.
    ADD_FAILURE();
  } catch (const FormatError& e) {
    EXPECT_EQ(e.message(), u"Not an image");
  }
  EXPECT_EQ(row().localLogoRev, 0);
  EXPECT_TRUE(transport->calls().isEmpty());
}

TEST_F(BandLogoPublishing, RemovingAnUnpublishedLogo_DropsOnlyThatFile_AndThePublishedOneShowsAgain) {
  makeBand(u"b1"_s, u"LOCAL1"_s);
  // The band is local, so nothing can be published for it in this test. Revision 3 and its file
  // are put in by hand to give the pending logo something to cover.
  setPublished(u"b1"_s, 3);
  runTask(bandLogoFileStore().writeLogo(u"b1"_s, 3, picture(Qt::green)));
  runTask(service->setLogo(row(), picture(Qt::red)));
  const qint64 pending = row().localLogoRev;
  const std::optional<QString> shown = runTask(bandLogoResolver().resolve(row()));
  ASSERT_TRUE(shown);
  // While both exist, the pending logo wins over the published one, so the user sees the latest
  // choice at once.
  EXPECT_TRUE(shown->endsWith(BandLogoFileStore::localKey(u"b1"_s, pending) + u".png"_s));

  // With a logo pending, removal only takes back that choice. It answers deviceOnly, makes no
  // cloud call and leaves logoRev 3, so the resolver falls back to b1-3.
  EXPECT_EQ(runTask(service->removeLogo(row())), BandLogoRemoveResult::deviceOnly);
  EXPECT_EQ(row().localLogoRev, 0);
  EXPECT_EQ(row().logoRev, 3);
  EXPECT_FALSE(hasFile(BandLogoFileStore::localKey(u"b1"_s, pending)));
  EXPECT_TRUE(hasFile(u"b1-3"_s));
  const std::optional<QString> again = runTask(bandLogoResolver().resolve(row()));
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->endsWith(u"/b1-3.png"_s));
  EXPECT_TRUE(transport->calls().isEmpty());
}

TEST_F(BandLogoPublishing, RemovingWhereNothingIsPublished_ChangesNothingInTheCloud_AndMirrorsTheValueRead) {
  struct Case {
    std::optional<qint64> inCloud;
    qint64 mirrored;
  };
  // The three ways a document can say that no logo is published: no field, zero, and the negative
  // left by an earlier removal. A missing field is mirrored as 0, while -4 is kept as it is.
  for (const Case& c : {Case{std::nullopt, 0}, Case{0, 0}, Case{-4, -4}}) {
    SCOPED_TRACE(c.mirrored);
    transport->putDocument(kDoc, c.inCloud, kField);
    transport->clearCalls();
    if (!runTask(bands->getById(u"b1"_s))) makeBand(u"b1"_s);
    // Clears what the previous round mirrored, so the value checked below must come from this
    // round's read.
    setPublished(u"b1"_s, std::nullopt);
    EXPECT_EQ(runTask(service->removeLogo(row())), BandLogoRemoveResult::synced);
    // The comparison is with the whole call list: one read is needed to learn the state, and
    // neither a write nor a delete may follow.
    EXPECT_EQ(transport->calls(), QStringList{u"read bands/b1"_s});
    EXPECT_EQ(transport->revisionAt(kDoc, kField), c.inCloud);
    EXPECT_EQ(row().logoRev, c.mirrored);
    EXPECT_EQ(row().localLogoRev, 0);
  }
}

TEST_F(BandLogoPublishing, ARemovalOverFiveSecondsAnswersOffline_AndFinishesInTheChain) {
  makeBand(u"b1"_s);
  transport->putDocument(kDoc, 2, kField);
  transport->putObject(object(2), "old");
  setPublished(u"b1"_s, 2);
  runTask(bandLogoFileStore().writeLogo(u"b1"_s, 2, picture(Qt::green)));

  // Holds the write that turns revision 2 into -2, so the removal is caught after its local mark
  // is set but before the cloud knows of it.
  const std::shared_ptr<BlobGate> flip = transport->holdNext(u"write"_s);
  auto removal = start(service->removeLogo(row()), *flip);
  EXPECT_EQ(row().localLogoRev, -1);
  EXPECT_EQ(runTask(bandLogoResolver().resolve(row())), std::nullopt);  // hidden at once
  // Goes to one millisecond below the five seconds and then onto it: at 4999 ms the caller still
  // waits, at 5000 ms it gets offline. The drain gives a too early answer the chance to show.
  timers.advance(4999ms);
  drainEvents();
  EXPECT_FALSE(removal->finished);
  timers.advance(1ms);
  EXPECT_EQ(finish(removal), BandLogoRemoveResult::offline);

  flip->open();
  // The caller has its answer, but the operation itself was not cancelled. Once the gate opens it
  // completes the write, mirrors -2 and clears the pending mark without another call from the
  // user.
  pumpUntil([&] { return row().localLogoRev == 0; });
  EXPECT_EQ(row().logoRev, -2);
  EXPECT_EQ(transport->revisionAt(kDoc, kField), -2);
  // Waited for separately, because the object may still be there when the row has already been
  // updated.
  pumpUntil([&] { return !transport->hasObject(object(2)); });
  EXPECT_FALSE(hasFile(u"b1-2"_s));
}

TEST_F(BandLogoPublishing, CloudFailuresBecomeResults_AndKeepTheLogoPending) {
  struct Case {
    const char* name;
    std::function<void(InMemoryBlobTransport&)> arrange;
    BandLogoSetResult result;
  };
  const QList<Case> cases{
      {"storage refuses twice",
       [](InMemoryBlobTransport& t) {
         // One refusal would be retried with a new number, so two must be queued to reach the
         // denied result.
         t.failNext(u"put"_s, std::make_exception_ptr(RevisionedBlobDenied(u"unauthorized"_s)));
         t.failNext(u"put"_s, std::make_exception_ptr(RevisionedBlobDenied(u"unauthorized"_s)));
       },
       BandLogoSetResult::denied},
      {"the rules reject the revision write",
       [](InMemoryBlobTransport& t) {
         // This failure is recognised by its text: a StateError that speaks of PERMISSION_DENIED
         // counts as denied, whereas the StateError used for the sign-in case below counts as
         // offline.
         t.failNext(u"write"_s, std::make_exception_ptr(StateError(u"PERMISSION_DENIED: Missing or insufficient"_s)));
       },
       BandLogoSetResult::denied},
      {"the band document is gone", [](InMemoryBlobTransport& t) { t.removeDocument(kDoc); },
       BandLogoSetResult::offline},
      {"no proven sign-in",
       [](InMemoryBlobTransport& t) { t.failNext(u"read"_s, std::make_exception_ptr(StateError(u"Sign in again"_s))); },
       BandLogoSetResult::offline},
      {"the network",
       [](InMemoryBlobTransport& t) {
         // The exception type is the same as in the first case, but its code names the network.
         // The code decides here, so one failure is enough and the result is offline.
         t.failNext(u"put"_s, std::make_exception_ptr(RevisionedBlobDenied(u"network-request-failed"_s)));
       },
       BandLogoSetResult::offline},
  };
  makeBand(u"b1"_s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the document back without a revision. The case that removes the document would
    // otherwise leave it missing for the cases after it.
    transport->putDocument(kDoc, std::nullopt, kField);
    transport->clearCalls();
    c.arrange(*transport);
    // The row still holds the previous case's pending revision. Without moving the clock, the next
    // one would be that value plus 1 and no longer equal nowMs() as checked below.
    clock.advanceMs(1000);
    EXPECT_EQ(runTask(service->setLogo(row(), picture(Qt::red))), c.result);
    EXPECT_EQ(row().localLogoRev, nowMs());
    EXPECT_EQ(row().logoRev, std::nullopt);
    EXPECT_TRUE(hasFile(BandLogoFileStore::localKey(u"b1"_s, nowMs())));
    // Also covers the rejected revision write, where the upload had succeeded: the object that no
    // document names has to be deleted again.
    EXPECT_TRUE(transport->objectNames().isEmpty()) << transport->objectNames().join(u", "_s).toStdString();
  }
}

TEST_F(BandLogoPublishing, ARevisionWriteLandingLate_IsMirroredWhileTheLogoIsStillPending) {
  makeBand(u"b1"_s);
  const std::shared_ptr<BlobGate> write = publishPastTheLimit();
  const qint64 pending = nowMs();
  EXPECT_EQ(row().localLogoRev, pending);

  timers.advance(2s);  // the write lands 7 s after the start
  write->open();
  // Waits in the order of the effects: the published revision is mirrored, then the pending mark
  // is cleared, then the local file goes. The pending mark still matched the picture that landed,
  // which is why the row may take it over.
  pumpUntil([&] { return row().logoRev == 1; });
  pumpUntil([&] { return row().localLogoRev == 0; });
  EXPECT_TRUE(hasFile(u"b1-1"_s));
  pumpUntil([&] { return !hasFile(BandLogoFileStore::localKey(u"b1"_s, pending)); });
  EXPECT_EQ(transport->revisionAt(kDoc, kField), 1);
  EXPECT_TRUE(transport->hasObject(object(1)));  // the expired attempt deletes nothing it landed
}

TEST_F(BandLogoPublishing, ALateLandingAfterANewerLogo_IsRemovedIfStillCurrent_AndTheRowIsLeftAlone) {
  makeBand(u"b1"_s);
  const std::shared_ptr<BlobGate> write = publishPastTheLimit();

  // The user chose another logo, which cannot be published yet either.
  clock.advanceMs(10);
  transport->failNext(u"read"_s, std::make_exception_ptr(StateError(u"unavailable"_s)));
  EXPECT_EQ(runTask(service->setLogo(row(), picture(Qt::blue))), BandLogoSetResult::offline);
  const qint64 newer = row().localLogoRev;

  write->open();
  // Revision 1 landed although the user has since chosen something else. As it is still the
  // current one in the cloud it is withdrawn, leaving -1 in the document and no object.
  pumpUntil([&] { return transport->revisionAt(kDoc, kField) == -1; });
  pumpUntil([&] { return !transport->hasObject(object(1)); });
  // Lets remaining work run before the row is checked, so a wrong late update of it would be seen.
  drainEvents();
  EXPECT_EQ(row().localLogoRev, newer);
  EXPECT_EQ(row().logoRev, std::nullopt);
  EXPECT_TRUE(hasFile(BandLogoFileStore::localKey(u"b1"_s, newer)));
  EXPECT_FALSE(hasFile(u"b1-1"_s));
}

TEST_F(BandLogoPublishing, ALateLandingNoLongerCurrent_IsLeftInTheCloud) {
  makeBand(u"b1"_s);
  const std::shared_ptr<BlobGate> write = publishPastTheLimit();
  // Discarded on this device; meanwhile another member publishes 2.
  EXPECT_EQ(runTask(service->removeLogo(row())), BandLogoRemoveResult::deviceOnly);
  // After a late landing the service reads the document again before it decides. Holding that read
  // makes room for the other member's publish between the landing and the decision.
  const std::shared_ptr<BlobGate> reconcileRead = transport->holdNext(u"read"_s);
  write->open();
  pumpUntil([&] { return reconcileRead->reached; });
  transport->putDocument(kDoc, 2, kField);
  transport->putObject(object(2), "theirs");
  // The read now returns 2 and not the landed 1, so the service must not withdraw anything: doing
  // so would remove the other member's logo.
  reconcileRead->open();
  drainEvents();
  EXPECT_EQ(transport->revisionAt(kDoc, kField), 2);
  EXPECT_TRUE(transport->hasObject(object(2)));
  EXPECT_EQ(row().logoRev, std::nullopt);
  EXPECT_EQ(row().localLogoRev, 0);
}

TEST_F(BandLogoPublishing, ALateLandingThatCannotBeReconciled_IsLogged) {
  makeBand(u"b1"_s);
  const std::shared_ptr<BlobGate> write = publishPastTheLimit();
  EXPECT_EQ(runTask(service->removeLogo(row())), BandLogoRemoveResult::deviceOnly);
  transport->failNext(u"read"_s, std::make_exception_ptr(StateError(u"unavailable"_s)));
  // Capturing starts before the gate opens, since the message is written by background work that
  // begins at that point and has no caller to report to.
  CapturedStderr log;
  write->open();
  pumpUntil([&] { return log.text().contains(u"Band logo late publish for b1 not reconciled: unavailable"_s); });
  EXPECT_EQ(row().logoRev, std::nullopt);
}

// The band rows, but the list of live bands cannot be read.
class UnlistableBands final : public BandRepository {
 public:
  // Keeps a reference and does not own the repository, which must outlive this wrapper.
  explicit UnlistableBands(const BandRepository& rows) : rows_(rows) {}
  QCoro::Task<std::optional<Band>> getById(QString id) const override { return rows_.getById(std::move(id)); }
  // Fails as soon as someone listens and never delivers a list. The cancel function returned is
  // empty because there is no subscription to end.
  Stream<QList<Band>> watchAll() const override {
    return Stream<QList<Band>>([](Sink<QList<Band>> sink) {
      sink.addError(std::make_exception_ptr(StateError(u"database is locked"_s)));
      return std::function<void()>{};
    });
  }
  QCoro::Task<Band> create(NewBand band) const override { return rows_.create(std::move(band)); }
  QCoro::Task<Band> update(Band band) const override { return rows_.update(std::move(band)); }
  QCoro::Task<> restore(QString bandId, QString userId) const override {
    return rows_.restore(std::move(bandId), std::move(userId));
  }
  QCoro::Task<> setLocalLogoRev(QString bandId, qint64 value, std::optional<qint64> from) const override {
    return rows_.setLocalLogoRev(std::move(bandId), value, from);
  }

 private:
  const BandRepository& rows_;
};

TEST_F(BandLogoPublishing, AFlushThatCannotListTheBands_IsLoggedAndEnds) {
  makeBand(u"b1"_s);
  // Leaves a removal pending, so a flush that did get the list would have had work in the cloud.
  // That gives the empty call list at the end its meaning.
  runTask(bands->setLocalLogoRev(u"b1"_s, -1));
  UnlistableBands unlistable(*bands);
  const auto flushing =
      CloudBandLogoService::create(unlistable, transport, [](const Band&) { return true; }, {.timers = &timers});
  CapturedStderr log;
  runTask(flushing->flushPending());
  EXPECT_TRUE(log.text().contains(u"Band logo flush failed: database is locked"_s)) << log.text().toStdString();
  EXPECT_TRUE(transport->calls().isEmpty());
}

TEST_F(BandLogoPublishing, AnUploadNoRevisionWriteNames_IsDeletedQuietly) {
  makeBand(u"b1"_s);
  // Stops the publish one step earlier than publishPastTheLimit: the time runs out during the
  // upload, before any revision write was sent.
  const std::shared_ptr<BlobGate> put = transport->holdNext(u"put"_s);
  auto publishing = start(service->setLogo(row(), picture(Qt::red)), *put);
  timers.advance(kBandLogoPublishLimit);
  EXPECT_EQ(finish(publishing), BandLogoSetResult::offline);
  CapturedStderr log;
  put->open();
  // Once the upload completes, the expired publish does not go on to the revision write. It
  // deletes its own object instead, as no document will ever name it.
  pumpUntil([&] { return transport->calls().contains(u"delete "_s + object(1)); });
  drainEvents();
  EXPECT_FALSE(transport->hasObject(object(1)));
  EXPECT_EQ(transport->revisionAt(kDoc, kField), std::nullopt);
  EXPECT_FALSE(transport->calls().join(u"\n"_s).contains(u"write"_s));
  // Giving up this way is an expected course, so nothing may be logged, unlike a landing that
  // could not be reconciled.
  EXPECT_EQ(log.text(), QString());
  // The logo is still pending for the next flush, which publishes it.
  runTask(service->flushPending());
  EXPECT_EQ(row().logoRev, 1);
  EXPECT_EQ(row().localLogoRev, 0);
}

TEST_F(BandLogoPublishing, FlushPendingTriesEachBandOnceInListOrder_AndGoesOnAfterAFailure) {
  for (const QString& id : {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}) {
    makeBand(id, id == u"d" ? u"LOCAL1"_s : u"ABC123"_s);
    transport->putDocument(u"bands/"_s + id, std::nullopt, kField);
  }
  // With publishing off, the logos set next stay pending without touching the cloud. Otherwise
  // their reads would already stand in the call list that is compared after the flush.
  publishAllowed = false;
  for (const QString& id : {u"a"_s, u"b"_s, u"d"_s}) runTask(service->setLogo(row(id), picture(Qt::red)));
  transport->putDocument(u"bands/c"_s, 5, kField);
  transport->putObject(u"bands/c/logo-5.png"_s, "five");
  // Makes c a pending removal, so the flush is seen to handle both kinds of pending work; its
  // revision 5 should end as -5.
  runTask(bands->setLocalLogoRev(u"c"_s, -1));
  // b's pending file cannot be read: a folder stands in its place.
  const QString pendingB =
      runTask(bandLogoFileStore().fileFor(BandLogoFileStore::localKey(u"b"_s, row(u"b"_s).localLogoRev)));
  QFile::remove(pendingB);
  ASSERT_TRUE(QDir().mkpath(pendingB));
  publishAllowed = true;

  // The expected order is taken from the repository's own list, so the test does not depend on how
  // bands happen to be sorted.
  const QList<Band> order = runTask(firstValueOf(bands->watchAll()));
  QStringList reads;
  CapturedStderr log;
  runTask(service->flushPending());
  for (const QString& call : transport->calls()) {
    if (call.startsWith(u"read "_s)) reads << call.mid(5);
  }
  QStringList expected;
  for (const Band& band : order) {
    // Only a and c reach the cloud: b fails while its file is read, d is local, and e has nothing
    // pending. Comparing the complete list of reads also shows that no band is tried twice.
    if (band.id == u"a" || band.id == u"c") expected << u"bands/"_s + band.id;
  }
  EXPECT_EQ(reads, expected);
  EXPECT_TRUE(log.text().contains(u"Band logo flush failed for b: "_s)) << log.text().toStdString();
  EXPECT_EQ(row(u"a"_s).logoRev, 1);
  EXPECT_EQ(row(u"c"_s).logoRev, -5);
  EXPECT_EQ(row(u"c"_s).localLogoRev, 0);
  EXPECT_NE(row(u"b"_s).localLogoRev, 0);
  EXPECT_NE(row(u"d"_s).localLogoRev, 0);  // local-only: never published
}

TEST_F(BandLogoPublishing, OneBandAtATimeTouchesTheCloud) {
  makeBand(u"b1"_s);
  makeBand(u"b2"_s);
  transport->putDocument(u"bands/b2"_s, std::nullopt, kField);
  const std::shared_ptr<BlobGate> put = transport->holdNext(u"put"_s);
  auto first = start(service->setLogo(row(u"b1"_s), picture(Qt::red)), *put);
  auto secondOut = std::make_shared<detail::Outcome<BandLogoSetResult>>();
  // Started without the start helper, which would wait for a gate that this second publish cannot
  // reach while the first one holds its turn.
  watchers.push_back(detail::awaitInto(service->setLogo(row(u"b2"_s), picture(Qt::blue)), secondOut));
  // Saving on the device does not wait for the other band. The pending mark of b2 appears while b1
  // is still uploading, and only the cloud part queues.
  pumpUntil([&] { return row(u"b2"_s).localLogoRev != 0; });
  drainEvents();
  EXPECT_FALSE(transport->calls().contains(u"read bands/b2"_s)) << transport->calls().join(u", "_s).toStdString();
  put->open();
  EXPECT_EQ(finish(first), BandLogoSetResult::synced);
  EXPECT_EQ(finish(secondOut), BandLogoSetResult::synced);
  const QStringList calls = transport->calls();
  // The last step is compared with the first: b1's revision write must come before b2's opening
  // read, so the two publishes do not interleave.
  EXPECT_LT(calls.lastIndexOf(u"write bands/b1 1"_s), calls.indexOf(u"read bands/b2"_s));
  EXPECT_EQ(transport->mostRunning(u"read"_s), 1);
}

}  // namespace
}  // namespace qv::test
