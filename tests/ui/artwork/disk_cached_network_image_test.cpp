/*
 * Loads artwork over a loopback HTTP server and checks three things: what the caller gets, how
 * many requests the server saw and which files lie in the art_cache folder. A load asks the
 * process-wide ImageCache, which can answer from memory; past it, a DiskCachedNetworkImage takes
 * its picture from the disk entry of its URL or downloads it. The fixture sets up the disk cache
 * in a temporary folder before any load, so tests can plant, read and count entries there. To
 * reach the disk again, a test has to clear the memory cache first.
 */
#include "ui/artwork/disk_cached_network_image.h"

#include "artwork_test_support.h"
#include "fakes/fake_timers.h"
#include "fakes/loopback_http_server.h"
#include "reference/art_disk_cache.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

class NetworkImage : public testing::Test {
 protected:
  void SetUp() override {
    // Finished before any test body runs, so that loads, entryOf and cacheFiles all work on the
    // same folder.
    runTask(initArtDiskCache(data.path()));
    server.route(QStringLiteral("/cover.png"),
                 LoopbackHttpServer::answering(200, encodedPicture(64, 48, Qt::red), "image/png"));
    server.route(QStringLiteral("/thumb.jpg"),
                 LoopbackHttpServer::answering(200, encodedPicture(80, 60, Qt::blue, "JPEG"), "image/jpeg"));
  }

  // Gives a new object each time, so two loads can share work only through the equality of their
  // keys.
  static std::shared_ptr<DiskCachedNetworkImage> source(const QString& url) {
    return std::make_shared<DiskCachedNetworkImage>(url);
  }
  static QImage load(const QString& url) { return runTask(ImageCache::instance().picture(source(url))); }
  // The failure of loading `url`, rethrown for the caller to catch.
  static std::exception_ptr failureOf(const QString& url) {
    try {
      load(url);
    } catch (...) {
      return std::current_exception();
    }
    // Null stands for a load that succeeded, so callers can test the pointer itself for a failure.
    return nullptr;
  }
  QString entryOf(const QString& url) const {
    return data.file(QStringLiteral("art_cache/") + ArtDiskCache::entryName(url));
  }
  QStringList cacheFiles() const { return QDir(data.file(QStringLiteral("art_cache"))).entryList(QDir::Files); }

  TempDir data;
  LoopbackHttpServer server;
};

TEST_F(NetworkImage, AFirstLoadDownloadsAndALaterOneReadsTheDiskCache) {
  const QString png = server.url(QStringLiteral("/cover.png"));
  const QString jpeg = server.url(QStringLiteral("/thumb.jpg"));
  EXPECT_EQ(load(png).size(), QSize(64, 48));
  EXPECT_EQ(load(jpeg).size(), QSize(80, 60));
  EXPECT_EQ(server.requestCount(QStringLiteral("/cover.png")), 1);
  EXPECT_TRUE(QFile::exists(entryOf(png)));
  EXPECT_TRUE(QFile::exists(entryOf(jpeg)));
  EXPECT_EQ(server.connectionCount(), 1) << "every download goes through the one network access";
  EXPECT_EQ(&artNetworkAccess(), &artNetworkAccess());

  // With the server stopped and the memory cache emptied, only the file on disk can still supply
  // the picture.
  server.stop();
  ImageCache::instance().clear();
  const QImage again = load(png);
  EXPECT_EQ(again.size(), QSize(64, 48));
  EXPECT_EQ(again.pixelColor(60, 2), QColor(Qt::red));
}

TEST_F(NetworkImage, LoadsOfOneUrlAtOnceShareOneRequest) {
  const QString url = server.url(QStringLiteral("/cover.png"));
  EXPECT_EQ(DiskCachedNetworkImage(url), DiskCachedNetworkImage(url));
  EXPECT_EQ(qHash(DiskCachedNetworkImage(url)), qHash(DiskCachedNetworkImage(url)));
  EXPECT_FALSE(DiskCachedNetworkImage(url) == DiskCachedNetworkImage(url + QStringLiteral("?x")));
  EXPECT_EQ(DiskCachedNetworkImage(url).toString(),
            QStringLiteral("DiskCachedNetworkImage(\"%1\", scale: 1.0)").arg(url));

  // A QCoro::Task starts running when it is called, so both loads are under way before the first
  // is waited for.
  QCoro::Task<QImage> first = ImageCache::instance().picture(source(url));
  QCoro::Task<QImage> second = ImageCache::instance().picture(source(url));
  EXPECT_EQ(runTask(std::move(first)).size(), QSize(64, 48));
  EXPECT_EQ(runTask(std::move(second)).size(), QSize(64, 48));
  EXPECT_EQ(server.requestCount(QStringLiteral("/cover.png")), 1);
  EXPECT_TRUE(ImageCache::instance().cached(source(url)->key()));
}

TEST_F(NetworkImage, AnUndecodableCacheFileIsRemovedAndTheUrlDownloadedAgain) {
  const QString url = server.url(QStringLiteral("/cover.png"));
  // QFile creates no folders, so this open also needs art_cache to exist already, before any
  // download.
  QFile broken(entryOf(url));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a picture");
  broken.close();

  EXPECT_EQ(load(url).size(), QSize(64, 48));
  EXPECT_EQ(server.requestCount(QStringLiteral("/cover.png")), 1);
  QFile entry(entryOf(url));
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  // The entry holds the server's bytes as they came, not the decoded picture encoded again.
  EXPECT_EQ(entry.readAll(), encodedPicture(64, 48, Qt::red));
}

TEST_F(NetworkImage, AFailedDownloadWritesNothingAndTheNextLoadAsksAgain) {
  const QString missing = server.url(QStringLiteral("/missing.png"));
  const std::exception_ptr error = failureOf(missing);
  ASSERT_TRUE(holds<NetworkImageLoadError>(error));
  try {
    std::rethrow_exception(error);
  } catch (const NetworkImageLoadError& e) {
    EXPECT_EQ(e.statusCode(), 404);
    EXPECT_EQ(e.url(), missing);
    EXPECT_TRUE(e.message().contains(u"404") && e.message().contains(missing)) << e.what();
  }
  drainEvents();
  EXPECT_TRUE(failureOf(missing));
  EXPECT_EQ(server.requestCount(QStringLiteral("/missing.png")), 2);

  server.route(QStringLiteral("/empty.png"), LoopbackHttpServer::answering(200, QByteArray()));
  const QString empty = server.url(QStringLiteral("/empty.png"));
  EXPECT_EQ(describeException(failureOf(empty)), QStringLiteral("Empty artwork response: ") + empty);

  // One byte over kMaxBodyBytes with status 200, so it is the body alone that makes the load fail.
  server.route(QStringLiteral("/huge.png"),
               LoopbackHttpServer::answering(200, QByteArray(DiskCachedNetworkImage::kMaxBodyBytes + 1, 'x')));
  EXPECT_TRUE(failureOf(server.url(QStringLiteral("/huge.png"))));
  EXPECT_TRUE(cacheFiles().isEmpty());
}

TEST_F(NetworkImage, OnlyHttpAndHttpsAreFetched) {
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/cover.png", "cover.png"}) {
    // A local file, another network scheme and a path without a scheme all end in the same error
    // type.
    EXPECT_TRUE(holds<ArgumentError>(failureOf(QString::fromUtf8(url)))) << url;
  }
  EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(NetworkImage, AnAnswerSlowerThan15SecondsTimesOut) {
  FakeTimers timers;
  // In place before the load starts, so that its time limit runs on the fake clock.
  ScopedArtworkTimers useTimers(timers);
  server.route(QStringLiteral("/slow.png"), LoopbackHttpServer::stalling());
  QCoro::Task<QImage> loading = ImageCache::instance().picture(source(server.url(QStringLiteral("/slow.png"))));
  pumpUntil([&] { return server.requestCount(QStringLiteral("/slow.png")) == 1; });
  // 14999 ms and 1 ms add up to 15000 ms, the limit in the test's name.
  timers.advance(14999ms);
  drainEvents();
  timers.advance(1ms);
  try {
    runTask(std::move(loading));
    ADD_FAILURE() << "no time-out";
  } catch (const ArtworkTimeoutError&) {
  }
  EXPECT_TRUE(cacheFiles().isEmpty());
}

}  // namespace
