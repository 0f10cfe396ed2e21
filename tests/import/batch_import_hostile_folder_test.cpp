/*
 * Runs a batch import over folders that mix good charts with damaged, oversized and odd entries,
 * and checks that the bad ones are refused without spoiling the rest. Both tests follow the same
 * path: fill a folder, scan it, compare rows with the expected reasons, then commit with every row
 * chosen and count what reached the database. The first covers the range of files and file system
 * entries. The second covers broken PDFs, the worker processes left after them, and the source
 * files, which must stay unchanged.
 */
#include "batch_import_corpus.h"
#include "batch_import_fixture.h"

#include "fixtures/pdfs/hostile_pdfs.h"
#include "support/pdf_worker_probe.h"
#include "support/run_task.h"
#include "support/test_pdf.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QThread>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

using BatchImportHostileFolderTest = BatchImportTest;

TEST_F(BatchImportHostileFolderTest, TwoHundredUntrustedFilesScanAndCommitWithoutHarm) {
  const QString path = folder(u"Hostile"_s);
  const auto file = [&](const QString& name, const QByteArray& bytes) { return put(name, bytes, u"Hostile"_s); };

  // The corpus under every chart extension, in mixed letter case.
  const QStringList extensions{u"cho"_s, u"ChoPro"_s, u"CHORDPRO"_s, u"Crd"_s, u"pRo"_s, u"OnSong"_s, u"TXT"_s};
  const QList<QByteArray> charts = batchImportCorpus();
  int written = 0;
  // Seven extensions and nine corpus charts have no common factor, so the pairs repeat only after
  // 63 files; 156 files use each pair at least twice.
  for (int i = 0; i < 156; ++i) {
    file(u"Chart %1.%2"_s.arg(i, 3, 10, QChar(u'0')).arg(extensions[i % extensions.size()]), charts[i % charts.size()]);
    ++written;
  }
  // Ten PDFs: with text, scanned, and one that is no PDF at all.
  const QStringList lines{u"G       C        D"_s, u"Walking down the road again"_s, u"Am      F"_s,
                          u"Singing all the way home"_s};
  for (int i = 0; i < 5; ++i) file(u"Printed %1 - Artist.pdf"_s.arg(i), writeTestPdf({testPdfPageOfLines(lines)}));
  for (int i = 0; i < 4; ++i) file(u"Scanned %1.PDF"_s.arg(i), writeTestPdf({}));
  file(u"Not really.pdf"_s, "%PDF-1.7\nthis is no document");
  written += 10;
  // Twenty pictures beside charts, one of them no picture.
  for (int i = 0; i < 19; ++i)
    file(u"chart %1.png"_s.arg(i * 7, 3, 10, QChar(u'0')), testPng(QColor::fromHsv(i * 18, 200, 200)));
  // The PNGs are named after charts 0, 7, 14 up to 126 and differ from them in letter case. This
  // one shares its base name with a printed PDF, so it matches that row by name though it cannot
  // be decoded.
  file(u"Printed 0 - Artist.jpg"_s, "no picture at all");
  written += 20;

  // The hostile ones.
  QByteArray noise(4096, Qt::Uninitialized);
  // The draw differs on each run; index 100 is then set so that the noise holds at least one NUL.
  for (char& byte : noise) byte = char(QRandomGenerator::global()->bounded(256));
  noise[100] = '\0';
  file(u"noise.cho"_s, noise);
  {
    // put() writes a small chart and resize stretches it to 50 MiB. The block closes the file
    // before the scan.
    QFile huge(file(u"huge.txt"_s, "{title: Huge}\n"));
    ASSERT_TRUE(huge.open(QIODevice::ReadWrite));
    ASSERT_TRUE(huge.resize(50LL * 1024 * 1024));  // sparse: no block written
  }
  file(u"latin1.txt"_s, "{title: Caf\xe9}\n[G]au lait\n");
  file(u"bom.cho"_s, "\xEF\xBB\xBF{title: Marked}\n[G]la la\n");
  file(u"nobom.cho"_s, "{title: Marked}\n[G]la la\n");
  file(u"cut.cho"_s, "{title: Cut}\n[G]la la \xE2\x82");
  const QByteArray folderNative = QFile::encodeName(path);
  // The link's target is its own name, so following it never reaches a file.
  ASSERT_EQ(::symlink("loop.cho", (folderNative + "/loop.cho").constData()), 0);
  ASSERT_EQ(::symlink("nowhere.cho", (folderNative + "/dangling.cho").constData()), 0);
  ASSERT_TRUE(QDir(path).mkdir(u"old.cho"_s));
  // Opening a FIFO for reading normally blocks until a writer comes, so a scan that tried could
  // hang here.
  ASSERT_EQ(::mkfifo((folderNative + "/pipe.txt").constData(), 0600), 0);
  const QString doomed = file(u"zz deleted.txt"_s, "{title: Doomed}\n[G]la\n");
  const QString elsewhere = put(u"Elsewhere.cho"_s, "{title: From Elsewhere}\n[G]la\n", u"Other"_s);
  ASSERT_TRUE(QFile::link(elsewhere, path + u"/linked.cho"_s));
  // 13 bytes past the limit, the length of the title line.
  file(u"big.cho"_s, "{title: Big}\n" + QByteArray(kMaxImportTextBytes, 'x'));
  file(u"readme.md"_s, "not a chart file");
  written += 14;
  ASSERT_EQ(written, 200);
  // QDir::System is needed to list the FIFO and the broken links.
  ASSERT_EQ(QDir(path).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot).size(), 200);

  const IoImportFolder source(path);
  // The first report comes once the total is known, so the file is deleted after the listing and
  // before its own turn.
  const BatchImportScanResult result = scanSource(source, ChordNotation::standard, {}, [&](int done, int) {
    if (done == 0) QFile::remove(doomed);
  });

  // 175 of the 200 entries give rows. The other 25 are 20 pictures, the readme, two broken links,
  // the folder and the FIFO.
  EXPECT_TRUE(result.listedAnything);
  // Every chart file but the loop, the dangling link, the folder and the FIFO.
  EXPECT_EQ(result.rows.size(), 156 + 10 + 9);
  const auto reasonOf = [&](const QString& name) { return rowOf(result, name).reason.value_or(u"readable"_s); };
  EXPECT_EQ(reasonOf(u"noise.cho"_s), u"Not a text file"_s);
  EXPECT_EQ(reasonOf(u"huge.txt"_s), u"Couldn't read this file"_s);
  EXPECT_EQ(reasonOf(u"big.cho"_s), u"Couldn't read this file"_s);
  EXPECT_EQ(reasonOf(u"zz deleted.txt"_s), u"Couldn't read this file"_s);
  EXPECT_EQ(rowOf(result, u"latin1.txt"_s).title, u"Caf\uFFFD"_s);
  // The two bytes at the end of cut.cho begin a three-byte character; they decode to one
  // replacement character, and the import adds the newline.
  EXPECT_EQ(rowOf(result, u"cut.cho"_s).chordproBody.right(2), u"\uFFFD\n"_s);
  EXPECT_EQ(rowOf(result, u"linked.cho"_s).title, u"From Elsewhere"_s);
  const BatchImportRow& marked = rowOf(result, u"bom.cho"_s);
  const BatchImportRow& unmarked = rowOf(result, u"nobom.cho"_s);
  EXPECT_EQ(marked.title, unmarked.title);
  EXPECT_EQ(marked.chordproBody, unmarked.chordproBody);
  EXPECT_EQ(marked.formatLabel, unmarked.formatLabel);
  for (const QString& none : {u"loop.cho"_s, u"dangling.cho"_s, u"old.cho"_s, u"pipe.txt"_s}) {
    for (const BatchImportRow& row : result.rows) EXPECT_NE(row.fileName(), none);
  }
  EXPECT_EQ(reasonOf(u"Not really.pdf"_s), u"Couldn't read this file"_s);
  EXPECT_EQ(rowOf(result, u"Printed 1 - Artist.pdf"_s).artist, u"Artist"_s);

  QSet<int> chosen;
  int importable = 0;
  int pictured = 0;
  for (int i = 0; i < result.rows.size(); ++i) {
    const BatchImportRow& row = result.rows[i];
    // Unreadable rows are chosen too; the commit must leave them out without reporting a failure.
    chosen.insert(i);
    if (row.kind == BatchImportRowKind::unreadable) continue;
    ++importable;
    if (row.artEntry && row.artEntry->name().endsWith(u".png"_s)) ++pictured;
  }
  // Without this floor the artwork check at the end would also hold if nothing had been paired.
  EXPECT_GT(pictured, 10);
  const BatchImportCommitResult committed =
      commit(BatchImportCommit{.bandId = kSyncedBand, .rows = result.rows, .chosen = chosen, .actingUserId = u"me"_s});

  EXPECT_EQ(committed.importedCount, importable);
  EXPECT_TRUE(committed.failures.isEmpty()) << committed.failures.front().message().toStdString();
  EXPECT_EQ(count(u"songs"_s, u"deleted = 0"_s), importable);
  EXPECT_EQ(count(u"songs"_s, u"deleted = 1"_s), 0);
  EXPECT_EQ(count(u"pdf_charts"_s), 4);       // the four scanned; the one that is no PDF is refused
  EXPECT_EQ(count(u"song_art"_s), pictured);  // the one that is no picture is passed over
}

// A looping page tree, a cut file and noise named .pdf are refused with the
// reason, and the good PDFs after them read as they do alone.
TEST_F(BatchImportHostileFolderTest, HostilePdfsAreRefused_AndTheGoodOnesAfterThemReadInFull) {
  const QString name = u"Pdfs"_s;
  const QString path = folder(name);
  // The map keeps the names in order, and the leading digits put the broken files ahead of the
  // good ones.
  QMap<QString, QByteArray> files;
  const auto chart = [](int n) {
    return writeTestPdf({testPdfPageOfLines({u"G       C        D"_s, u"Walking down road number %1"_s.arg(n),
                                             u"Am      F"_s, u"Singing all the way home"_s})});
  };
  files[u"1 Loop.pdf"_s] = loopingPageTreePdf();
  files[u"2 Cut.pdf"_s] = truncatedPdf(chart(0));
  files[u"3 Noise.pdf"_s] = randomBytes(4096, 1);
  for (int n = 4; n <= 6; ++n) files[u"%1 Good.pdf"_s.arg(n)] = chart(n);
  QMap<QString, QByteArray> hashes;
  for (auto it = files.cbegin(); it != files.cend(); ++it) {
    put(it.key(), it.value(), name);
    hashes[it.key()] = QCryptographicHash::hash(it.value(), QCryptographicHash::Sha256);
  }

  QElapsedTimer took;
  took.start();
  const BatchImportScanResult result = scan(path);
  // One 5-second limit of the fixture's engine, plus 10 seconds for the rest.
  EXPECT_LT(took.elapsed(), 5'000 + 10'000) << "the loop held the scan past its limit";
  // The worker stuck in the loop is gone; what runs now is idle.
  QMap<pid_t, qint64> ticks;
  for (const pid_t worker : childProcesses()) ticks[worker] = cpuTicksOf(worker);
  // A worker still busy would gain about 30 ticks in 300 ms at 100 ticks a second; 5 leaves room
  // for small work.
  QThread::msleep(300);
  for (auto it = ticks.cbegin(); it != ticks.cend(); ++it) EXPECT_LE(cpuTicksOf(it.key()) - it.value(), 5);
  ASSERT_EQ(result.rows.size(), 6);
  for (const QString& refused : {u"1 Loop.pdf"_s, u"2 Cut.pdf"_s, u"3 Noise.pdf"_s}) {
    const BatchImportRow& row = rowOf(result, refused);
    EXPECT_EQ(row.kind, BatchImportRowKind::unreadable) << refused.toStdString();
    EXPECT_EQ(row.reason.value_or(QString()), u"Couldn't read this file"_s) << refused.toStdString();
    EXPECT_EQ(row.formatLabel, u"PDF"_s);
  }
  // A fresh engine that has not met the broken files gives the text to compare with.
  PdfEngine alone;
  for (int n = 4; n <= 6; ++n) {
    const BatchImportRow& row = rowOf(result, u"%1 Good.pdf"_s.arg(n));
    EXPECT_EQ(row.kind, BatchImportRowKind::newSong);
    EXPECT_TRUE(row.chordproBody.contains(u"number %1"_s.arg(n))) << row.chordproBody.toStdString();
    EXPECT_EQ(row.chordproBody, runTask(qv::detail::pdfDraftOf(chart(n), alone)).chordPro);
  }

  QSet<int> chosen;
  for (int i = 0; i < result.rows.size(); ++i) chosen.insert(i);
  const BatchImportCommitResult committed =
      commit(BatchImportCommit{.bandId = kSyncedBand, .rows = result.rows, .chosen = chosen, .actingUserId = u"me"_s});
  EXPECT_EQ(committed.importedCount, 3);
  EXPECT_TRUE(committed.failures.isEmpty());
  EXPECT_EQ(count(u"songs"_s), 3);
  // These PDFs have a text layer, so they become chart text and no PDF is stored.
  EXPECT_EQ(count(u"pdf_charts"_s), 0);
  // The hashes were taken before the scan, so a change made by scan or commit would show.
  for (auto it = hashes.cbegin(); it != hashes.cend(); ++it) {
    QFile file(path + u"/"_s + it.key());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256), it.value())
        << it.key().toStdString();
  }
}

}  // namespace
