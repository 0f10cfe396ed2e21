/*
 * Commits batches of import rows against a test library and checks the songs, setlists, PDF charts
 * and artwork that result. The helpers build rows and a request by hand; the commit answers with
 * counts, failures and a list of replacements, and that list is what the undo takes to put the
 * library back. Tests therefore prepare the library first, remember its state, commit, and compare
 * again after the undo. Failures are provoked for real, with a plain file where a folder belongs,
 * a file grown too large, or an SQL trigger that aborts a write.
 */
#include "batch_import_fixture.h"

#include "art/pdf_chart_store.h"
#include "art/song_art_repository.h"
#include "art/song_art_store.h"
#include "core/exit_flag.h"
#include "core/file_system.h"
#include "records/entity_limits.h"
#include "records/song_fields.h"
#include "repositories/repositories.h"
#include "repositories/setlist_repository.h"
#include "repositories/song_repository.h"
#include "support/run_task.h"
#include "support/test_pdf.h"
#include "sync/song_local_edit.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QImage>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Also the user who attaches and trashes in these tests. A song that must show who changed it last
// is created by another user, so the change can be seen.
const QString kUser = u"me"_s;

// Compares as undo promises: the attribution and chart bookkeeping aside.
ValueMap restorable(const Song& song) {
  ValueMap fields = songToFields(song);
  // Undo writes the song once more and may stamp these anew. Left in, they could fail a comparison
  // although all the content came back.
  for (const char16_t* stamp : {u"updatedAt", u"updatedBy", u"updatedDevice", u"chartUpdatedAt", u"chartParentHash"})
    fields.remove(QString::fromUtf16(stamp));
  return fields;
}

// Rows are made directly instead of by scanning a folder, so a test decides exactly what the
// commit is told, including states that have gone stale since a scan.
class BatchImportCommitTest : public BatchImportTest {
 protected:
  // A readable row of a new title (no file behind it).
  BatchImportRow textRow(const QString& title, const QString& chart = u"[G]la la\n"_s) {
    BatchImportRow row;
    // The path is only made up from the title. The chart text is already in the row, so nothing
    // has to be on disk.
    row.entry = std::make_shared<IoImportFolderEntry>(folder() + u'/' + title + u".cho"_s);
    row.formatLabel = u"ChordPro"_s;
    row.title = title;
    row.chordproBody = chart;
    return row;
  }
  // The row as a duplicate of `song` in the library.
  static BatchImportRow duplicateOf(BatchImportRow row, const Song& song) {
    // Marking a row as a duplicate does not make it replace the song. For that its index must also
    // be in the request's replace set; otherwise it is a duplicate left on new.
    row.kind = BatchImportRowKind::duplicate;
    row.existingSongId = song.id;
    row.existingArtist = song.artist;
    return row;
  }
  // A PDF row read from the file `name` written with `bytes`.
  BatchImportRow pdfRow(const QString& name, const QByteArray& bytes, const QString& title) {
    BatchImportRow row;
    // Unlike a text row, this one needs its file: the commit takes the PDF's bytes from it. The
    // chart text stays empty, as for a scan without text.
    row.entry = std::make_shared<IoImportFolderEntry>(put(name, bytes));
    row.isPdf = true;
    row.formatLabel = u"PDF"_s;
    row.title = title;
    return row;
  }
  std::shared_ptr<const ImportFolderEntry> picture(const QString& name, const QByteArray& bytes) {
    // The shared pointer lets two rows carry the same picture, as when a text and a PDF of one
    // name are paired with one image.
    return std::make_shared<IoImportFolderEntry>(put(name, bytes));
  }

  // Rows are chosen by their position in the list, so a test that reorders its rows must also
  // adjust its replace set.
  static QSet<int> all(const QList<BatchImportRow>& rows) {
    QSet<int> indices;
    for (int i = 0; i < rows.size(); ++i) indices.insert(i);
    return indices;
  }
  // By default there is no setlist and nothing is replaced. The numbers in replace are row
  // positions, so {0} replaces the target of the first row.
  BatchImportCommit request(QList<BatchImportRow> rows, std::optional<QString> setlist = std::nullopt,
                            QSet<int> replace = {}, const QString& bandId = kSyncedBand) {
    // Must be worked out before the rows are moved into the request below. Calling all(rows) after
    // the move could find an empty list and choose nothing.
    const QSet<int> chosen = all(rows);
    return BatchImportCommit{.bandId = bandId,
                             .rows = std::move(rows),
                             .chosen = chosen,
                             .replace = std::move(replace),
                             .setlistName = std::move(setlist),
                             .actingUserId = kUser};
  }

  QStringList liveTitles(const QString& bandId = kSyncedBand) {
    // Leaves out songs in the Trash and the filler songs, whose titles start with "Seed ", so a
    // full band still gives a short list to compare.
    QStringList titles;
    for (const ResultRow& row : query(u"SELECT title FROM songs WHERE band_id = ? AND deleted = 0 AND title NOT LIKE "
                                      "'Seed %' ORDER BY title"_s,
                                      {bandId}))
      titles << row.values().front().toText();
    return titles;
  }
  // The one setlist's entries as song ids.
  QStringList setlistSongs() {
    const QList<ResultRow> rows = query(u"SELECT id FROM setlists"_s);
    // Guards the front() below, and makes a test fail loudly when the commit made no setlist or a
    // second one.
    if (rows.size() != 1) throw std::runtime_error("not one setlist");
    const Setlist setlist = *runTask(repos().setlists().getById(rows.front().values().front().toText()));
    QStringList ids;
    // Repeated songs are kept and the order is the setlist's own, since both are what the tests
    // look at.
    for (const SetlistEntry& entry : setlist.entries) ids << entry.songId;
    return ids;
  }

  // The bytes and the reference with the file name are asked for separately, so a test notices
  // when only one of them was removed or restored.
  std::optional<QByteArray> pdfBytes(const QString& songId) {
    return runTask(repos().pdfChartStore().bytesFor(songId));
  }
  std::optional<PdfChartRef> pdfRef(const QString& songId) {
    return runTask(repos().pdfChartStore().repository().getForSong(songId));
  }
  std::optional<QByteArray> artBytes(const QString& songId) { return runTask(repos().songArtStore().bytesFor(songId)); }
  std::optional<SongArtRef> artRef(const QString& songId) { return runTask(repos().songArt().getForSong(songId)); }

  // Gives the song a PDF chart and sets its flag.
  void attachPdf(const QString& songId, const QByteArray& bytes, const QString& name) {
    runTask(repos().pdfChartStore().attach(bytes, name, songId));
    // The file belongs to the chart store and the flag to the song. Both are set here because a
    // replacement changes both and undo has to bring both back.
    runTask(repos().songs().setChartIsPdf(songId, kUser, true));
  }
  void attachArt(const QString& songId, const QByteArray& bytes, const QString& name) {
    runTask(repos().songArtStore().attach(bytes, name, songId));
  }
};

TEST_F(BatchImportCommitTest, AFullSyncedBandTakesOnlyWhatFitsButEveryReplacement) {
  // Leaves two free places below the limit of 4,000: A becomes song 3,999 and B song 4,000, so C
  // and D are refused. The replacement takes no place, because its song is already counted.
  seedSongs(kSyncedBand, 3998);
  const Song target = *runTask(repos().songs().getById(u"seed-%1-1"_s.arg(kSyncedBand)));
  const QList<BatchImportRow> rows{duplicateOf(textRow(u"Seed 1"_s), target), textRow(u"A"_s), textRow(u"B"_s),
                                   textRow(u"C"_s), textRow(u"D"_s)};

  const BatchImportCommitResult result = commit(request(rows, std::nullopt, {0}));

  // The replacement counts as imported too: one replaced song plus A and B.
  EXPECT_EQ(result.importedCount, 3);
  EXPECT_EQ(result.replacements.size(), 1);
  ASSERT_EQ(result.failures.size(), 2);
  for (const BatchImportFailure& failure : result.failures) {
    EXPECT_TRUE(failure.isSongLimit);
    EXPECT_EQ(failure.message(),
              u"Song limit reached. A synced band holds up to 4,000 songs. Move some to Trash to make room."_s);
  }
  EXPECT_EQ(result.failures[0].label, u"C"_s);
  // The replaced song is still there, but its title "Seed 1" is filtered out by the helper.
  EXPECT_EQ(liveTitles(), (QStringList{u"A"_s, u"B"_s}));

  // A device-local band has no limit.
  seedSongs(kLocalBand, 3998);
  // 3,998 songs and four more make 4,002, past the synced limit, and all of them go in.
  const BatchImportCommitResult local = commit(
      request({textRow(u"A"_s), textRow(u"B"_s), textRow(u"C"_s), textRow(u"D"_s)}, std::nullopt, {}, kLocalBand));
  EXPECT_EQ(local.importedCount, 4);
  EXPECT_TRUE(local.failures.isEmpty());
}

TEST_F(BatchImportCommitTest, WithASetlistALibraryDuplicateLeftOnNewStandsForTheLibrarySong) {
  const Song library = addSong(u"Intro"_s);
  // The titles differ only in case. Row 0 is chosen but not in the replace set.
  const QList<BatchImportRow> rows{duplicateOf(textRow(u"intro"_s), library), textRow(u"Song"_s)};

  const BatchImportCommitResult withSetlist = commit(request(rows, u"Gig"_s));

  // Only "Song" is written and counted. The duplicate adds an entry to the setlist but no song to
  // the library.
  EXPECT_EQ(withSetlist.importedCount, 1);
  EXPECT_EQ(withSetlist.setlistName, u"Gig"_s);
  EXPECT_EQ(liveTitles(), (QStringList{u"Intro"_s, u"Song"_s}));
  const QStringList entries = setlistSongs();
  ASSERT_EQ(entries.size(), 2);
  // The first entry is the library song itself, in the place of the row that stood for it.
  EXPECT_EQ(entries[0], library.id);

  // Without a setlist the same row is a second song of that title.
  const BatchImportCommitResult without = commit(request({rows[0]}));
  EXPECT_EQ(without.importedCount, 1);
  // Capitals sort before small letters here, so the new "intro" comes last.
  EXPECT_EQ(liveTitles(), (QStringList{u"Intro"_s, u"Song"_s, u"intro"_s}));
}

TEST_F(BatchImportCommitTest, OneNewTitleChosenTwiceIsOneSongListedTwice) {
  BatchImportRow first = textRow(u"Ballad"_s);
  // Differs in case and by a trailing space, and must still count as the same title as "Ballad".
  BatchImportRow again = textRow(u"ballad "_s);
  // A duplicate without an existing song id repeats another row of the same batch, not a song of
  // the library.
  again.kind = BatchImportRowKind::duplicate;
  BatchImportRow unchosen = textRow(u"BALLAD"_s);
  unchosen.kind = BatchImportRowKind::duplicate;
  BatchImportRow unchosenAlone = textRow(u"Other"_s);
  unchosenAlone.kind = BatchImportRowKind::duplicate;
  BatchImportCommit twice = request({first, again, unchosen, unchosenAlone}, u"Gig"_s);
  // Overrides the helper's choice of every row, so that rows 2 and 3 stay in the request without
  // being chosen.
  twice.chosen = {0, 1};

  const BatchImportCommitResult result = commit(twice);

  EXPECT_EQ(result.importedCount, 1);
  EXPECT_EQ(liveTitles(), QStringList{u"Ballad"_s});
  const QStringList entries = setlistSongs();
  // The unchosen duplicate in folder joins with the song of its title; the
  // one whose title no row wrote does not.
  ASSERT_EQ(entries.size(), 3);
  // Three entries, one song: row 0 wrote it, row 1 repeats it, and row 2 joins by its title.
  // "Other" is missing because no row wrote a song of that title.
  EXPECT_EQ(entries[0], entries[1]);
  EXPECT_EQ(entries[1], entries[2]);
}

TEST_F(BatchImportCommitTest, ASetlistWithoutSurvivorsFailsAsOneStep) {
  BatchImportRow unchosen = textRow(u"Unchosen"_s);
  // Both titles are over the limit of 120 characters, by one and by two, so neither chosen row
  // yields a song. The third row is fine but not chosen, and not being a duplicate it cannot join
  // the setlist either.
  BatchImportCommit all = request({textRow(QString(121, u'x')), textRow(QString(122, u'y')), unchosen}, u"Gig"_s);
  all.chosen = {0, 1};

  const BatchImportCommitResult result = commit(all);

  EXPECT_EQ(result.importedCount, 0);
  EXPECT_FALSE(result.setlistName);
  // Two failures for the rows and one for the setlist, which comes last under its own label. The
  // unchosen row adds none.
  ASSERT_EQ(result.failures.size(), 3);
  EXPECT_FALSE(result.failures[0].isSongLimit);
  EXPECT_EQ(result.failures[0].message(), u"Title is too long. Limit is 120 characters."_s);
  EXPECT_EQ(result.failures[2].label, u"Setlist \"Gig\""_s);
  EXPECT_EQ(result.failures[2].message(), u"No surviving songs for the setlist"_s);
  EXPECT_FALSE(result.failures[2].isSongLimit);
  // The setlist must not be left behind empty.
  EXPECT_EQ(count(u"setlists"_s), 0);
}

TEST_F(BatchImportCommitTest, AScannedPdfBecomesAnEmptyChartWithItsFile) {
  // No page texts are given, so there is nothing to take over as a chart.
  const QByteArray scanned = writeTestPdf({});
  const BatchImportCommitResult result = commit(request({pdfRow(u"Scanned Song.pdf"_s, scanned, u"Scanned"_s)}));

  // The message is read only when there is a failure, since the list is empty on success.
  ASSERT_EQ(result.importedCount, 1) << (result.failures.isEmpty() ? "" : result.failures[0].message().toStdString());
  const QString id = query(u"SELECT id FROM songs WHERE title = 'Scanned'"_s).front().values().front().toText();
  const Song song = stored(id);
  EXPECT_TRUE(song.chordproBody.isEmpty());
  EXPECT_TRUE(song.chartIsPdf);
  EXPECT_EQ(pdfBytes(id), scanned);
  // The stored name is the file's own, not the title given to the song.
  EXPECT_EQ(pdfRef(id)->fileName, u"Scanned Song.pdf"_s);
}

TEST_F(BatchImportCommitTest, APdfWhoseFileCannotBeStoredLeavesItsSongInTheTrash) {
  QDir(dataFolder(u"pdf_charts"_s)).removeRecursively();
  // A plain file now has the name of the chart folder, so the folder cannot be made again and no
  // PDF can be written into it. The same trick is used in later tests.
  QFile blocker(dataFolder(u"pdf_charts"_s));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();

  const BatchImportCommitResult result = commit(request({pdfRow(u"Scanned.pdf"_s, writeTestPdf({}), u"Scanned"_s)}));

  EXPECT_EQ(result.importedCount, 0);
  ASSERT_EQ(result.failures.size(), 1);
  EXPECT_TRUE(holds<FileSystemError>(result.failures[0].error)) << result.failures[0].message().toStdString();
  // The song is created before its file is stored. When storing fails the song is moved to the
  // Trash, so its row is still in the table but no longer live.
  EXPECT_EQ(count(u"songs"_s, u"title = 'Scanned' AND deleted = 1"_s), 1);
  EXPECT_EQ(count(u"songs"_s, u"deleted = 0"_s), 0);
}

TEST_F(BatchImportCommitTest, APdfThatGrewPastItsLimitSinceTheScanIsNotReadAgain) {
  // The row is made while the file is still small, as a scan would have seen it.
  const BatchImportRow row = pdfRow(u"Grown.pdf"_s, writeTestPdf({}), u"Grown"_s);
  QFile grown(folder() + u"/Grown.pdf"_s);
  ASSERT_TRUE(grown.open(QIODevice::ReadWrite));
  // One byte past the limit is enough. Resizing grows the file without the test having to write
  // that much data.
  ASSERT_TRUE(grown.resize(kMaxImportPdfBytes + 1));
  grown.close();

  const BatchImportCommitResult result = commit(request({row}));

  ASSERT_EQ(result.failures.size(), 1);
  EXPECT_TRUE(holds<FileSystemError>(result.failures[0].error));
  // Counts trashed songs as well: the size is checked before a song is created, so unlike after a
  // failed store nothing is left in the Trash.
  EXPECT_EQ(count(u"songs"_s), 0);
}

TEST_F(BatchImportCommitTest, ReplacingAPdfSongWithTextAndUndoingIt) {
  const Song library = addSong(u"Song"_s);
  const QByteArray pdf = writeTestPdf({});
  attachPdf(library.id, pdf, u"Original.pdf"_s);

  const BatchImportCommitResult result =
      commit(request({duplicateOf(textRow(u"Song"_s, u"[C]new words\n"_s), library)}, std::nullopt, {0}));

  ASSERT_EQ(result.replacements.size(), 1);
  // After the commit the store holds neither the reference nor the bytes, so this snapshot is what
  // undo restores the PDF from. Dropping it from the result would lose the user's file.
  EXPECT_EQ(result.replacements[0].previousPdf, (SongFileSnapshot{pdf, u"Original.pdf"_s}));
  EXPECT_FALSE(stored(library.id).chartIsPdf);
  EXPECT_EQ(stored(library.id).chordproBody, u"[C]new words\n"_s);
  EXPECT_FALSE(pdfRef(library.id));
  EXPECT_FALSE(pdfBytes(library.id));

  undo(result.replacements);

  EXPECT_TRUE(stored(library.id).chartIsPdf);
  EXPECT_EQ(pdfBytes(library.id), pdf);
  EXPECT_EQ(pdfRef(library.id)->fileName, u"Original.pdf"_s);
  // The replacement's text has to go as well, or the song would have both a PDF and words it never
  // had.
  EXPECT_TRUE(stored(library.id).chordproBody.isEmpty());
}

TEST_F(BatchImportCommitTest, ReplacingWithAScannedPdfKeepsTheFileAsTheChart) {
  const Song library = addSong(u"Song"_s, u"[C]old words\n"_s);
  const QByteArray scanned = writeTestPdf({});
  const BatchImportRow row = duplicateOf(pdfRow(u"Song (scan).pdf"_s, scanned, u"Song"_s), library);

  const BatchImportCommitResult result = commit(request({row}, std::nullopt, {0}));

  ASSERT_EQ(result.replacements.size(), 1);
  // There was no PDF before, so undo has to remove the new one instead of putting another in its
  // place.
  EXPECT_FALSE(result.replacements[0].previousPdf);
  EXPECT_TRUE(stored(library.id).chartIsPdf);
  EXPECT_TRUE(stored(library.id).chordproBody.isEmpty());
  EXPECT_EQ(pdfBytes(library.id), scanned);
  EXPECT_EQ(pdfRef(library.id)->fileName, u"Song (scan).pdf"_s);

  undo(result.replacements);
  EXPECT_FALSE(stored(library.id).chartIsPdf);
  EXPECT_EQ(stored(library.id).chordproBody, u"[C]old words\n"_s);
  EXPECT_FALSE(pdfRef(library.id));

  // When the new PDF cannot be stored, the song is put back as it was.
  QDir(dataFolder(u"pdf_charts"_s)).removeRecursively();
  QFile blocker(dataFolder(u"pdf_charts"_s));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // Taken after the undo, so it is the old text song again. The same row can be committed a second
  // time because its source file is still in the import folder.
  const Song before = stored(library.id);
  const BatchImportCommitResult failed = commit(request({row}, std::nullopt, {0}));
  ASSERT_EQ(failed.failures.size(), 1);
  EXPECT_TRUE(holds<FileSystemError>(failed.failures[0].error));
  EXPECT_TRUE(failed.replacements.isEmpty());
  // The failure comes when the song may already have been changed, so the whole song is compared
  // and not only its chart. No replacement is reported, as there is nothing left to undo.
  EXPECT_EQ(Value(restorable(stored(library.id))), Value(restorable(before)));
}

TEST_F(BatchImportCommitTest, ArtworkIsTouchedOnlyWhenTheImportBringsSome) {
  const Song keeps = addSong(u"Keeps"_s);
  const Song swaps = addSong(u"Swaps"_s);
  const Song gains = addSong(u"Gains"_s);
  attachArt(keeps.id, testPng(Qt::red), u"keeps.png"_s);
  attachArt(swaps.id, testPng(Qt::green), u"swaps.png"_s);
  // Read back from the store instead of comparing with the picture handed in, so the checks do not
  // depend on the store keeping the bytes unchanged.
  const QByteArray keptArt = *artBytes(keeps.id);
  const QByteArray swappedArt = *artBytes(swaps.id);
  BatchImportRow toSwap = duplicateOf(textRow(u"Swaps"_s), swaps);
  toSwap.artEntry = picture(u"Swaps.png"_s, testPng(Qt::blue));
  BatchImportRow toGain = duplicateOf(textRow(u"Gains"_s), gains);
  // PNG bytes under a .jpg name: the picture is accepted all the same, and the name is kept as
  // given.
  toGain.artEntry = picture(u"Gains.jpg"_s, testPng(Qt::yellow));

  const BatchImportCommitResult result =
      commit(request({duplicateOf(textRow(u"Keeps"_s), keeps), toSwap, toGain}, std::nullopt, {0, 1, 2}));

  ASSERT_EQ(result.replacements.size(), 3);
  // The flag and the snapshot say different things. No flag means undo leaves the artwork alone;
  // the flag without a snapshot, as for "Gains", means it removes the new picture; the flag with a
  // snapshot means it puts the old one back.
  EXPECT_FALSE(result.replacements[0].artReplaced);
  EXPECT_TRUE(result.replacements[1].artReplaced);
  EXPECT_EQ(result.replacements[1].previousArt, (SongFileSnapshot{swappedArt, u"swaps.png"_s}));
  EXPECT_TRUE(result.replacements[2].artReplaced);
  EXPECT_FALSE(result.replacements[2].previousArt);
  EXPECT_EQ(artBytes(keeps.id), keptArt);
  EXPECT_NE(artBytes(swaps.id), swappedArt);
  EXPECT_EQ(artRef(gains.id)->fileName, u"Gains.jpg"_s);

  undo(result.replacements);

  EXPECT_EQ(artBytes(keeps.id), keptArt);
  EXPECT_EQ(artRef(keeps.id)->fileName, u"keeps.png"_s);
  EXPECT_EQ(artBytes(swaps.id), swappedArt);
  EXPECT_EQ(artRef(swaps.id)->fileName, u"swaps.png"_s);
  EXPECT_FALSE(artRef(gains.id));
  EXPECT_FALSE(artBytes(gains.id));
}

TEST_F(BatchImportCommitTest, AReplacementTargetTrashedAfterTheScanFailsItsRow) {
  const Song library = addSong(u"Song"_s);
  // The row still carries the song as it was before it went to the Trash, so the commit has to
  // look the target up again.
  runTask(repos().songs().softDelete(library.id, kUser));

  const BatchImportCommitResult result = commit(request({duplicateOf(textRow(u"Song"_s), library)}, std::nullopt, {0}));

  // The row is not turned into a new song instead: the user asked for a replacement.
  EXPECT_EQ(result.importedCount, 0);
  ASSERT_EQ(result.failures.size(), 1);
  EXPECT_EQ(result.failures[0].message(), u"The library song to replace is no longer there"_s);
  EXPECT_TRUE(result.replacements.isEmpty());
}

TEST_F(BatchImportCommitTest, UndoPutsEveryFieldAndFileBackAndKeepsLaterChanges) {
  // Fills as many fields as possible, so that one forgotten by undo shows in the comparison. The
  // chart's 3:30 is the 210 seconds given above it.
  const Song created = runTask(repos().songs().create(NewSong{
      .bandId = kSyncedBand,
      .title = u"Old Title"_s,
      .artist = u"Old Artist"_s,
      .updatedBy = u"other"_s,
      .tags = {u"rock"_s, u"slow"_s},
      .durationSeconds = qint64(210),
      .chordproBody = u"{key: D}\n{tempo: 90}\n{duration: 3:30}\n[D]old words\n"_s,
      .spotifyUrl = u"https://open.spotify.com/track/old"_s,
      .youtubeUrl = u"https://www.youtube.com/watch?v=old"_s,
      .autoscrollSeconds = qint64(200),
  }));
  runTask(repos().songs().setTagColors(created.id, TagColorMap{{u"rock"_s, 3}}));
  attachPdf(created.id, writeTestPdf({}), u"Old.pdf"_s);
  attachArt(created.id, testPng(Qt::red), u"old.png"_s);
  // Taken only after the tag colours, the PDF and the artwork are in place, since all of them
  // belong to the state undo must bring back.
  const Song before = stored(created.id);
  ASSERT_EQ(before.durationSeconds, 210);
  const std::optional<QByteArray> pdfBefore = pdfBytes(created.id);
  const std::optional<QByteArray> artBefore = artBytes(created.id);

  // The new chart gives a key but neither tempo nor duration, which shows how each is treated: the
  // old tempo of 90 stays, the old duration goes.
  BatchImportRow row = duplicateOf(textRow(u"old title"_s, u"{key: E}\n[E]new words\n"_s), before);
  row.artist = u"New Artist"_s;
  row.songKey = u"E"_s;
  row.audioUrl = u"https://example.com/new.mp3"_s;
  row.artEntry = picture(u"new.png"_s, testPng(Qt::blue));
  // "Fresh" is a new song in the same batch. It is not a replacement, so it has to outlive the
  // undo.
  const BatchImportCommitResult result = commit(request({row, textRow(u"Fresh"_s)}, std::nullopt, {0}));

  ASSERT_EQ(result.replacements.size(), 1);
  const Song after = stored(created.id);
  EXPECT_EQ(after.title, u"old title"_s);
  EXPECT_EQ(after.artist, u"New Artist"_s);
  EXPECT_EQ(after.songKey, u"E"_s);
  EXPECT_EQ(after.tempo, 90);                      // the row had none: the song's own
  EXPECT_EQ(after.durationSeconds, std::nullopt);  // the new chart has none
  EXPECT_EQ(after.spotifyUrl, before.spotifyUrl);
  EXPECT_EQ(after.audioUrl, u"https://example.com/new.mp3"_s);
  EXPECT_EQ(after.updatedBy, kUser);
  EXPECT_FALSE(after.chartIsPdf);

  undo(result.replacements);

  EXPECT_EQ(Value(restorable(stored(created.id))), Value(restorable(before)));
  EXPECT_EQ(pdfBytes(created.id), pdfBefore);
  EXPECT_EQ(pdfRef(created.id)->fileName, u"Old.pdf"_s);
  EXPECT_EQ(artBytes(created.id), artBefore);
  EXPECT_EQ(artRef(created.id)->fileName, u"old.png"_s);
  EXPECT_EQ(liveTitles(), (QStringList{u"Fresh"_s, u"Old Title"_s}));

  // Imported again, then a field the replacement left alone is edited.
  const BatchImportCommitResult again = commit(request({row}, std::nullopt, {0}));
  const Song replaced = stored(created.id);
  // The edit starts from the song as replaced and changes nothing but the tags, as a user might
  // between the import and the undo.
  runTask(SongLocalEdit::updateLocalEdit(repos(), replaced, replaced.copyWith({.tags = QStringList{u"jazz"_s}})));
  undo(again.replacements);
  const Song undone = stored(created.id);
  // The replacement had not changed the tags, so undo must not write their old value over the
  // later edit. The title and the chart, which it did change, go back.
  EXPECT_EQ(undone.tags, QStringList{u"jazz"_s});
  EXPECT_EQ(undone.title, u"Old Title"_s);
  EXPECT_EQ(undone.chordproBody, before.chordproBody);
}

TEST_F(BatchImportCommitTest, UndoStopsAtItsFirstError) {
  const Song first = addSong(u"First"_s, u"[C]one\n"_s);
  const Song second = addSong(u"Second"_s, u"[C]two\n"_s);
  const Song third = addSong(u"Third"_s, u"[C]three\n"_s);
  // Only the second song has a PDF, so only its undo has to write into the chart folder; the other
  // two need nothing but the song's text.
  attachPdf(second.id, writeTestPdf({}), u"Second.pdf"_s);
  const QList<BatchImportRow> rows{duplicateOf(textRow(u"First"_s, u"[G]new\n"_s), first),
                                   duplicateOf(textRow(u"Second"_s, u"[G]new\n"_s), second),
                                   duplicateOf(textRow(u"Third"_s, u"[G]new\n"_s), third)};
  const BatchImportCommitResult result = commit(request(rows, std::nullopt, {0, 1, 2}));
  ASSERT_EQ(result.replacements.size(), 3);
  // The second's PDF can no longer be stored.
  QDir(dataFolder(u"pdf_charts"_s)).removeRecursively();
  // The commit has already taken the PDF out of the store, so from here its bytes exist only in
  // the result, and undo must write them to a file again.
  QFile blocker(dataFolder(u"pdf_charts"_s));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();

  // The error reaches the caller instead of being collected, so a caller must expect that some
  // songs are back and others are not.
  EXPECT_THROW(undo(result.replacements), FileSystemError);

  // Undo runs last first: the third is undone, the first not yet reached.
  EXPECT_EQ(stored(third.id).chordproBody, u"[C]three\n"_s);
  // Its undo would have worked. It keeps the new text because the failure of the second ended the
  // run before its turn.
  EXPECT_EQ(stored(first.id).chordproBody, u"[G]new\n"_s);
}

TEST_F(BatchImportCommitTest, ASongReplacedByTwoRowsComesBackWhole) {
  const Song library = addSong(u"Intro"_s, u"{key: D}\n[D]old words\n"_s, u"Old Artist"_s);
  // The page width makes this PDF differ from the scan made further down. With equal bytes the
  // checks could not tell the old file from the new one.
  const QByteArray pdf = writeTestPdf({TestPdfPage{.texts = {}, .width = 500}});
  attachPdf(library.id, pdf, u"Intro (old).pdf"_s);
  attachArt(library.id, testPng(Qt::red), u"old.png"_s);
  const Song before = stored(library.id);
  const QByteArray pdfBefore = *pdfBytes(library.id);
  const QByteArray artBefore = *artBytes(library.id);
  // "Intro.cho" and a scanned "Intro.pdf", both paired with "Intro.png".
  BatchImportRow text = duplicateOf(textRow(u"Intro"_s, u"[E]new words\n"_s), before);
  text.artist = u"New Artist"_s;
  text.artEntry = picture(u"Intro.png"_s, testPng(Qt::blue));
  const QByteArray scan = writeTestPdf({});
  ASSERT_NE(scan, pdf);
  // Both rows were matched with the same library song, and both carry its state from before the
  // batch.
  BatchImportRow scanned = duplicateOf(pdfRow(u"Intro.pdf"_s, scan, u"Intro"_s), before);
  scanned.artEntry = text.artEntry;

  // Row 0 replaces the original and row 1 replaces what row 0 left, so the second snapshot is the
  // half-way state. Undone last first, the song goes from the scan to the new words to the
  // original; the other way round it would end half-way.
  const BatchImportCommitResult result = commit(request({text, scanned}, std::nullopt, {0, 1}));

  ASSERT_EQ(result.replacements.size(), 2)
      << (result.failures.isEmpty() ? "" : result.failures[0].message().toStdString());
  EXPECT_TRUE(stored(library.id).chartIsPdf);
  EXPECT_EQ(pdfBytes(library.id), scan);

  undo(result.replacements);

  // Neither "new words" nor the empty chart of the scan may be left, and the artwork must be the
  // red picture, not the one both rows brought.
  EXPECT_EQ(Value(restorable(stored(library.id))), Value(restorable(before)));
  EXPECT_EQ(pdfBytes(library.id), pdfBefore);
  ASSERT_TRUE(pdfRef(library.id));
  EXPECT_EQ(pdfRef(library.id)->fileName, u"Intro (old).pdf"_s);
  EXPECT_EQ(artBytes(library.id), artBefore);
  ASSERT_TRUE(artRef(library.id));
  EXPECT_EQ(artRef(library.id)->fileName, u"old.png"_s);
}

TEST_F(BatchImportCommitTest, AFailedReplacementIsRolledBackOrLeftForUndo) {
  const Song library = addSong(u"Song"_s, u"[C]old\n"_s);
  const QByteArray pdf = writeTestPdf({});
  attachPdf(library.id, pdf, u"Song.pdf"_s);
  const Song before = stored(library.id);
  // The title differs in case on purpose. A later trigger stops only the writing of 'Song', so the
  // replacement can save "SONG" while the way back fails.
  const BatchImportRow row = duplicateOf(textRow(u"SONG"_s, u"[G]new\n"_s), before);
  // Taking the PDF chart away fails after the song was saved.
  exec(u"CREATE TRIGGER keep_pdf BEFORE DELETE ON pdf_charts BEGIN SELECT RAISE(ABORT, 'refused by test'); END"_s);

  // The song is saved first and its PDF removed after. The trigger stops the removal, so the saved
  // song has to be put back.
  const BatchImportCommitResult rolledBack = commit(request({row}, std::nullopt, {0}));

  ASSERT_EQ(rolledBack.failures.size(), 1);
  EXPECT_NE(rolledBack.failures[0].message().indexOf(u"refused by test"_s), -1);
  EXPECT_EQ(rolledBack.importedCount, 0);
  EXPECT_TRUE(rolledBack.replacements.isEmpty());
  EXPECT_EQ(Value(restorable(stored(library.id))), Value(restorable(before)));
  EXPECT_EQ(pdfBytes(library.id), pdf);

  // Now the rollback's own save fails too: the replacement is kept for Undo.
  exec(
      u"CREATE TRIGGER keep_new BEFORE UPDATE ON songs WHEN NEW.title = 'Song' BEGIN SELECT RAISE(ABORT, 'refused "
      "too'); END"_s);
  testing::internal::CaptureStderr();
  const BatchImportCommitResult stuck = commit(request({row}, std::nullopt, {0}));
  const std::string log = testing::internal::GetCapturedStderr();

  ASSERT_EQ(stuck.failures.size(), 1);
  // The row reports what stopped the replacement, not the second error from the rollback; that one
  // goes to the log.
  EXPECT_NE(stuck.failures[0].message().indexOf(u"refused by test"_s), -1);
  // The song is stuck in its new state, so the replacement is handed back although the row failed.
  // Without it the user would have no way to the old song.
  ASSERT_EQ(stuck.replacements.size(), 1);
  EXPECT_EQ(stuck.replacements[0].previousPdf, (SongFileSnapshot{pdf, u"Song.pdf"_s}));
  EXPECT_NE(log.find("could not be rolled back"), std::string::npos) << log;
  EXPECT_EQ(stored(library.id).title, u"SONG"_s);

  // Undo writes the title 'Song' again, which the second trigger would refuse, so the triggers are
  // dropped first.
  exec(u"DROP TRIGGER keep_pdf"_s);
  exec(u"DROP TRIGGER keep_new"_s);
  undo(stuck.replacements);
  EXPECT_EQ(Value(restorable(stored(library.id))), Value(restorable(before)));
  EXPECT_EQ(pdfBytes(library.id), pdf);
}

TEST_F(BatchImportCommitTest, APdfChartThatCannotBeReadSurvivesAFailedReplacement) {
  const Song library = addSong(u"Song"_s, u"[C]old\n"_s);
  const QByteArray pdf = writeTestPdf({});
  attachPdf(library.id, pdf, u"Song.pdf"_s);
  const Song before = stored(library.id);
  // The chart's row no longer reads back (a value of the wrong type), so the
  // replacement fails before it reaches the chart; only its removal would work.
  exec(u"UPDATE pdf_charts SET byte_size = 'unreadable'"_s);
  // Reads the columns by plain SQL, because the damaged value has to be compared exactly as it
  // stands. Inside this test the name hides the helper that builds PDF rows.
  const auto pdfRow = [&] {
    QList<QList<SqlValue>> rows;
    for (const ResultRow& found :
         query(u"SELECT file_name, byte_size FROM pdf_charts WHERE song_id = ?"_s, {library.id}))
      rows << found.values();
    return rows;
  };
  const QList<QList<SqlValue>> rowBefore = pdfRow();
  // Makes sure there is a row to lose; otherwise two empty lists would compare equal below.
  ASSERT_EQ(rowBefore.size(), 1);
  const BatchImportRow row = duplicateOf(textRow(u"SONG"_s, u"[G]new\n"_s), before);

  const BatchImportCommitResult rolledBack = commit(request({row}, std::nullopt, {0}));

  ASSERT_EQ(rolledBack.failures.size(), 1);
  EXPECT_TRUE(rolledBack.replacements.isEmpty());
  EXPECT_EQ(Value(restorable(stored(library.id))), Value(restorable(before)));
  // Even the damaged value must be untouched. A rollback that removed the chart and attached it
  // again would change it, or lose the file.
  EXPECT_EQ(pdfRow(), rowBefore);
  EXPECT_EQ(pdfBytes(library.id), pdf);

  // Should the rollback fail too, the Undo it leaves behind keeps the chart.
  exec(
      u"CREATE TRIGGER keep_new BEFORE UPDATE ON songs WHEN NEW.title = 'Song' BEGIN SELECT RAISE(ABORT, 'refused'); "
      "END"_s);
  // Captured only to keep the expected message out of the test output; the text is not checked.
  testing::internal::CaptureStderr();
  const BatchImportCommitResult stuck = commit(request({row}, std::nullopt, {0}));
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(stuck.replacements.size(), 1);
  // The replacement never got as far as the chart. This flag tells undo to leave the PDF alone,
  // where a missing snapshot by itself could be taken for "there was none, remove it".
  EXPECT_FALSE(stuck.replacements[0].pdfReplaced);
  exec(u"DROP TRIGGER keep_new"_s);
  undo(stuck.replacements);
  EXPECT_EQ(Value(restorable(stored(library.id))), Value(restorable(before)));
  EXPECT_EQ(pdfRow(), rowBefore);
  EXPECT_EQ(pdfBytes(library.id), pdf);
}

TEST_F(BatchImportCommitTest, RowsCountAsTheyAreWrittenAndTheLoopTurnsBetweenThem) {
  BatchImportRow german = textRow(u"Deutsch"_s, u"[Bb]eins\n"_s);
  german.readAsGerman = true;
  // Is read as German too, but its title of 121 characters fails. The German count must cover only
  // rows that were written, so it is 1 and not 2.
  BatchImportRow failingGerman = textRow(QString(121, u'x'));
  failingGerman.readAsGerman = true;
  BatchImportRow notAnImage = textRow(u"Pictured"_s);
  notAnImage.artEntry = picture(u"Pictured.jpg"_s, "this is no picture");
  // A sparse picture one byte past the cap is refused before it is read.
  BatchImportRow huge = textRow(u"Huge"_s);
  // The picture itself is valid, so its size alone can be the reason for refusing it.
  huge.artEntry = picture(u"Huge.png"_s, testPng(Qt::red));
  QFile hugeFile(folder() + u"/Huge.png"_s);
  ASSERT_TRUE(hugeFile.open(QIODevice::ReadWrite));
  ASSERT_TRUE(hugeFile.resize(kMaxImportArtBytes + 1));
  hugeFile.close();
  BatchImportRow unreadable = textRow(u"Broken"_s);
  unreadable.kind = BatchImportRowKind::unreadable;
  // The local name hides the helper of the same name, hence the call through this.
  BatchImportCommit request = this->request({german, failingGerman, notAnImage, huge, unreadable});
  // Positions outside the list (-1 and 99) and the unreadable row 4 are skipped without a failure,
  // which leaves four rows to work on.
  request.chosen = {-1, 0, 1, 2, 3, 4, 99};

  testing::internal::CaptureStderr();
  const BatchImportCommitResult result = commit(request);
  const std::string log = testing::internal::GetCapturedStderr();

  // German, Pictured and Huge. Artwork that cannot be used is logged and left off, but its song
  // still counts as imported.
  EXPECT_EQ(result.importedCount, 3);
  EXPECT_EQ(result.germanCount, 1);
  ASSERT_EQ(result.failures.size(), 1);
  EXPECT_EQ(liveTitles(), (QStringList{u"Deutsch"_s, u"Huge"_s, u"Pictured"_s}));
  EXPECT_EQ(count(u"song_art"_s), 0);
  EXPECT_NE(log.find("Huge.png not attached"), std::string::npos) << log;
  EXPECT_NE(log.find("larger than"), std::string::npos) << log;
  // The total is the four rows that can be written, not the seven positions chosen. The failing
  // row moves the count on as well, so the progress always reaches its end.
  const QList<QPair<int, int>> expected{{1, 4}, {2, 4}, {3, 4}, {4, 4}};
  EXPECT_EQ(progress, expected);
  // The event loop has to run between two reports, or a window could not repaint during a long
  // import.
  EXPECT_TRUE(loopTurnedBetweenReports()) << ::testing::PrintToString(turnsAtReport);
}

TEST_F(BatchImportCommitTest, NoRowStartsOnceTheExitIsInFlightAndAnUnreadableBandFailsTheCommit) {
  setExitInFlight();
  const BatchImportCommitResult exiting = commit(request({textRow(u"A"_s), textRow(u"B"_s)}, u"Gig"_s));
  EXPECT_EQ(exiting.importedCount, 0);
  // Rows that were not started are not failures, and the setlist does not complain about missing
  // songs either, as it does when every row fails.
  EXPECT_TRUE(exiting.failures.isEmpty());
  EXPECT_EQ(count(u"songs"_s), 0);
  EXPECT_EQ(count(u"setlists"_s), 0);
  // Must come before the next commit, which would otherwise still find the exit in flight, as
  // would later tests in this process.
  resetExitInFlightForTesting();

  // Takes the table away so that reading the band fails. That concerns the whole commit, so it
  // throws instead of listing a failure for each row, and it does so before a song is written.
  exec(u"ALTER TABLE bands RENAME TO bands_gone"_s);
  EXPECT_ANY_THROW(commit(request({textRow(u"A"_s)})));
  EXPECT_EQ(count(u"songs"_s), 0);
}

}  // namespace
