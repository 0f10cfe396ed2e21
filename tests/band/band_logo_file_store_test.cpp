// The band logo files and the resolver that picks the one to show, over a
// temporary data folder.

#include "band/band_logo_file_store.h"
#include "band/band_logo_resolver.h"
#include "core/file_system.h"
#include "fakes/library_database_fixture.h"
#include "support/captured_stderr.h"
#include "support/collected.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace qv::test {
namespace {

// Checks on real files how band logos are named, found, replaced and cleaned up, and how the
// resolver picks one or downloads it. Published files are named id-revision.png and pending ones
// id-local-revision.png, side by side in one folder, so the tests place names there and list what
// is left. The resolver tests use the same folder: a stored file answers first, otherwise a
// counted fake fetch supplies the bytes. A good picture is stored and its key announced, while a
// failed key rests until the hand-moved clock passes its minute.
QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Has to be a real picture, since the resolver turns down fetched bytes that do not decode as one.
QByteArray logoPng(QColor color) {
  QImage image(16, 16, QImage::Format_RGBA8888);
  image.fill(color);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "png");
  return png;
}

class BandLogoFilesTest : public LibraryDatabaseTest {
 protected:
  QString folder() { return joinPath(runTask(SongScopedFileStore::directory()), u"band_logo"_s); }
  void place(const QStringList& names) {
    QDir().mkpath(folder());
    for (const QString& name : names) {
      QFile file(joinPath(folder(), name));
      // A failed ASSERT leaves only this helper, not the test that called it.
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("x");
    }
  }
  // A set, so that comparisons do not depend on the listing order.
  QSet<QString> present() {
    const QStringList names = QDir(folder()).entryList(QDir::Files);
    return QSet<QString>(names.begin(), names.end());
  }
  const BandLogoFileStore& logos = bandLogoFileStore();
};

TEST_F(BandLogoFilesTest, ALogoIsFoundOnlyForAWrittenRevisionOfOneOrMore) {
  EXPECT_EQ(runTask(logos.localLogoFile(u"b1"_s, 1)), std::nullopt);
  const QString path = runTask(logos.writeLocalLogo(u"b1"_s, 1, QByteArray("\x89PNG bytes")));
  EXPECT_TRUE(path.endsWith(u"/band_logo/b1-local-1.png"_s));
  EXPECT_EQ(fileBytes(path), QByteArray("\x89PNG bytes"));
  EXPECT_EQ(runTask(logos.localLogoFile(u"b1"_s, 1)), path);
  EXPECT_EQ(runTask(logos.logoFile(u"b1"_s, 1)), std::nullopt);  // pending, not published
  // Revision 0 can be written but is not found afterwards: the lookup itself refuses revisions
  // below one.
  runTask(logos.writeLocalLogo(u"b1"_s, 0, QByteArray("x")));
  EXPECT_EQ(runTask(logos.localLogoFile(u"b1"_s, 0)), std::nullopt);
  EXPECT_EQ(runTask(logos.localLogoFile(u"b1"_s, 2)), std::nullopt);

  // The file exists, so the empty answer for 0 comes from the revision and not from a missing
  // file.
  place({u"b1-0.png"_s});
  EXPECT_EQ(runTask(logos.logoFile(u"b1"_s, 0)), std::nullopt);
  EXPECT_EQ(runTask(logos.logoFile(u"b1"_s, -3)), std::nullopt);
}

TEST_F(BandLogoFilesTest, WritingAPublishedLogoReplacesTheBandsOtherPublishedFilesOnly) {
  // One file to be replaced and two to be spared: a pending logo of the same band, and a band
  // whose id merely begins with b1.
  place({u"b1-1.png"_s, u"b1-local-7.png"_s, u"b10-1.png"_s});
  const QString path = runTask(logos.writeLogo(u"b1"_s, 2, "two"));
  EXPECT_TRUE(path.endsWith(u"/band_logo/b1-2.png"_s));
  EXPECT_EQ(fileBytes(path), QByteArray("two"));
  EXPECT_EQ(runTask(logos.logoFile(u"b1"_s, 2)), path);
  EXPECT_EQ(present(), (QSet<QString>{u"b1-2.png"_s, u"b1-local-7.png"_s, u"b10-1.png"_s}));
}

TEST_F(BandLogoFilesTest, CleanupsMatchTheBandExactly_AndSpareWhatTheyKeep) {
  // Most names are near misses for b1: a longer id, another case, a revision that is no number,
  // text after the extension. aXb would be taken along with a.b if the dot were read as a pattern.
  const QStringList all{u"b1-1.png"_s,        u"b1-3.png"_s,  u"b1-local-4.png"_s, u"b1-local-5.png"_s,
                        u"b10-3.png"_s,       u"B1-2.png"_s,  u"b1-2.PNG"_s,       u"b1-x.png"_s,
                        u"b10-local-4.png"_s, u"a.b-1.png"_s, u"aXb-1.png"_s,      u"b1-3.png.bak"_s};
  place(all);
  // Mirrors the folder: each step takes out only what its cleanup should remove, so every check
  // also covers all files spared so far.
  QSet<QString> left(all.begin(), all.end());

  // Keeps revision 3 and removes b1-1; the pending files are not its concern.
  runTask(logos.removeBandFiles(u"b1"_s, 3));
  left.remove(u"b1-1.png"_s);
  EXPECT_EQ(present(), left);

  runTask(logos.removeLocalFiles(u"b1"_s, 5));
  left.remove(u"b1-local-4.png"_s);
  EXPECT_EQ(present(), left);

  // With no revision to keep, b1-3 goes too, and b1-local-5 still stays.
  runTask(logos.removeBandFiles(u"b1"_s));
  left.remove(u"b1-3.png"_s);
  EXPECT_EQ(present(), left);

  // The id's pattern characters match only themselves.
  runTask(logos.removeAllBandFiles(u"a.b"_s));
  left.remove(u"a.b-1.png"_s);
  EXPECT_EQ(present(), left);

  // The earlier steps used up b1's published files, so one is added to show that this cleanup
  // takes both kinds. It never enters left, which therefore loses only the pending file.
  place({u"b1-9.png"_s});
  runTask(logos.removeAllBandFiles(u"b1"_s));
  left.remove(u"b1-local-5.png"_s);
  EXPECT_EQ(present(), left);
  EXPECT_TRUE(left.contains(u"b10-3.png"_s) && left.contains(u"B1-2.png"_s) && left.contains(u"b1-2.PNG"_s));
}

TEST_F(BandLogoFilesTest, AFileThatWillNotGoIsSkipped_AndFolderTroubleNeverFails) {
  place({u"b1-1.png"_s, u"b1-2.png"_s, u"b1-local-3.png"_s});
  QStringList tried;
  // The remover passed in refuses b1-1.png and deletes the others. Three names tried and one file
  // left show that a refusal does not end the pass.
  qv::detail::removeMatchingLogoFiles(folder(), u"^b1-(local-)?[0-9]+\\.png$"_s, QString(), [&](const QString& path) {
    tried << QFileInfo(path).fileName();
    return !path.endsWith(u"b1-1.png"_s) && QFile::remove(path);
  });
  EXPECT_EQ(tried.size(), 3);
  EXPECT_EQ(present(), QSet<QString>{u"b1-1.png"_s});

  {
    CapturedStderr log;
    // A missing folder is an ordinary state: the cleanup neither creates it nor logs a failure.
    QDir(folder()).removeRecursively();
    runTask(logos.removeAllBandFiles(u"b1"_s));
    EXPECT_FALSE(QFileInfo::exists(folder()));
    EXPECT_FALSE(log.text().contains(u"Band logo cleanup failed"_s));
  }
  {
    // A file where the folder should be cannot be listed.
    CapturedStderr log;
    QFile blocker(folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The trouble ends up in the log only; an exception would leave runTask and fail the test.
    runTask(logos.removeBandFiles(u"b1"_s));
    EXPECT_TRUE(log.text().contains(u"Band logo cleanup failed: "_s)) << log.text().toStdString();
  }
}

TEST_F(BandLogoFilesTest, AnIdThatIsNoFileNamePartNeverReachesAPath) {
  place({u"b1-1.png"_s, u"b1-local-1.png"_s});
  // The ids hold separators, parent steps or control characters, or are empty. With a/../b1 a
  // normalised path would end at b1's own files, which the listing after the loop would reveal.
  for (const QString& id : {u""_s, u"/"_s, u"\\"_s, u".."_s, u"a/../b1"_s, QString(QChar(u'\0')), u"b\n1"_s}) {
    SCOPED_TRACE(id.toStdString());
    EXPECT_EQ(runTask(logos.logoFile(id, 1)), std::nullopt);
    EXPECT_EQ(runTask(logos.localLogoFile(id, 1)), std::nullopt);
    // Lookups and cleanups pass over such an id quietly, but a write throws, as its bytes would
    // otherwise be lost unnoticed.
    EXPECT_THROW(runTask(logos.writeLogo(id, 1, "x")), ArgumentError);
    EXPECT_THROW(runTask(logos.writeLocalLogo(id, 1, "x")), ArgumentError);
    runTask(logos.removeAllBandFiles(id));
    // Revision 1 claims a published logo, so the resolver cannot answer nothing merely because the
    // band has none.
    Band band{.id = id, .logoRev = 1};
    EXPECT_EQ(runTask(bandLogoResolver().resolve(band)), std::nullopt);
  }
  EXPECT_EQ(present(), (QSet<QString>{u"b1-1.png"_s, u"b1-local-1.png"_s}));
}

// A fetch that answers after a short wait, counting its calls.
struct CountingFetch {
  int calls = 0;
  std::optional<QByteArray> answer;
  bool fails = false;

  BandLogoFetch function() {
    // The lambda is no coroutine itself: run takes the pointer as a parameter, so the suspended
    // frame does not depend on the lambda object. The CountingFetch must stay where it is for as
    // long as the function is used.
    return [this](QString, qint64) -> QCoro::Task<std::optional<QByteArray>> { return run(this); };
  }
  static QCoro::Task<std::optional<QByteArray>> run(CountingFetch* self) {
    // Counted before the wait and the failure, so calls that fail are counted too.
    ++self->calls;
    // The pause keeps a download in flight long enough for a second resolve to meet it.
    co_await QCoro::sleepFor(20ms);
    if (self->fails) throw StateError(u"Sign in again"_s);
    std::optional<QByteArray> answer = self->answer;
    co_return answer;
  }
};

class BandLogoResolverTest : public BandLogoFilesTest {
 protected:
  // A positive localLogoRev names a pending file, 0 means nothing is pending, and -1 stands for a
  // pending removal.
  Band band(qint64 localLogoRev, std::optional<qint64> logoRev) {
    return Band{.id = u"b1"_s, .name = u"Band"_s, .logoRev = logoRev, .localLogoRev = localLogoRev};
  }
  QCoro::Task<std::optional<QString>> resolve(const Band& b) { return resolver.resolve(b); }

  // Declared before the resolver, which holds a function pointing at it: built first, destroyed
  // last.
  CountingFetch fetch;
  StoredBandLogoResolver resolver{bandLogoFileStore(), fetch.function(), &clock};
};

TEST_F(BandLogoResolverTest, StoredFilesComeFirst_AndAPendingRemovalHidesThePublishedLogo) {
  const QString published = runTask(logos.writeLogo(u"b1"_s, 2, logoPng(Qt::red)));
  const QString pending = runTask(logos.writeLocalLogo(u"b1"_s, 5, logoPng(Qt::blue)));

  EXPECT_EQ(runTask(resolve(band(-1, 2))), std::nullopt);
  EXPECT_EQ(runTask(resolve(band(5, 2))), pending);
  EXPECT_EQ(runTask(resolve(band(0, 2))), published);
  QFile::remove(pending);
  EXPECT_EQ(runTask(resolve(band(5, 2))), published);  // the pending file vanished
  EXPECT_EQ(runTask(resolve(band(0, -2))), std::nullopt);
  EXPECT_EQ(runTask(resolve(band(0, std::nullopt))), std::nullopt);
  // Each case so far was settled from the folder or the revisions alone, even the fallback from
  // the vanished pending file.
  EXPECT_EQ(fetch.calls, 0);

  // Without a fetch only stored files are found.
  StoredBandLogoResolver storedOnly(bandLogoFileStore());
  EXPECT_EQ(runTask(storedOnly.resolve(band(0, 2))), published);
  // Revision 3 has no file, and without a fetch that is simply no logo.
  EXPECT_EQ(runTask(storedOnly.resolve(band(0, 3))), std::nullopt);
}

TEST_F(BandLogoResolverTest, ResolvesOfOneRevisionShareOneDownload_AndTellFetchedOnce) {
  const QByteArray png = logoPng(Qt::green);
  fetch.answer = png;
  // Collecting starts before the first resolve, so no announcement can be missed.
  Collected<QString> keys(resolver.fetched());

  // QCoro tasks start running when they are created, so both resolves are under way before either
  // is awaited.
  auto first = resolve(band(0, 4));
  auto second = resolve(band(0, 4));
  const std::optional<QString> a = runTask(std::move(first));
  const std::optional<QString> b = runTask(std::move(second));

  ASSERT_TRUE(a);
  EXPECT_EQ(a, b);
  EXPECT_TRUE(a->endsWith(u"/band_logo/b1-4.png"_s));
  EXPECT_EQ(fileBytes(*a), png);
  EXPECT_EQ(fetch.calls, 1);
  EXPECT_EQ(keys.values, QList<QString>{u"b1-4"_s});
  // By now the file is stored, so this resolve needs no download and the count stays at 1.
  EXPECT_EQ(runTask(resolve(band(0, 4))), a);
  EXPECT_EQ(fetch.calls, 1);
}

TEST_F(BandLogoResolverTest, AFailedKeyRestsForAMinute_ThenIsFetchedAgain) {
  struct Case {
    const char* name;
    std::function<void(CountingFetch&)> failWith;
  };
  const QList<Case> cases{
      {"error", [](CountingFetch& f) { f.fails = true; }},
      {"no object", [](CountingFetch& f) { f.answer.reset(); }},
      {"not an image", [](CountingFetch& f) { f.answer = QByteArray("<html>gotcha</html>"); }},
      {"larger than a logo",
       [](CountingFetch& f) {
         // A valid PNG of few bytes, so only its width of 600 can be the reason to refuse it.
         QImage big(600, 20, QImage::Format_RGBA8888);
         big.fill(Qt::red);
         QByteArray png;
         QBuffer buffer(&png);
         buffer.open(QIODevice::WriteOnly);
         big.save(&buffer, "png");
         f.answer = png;
       }},
  };
  qint64 revision = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigned over in place, because the resolver's function still points at this very object.
    fetch = CountingFetch{};
    c.failWith(fetch);
    // The resolver is shared by all cases, and each one ends with its logo stored; a new revision
    // gives a key with neither a file nor a rest.
    ++revision;
    EXPECT_EQ(runTask(resolve(band(0, revision))), std::nullopt);
    EXPECT_EQ(fetch.calls, 1);
    // Refused bytes must not reach the folder, or the next resolve would take them for a stored
    // logo.
    EXPECT_EQ(runTask(logos.logoFile(u"b1"_s, revision)), std::nullopt);
    // At 59,999 ms the key still rests and the count stays at 1; one more millisecond completes
    // the minute and allows the second call.
    clock.advanceMs(59'999);
    EXPECT_EQ(runTask(resolve(band(0, revision))), std::nullopt);
    EXPECT_EQ(fetch.calls, 1);
    clock.advanceMs(1);
    // Clears the error case's switch; the good picture below then lets the retry succeed in all
    // cases.
    fetch.fails = false;
    fetch.answer = logoPng(Qt::yellow);
    EXPECT_TRUE(runTask(resolve(band(0, revision))));
    EXPECT_EQ(fetch.calls, 2);
  }
}

}  // namespace
}  // namespace qv::test
