/*
 * Checks what a scan reports before anything is imported: which files become rows, and the title,
 * artist, format, artwork, duplicate state or refusal reason they carry. The first tests call the
 * naming and text checks directly with small inputs. The BatchImportScanTest cases write files
 * into a folder, scan it through the fixture and compare the rows, often looked up by file name.
 * The last test covers PendingImportFile, which holds a list of URLs until it is consumed.
 */
#include "batch_import_fixture.h"

#include "core/file_system.h"
#include "import/pending_import_file.h"
#include "support/run_task.h"
#include "support/test_pdf.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

using BatchImportScanTest = BatchImportTest;

// It has no title directive, so rows made from it take their title from the file name.
const QByteArray kChordPro = "{key: G}\n[G]Walking down the [C]road\n";

TEST(NumberedChartFolder, FollowsTheRunningOrderRules) {
  struct Case {
    const char* name;
    QStringList files;
    bool numbered;
  };
  // In these cases a numbered folder starts at 1, has a prefix of two or three digits in one width
  // on each file, and one blank after the hyphen. Order in the list does not matter and a number
  // may repeat. 01, 02, 04 passes with a step of 2, while 01 to 05 is too wide.
  const Case cases[] = {
      {"a gap of 2", {u"01 - Intro.cho"_s, u"02 - Song.txt"_s, u"04 - Ballad.pdf"_s}, true},
      {"listed out of order", {u"03 - C.txt"_s, u"01 - A.txt"_s}, true},
      {"a repeated number", {u"01 - A.txt"_s, u"01 - B.txt"_s}, true},
      {"three digits", {u"001 - A.txt"_s, u"002 - B.txt"_s}, true},
      {"a gap of 4", {u"01 - A.txt"_s, u"05 - B.txt"_s}, false},
      {"starts at 2", {u"02 - A.txt"_s}, false},
      {"one digit", {u"1 - A.txt"_s}, false},
      {"widths 01 and 001", {u"01 - A.txt"_s, u"001 - B.txt"_s}, false},
      {"no blank after the hyphen", {u"01 -A.txt"_s}, false},
      {"white space after the prefix", {u"01 -  A.txt"_s}, false},
      {"one file without a prefix", {u"Song.txt"_s}, false},
      {"one file of many without a prefix", {u"01 - A.txt"_s, u"Song.txt"_s}, false},
      {"a number past 64 bits", {u"01 - A.txt"_s, u"99999999999999999999999 - B.txt"_s}, false},
      {"nothing", {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(isNumberedChartFolder(c.files), c.numbered) << c.name;
}

TEST(ImportChecks, BinaryTextAndKeys) {
  const QString text99 = QString(99, u'a');
  // One control character in 100 is exactly 1 % and still counts as text; the next line has 2 in
  // 100 and does not.
  EXPECT_FALSE(looksBinary(text99 + u'\x01'));
  EXPECT_TRUE(looksBinary(QString(98, u'a') + u"\x01\x1f"_s));
  // The _s literal keeps its length, so the NUL in the middle is part of the string.
  EXPECT_TRUE(looksBinary(u"a\0b"_s));
  EXPECT_TRUE(looksBinary(QString(1, QChar(0))));
  // Tab, line feed and carriage return are not counted; as control characters they would be 4 of
  // 14 here.
  EXPECT_FALSE(looksBinary(u"tab\tnew\nline\r\n"_s));
  EXPECT_FALSE(looksBinary(QString(300, u'a') + u"\x7f\x7f\x7f"_s));  // 3 of 303 is under 1 %

  // The blank before the dot goes too, so the name must be trimmed after the extension is cut off.
  EXPECT_EQ(artStemKey(u"  My Song .JPG"_s), u"my song"_s);
  EXPECT_EQ(artStemKey(u"07 - Song.txt"_s), u"07 - song"_s);
  // A dot at the start does not begin an extension.
  EXPECT_EQ(artStemKey(u".hidden"_s), u".hidden"_s);
  EXPECT_EQ(importTitleKey(u" INTRO \t"_s), u"intro"_s);
}

TEST_F(BatchImportScanTest, ANumberedFolderOffersItsNameAndDropsThePrefixes) {
  const QString path = folder(u"Friday Gig"_s);
  put(u"01 - Intro.cho"_s, kChordPro, u"Friday Gig"_s);
  put(u"02 - Song.txt"_s, kChordPro, u"Friday Gig"_s);
  put(u"04 - Ballad.pdf"_s, writeTestPdf({}), u"Friday Gig"_s);

  const BatchImportScanResult result = scan(path);

  EXPECT_EQ(result.setlistName, u"Friday Gig"_s);
  QStringList titles;
  for (const BatchImportRow& row : result.rows) titles << row.title;
  EXPECT_EQ(titles, (QStringList{u"Intro"_s, u"Song"_s, u"Ballad"_s}));

  // Not numbered: the names stay whole, and a prefixed name's title is its number.
  put(u"07 - Intro.txt"_s, kChordPro, u"Loose"_s);
  put(u"Other.txt"_s, kChordPro, u"Loose"_s);
  // The folder already exists from put(); folder() just gives its path.
  const BatchImportScanResult loose = scan(folder(u"Loose"_s));
  // Other.txt has no prefix, and one such file is enough to leave the folder unnumbered.
  EXPECT_FALSE(loose.setlistName);
  EXPECT_EQ(rowOf(loose, u"07 - Intro.txt"_s).title, u"07"_s);
  EXPECT_EQ(rowOf(loose, u"Other.txt"_s).title, u"Other"_s);
}

TEST_F(BatchImportScanTest, ArtworkPairsByTheWholeBaseNamePreferringJpeg) {
  const QString path = folder();
  put(u"Song.cho"_s, kChordPro);
  // These bytes are no real pictures; the pairing checked here goes by name.
  put(u"Song.png"_s, "png");
  put(u"song.JPG"_s, "jpg");
  put(u"07 - Ballad.txt"_s, kChordPro);
  // Ballad and 07 - Ballad are different base names, since the number stays in the key.
  put(u"Ballad.jpg"_s, "jpg");
  put(u"Noise.webp"_s, "webp");

  const BatchImportScanResult result = scan(path);

  ASSERT_EQ(result.rows.size(), 2);
  // Asserted because the next line dereferences the optional.
  ASSERT_TRUE(rowOf(result, u"Song.cho"_s).artEntry);
  EXPECT_EQ(rowOf(result, u"Song.cho"_s).artEntry->name(), u"song.JPG"_s);
  EXPECT_FALSE(rowOf(result, u"07 - Ballad.txt"_s).artEntry);
}

TEST_F(BatchImportScanTest, WhatWasListedWithoutCharts) {
  const QString subfolders = folder(u"Subfolders"_s);
  QDir(subfolders).mkpath(u"inner/deeper"_s);
  put(u"inner/Song.cho"_s, kChordPro, u"Subfolders"_s);
  const BatchImportScanResult withFolders = scan(subfolders);
  EXPECT_TRUE(withFolders.rows.isEmpty());
  // Tells a folder with nothing to import from an empty one; the chart in the subfolder is not
  // picked up.
  EXPECT_TRUE(withFolders.listedAnything);

  const BatchImportScanResult empty = scan(folder(u"Empty"_s));
  EXPECT_TRUE(empty.rows.isEmpty());
  EXPECT_FALSE(empty.listedAnything);

  // A missing folder must throw, or it would look the same as an empty one.
  EXPECT_THROW(scan(folder() + u"/missing"_s), FileSystemError);
}

TEST_F(BatchImportScanTest, TitlesAreDuplicatesOfTheLibraryOrOfEarlierFiles) {
  const QString path = folder();
  put(u"a.cho"_s, "{title: Intro}\n[G]la\n");
  // Outer blanks and letter case are ignored when titles are compared, so this one repeats a.cho.
  put(u"b.cho"_s, "{title:  intro }\n[C]la\n");
  // A title with a chord in it is not used, so this row is called c after its file.
  put(u"c.cho"_s, "{title: [G]Amazing}\n[G]grace\n");

  const BatchImportScanResult fresh = scan(path);
  EXPECT_EQ(rowOf(fresh, u"a.cho"_s).kind, BatchImportRowKind::newSong);
  EXPECT_TRUE(rowOf(fresh, u"b.cho"_s).isDuplicateInFolder());
  EXPECT_FALSE(rowOf(fresh, u"b.cho"_s).existingArtist);
  EXPECT_EQ(rowOf(fresh, u"c.cho"_s).title, u"c"_s);

  const Song library = addSong(u"INTRO"_s, {}, u"The Band"_s);
  const BatchImportScanResult known = scan(path);
  // Once the library has the title, both files point to that song, including b.cho, which repeated
  // a.cho before.
  for (const QString& file : {u"a.cho"_s, u"b.cho"_s}) {
    SCOPED_TRACE(file.toStdString());
    const BatchImportRow& row = rowOf(known, file);
    EXPECT_TRUE(row.isLibraryDuplicate());
    EXPECT_EQ(row.existingSongId, library.id);
    EXPECT_EQ(row.existingArtist, u"The Band"_s);
  }
}

TEST_F(BatchImportScanTest, APdfWithoutTitleTakesTitleAndArtistFromItsName) {
  const QString path = folder();
  struct Case {
    QString file;
    QString title;
    QString artist;
  };
  // The name is split at its last hyphen with blanks around it: A - B - C gives A - B and C. A
  // hyphen with nothing after it is dropped, and with nothing before it stays in the title.
  const Case cases[] = {
      {u"Song - Artist.pdf"_s, u"Song"_s, u"Artist"_s},
      {u"Song -.pdf"_s, u"Song"_s, QString()},
      {u"- Artist.pdf"_s, u"- Artist"_s, QString()},
      {u"A - B - C.pdf"_s, u"A - B"_s, u"C"_s},
  };
  for (const Case& c : cases) put(c.file, writeTestPdf({}));
  const QStringList lines{u"G       C        D"_s, u"Walking down the road again"_s, u"Am      F"_s,
                          u"Singing all the way home"_s};
  put(u"Road - Walker.pdf"_s, writeTestPdf({testPdfPageOfLines(lines)}));

  const BatchImportScanResult result = scan(path);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    const BatchImportRow& row = rowOf(result, c.file);
    EXPECT_TRUE(row.isPdf);
    EXPECT_EQ(row.formatLabel, u"PDF"_s);
    EXPECT_EQ(row.title, c.title);
    EXPECT_EQ(row.artist, c.artist);
    // No text layer: importable, the file itself becomes the chart.
    EXPECT_NE(row.kind, BatchImportRowKind::unreadable);
    EXPECT_TRUE(row.chordproBody.isEmpty());
  }
  const BatchImportRow& text = rowOf(result, u"Road - Walker.pdf"_s);
  EXPECT_EQ(text.formatLabel, u"PDF"_s);
  EXPECT_EQ(text.title, u"Road"_s);
  EXPECT_EQ(text.artist, u"Walker"_s);
  // Chords go in at their columns: C stands at column 8, where down begins, and D at 17, where
  // road begins, counting from 0.
  EXPECT_EQ(text.chordproBody, u"[G]Walking [C]down the [D]road again\n[Am]Singing [F]all the way home\n"_s);
  EXPECT_FALSE(text.songKey);
}

TEST_F(BatchImportScanTest, EachRowSaysWhatItIsOrWhyItCannotBeImported) {
  const QString path = folder();
  struct Case {
    QString file;
    QByteArray bytes;
    QString label;
    std::optional<QString> reason;
  };
  // A reason of nullopt marks a file that can be imported. The long title has 121 characters for a
  // limit of 120. The binary case passes its size because a plain char pointer would end at the
  // NUL.
  const Case cases[] = {
      {u"chordpro.cho"_s, "{title: One}\n[G]la la\n", u"ChordPro"_s, std::nullopt},
      {u"onsong.onsong"_s, "Two\nThe Band\nKey: G\n\nVerse 1:\n[G]Walking down the road\n", u"OnSong"_s, std::nullopt},
      {u"ug.txt"_s, "G       C\nWalking down the road\nD           G\nSinging all the way\n", u"Ultimate Guitar"_s,
       std::nullopt},
      {u"genius.txt"_s, "[Verse 1]\nWalking down the road\nSinging all the way\n\n[Chorus]\nSing it loud\n",
       u"Genius"_s, std::nullopt},
      {u"plain.txt"_s, "Walking down the road\nSinging all the way home\n", u"Plain text"_s, std::nullopt},
      {u"link.txt"_s, "  https://example.com/some/chart  \n", u"Plain text"_s, u"Just a link, not a chart"_s},
      {u"www.txt"_s, "WWW.example.com/chart", u"Plain text"_s, u"Just a link, not a chart"_s},
      {u"link and text.txt"_s, "https://example.com/some/chart\nWalking down the road\n", u"Plain text"_s,
       std::nullopt},
      {u"empty.txt"_s, "", u"Plain text"_s, u"Empty file"_s},
      {u"blank.txt"_s, " \n\t\n", u"Plain text"_s, u"Empty file"_s},
      {u"binary.crd"_s, QByteArray("la\0la", 5), u"Plain text"_s, u"Not a text file"_s},
      {u"long title.cho"_s, "{title: " + QByteArray(121, 'x') + "}\n[G]la\n", u"ChordPro"_s,
       u"Title is too long. Limit is 120 characters."_s},
      {u"long chart.cho"_s, "{title: Long}\n" + QByteArray(10'001, 'x') + "\n", u"ChordPro"_s,
       u"Chart is too long. Limit is 10,000 characters."_s},
  };
  for (const Case& c : cases) put(c.file, c.bytes);

  const BatchImportScanResult result = scan(path);

  ASSERT_EQ(result.rows.size(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    const BatchImportRow& row = rowOf(result, c.file);
    EXPECT_EQ(row.formatLabel, c.label);
    EXPECT_EQ(row.reason, c.reason);
    // A refusal reason, the unreadable kind and an empty body must come together.
    EXPECT_EQ(row.kind == BatchImportRowKind::unreadable, c.reason.has_value());
    EXPECT_EQ(row.chordproBody.isEmpty(), c.reason.has_value());
  }
  EXPECT_EQ(rowOf(result, u"chordpro.cho"_s).title, u"One"_s);
  EXPECT_EQ(rowOf(result, u"onsong.onsong"_s).title, u"Two"_s);
  EXPECT_EQ(rowOf(result, u"onsong.onsong"_s).artist, u"The Band"_s);
  EXPECT_EQ(rowOf(result, u"onsong.onsong"_s).songKey, u"G"_s);
  EXPECT_EQ(rowOf(result, u"ug.txt"_s).chordproBody.left(24), u"[G]Walking [C]down the r"_s);
  // A refused file still gets a title, from its name.
  EXPECT_EQ(rowOf(result, u"empty.txt"_s).title, u"empty"_s);
}

TEST_F(BatchImportScanTest, FilesPastTheirSizeLimitAreNotRead) {
  const QString path = folder();
  for (const auto& [name, size] :
       {std::pair{u"Huge - Band.pdf"_s, kMaxImportPdfBytes + 1}, std::pair{u"huge.txt"_s, kMaxImportTextBytes + 1},
        std::pair{u"limit.txt"_s, kMaxImportTextBytes}}) {
    // The size is changed after a short valid chart is written; the file closes at the end of each
    // pass.
    QFile file(put(name, "{title: Sized}\n"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(size));  // sparse
  }

  const BatchImportScanResult result = scan(path);

  const BatchImportRow& pdf = rowOf(result, u"Huge - Band.pdf"_s);
  EXPECT_EQ(pdf.reason, u"Couldn't read this file"_s);
  // Format, title and artist come from the name, so they are there without reading the file.
  EXPECT_EQ(pdf.formatLabel, u"PDF"_s);
  EXPECT_EQ(pdf.title, u"Huge"_s);
  EXPECT_EQ(pdf.artist, u"Band"_s);
  EXPECT_EQ(rowOf(result, u"huge.txt"_s).reason, u"Couldn't read this file"_s);
  // At the limit the file is read: its zeros make it binary.
  EXPECT_EQ(rowOf(result, u"limit.txt"_s).reason, u"Not a text file"_s);
}

TEST_F(BatchImportScanTest, GermanNotationIsReadOnlyWhenInForce) {
  const QString path = folder();
  put(u"german.cho"_s, "{title: Deutsch}\n[H]eins [B]zwei\n");
  put(u"plain.cho"_s, "{title: Plain}\n[G]eins [C]zwei\n");

  const BatchImportScanResult german = scan(path, ChordNotation::german);
  EXPECT_TRUE(rowOf(german, u"german.cho"_s).readAsGerman);
  // German H is B natural and German B is B flat, so [H] becomes [B] and [B] becomes [Bb].
  EXPECT_TRUE(rowOf(german, u"german.cho"_s).chordproBody.contains(u"[B]eins [Bb]zwei"_s));
  // G and C are the same in both notations, so nothing marks this file as German.
  EXPECT_FALSE(rowOf(german, u"plain.cho"_s).readAsGerman);

  const BatchImportScanResult standard = scan(path);
  EXPECT_FALSE(rowOf(standard, u"german.cho"_s).readAsGerman);
  EXPECT_TRUE(rowOf(standard, u"german.cho"_s).chordproBody.contains(u"[H]eins [B]zwei"_s));
}

TEST_F(BatchImportScanTest, CancellingStopsBeforeTheNextFileAndProgressFollowsEveryFile) {
  const QString path = folder();
  for (int n = 1; n <= 8; ++n) put(u"Song %1.cho"_s.arg(n), kChordPro);
  startTrace();

  int asked = 0;
  // The question is asked once before each file: five calls say no, five files are read, and the
  // sixth call stops the scan.
  const BatchImportScanResult result = scan(path, ChordNotation::standard, [&] { return ++asked == 6; });

  ASSERT_EQ(result.rows.size(), 5);
  EXPECT_EQ(result.rows.front().fileName(), u"Song 1.cho"_s);
  // One report with the total before the first file, then one after each of the five files read.
  const QList<QPair<int, int>> expected{{0, 8}, {1, 8}, {2, 8}, {3, 8}, {4, 8}, {5, 8}};
  EXPECT_EQ(progress, expected);
  // The loop turned between the files.
  EXPECT_TRUE(loopTurnedBetweenReports()) << ::testing::PrintToString(turnsAtReport);
  // The trace starts before the scan, which may read the library but must not write to it.
  for (const QString& statement : traced) {
    EXPECT_FALSE(statement.startsWith(u"INSERT"_s) || statement.startsWith(u"UPDATE"_s) ||
                 statement.startsWith(u"DELETE"_s))
        << statement.toStdString();
  }
}

TEST_F(BatchImportScanTest, OpenedFilesAreReadInTheGivenOrderWithoutAFolderName) {
  const QString b = put(u"B.cho"_s, "{title: Bee}\n[G]la\n");
  const QString a = put(u"A.cho"_s, "{title: Ay}\n[G]la\n");
  // Four URLs give three rows: the missing file gets one with a reason, the folder gets none.
  const OpenedFilesImportFolder opened({QUrl::fromLocalFile(b), QUrl::fromLocalFile(folder() + u"/gone.cho"_s),
                                        QUrl::fromLocalFile(a), QUrl::fromLocalFile(folder())});

  const BatchImportScanResult result = scanSource(opened);

  // Sorted by name like a folder's files; the missing file and the folder
  // cannot be read.
  QStringList rows;
  for (const BatchImportRow& row : result.rows) rows << row.fileName() + u':' + row.reason.value_or(row.title);
  EXPECT_EQ(rows, (QStringList{u"A.cho:Ay"_s, u"B.cho:Bee"_s, u"gone.cho:Couldn't read this file"_s}));
  EXPECT_FALSE(result.setlistName);
  EXPECT_TRUE(result.listedAnything);
  EXPECT_FALSE(scanSource(OpenedFilesImportFolder({})).listedAnything);
}

TEST(PendingImportFileTest, HoldsTheUrisUntilConsumed) {
  PendingImportFile& pending = PendingImportFile::instance();
  int changes = 0;
  const QMetaObject::Connection counting =
      QObject::connect(&pending, &PendingImportFile::changed, [&changes] { ++changes; });
  EXPECT_FALSE(pending.consume());
  EXPECT_EQ(changes, 0);

  const QList<QUrl> files{QUrl(u"file:///a.cho"_s), QUrl(u"file:///b.pdf"_s)};
  pending.setValue(files);
  // Setting an equal value again still signals a change.
  pending.setValue(files);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(pending.value(), files);

  EXPECT_EQ(pending.consume(), files);
  EXPECT_EQ(changes, 3);
  EXPECT_FALSE(pending.value());
  // With no list held, consume() gives an empty result and sends no signal.
  EXPECT_FALSE(pending.consume());
  EXPECT_EQ(changes, 3);

  pending.setValue(files);
  PendingImportFile::resetForTesting();
  EXPECT_FALSE(pending.value());
  // The lambda refers to the local counter, so the connection must end before the test returns.
  QObject::disconnect(counting);
}

}  // namespace
