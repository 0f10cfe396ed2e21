/*
 * Exercises moving a band's library into a newly made band, where rows get new ids and the files
 * stored under song ids have to follow. Rows can be rolled back but files cannot, so the order
 * matters: files are copied, rows are changed, and the old files go once the change is final. The
 * fixture sets up rows together with real files, and the failure tests share expectNothingMoved()
 * to check that the source is intact.
 */
#include "aggregate_fixture.h"
#include "db/sqlite_errors.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace qv;
using namespace qv::test;

namespace {

const QString kRehomeSource = QStringLiteral("band-old");
const QString kForgotten = QStringLiteral("X");

class BandRehomeTest : public AggregateFixture {
 protected:
  void SetUp() override {
    AggregateFixture::SetUp();
    addBand(kRehomeSource, QStringLiteral("C0DE99"));
    addMembership(QStringLiteral("m1"), kRehomeSource, kForgotten);
    addSong(QStringLiteral("s1"), kRehomeSource);
    addSong(QStringLiteral("s2"), kRehomeSource);
    addSong(QStringLiteral("s3"), kRehomeSource);
    addSong(QStringLiteral("s4"), kRehomeSource, true);
    // s1 is a song of this band and z is not, which gives one entry to rewrite and one to leave
    // alone.
    addSetlist(QStringLiteral("l1"), kRehomeSource,
               QStringLiteral(R"([{"songId":"s1","order":0},{"songId":"z","order":1}])"));
    addNote(QStringLiteral("n1"), kRehomeSource, QStringLiteral("s1"), kForgotten);
    addNote(QStringLiteral("n2"), kRehomeSource, QStringLiteral("s1"), QStringLiteral("V"));
    addPdfChart(QStringLiteral("s1"));
    // Three states of artwork: s1 is to be moved, s2 awaits removal and s3 carries a negative
    // synced revision. The last two are not expected in the new band.
    addSongArt(QStringLiteral("s1"), 3);
    addSongArt(QStringLiteral("s2"), 1, true);
    addSongArt(QStringLiteral("s3"), -2);
    addLocalAudio(QStringLiteral("s1"));
    pdf = writeFile(repos().pdfChartStore(), QStringLiteral("s1"), "%PDF");
    for (const QString& id : {QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3")}) {
      // The song id is part of the bytes, so a copy can be traced to the file it came from.
      art << writeFile(repos().songArtStore(), id, "JPEG" + id.toUtf8());
    }
  }

  QString writeFile(const SongScopedFileStore& store, const QString& id, const QByteArray& bytes) {
    const QString path = runTask(store.fileFor(id));
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // Throwing stops the fixture at once, where a failed expectation would let the test run on
    // without its file. The file is flushed and closed when it goes out of scope.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) throw std::runtime_error("no file");
    return path;
  }
  BandRehome rehome(const QString& source = kRehomeSource) {
    return BandRehome{.forgottenAccountId = kForgotten,
                      .bandCode = QStringLiteral("LOCAL1"),
                      .sourceBandId = source,
                      .actingUserId = QStringLiteral("A")};
  }
  // The old id is gone after the move, so the song is found by its title, which the fixture made
  // from that id. Anything but exactly one match throws, which also catches a song moved twice.
  QString newSongId(const QString& bandId, const QString& oldId) {
    const QList<ResultRow> rows = query(QStringLiteral("SELECT id FROM songs WHERE band_id = ? AND title = ?"),
                                        {bandId, QStringLiteral("Song ") + oldId});
    if (rows.size() != 1) throw std::runtime_error("no moved song " + oldId.toStdString());
    return rows.front().at(QStringLiteral("id")).toText();
  }
  qint64 filesIn(const QString& folder) {
    const QString dataDir = runTask(AppDatabase::dataDirectory());
    return QDir(dataDir + u'/' + folder).entryList(QDir::Files).size();
  }
  // Three bands means that no new one was left over. In LIKE, the underscore stands for exactly
  // one character, so 's_' matches s1 to s4 but neither a longer new id nor the ".." song of a
  // later test.
  void expectNothingMoved() {
    EXPECT_EQ(count(QStringLiteral("bands")), 3);
    EXPECT_EQ(count(QStringLiteral("songs"), QStringLiteral("band_id = 'band-old' AND id LIKE 's_'")), 4);
    EXPECT_EQ(count(QStringLiteral("song_art"), QStringLiteral("song_id IN ('s1', 's2', 's3')")), 3);
    EXPECT_EQ(count(QStringLiteral("local_audio_refs"), QStringLiteral("song_id = 's1'")), 1);
    EXPECT_EQ(column(QStringLiteral("bands"), kRehomeSource, QStringLiteral("deleted")), SqlValue(0));
    EXPECT_TRUE(QFile::exists(pdf));
    for (const QString& file : art) EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
  }

  QString pdf;
  QStringList art;
};

TEST_F(BandRehomeTest, TheLibraryMovesUnderNewIdsIntoANewBandWithItsFiles) {
  const Band created = runTask(repos().rehomeBandLibrary(rehome()));

  const ResultRow band = row(QStringLiteral("bands"), created.id);
  EXPECT_EQ(band.at(QStringLiteral("band_code")), SqlValue(QStringLiteral("LOCAL1")));
  EXPECT_EQ(band.at(QStringLiteral("name")), SqlValue(QStringLiteral("Band")));
  EXPECT_EQ(band.at(QStringLiteral("updated_by")), SqlValue(QStringLiteral("A")));
  EXPECT_EQ(band.at(QStringLiteral("created_at")), SqlValue(secs(now())));

  EXPECT_EQ(count(QStringLiteral("songs"), QStringLiteral("band_id = 'band-old'")), 0);
  // Looks across all bands, so an old id that had merely changed its band would be found too.
  EXPECT_EQ(count(QStringLiteral("songs"), QStringLiteral("id IN ('s1', 's2', 's3', 's4')")), 0);
  const QString s1 = newSongId(created.id, QStringLiteral("s1"));
  // One live and one tombstoned song, as both must move in the same way.
  for (const QString& old : {QStringLiteral("s1"), QStringLiteral("s4")}) {
    const ResultRow song = row(QStringLiteral("songs"), newSongId(created.id, old));
    EXPECT_EQ(song.at(QStringLiteral("pending_sync")), SqlValue(1));
    // The fixture seeded 50, '{}' and 4 in these three columns. All are cleared, because the new
    // song has no sync history, while the edit time of 100 is kept.
    EXPECT_TRUE(song.at(QStringLiteral("synced_at")).isNull());
    EXPECT_TRUE(song.at(QStringLiteral("sync_base_json")).isNull());
    EXPECT_TRUE(song.at(QStringLiteral("art_rev")).isNull());
    EXPECT_EQ(song.at(QStringLiteral("updated_at")), SqlValue(100));
  }
  EXPECT_EQ(column(QStringLiteral("songs"), newSongId(created.id, QStringLiteral("s4")), QStringLiteral("deleted")),
            SqlValue(1));

  const QList<ResultRow> setlists =
      query(QStringLiteral("SELECT * FROM setlists WHERE band_id = ? AND pending_sync = 1 AND synced_at IS NULL "
                           "AND sync_base_json IS NULL AND id <> 'l1'"),
            {created.id});
  ASSERT_EQ(setlists.size(), 1);
  // The entry for s1 follows the song to its new id; z keeps its id and both keep their order.
  EXPECT_EQ(setlists.front().at(QStringLiteral("entries_json")).toText(),
            QStringLiteral(R"([{"songId":"%1","order":0},{"songId":"z","order":1}])").arg(s1));
  EXPECT_EQ(count(QStringLiteral("notes"), QStringLiteral("band_id = '%1' AND song_id = '%2' AND pending_sync = 1 "
                                                          "AND synced_at IS NULL AND id NOT IN ('n1', 'n2')")
                                               .arg(created.id, s1)),
            2);
  // n1 belonged to the forgotten account "X" and passes to the guest; n2 keeps its owner "V".
  EXPECT_EQ(count(QStringLiteral("notes"), QStringLiteral("member_id = 'local-user'")), 1);
  EXPECT_EQ(count(QStringLiteral("notes"), QStringLiteral("member_id = 'V'")), 1);

  EXPECT_EQ(count(QStringLiteral("pdf_charts"), QStringLiteral("song_id = '%1'").arg(s1)), 1);
  const QList<ResultRow> artRows = query(QStringLiteral("SELECT * FROM song_art"));
  // Of the three artwork rows only the one of s1 is carried over, with its sync state reset:
  // synced revision 3 and publishing revision 9 both become null.
  ASSERT_EQ(artRows.size(), 1);
  EXPECT_EQ(artRows.front().at(QStringLiteral("song_id")), SqlValue(s1));
  EXPECT_TRUE(artRows.front().at(QStringLiteral("synced_art_rev")).isNull());
  EXPECT_EQ(artRows.front().at(QStringLiteral("pending_removal")), SqlValue(0));
  EXPECT_TRUE(artRows.front().at(QStringLiteral("publishing_art_rev")).isNull());
  const QList<ResultRow> audio = query(QStringLiteral("SELECT * FROM local_audio_refs"));
  ASSERT_EQ(audio.size(), 1);
  EXPECT_EQ(audio.front().at(QStringLiteral("song_id")), SqlValue(s1));
  // Local audio is a reference to a file outside the stores, so the row gets the new song id and
  // the path stays.
  EXPECT_EQ(audio.front().at(QStringLiteral("file_path")), SqlValue(QStringLiteral("/music/take.mp3")));

  // Both files of s1 are at the new id; every old file is gone.
  EXPECT_FALSE(QFile::exists(pdf));
  // This includes the files of s2 and s3, which were removed without being copied.
  for (const QString& file : art) EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
  QFile copiedArt(runTask(repos().songArtStore().fileFor(s1)));
  ASSERT_TRUE(copiedArt.open(QIODevice::ReadOnly));
  EXPECT_EQ(copiedArt.readAll(), QByteArray("JPEGs1"));
  EXPECT_TRUE(QFile::exists(runTask(repos().pdfChartStore().fileFor(s1))));
  EXPECT_EQ(filesIn(QStringLiteral("song_art")), 1);

  EXPECT_EQ(column(QStringLiteral("bands"), kRehomeSource, QStringLiteral("deleted")), SqlValue(1));
  EXPECT_EQ(column(QStringLiteral("memberships"), QStringLiteral("m1"), QStringLiteral("deleted")), SqlValue(1));
}

TEST_F(BandRehomeTest, AFailingStatementRollsEverythingBackAndLeavesTheCopies) {
  // s1 has a row in this table, so the trigger fires when the move rewrites it, at a point where
  // the files are already copied.
  refuseUpdates(QStringLiteral("local_audio_refs"));

  EXPECT_THROW(runTask(repos().rehomeBandLibrary(rehome())), SqliteError);

  expectNothingMoved();
  // One chart and its copy make 2. Three artwork files and the copy for s1 make 4. The copies stay
  // on disk, but no row names them.
  EXPECT_EQ(filesIn(QStringLiteral("pdf_charts")), 2);
  EXPECT_EQ(filesIn(QStringLiteral("song_art")), 4);
}

TEST_F(BandRehomeTest, AFileTheStoreRefusesRollsEverythingBack) {
  // As a file name ".." would mean the parent folder, so the store refuses the id with an
  // ArgumentError and the move has to undo what it did before.
  addSong(QStringLiteral(".."), kRehomeSource);
  addPdfChart(QStringLiteral(".."));

  EXPECT_THROW(runTask(repos().rehomeBandLibrary(rehome())), ArgumentError);

  EXPECT_EQ(count(QStringLiteral("pdf_charts"), QStringLiteral("song_id = '..'")), 1);
  expectNothingMoved();
}

TEST_F(BandRehomeTest, AMissingSourceFailsBeforeAnyChange) {
  try {
    runTask(repos().rehomeBandLibrary(rehome(QStringLiteral("nowhere"))));
    FAIL() << "the re-home went on";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("re-home source nowhere no longer exists"));
  }
  expectNothingMoved();
}

// Finishes a whole move and then fails, so the error comes from the enclosing transaction and not
// from the move. The request is taken by value and so lives in the coroutine's frame; `bound` is a
// reference and must outlive the task.
QCoro::Task<> rehomeThenAbandon(const Repositories& bound, BandRehome rehome) {
  auto moving = bound.rehomeBandLibrary(std::move(rehome));
  co_await moving;
  throw StateError(QStringLiteral("abandoned"));
}

TEST_F(BandRehomeTest, OldFilesStayWhenTheEnclosingTransactionRollsBack) {
  auto action = [this](const Repositories& bound) { return rehomeThenAbandon(bound, rehome()); };
  EXPECT_THROW(runTask(repos().runInTransaction(action)), StateError);

  // The move itself succeeded, so deleting the old files has to wait for the outer commit.
  // Otherwise the rows would come back and point at files that are gone.
  expectNothingMoved();
}

}  // namespace
