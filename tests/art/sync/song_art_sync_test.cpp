/*
 * Drives CloudSongArtSync against a real library database and an in-memory cloud, checking how
 * song artwork and its revisions travel in both directions. A song's art_rev says what the server
 * holds, and its song_art row says what this device holds or still owes. fetchOwed() compares the
 * two and downloads or drops artwork; flushPending() uploads an object and then writes the new
 * revision to the song's document. Most tests seed rows and objects by hand, run a round, then
 * compare the row, the file and the recorded transport calls. Gates hold a transport call midway,
 * so that a test can change local state while a round is running. The last test swaps in the REST
 * transport and a loopback storage server for the downloads.
 */
#include "art/sync/cloud_song_art_sync.h"

#include "art/storage/storage_rest_client.h"
#include "art/sync/rest_revisioned_blob_transport.h"

#include "art/song_art_repository.h"
#include "art/song_art_store.h"
#include "art/sync/revisioned_blob_target.h"
#include "art/sync/song_art_upload.h"
#include "core/errors.h"
#include "core/exit_flag.h"
#include "fakes/fake_auth_service.h"
#include "fakes/fake_cloud_storage.h"
#include "fakes/fake_timers.h"
#include "fakes/in_memory_blob_transport.h"
#include "fakes/library_fixture.h"
#include "support/captured_stderr.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

const QString kUser = QStringLiteral("u1");
const QString kBand = kSyncedBand;

QString docOf(const QString& song) { return QStringLiteral("bands/%1/songs/%2").arg(kBand, song); }
// The revision is part of the object's name, so a new revision never overwrites the old object:
// song "s" at revision 3 ends in "art/s-3.jpg", and revision 4 lies beside it until one is
// deleted.
QString objectOf(const QString& song, qint64 n) {
  return QStringLiteral("bands/%1/art/%2-%3.jpg").arg(kBand, song).arg(n);
}

QByteArray jpeg(const QImage& image, int quality) {
  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  image.save(&out, "JPEG", quality);
  return bytes;
}

// Random pixels hardly compress, which pushes the JPEG over the upload limit at a modest size. The
// fixed seed gives the same image on each call, and the OR sets the alpha byte to 0xFF, as
// Format_RGB32 expects.
QImage noise(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  QRandomGenerator random(7);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) line[x] = random.generate() | 0xFF000000u;
  }
  return image;
}

// Gives each test one signed-in user who leads the synced band, and a sync whose downloads and
// uploads share one in-memory transport. Songs and artwork rows are written with plain SQL, so a
// test can start from a state that would otherwise take several rounds to reach.
class SongArtSyncTest : public LibraryFixture {
 protected:
  // The order matters: the store is built on the repository, the sync takes raw pointers to both,
  // and local changes are bound last, once the sync exists.
  void SetUp() override {
    LibraryFixture::SetUp();
    repository = DriftSongArtRepository::of(db());
    store = std::make_unique<SongArtStore>(repository);
    exec(QStringLiteral("INSERT INTO memberships (id, band_id, user_id, display_name, role, updated_at, updated_by) "
                        "VALUES ('m1', ?, ?, 'Me', 'leader', 100, 'u')"),
         {kBand, kUser}, {QStringLiteral("memberships")});
    // The callbacks read uid at the time of the call, so a test signs out or switches user just by
    // assigning uid. The gate lets through every band, which leaves the database rows to decide
    // what may be published.
    sync = std::make_shared<CloudSongArtSync>(SongArtSyncInputs{
                                                  .currentUid = [this] { return uid; },
                                                  .database = &db(),
                                                  .fetching = transport,
                                                  .signedInNotAnonymous = [this] { return uid.has_value(); },
                                                  .artwork = repository.get(),
                                                  .store = store.get(),
                                                  .bandGate = [](const QString&) { return true; },
                                                  .publishing = transport,
                                              },
                                              timers);
    sync->bindLocalChanges();
  }
  // The sync is disposed first and the queued events are drained next, while the database it
  // points to is still there; only then does the base fixture tear down.
  void TearDown() override {
    sync->dispose();
    drainEvents();
    LibraryFixture::TearDown();
  }

  // A synced song of the band whose server revision band sync copied.
  void addSong(const QString& id, std::optional<qint64> artRev, const QString& band = kBand, bool pendingSync = false,
               bool synced = true) {
    // An empty artRev is stored as NULL, meaning the server has never had artwork for the song. A
    // positive value is the revision it holds and a negative one the revision that was removed.
    exec(QStringLiteral("INSERT INTO songs (id, band_id, title, artist, updated_at, updated_by, art_rev, pending_sync, "
                        "synced_at) VALUES (?, ?, 'T', '', 0, 'u', ?, ?, ?)"),
         {id, band, artRev ? SqlValue(*artRev) : SqlValue(), pendingSync, synced ? SqlValue(qint64(5)) : SqlValue()},
         {QStringLiteral("songs")});
    // The server's document gets the same revision as the local row, so the two sides agree at the
    // start. Songs of other bands get no document.
    if (band == kBand) transport->putDocument(docOf(id), artRev);
  }
  // A song_art row (and its file unless a marker) as an earlier run left it.
  void addArt(const QString& id, std::optional<qint64> synced, bool pendingRemoval = false,
              std::optional<qint64> publishing = std::nullopt, const QByteArray& bytes = "local") {
    // An empty synced value marks artwork the server has not confirmed, which a flush takes as
    // work to do. A value in publishing imitates a run that stopped between claiming a revision
    // and confirming it.
    exec(QStringLiteral("INSERT INTO song_art (song_id, file_name, byte_size, updated_at, synced_art_rev, "
                        "pending_removal, publishing_art_rev) VALUES (?, 'a.jpg', ?, 0, ?, ?, ?)"),
         {id, qint64(bytes.size()), synced ? SqlValue(*synced) : SqlValue(), pendingRemoval,
          publishing ? SqlValue(*publishing) : SqlValue()},
         {QStringLiteral("song_art")});
    // A removal marker is a row without a file: the picture is already gone here and only the
    // server still has to be told.
    if (!pendingRemoval) writeFile(id, bytes);
  }
  // Writes to the path the store would use but leaves the song_art table alone; addArt() inserts
  // the row.
  void writeFile(const QString& id, const QByteArray& bytes) {
    const QString path = runTask(store->fileFor(id));
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  std::optional<QByteArray> fileOf(const QString& id) { return runTask(store->bytesFor(id)); }
  // The part of a song_art row that the sync reasons about. Art{3} is artwork in step with
  // revision 3, Art{std::nullopt} is new local artwork, Art{-4, true} is a removal of revision 4
  // still to be published, and Art{std::nullopt, false, 1} is an upload begun as revision 1 but
  // not confirmed.
  struct Art {
    std::optional<qint64> synced{};
    bool pendingRemoval = false;
    std::optional<qint64> publishing{};
    friend bool operator==(const Art&, const Art&) = default;
  };
  // No value means the song has no row at all, which differs from a row whose synced revision is
  // NULL.
  std::optional<Art> artOf(const QString& id) {
    const QList<ResultRow> rows = query(
        QStringLiteral("SELECT synced_art_rev, pending_removal, publishing_art_rev FROM song_art WHERE song_id = ?"),
        {id});
    if (rows.isEmpty()) return std::nullopt;
    const auto opt = [&](const char* c) -> std::optional<qint64> {
      const SqlValue* v = rows.front().get(QString::fromLatin1(c));
      return v && !v->isNull() ? std::optional<qint64>(v->toInt()) : std::nullopt;
    };
    return Art{opt("synced_art_rev"), opt("pending_removal").value_or(0) != 0, opt("publishing_art_rev")};
  }
  std::optional<qint64> artRevOf(const QString& id) {
    // The song must exist, as the first row is read without a check. An empty result therefore
    // means art_rev is NULL.
    const QList<ResultRow> rows = query(QStringLiteral("SELECT art_rev FROM songs WHERE id = ?"), {id});
    const SqlValue* v = rows.front().get(QStringLiteral("art_rev"));
    return v && !v->isNull() ? std::optional<qint64>(v->toInt()) : std::nullopt;
  }
  // Counts downloads since the transport was created. Tests that run several rounds compare
  // differences.
  int gets() const { return transport->calls().filter(QStringLiteral("get ")).size(); }

  std::optional<QString> uid = kUser;
  FakeTimers timers;
  std::shared_ptr<InMemoryBlobTransport> transport = std::make_shared<InMemoryBlobTransport>();
  std::shared_ptr<DriftSongArtRepository> repository;
  std::unique_ptr<SongArtStore> store;
  // Declared last and so destroyed first, before the store and repository it holds raw pointers
  // to.
  std::shared_ptr<CloudSongArtSync> sync;
};

// Runs one fetch round per case and checks which side wins. Local artwork is replaced when its
// synced revision is behind the server's, dropped when the server removed it, and kept when it has
// not been published yet.
TEST_F(SongArtSyncTest, Fetch_InstallsOwedRevisionsAndDropsRemovedOnes) {
  const QString s = QStringLiteral("s");
  struct Case {
    const char* name;
    qint64 server;
    bool objectThere;
    std::optional<Art> local;  // none: no row
    std::optional<Art> after;
    bool downloads;
  };
  // Revisions compare by size, whatever their sign. Against server -5, marker -7 stands for a
  // later removal and stays, while marker -4 is older than the server's own removal and is
  // cleared. When revision 5 has no object, the outdated copy at 3 is dropped too, since it no
  // longer matches the server.
  const Case cases[] = {
      {"server 5, mirror 3", 5, true, Art{3}, Art{5}, true},
      {"server 5, mirror 5", 5, true, Art{5}, Art{5}, false},
      {"server 5, no local artwork", 5, true, std::nullopt, Art{5}, true},
      {"server 5 missing, mirror 3", 5, false, Art{3}, std::nullopt, true},
      {"server -5, mirror 3", -5, false, Art{3}, std::nullopt, false},
      {"server -5, mirror 5", -5, false, Art{5}, std::nullopt, false},
      {"server -5, marker -7 kept", -5, false, Art{-7, true}, Art{-7, true}, false},
      {"server -5, marker -4 cleared", -5, false, Art{-4, true}, std::nullopt, false},
      {"server 5, new local artwork kept", 5, true, Art{std::nullopt}, Art{std::nullopt}, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own song, s1 to s9, but all stay in the database, so later rounds also
    // pass over the earlier ones. Taking the difference in downloads keeps the cases apart, and
    // shows that a settled song is not fetched again.
    const QString id = s + QString::number(++n);
    addSong(id, c.server);
    if (c.local) addArt(id, c.local->synced, c.local->pendingRemoval);
    if (c.objectThere) transport->putObject(objectOf(id, c.server), "server-bytes");
    const int before = gets();
    runTask(sync->fetchOwed());
    // A request for a missing object counts as a download too, so the fourth case expects one
    // although nothing is installed.
    EXPECT_EQ(gets() - before, c.downloads ? 1 : 0);
    EXPECT_EQ(artOf(id), c.after);
    if (c.after && !c.after->pendingRemoval) {
      // The content tells which copy survived: "local" was written by addArt(), "server-bytes"
      // came from the transport.
      EXPECT_EQ(fileOf(id), c.downloads ? QByteArray("server-bytes") : QByteArray("local"));
    }
    if (!c.after) {
      EXPECT_EQ(fileOf(id), std::nullopt);
    }
  }
  // The missing object is asked for once per revision.
  EXPECT_TRUE(sync->missingKeys().contains(QStringLiteral("s4:5")));
  const int before = gets();
  runTask(sync->fetchOwed());
  EXPECT_EQ(gets(), before);
}

// Six songs are owed, so a limit of four leaves two waiting. The requests made meanwhile must
// share one follow-up round instead of starting one each.
TEST_F(SongArtSyncTest, Fetch_RequestsDuringARoundMakeExactlyOneMoreRound_AndAtMostFourDownloadsRun) {
  for (int i = 1; i <= 6; ++i) {
    const QString id = QStringLiteral("d%1").arg(i);
    addSong(id, 1);
    transport->putObject(objectOf(id, 1), "x");
  }
  std::vector<std::shared_ptr<BlobGate>> gates;
  // One gate for each download, including the two that start only after others finish, so that
  // none slips through while the test is counting.
  for (int i = 0; i < 6; ++i) gates.push_back(transport->holdNext(QStringLiteral("get")));
  startTrace();
  auto first = sync->fetchOwed();
  pumpUntil([&] { return transport->running(QStringLiteral("get")) == 4; });
  // A fifth download would have the chance to start during this drain; the count after it shows
  // that none did.
  drainEvents();
  EXPECT_EQ(transport->running(QStringLiteral("get")), 4);
  // All three arrive while the first round is still held at its downloads, so they cannot be
  // served by the query that round has already made.
  auto second = sync->fetchOwed();
  auto third = sync->fetchOwed();
  auto fourth = sync->fetchOwed();
  // Opening the gates one by one frees one slot at a time, which lets the fifth and sixth
  // downloads start while others are still running.
  for (auto& gate : gates) {
    gate->open();
    drainEvents();
  }
  runTask(std::move(first));
  runTask(std::move(second));
  runTask(std::move(third));
  runTask(std::move(fourth));
  EXPECT_EQ(transport->mostRunning(QStringLiteral("get")), 4);
  // Each round selects the owed songs with one such join. Four calls and two queries mean the
  // first round plus one shared by the other three.
  EXPECT_EQ(traced.filter(QStringLiteral("LEFT JOIN song_art")).size(), 2);
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(artOf(QStringLiteral("d%1").arg(i)), Art{1});
}

TEST_F(SongArtSyncTest, Fetch_ArtworkAttachedDuringTheDownloadWinsAndIsPublished) {
  addSong(QStringLiteral("s"), 2);
  transport->putObject(objectOf(QStringLiteral("s"), 2), "server");
  // The gate is reached once the download has been asked for, so the attach below falls between
  // the decision to fetch and the installing of the bytes.
  auto gate = transport->holdNext(QStringLiteral("get"));
  auto fetching = sync->fetchOwed();
  pumpUntil([&] { return gate->reached; });
  runTask(store->attach("mine", QStringLiteral("mine.jpg"), QStringLiteral("s"), true));
  gate->open();
  runTask(std::move(fetching));
  // Nothing has called flushPending() yet, so reaching revision 3 shows that the attached artwork
  // was published by the sync's own reaction to the change. The server stood at 2, hence 3.
  pumpUntil([&] { return transport->revisionAt(docOf(QStringLiteral("s"))) == 3; });
  // Waiting for one more flush lets the local row and art_rev catch up with the document before
  // they are checked.
  runTask(sync->flushPending());
  EXPECT_EQ(transport->object(objectOf(QStringLiteral("s"), 3)), QByteArray("mine"));
  EXPECT_EQ(artOf(QStringLiteral("s")), Art{3});
  EXPECT_EQ(fileOf(QStringLiteral("s")), QByteArray("mine"));
  EXPECT_EQ(artRevOf(QStringLiteral("s")), 3);
}

// Covers both kinds of pending work: "new" has artwork the server never saw and becomes revision
// 1, while "gone" is removed at revision 4 and its document ends at -4.
TEST_F(SongArtSyncTest, Flush_PublishesNewArtworkAndRemovals) {
  addSong(QStringLiteral("new"), std::nullopt);
  addArt(QStringLiteral("new"), std::nullopt);
  addSong(QStringLiteral("gone"), 4);
  addArt(QStringLiteral("gone"), 4);
  transport->putObject(objectOf(QStringLiteral("gone"), 4), "old");

  // The removal starts a flush of its own; held at its first read, the
  // marker it left can be seen before it is published.
  auto held = transport->holdNext(QStringLiteral("read"));
  runTask(sync->removeLocal(QStringLiteral("gone")));
  // The marker keeps the synced revision with its sign turned. That number tells the later flush
  // which revision to retire on the server.
  EXPECT_EQ(artOf(QStringLiteral("gone")), (Art{-4, true}));
  EXPECT_EQ(fileOf(QStringLiteral("gone")), std::nullopt);
  held->open();
  runTask(sync->flushPending());
  // The row disappears only after the removal is published, so its absence is the signal that the
  // server side can be checked.
  pumpUntil([&] { return !artOf(QStringLiteral("gone")); });

  EXPECT_EQ(transport->revisionAt(docOf(QStringLiteral("new"))), 1);
  EXPECT_EQ(transport->object(objectOf(QStringLiteral("new"), 1)), QByteArray("local"));
  EXPECT_EQ(artOf(QStringLiteral("new")), Art{1});
  EXPECT_EQ(artRevOf(QStringLiteral("new")), 1);
  EXPECT_EQ(transport->revisionAt(docOf(QStringLiteral("gone"))), -4);
  EXPECT_FALSE(transport->hasObject(objectOf(QStringLiteral("gone"), 4)));
  EXPECT_EQ(artRevOf(QStringLiteral("gone")), -4);
}

// Where no removal could be published there is nothing to remember, so the row and the file go at
// once and no marker is left behind.
TEST_F(SongArtSyncTest, RemoveLocal_InALocalBandOrOneThatRefusesWrites_GoesAtOnce) {
  addSong(QStringLiteral("loc"), std::nullopt, kLocalBand);
  addArt(QStringLiteral("loc"), std::nullopt);
  addBand(QStringLiteral("ro"), QStringLiteral("C0DE43"));
  // The user is a 'member' here, where SetUp() makes the same user 'leader' of the other band.
  exec(QStringLiteral("INSERT INTO memberships (id, band_id, user_id, display_name, role, updated_at, updated_by) "
                      "VALUES ('m2', 'ro', ?, 'Me', 'member', 100, 'u')"),
       {kUser}, {QStringLiteral("memberships")});
  addSong(QStringLiteral("ro-song"), 3, QStringLiteral("ro"));
  addArt(QStringLiteral("ro-song"), 3);
  runTask(sync->removeLocal(QStringLiteral("loc")));
  runTask(sync->removeLocal(QStringLiteral("ro-song")));
  EXPECT_EQ(artOf(QStringLiteral("loc")), std::nullopt);
  EXPECT_EQ(fileOf(QStringLiteral("loc")), std::nullopt);
  EXPECT_EQ(artOf(QStringLiteral("ro-song")), std::nullopt);
  EXPECT_EQ(fileOf(QStringLiteral("ro-song")), std::nullopt);
  // Gives a flush started by the removals the chance to run, so that the empty call list means
  // something.
  drainEvents();
  EXPECT_TRUE(transport->calls().isEmpty());
}

// A song's document must exist on the server before its art revision can be written there. Songs
// with pending_sync set, or with no synced_at, are therefore passed over without a single
// transport call.
TEST_F(SongArtSyncTest, Flush_SkipsSongsBandSyncHasNotPushed_AndDoesNothingSignedOut) {
  addSong(QStringLiteral("pending"), std::nullopt, kBand, true);
  addArt(QStringLiteral("pending"), std::nullopt);
  addSong(QStringLiteral("never"), std::nullopt, kBand, false, false);
  addArt(QStringLiteral("never"), std::nullopt);
  runTask(sync->flushPending());
  EXPECT_TRUE(transport->calls().isEmpty());

  // From here both songs count as pushed, which leaves the missing user as the only reason for the
  // next flush to do nothing.
  exec(QStringLiteral("UPDATE songs SET pending_sync = 0, synced_at = 5"), {}, {QStringLiteral("songs")});
  uid.reset();
  runTask(sync->flushPending());
  EXPECT_TRUE(transport->calls().isEmpty());
  uid = kUser;
  runTask(sync->flushPending());
  EXPECT_EQ(transport->revisionAt(docOf(QStringLiteral("pending"))), 1);
  EXPECT_EQ(transport->revisionAt(docOf(QStringLiteral("never"))), 1);
}

TEST_F(SongArtSyncTest, Flush_AtTheBandCapNewArtworkStaysLocalWhileReplacementsArePublished) {
  // Fills the band with 2000 songs that have artwork, generated by one recursive statement instead
  // of 2000 inserts. The new artwork of "artless" would make it the 2001st.
  exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                      "INSERT INTO songs (id, band_id, title, artist, updated_at, updated_by, art_rev, synced_at) "
                      "SELECT 'cap-' || i, ?, 'T', '', 0, 'u', 1, 5 FROM n"),
       {kBand}, {QStringLiteral("songs")});
  addSong(QStringLiteral("artless"), std::nullopt);
  addArt(QStringLiteral("artless"), std::nullopt);
  transport->putDocument(docOf(QStringLiteral("cap-1")), 1);
  // This song already counts towards the cap with art_rev 1, so replacing its artwork leaves the
  // total at 2000 and may go from revision 1 to 2.
  addArt(QStringLiteral("cap-1"), std::nullopt, false, std::nullopt, "replacement");
  runTask(sync->flushPending());
  EXPECT_EQ(transport->revisionAt(docOf(QStringLiteral("artless"))), std::nullopt);
  EXPECT_EQ(artOf(QStringLiteral("artless")), Art{std::nullopt});
  EXPECT_EQ(transport->revisionAt(docOf(QStringLiteral("cap-1"))), 2);
  EXPECT_EQ(transport->object(objectOf(QStringLiteral("cap-1"), 2)), QByteArray("replacement"));
}

TEST_F(SongArtSyncTest, Flush_AFailedFlipIsRecoveredAndPublishedAgain) {
  addSong(QStringLiteral("s"), std::nullopt);
  addArt(QStringLiteral("s"), std::nullopt);
  // Only the next write fails. The upload comes before it, so the object already exists when the
  // document write breaks off.
  transport->failNext(QStringLiteral("write"),
                      std::make_exception_ptr(StateError(QStringLiteral("UNAVAILABLE: gone"))));
  CapturedStderr stderrText;
  runTask(sync->flushPending());
  EXPECT_TRUE(stderrText.text().contains(QStringLiteral("Song art sync deferred for s: ")));
  // The claimed revision stays in the row while synced remains empty. This is how the next flush
  // knows that an object named with revision 1 may have been left in storage.
  EXPECT_EQ(artOf(QStringLiteral("s")), (Art{std::nullopt, false, 1}));
  EXPECT_TRUE(transport->hasObject(objectOf(QStringLiteral("s"), 1)));
  EXPECT_EQ(transport->revisionAt(docOf(QStringLiteral("s"))), std::nullopt);

  runTask(sync->flushPending());
  // The first write in the log is the failed one and is skipped. The next flush first settles the
  // claimed revision 1 and then publishes the artwork as 2, and the object of revision 1 is gone
  // at the end.
  EXPECT_EQ(transport->calls().filter(QStringLiteral("write")).mid(1, 2),
            (QStringList{QStringLiteral("write ") + docOf(QStringLiteral("s")) + QStringLiteral(" 1"),
                         QStringLiteral("write ") + docOf(QStringLiteral("s")) + QStringLiteral(" 2")}));
  EXPECT_EQ(transport->revisionAt(docOf(QStringLiteral("s"))), 2);
  EXPECT_EQ(artOf(QStringLiteral("s")), Art{2});
  EXPECT_EQ(transport->objectNames(), QStringList{objectOf(QStringLiteral("s"), 2)});
}

TEST_F(SongArtSyncTest, Flush_ArtworkRemovedWhileItWasPublishedEndsRemoved) {
  addSong(QStringLiteral("s"), std::nullopt);
  addArt(QStringLiteral("s"), std::nullopt);
  // Held at the write, the object is uploaded but the document does not name it yet: the moment
  // when a removal is hardest to get right.
  auto gate = transport->holdNext(QStringLiteral("write"));
  auto flushing = sync->flushPending();
  pumpUntil([&] { return gate->reached; });
  runTask(sync->removeLocal(QStringLiteral("s")));
  // The row cannot simply be deleted, because the write in flight may still succeed. It becomes a
  // marker that keeps the claimed revision 1, and the removal published afterwards ends at -1.
  EXPECT_EQ(artOf(QStringLiteral("s")), (Art{std::nullopt, true, 1}));
  gate->open();
  runTask(std::move(flushing));
  pumpUntil([&] { return !artOf(QStringLiteral("s")); });
  EXPECT_EQ(transport->revisionAt(docOf(QStringLiteral("s"))), -1);
  EXPECT_FALSE(transport->hasObject(objectOf(QStringLiteral("s"), 1)));
  EXPECT_EQ(artRevOf(QStringLiteral("s")), -1);
}

TEST_F(SongArtSyncTest, PrepareUpload_ShrinksOnlyLargeArtwork) {
  // These bytes are no image at all. They come back unchanged because anything below the limit is
  // passed through without decoding.
  EXPECT_EQ(prepareSongArtUpload("small"), QByteArray("small"));
  const QImage big = noise(1024, 768);
  const QByteArray q100 = jpeg(big, 100);
  // If the source were under the limit it would be returned untouched and the checks below would
  // prove nothing, so the test stops here.
  ASSERT_GE(q100.size(), kSongArtUploadLimit);
  const QByteArray prepared = prepareSongArtUpload(q100);
  EXPECT_LT(prepared.size(), kSongArtUploadLimit);
  const QImage back = QImage::fromData(prepared);
  // Whether quality 70 is enough depends on the JPEG encoder, so the test measures it. If the full
  // size still does not fit, the picture is scaled to three quarters: 1024 x 768 becomes 768 x
  // 576. Otherwise it keeps its size.
  if (jpeg(big, 70).size() >= kSongArtUploadLimit) {
    EXPECT_EQ(back.size(), QSize(768, 576));
  } else {
    EXPECT_EQ(back.size(), QSize(1024, 768));
  }
  // Large enough to need shrinking, but not decodable, so the failure is reported instead of the
  // oversized bytes being sent.
  EXPECT_THROW(prepareSongArtUpload(QByteArray(600'000, 'x')), FormatError);
}

TEST_F(SongArtSyncTest, ErasureCleanup_DeletesTheCapturedRevisionOnlyForTheSameUser) {
  addSong(QStringLiteral("s"), 3);
  transport->putObject(objectOf(QStringLiteral("s"), 3), "x");
  // The revision is captured now, and the returned function deletes that object later. This lets
  // the caller erase the song in between without losing track of which object belonged to it.
  std::function<QCoro::Task<>()> cleanup = runTask(sync->prepareErasureCleanup(kBand, QStringLiteral("s")));
  // The function remembers who prepared it. Under another user it does nothing, yet it is not used
  // up: the same function deletes the object once the first user is back.
  uid = QStringLiteral("other");
  runTask(cleanup());
  EXPECT_TRUE(transport->hasObject(objectOf(QStringLiteral("s"), 3)));
  uid = kUser;
  runTask(cleanup());
  EXPECT_FALSE(transport->hasObject(objectOf(QStringLiteral("s"), 3)));

  // A read that does not answer within 2 s falls back to the local revision.
  transport->putObject(objectOf(QStringLiteral("s"), 3), "x");
  auto gate = transport->holdNext(QStringLiteral("read"));
  CapturedStderr stderrText;
  auto capturing = sync->prepareErasureCleanup(kBand, QStringLiteral("s"));
  pumpUntil([&] { return gate->reached; });
  // The limit runs on the fake timers, so the test does not really wait. The local art_rev is also
  // 3, so the fallback names the same object.
  timers.advance(2000ms);
  std::function<QCoro::Task<>()> fallback = runTask(std::move(capturing));
  EXPECT_TRUE(stderrText.text().contains(QStringLiteral("Song art erasure capture deferred for s: ")));
  // Lets the abandoned read finish before the cleanup goes to the transport.
  gate->open();
  runTask(fallback());
  EXPECT_FALSE(transport->hasObject(objectOf(QStringLiteral("s"), 3)));

  // After dispose nothing is deleted.
  transport->putObject(objectOf(QStringLiteral("s"), 3), "x");
  // Captured while the sync is still alive, so only the dispose between capture and call can stop
  // the deletion. TearDown() disposes the sync a second time.
  std::function<QCoro::Task<>()> late = runTask(sync->prepareErasureCleanup(kBand, QStringLiteral("s")));
  sync->dispose();
  runTask(late());
  EXPECT_TRUE(transport->hasObject(objectOf(QStringLiteral("s"), 3)));
}

TEST_F(SongArtSyncTest, OnceTheExitBegan_RoundsEndQuietlyWithoutTouchingTheCloud) {
  addSong(QStringLiteral("owed"), 2);
  transport->putObject(objectOf(QStringLiteral("owed"), 2), "x");
  addSong(QStringLiteral("new"), std::nullopt);
  addArt(QStringLiteral("new"), std::nullopt);
  // Both kinds of work are waiting, one download and one upload, so a round that ignored the flag
  // would show up in the call list.
  setExitInFlight();
  runTask(sync->fetchOwed());
  runTask(sync->flushPending());
  // The flag is not part of the fixture and would outlast this test, so it is cleared before
  // anything is checked.
  resetExitInFlightForTesting();
  EXPECT_TRUE(transport->calls().isEmpty());
  EXPECT_EQ(artOf(QStringLiteral("owed")), std::nullopt);
  EXPECT_EQ(artOf(QStringLiteral("new")), Art{std::nullopt});
}

// Downloads over the network transport and the loopback storage fake.
TEST_F(SongArtSyncTest, Fetch_OverStorage_DefersWhatFailsAndInstallsWholeObjectsLater) {
  FakeCloudStorage storage;
  auto auth = std::make_shared<FakeAuthService>(QList<FakeAuthService::Answer>{FakeAuthService::none()});
  auto network = std::make_shared<RestRevisionedBlobTransport>(
      RestRevisionedBlobTransport::Parts{
          std::make_shared<StorageRestClient>(storage.bucket(), StorageRestOptions{.baseUrl = storage.baseUrl()},
                                              timers),
          nullptr,
          auth,
          {}},
      timers);
  // A second sync beside the fixture's, with downloads over REST and uploads still in memory. Its
  // local changes are not bound, so it works only when the test calls it.
  auto fetching =
      std::make_shared<CloudSongArtSync>(SongArtSyncInputs{.currentUid = [this] { return uid; },
                                                           .database = &db(),
                                                           .fetching = network,
                                                           .signedInNotAnonymous = [this] { return uid.has_value(); },
                                                           .artwork = repository.get(),
                                                           .store = store.get(),
                                                           .bandGate = [](const QString&) { return true; },
                                                           .publishing = transport},
                                         timers);
  addSong(QStringLiteral("s"), 2);
  // An id that would climb out of its folder if it were put into a path. It is refused on its own
  // and does not keep the round from going on to other songs.
  addSong(QStringLiteral("../x"), 1);
  storage.putObject(objectOf(QStringLiteral("s"), 2), QByteArray(300'000, 'j'), "image/jpeg");

  CapturedStderr stderrText;
  runTask(fetching->fetchOwed());
  EXPECT_TRUE(stderrText.text().contains(QStringLiteral("Song art fetch deferred for s: Sign in again")));
  EXPECT_TRUE(stderrText.text().contains(QStringLiteral("Song art fetch deferred for ../x: Not a valid document id")));
  // Neither failure gets as far as the network: one lacks a token and the other a usable id.
  EXPECT_TRUE(storage.requests().isEmpty());

  auth->setAnswers({FakeAuthService::token(QStringLiteral("tok"))});
  // The connection breaks after 100,000 of the 300,000 bytes. A partial object must leave neither
  // a row nor a file, or it would pass for revision 2 and never be fetched again.
  storage.script("GET", FakeCloudStorage::Script{.dropAfter = 100'000});
  runTask(fetching->fetchOwed());
  EXPECT_TRUE(stderrText.text().contains(
      QStringLiteral("Song art fetch deferred for s: StorageRestException(network-request-failed")));
  EXPECT_EQ(artOf(QStringLiteral("s")), std::nullopt);
  EXPECT_EQ(fileOf(QStringLiteral("s")), std::nullopt);

  // A deferred song is simply tried again in the next round, unlike a missing object, which is
  // remembered. The scripted drop was used up by the round before.
  runTask(fetching->fetchOwed());
  EXPECT_EQ(artOf(QStringLiteral("s")), Art{2});
  EXPECT_EQ(fileOf(QStringLiteral("s"))->size(), 300'000);
  EXPECT_FALSE(stderrText.text().contains(QStringLiteral("tok")));
  // TearDown() knows only the fixture's sync, so this one is disposed here, while its transport
  // and the storage server still exist.
  fetching->dispose();
}

}  // namespace
