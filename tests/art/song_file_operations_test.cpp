/*
 * Checks how song files and their database rows change together: attaching, reading and removing
 * charts and artwork, which artwork rows count as live, and how a picture is re-encoded. Attaching
 * artwork encodes the bytes first, unless the last argument says they are ready, and then stores
 * file and row. Removing takes both away or, if the commit fails, neither. The helpers at the top
 * make and inspect test pictures, so that formats, sizes and exact bytes can be compared.
 */
#include "art/pdf_chart_store.h"
#include "art/song_art_repository.h"
#include "art/song_art_store.h"
#include "core/errors.h"
#include "core/first_value.h"
#include "fakes/library_database_fixture.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPromise>
#include <QRandomGenerator>

using namespace qv;
using namespace qv::test;

namespace {

// A quality of -1 leaves the choice to Qt; for JPEG the range is otherwise 0 to 100, where lower
// means smaller and rougher.
QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  image.save(&out, format, quality);
  return bytes;
}

QImage filled(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(40, 120, 200));
  return image;
}

QImage decoded(const QByteArray& bytes) { return QImage::fromData(bytes); }

// The format is found from the content, as a bare buffer has no file name to go by.
QByteArray formatOf(const QByteArray& bytes) {
  QBuffer in;
  in.setData(bytes);
  return QImageReader(&in).format();
}

// A file that cannot be opened gives empty bytes, which then fail the format check of the test
// that reads it.
QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SongFileOperationsTest : public LibraryDatabaseTest {
 protected:
  void SetUp() override {
    LibraryDatabaseTest::SetUp();
    art = DriftSongArtRepository::of(db());
  }
  // Writes only the row and no file, so a test can combine the two columns pending_removal and
  // synced_art_rev as it likes.
  void insertArtRow(const QString& songId, bool pendingRemoval, std::optional<qint64> syncedRev) {
    exec(QStringLiteral("INSERT INTO song_art (song_id, file_name, byte_size, updated_at, synced_art_rev, "
                        "pending_removal) VALUES (?, 'a.jpg', 3, 0, ?, ?)"),
         {songId, syncedRev ? SqlValue(*syncedRev) : SqlValue(), pendingRemoval}, {QStringLiteral("song_art")});
  }
  std::shared_ptr<DriftSongArtRepository> art;
};

TEST_F(SongFileOperationsTest, PreEncodedBytesAreStoredExactlyAndRemoveClearsTheRow) {
  const PdfChartStore store{DriftPdfChartRepository(db())};
  // The explicit length of 28 is needed: without it the array would end at the embedded zero byte
  // and lose the tail.
  const QByteArray pdf("%PDF-1.4 not re-encoded\0tail", 28);

  const PdfChartRef ref = runTask(store.attach(pdf, QStringLiteral("Set.pdf"), QStringLiteral("s1"), true));

  EXPECT_EQ(ref, (PdfChartRef{QStringLiteral("Set.pdf"), 28, now()}));
  EXPECT_EQ(runTask(store.bytesFor(QStringLiteral("s1"))), pdf);
  runTask(store.remove(QStringLiteral("s1")));
  EXPECT_EQ(runTask(store.repository().getForSong(QStringLiteral("s1"))), std::nullopt);
  EXPECT_EQ(runTask(store.bytesFor(QStringLiteral("s1"))), std::nullopt);
}

TEST_F(SongFileOperationsTest, RemovingASongWithARowButNoFileClearsTheRow) {
  const SongArtStore store(art);
  insertArtRow(QStringLiteral("s1"), false, std::nullopt);
  ASSERT_TRUE(runTask(art->getForSong(QStringLiteral("s1"))));

  runTask(store.remove(QStringLiteral("s1")));

  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM song_art")), 0);
}

// A deferred foreign key broken by the row's deletion makes the COMMIT
// itself fail, after every statement of the removal ran.
TEST_F(SongFileOperationsTest, ARemovalWhoseCommitFailsKeepsTheRowAndTheFile) {
  const SongArtStore store(art);
  runTask(store.attach(QByteArray("picture"), QStringLiteral("cover.jpg"), QStringLiteral("s1"), true));
  // SQLite checks foreign keys only where this is on for the connection; with it off, the commit
  // would succeed and the test would prove nothing.
  exec(QStringLiteral("PRAGMA foreign_keys = ON"));
  exec(QStringLiteral("CREATE TABLE art_witness (song_id TEXT REFERENCES songs (id) DEFERRABLE INITIALLY DEFERRED)"));
  exec(
      QStringLiteral("CREATE TRIGGER art_removed AFTER DELETE ON song_art BEGIN "
                     "INSERT INTO art_witness VALUES ('no such song'); END"));

  EXPECT_THROW(runTask(store.remove(QStringLiteral("s1"))), std::exception);

  EXPECT_EQ(runTask(art->getForSong(QStringLiteral("s1")))->fileName, QStringLiteral("cover.jpg"));
  // Had the file been deleted for good before the commit was certain, the row that was kept would
  // now have no content.
  EXPECT_EQ(runTask(store.bytesFor(QStringLiteral("s1"))), QByteArray("picture"));
}

TEST_F(SongFileOperationsTest, OnlyLiveArtworkRowsAreSeen) {
  struct Case {
    const char* id;
    bool pendingRemoval;
    std::optional<qint64> syncedRev;
    bool live;
  };
  // A row is live when it is not pending removal and its revision is NULL or above zero: NULL and
  // 4 pass, 0 and -2 do not, and the two rows pending removal are out.
  const Case cases[] = {
      {"new", false, std::nullopt, true}, {"mirrors", false, 4, true}, {"marker", true, std::nullopt, false},
      {"removedRev", true, -4, false},    {"zero", false, 0, false},   {"negative", false, -2, false}};
  for (const Case& c : cases) insertArtRow(QString::fromLatin1(c.id), c.pendingRemoval, c.syncedRev);

  const QHash<QString, SongArtRef> all = runTask(firstValueOf(art->watchAll()));
  // The single lookup and the watch must draw the same line, so both are asked about each row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(runTask(art->getForSong(QString::fromLatin1(c.id))).has_value(), c.live);
    EXPECT_EQ(all.contains(QString::fromLatin1(c.id)), c.live);
  }
}

TEST_F(SongFileOperationsTest, UpsertAndClearRenewTheOwnerToken) {
  const ArtToken held = art->retain(QStringLiteral("s1"));
  // The revision of -3 makes this a row pending removal, as the 1 read back below shows; the owner
  // token is renewed all the same.
  runTask(art->upsert(db(), 5, QStringLiteral("a.png"), QStringLiteral("s1"), -3));
  EXPECT_FALSE(art->isCurrent(QStringLiteral("s1"), held));
  EXPECT_EQ(scalar(QStringLiteral("SELECT pending_removal FROM song_art")), 1);

  const ArtToken renewed = art->retain(QStringLiteral("s1"));
  runTask(art->clear(db(), QStringLiteral("s1")));
  EXPECT_FALSE(art->isCurrent(QStringLiteral("s1"), renewed));
  // Two retains need two releases: renewing the token does not end a hold taken under the earlier
  // one.
  art->release(QStringLiteral("s1"));
  art->release(QStringLiteral("s1"));
}

TEST_F(SongFileOperationsTest, ReencodingBoundsTheLongerSideAndKeepsAJpegThatWouldNotShrink) {
  // The limit for the longer side is 1024. A side of exactly that length stays, 1025 comes down to
  // it, and 10 x 2048 is halved to 5 x 1024, so the proportions hold.
  EXPECT_EQ(decoded(reencodeSongArt(encoded(filled(1024, 700), "PNG"))).size(), QSize(1024, 700));
  // Only the width is compared, since the height of 10 * 1024 / 1025 = 9.99 depends on rounding.
  EXPECT_EQ(decoded(reencodeSongArt(encoded(filled(1025, 10), "PNG"))).width(), 1024);
  EXPECT_EQ(decoded(reencodeSongArt(encoded(filled(10, 2048), "PNG"))).size(), QSize(5, 1024));

  const QByteArray png = encoded(filled(300, 300), "PNG");
  EXPECT_EQ(formatOf(reencodeSongArt(png)), "jpeg");

  QImage noise(300, 300, QImage::Format_RGB32);
  // The fixed seed gives the same noise in each run, so the sizes compared by the encoder do not
  // vary.
  QRandomGenerator random(7);
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, random.generate() | 0xff000000u);
  // Noise compresses badly and the low quality has already discarded much detail, so another
  // encoding gains nothing and the very same bytes must come back.
  const QByteArray roughJpeg = encoded(noise, "JPEG", 20);
  EXPECT_EQ(reencodeSongArt(roughJpeg), roughJpeg);

  // A plain try block lets the message be checked as well as the type. ADD_FAILURE covers the case
  // where nothing is thrown.
  try {
    reencodeSongArt(QByteArray("not a picture"));
    ADD_FAILURE() << "no failure";
  } catch (const FormatError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("Not a recognized image file"));
  }
}

TEST_F(SongFileOperationsTest, AttachStoresAPictureAsJpegArtwork) {
  const SongArtStore store(art);
  const SongArtRef ref =
      runTask(store.attach(encoded(filled(300, 300), "PNG"), QStringLiteral("cover.png"), QStringLiteral("s1")));

  const QByteArray stored = fileBytes(runTask(store.fileFor(QStringLiteral("s1"))));
  EXPECT_EQ(formatOf(stored), "jpeg");
  // The name stays as given, cover.png, although the content is now JPEG, and the size is that of
  // the stored bytes, not of the PNG passed in.
  EXPECT_EQ(ref, (SongArtRef{QStringLiteral("cover.png"), stored.size(), now()}));
  // The condition yields 1 only if both parts hold: newly attached artwork has no synced revision
  // and is not pending removal.
  EXPECT_EQ(scalar(QStringLiteral("SELECT synced_art_rev IS NULL AND pending_removal = 0 FROM song_art")), 1);
}

// Holds its encoding until the test opens the gate.
class GatedArtStore : public SongArtStore {
 public:
  using SongArtStore::SongArtStore;
  QPromise<void> gate;

 protected:
  QCoro::Task<QByteArray> encode(QByteArray bytes) const override {
    auto waiting = const_cast<QPromise<void>&>(gate).future();
    co_await waiting;
    // The bytes pass through unchanged, so plain text will do as a picture here.
    co_return bytes;
  }
};

TEST_F(SongFileOperationsTest, OfTwoAttachesTheLaterWinsAndTheEarlierFails) {
  GatedArtStore slow(art);
  slow.gate.start();
  const SongArtStore fast(art);
  // Begins first but stays in encode until the gate opens, so it can store nothing before the
  // second attach is done.
  auto first = slow.attach(QByteArray("first"), QStringLiteral("first.jpg"), QStringLiteral("s1"));

  // With true the encoding is skipped, so this attach runs to its end while the earlier one waits.
  // Both stores work through the same repository, where the earlier one finds that the artwork has
  // changed.
  runTask(fast.attach(QByteArray("second"), QStringLiteral("second.jpg"), QStringLiteral("s1"), true));
  slow.gate.finish();

  try {
    runTask(std::move(first));
    ADD_FAILURE() << "the earlier attach succeeded";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("Artwork changed while the attachment was prepared"));
  }
  // The failed attach has left nothing behind: content and row are both those of the second.
  EXPECT_EQ(runTask(fast.bytesFor(QStringLiteral("s1"))), QByteArray("second"));
  EXPECT_EQ(runTask(art->getForSong(QStringLiteral("s1")))->fileName, QStringLiteral("second.jpg"));
}

}  // namespace
