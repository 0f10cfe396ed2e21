/*
 * Follows a song's artwork view through its sources: the picture stored for the song, then the
 * thumbnail addresses in order, then the cover generated from title and artist. The art service
 * and the Spotify metadata are fakes, while stored files, the disk cache and HTTP downloads are
 * real, on a temporary folder and a loopback server. A test changes a source through a version
 * notifier, a server route or the metadata stream, lets events run until the view reports what it
 * expects, and then samples pixels. The fixture waits for the process-wide ImageCache to fall idle
 * before its server goes.
 */
#include "ui/artwork/song_artwork.h"

#include "art/song_art_store.h"
#include "artwork_test_support.h"
#include "core/stream.h"
#include "db/data_directory.h"
#include "fakes/fake_timers.h"
#include "fakes/loopback_http_server.h"
#include "reference/art_disk_cache.h"
#include "reference/reference_links.h"
#include "reference/spotify_metadata_service.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "support/test_image.h"
#include "ui/artwork/generated_art.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <map>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

class FakeSongArtService final : public SongArtService {
 public:
  SongArtVersionNotifier& versionFor(const QString& songId) override {
    // Made at the first request and then kept, so a view and a test that name the same song get
    // the same notifier, and the reference stays valid as long as the service.
    auto& slot = notifiers_[songId];
    if (!slot) slot = std::make_unique<SongArtVersionNotifier>();
    return *slot;
  }
  SongArtStore& store() override { return store_; }

 private:
  std::map<QString, std::unique_ptr<SongArtVersionNotifier>> notifiers_;
  SongArtStore store_{nullptr};
};

class FakeSpotifyMetadata final : public SpotifyMetadataService {
 public:
  QCoro::Task<std::optional<SpotifyOEmbedMetadata>> resolve(QString link) override {
    // There is nothing to wait for in here, so the answer is ready when the call returns. A link
    // without an entry in `thumbnails` gives nullopt.
    ++resolves;
    std::optional<SpotifyOEmbedMetadata> found;
    if (thumbnails.contains(link))
      found = SpotifyOEmbedMetadata{.url = link, .title = u"Title"_s, .thumbnailUrl = thumbnails.value(link)};
    co_return found;
  }
  void prefetch(const QStringList&) override {}
  Stream<QSet<QString>> resolvedUrls() const override { return resolved.stream(); }
  void sweep() override {}
  void dispose() override {}

  QHash<QString, QString> thumbnails;
  int resolves = 0;
  // Tests add sets of links here by hand to announce that they have been resolved.
  mutable StreamController<QSet<QString>> resolved;
};

const QString kSpotifyLink = u"https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC"_s;

class SongArtworkTest : public testing::Test {
 protected:
  void SetUp() override {
    const QString dataDir = data.path();
    // The provider is held outside the fixture, so it captures a copy of the path and not `this`.
    // Set before any view exists, it leads the search for stored art to the temporary folder.
    dataDirectoryProviders().environmentProvider = [dataDir] {
      return QHash<QString, QString>{{u"QUORVELLA_DATA_DIR"_s, dataDir}};
    };
    runTask(initArtDiskCache(data.path()));
    new ThemeScope(&window, buildAppTheme(AppThemeChoice::backstage));
    window.resize(300, 300);
    window.show();
    // The small and the large thumbnail differ in colour as well as in size, so a sampled pixel
    // can tell which of them was drawn.
    server.route(u"/img/ab67616d00001e02red"_s,
                 LoopbackHttpServer::answering(200, encodedPicture(300, 300, Qt::red), "image/png"));
    server.route(u"/img/ab67616d0000b273red"_s,
                 LoopbackHttpServer::answering(200, encodedPicture(640, 640, Qt::darkRed), "image/png"));
    // The metadata names only the small thumbnail; a view that needs more pixels derives the large
    // address from it.
    metadata.thumbnails.insert(kSpotifyLink, server.url(u"/img/ab67616d00001e02red"_s));
  }
  // A load still in flight when the views go would outlive the test and its
  // server.
  void TearDown() override {
    pumpUntil([] { return ImageCache::instance().isIdle(); });
    drainEvents();
  }

  // Songs differ in nothing but their id, so they share one thumbnail link and one seed for the
  // generated cover.
  SongSummary song(const QString& id = u"s1"_s) const {
    SongSummary s;
    s.id = id;
    s.title = u"Amazing Grace"_s;
    s.artist = u"Traditional"_s;
    s.spotifyUrl = kSpotifyLink;
    return s;
  }
  // Writes the file where a stored picture is looked up, song_art/<id>.jpg. ASSERT_TRUE leaves
  // only this helper, not the test that called it, and needs the void return type.
  void storeArt(const QString& id, const QColor& color) const {
    QDir().mkpath(data.file(u"song_art"_s));
    QFile file(data.file(u"song_art/"_s + id + u".jpg"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(encodedPicture(400, 400, color, "JPEG"));
  }
  static void waitFor(SongArtwork* view, SongArtwork::Showing showing) {
    pumpUntil([&] { return view->showing() == showing; });
    drainEvents();
  }
  // Samples at half the width but a third of the height: (25, 16) in a 50 px view.
  static QColor centreOf(QWidget* view) {
    return view->grab().toImage().pixelColor(view->width() / 2, view->height() / 3);
  }
  // A channel may be off by up to 39, which forgives JPEG loss but still tells Qt::red, 255, from
  // Qt::darkRed, 128.
  static bool nearColor(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
  }

  // These tests choose between sources; the budgets and time limits of a
  // load have their own tests, and must not fire on a loaded machine here.
  FakeTimers timers;
  ScopedArtworkTimers useTimers{timers};
  TempDir data;
  LoopbackHttpServer server;
  FakeSpotifyMetadata metadata;
  FakeSongArtService service;
  // The last member is destroyed first, so the views in the window go while the service, the
  // metadata and the server they use still exist.
  QWidget window;
};

TEST(SongArtworkCandidates, FollowTheResolutionAndKeepFirstPlaces) {
  const QString youtube = u"https://youtu.be/dQw4w9WgXcQ"_s;
  const QString medium = u"https://i.ytimg.com/vi/dQw4w9WgXcQ/mqdefault.jpg"_s;
  const QString large = u"https://i.ytimg.com/vi/dQw4w9WgXcQ/maxresdefault.jpg"_s;
  const QString low = u"https://i.scdn.co/image/ab67616d00001e02abc"_s;
  const QString high = u"https://i.scdn.co/image/ab67616d0000b273abc"_s;
  // At size 40 the larger picture is wanted somewhere above ratio 2.5, which is 100 pixels, and by
  // 2.6, which is 104. The smaller one stays behind it as a fallback, Spotify comes before
  // YouTube, and an address that is already the large one is listed once.
  const struct {
    std::optional<QString> thumbnail;
    std::optional<QString> youtube;
    qreal ratio;
    qreal size;
    QStringList expected;
  } cases[] = {
      {std::nullopt, youtube, 2.5, 40, {medium}},
      {std::nullopt, youtube, 2.6, 40, {large, medium}},
      {low, youtube, 2.6, 40, {high, low, large, medium}},
      {low, std::nullopt, 1, 40, {low}},
      {high, std::nullopt, 3, 40, {high}},
      {std::nullopt, u"https://example.com/x"_s, 3, 40, {}},
      {std::nullopt, std::nullopt, 3, 40, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(songArtworkCandidates(c.thumbnail, c.youtube, c.ratio, c.size), c.expected);
}

TEST_F(SongArtworkTest, StoredArtWinsAndItsRemovalShowsTheSpotifyThumbnail) {
  storeArt(u"s1"_s, Qt::blue);
  // The file has to be written before its version is set, because the version is what sends the
  // view to look for it.
  service.versionFor(u"s1"_s).setValue(SongArtVersion{400, QDateTime::fromSecsSinceEpoch(1000)});
  new SongArtScope(&window, service);
  auto* view = new SongArtwork(song(), &metadata, 50, 8, false, &window);
  view->show();
  waitFor(view, SongArtwork::Showing::stored);
  ASSERT_TRUE(view->picture());
  EXPECT_EQ(view->picture()->size(), QSize(50, 50)) << "decoded at the size shown";
  EXPECT_TRUE(nearColor(centreOf(view), Qt::blue));
  EXPECT_FALSE(nearColor(view->grab().toImage().pixelColor(0, 0), Qt::blue)) << "clipped to the corner radius";
  writeTestImage(view->grab().toImage(), u"artwork", u"song_stored");

  // A new version of the same file is decoded anew.
  storeArt(u"s1"_s, Qt::green);
  service.versionFor(u"s1"_s).setValue(SongArtVersion{401, QDateTime::fromSecsSinceEpoch(2000)});
  // Waits for the colour, since showing() is `stored` both before and after the new version.
  pumpUntil([&] { return nearColor(centreOf(view), Qt::green); });

  service.versionFor(u"s1"_s).setValue(std::nullopt);
  waitFor(view, SongArtwork::Showing::network);
  EXPECT_EQ(view->lastShownUrl(), server.url(u"/img/ab67616d00001e02red"_s));
  // Red is the small thumbnail: 50 px at ratio 1 does not call for the large one.
  EXPECT_TRUE(nearColor(centreOf(view), Qt::red));
  writeTestImage(view->grab().toImage(), u"artwork", u"song_thumbnail");

  // Kept out, the stored art never shows.
  service.versionFor(u"s1"_s).setValue(SongArtVersion{401, QDateTime::fromSecsSinceEpoch(2000)});
  // File and version are both there again, so only the `true` argument can send this view to the
  // network.
  auto* keptOut = new SongArtwork(song(), &metadata, 50, 8, true, &window);
  waitFor(keptOut, SongArtwork::Showing::network);
}

// A tile is built apart and placed under the scope later: its artwork finds
// the service then and follows the song's versions from there on.
TEST_F(SongArtworkTest, AnArtworkPlacedUnderTheScopeWithItsTileFollowsTheVersions) {
  new SongArtScope(&window, service);
  // Without a parent there is no scope above the tile yet for the artwork to find.
  auto* tile = new QWidget;
  auto* view = new SongArtwork(song(), &metadata, 50, 8, false, tile);
  tile->setParent(&window);
  // setParent() hides a widget, so the tile has to be shown again.
  tile->show();
  storeArt(u"s1"_s, Qt::blue);
  service.versionFor(u"s1"_s).setValue(SongArtVersion{400, QDateTime::fromSecsSinceEpoch(1000)});
  waitFor(view, SongArtwork::Showing::stored);
  EXPECT_TRUE(nearColor(centreOf(view), Qt::blue));
}

// Once the folder is known, no stored file means the network chain: the
// view must not wait for the folder again, which would come straight back.
TEST_F(SongArtworkTest, AVersionWithNoStoredFileShowsTheNetworkOnceTheFolderIsKnown) {
  ASSERT_TRUE(runTask(SongArtStore::knowFolder()));
  // No file is written for this id, so its version leads to nothing on disk.
  service.versionFor(u"a/b"_s).setValue(SongArtVersion{400, QDateTime::fromSecsSinceEpoch(1000)});
  new SongArtScope(&window, service);
  auto* view = new SongArtwork(song(u"a/b"_s), &metadata, 50, 8, false, &window);
  waitFor(view, SongArtwork::Showing::network);
}

TEST_F(SongArtworkTest, AFailedThumbnailFallsToTheNextAndAfterTheLastToTheGeneratedCover) {
  server.route(u"/img/ab67616d0000b273red"_s, LoopbackHttpServer::answering(404, "gone"));
  // At 120 px the large thumbnail is tried first; its 404 moves the view on to the small one.
  auto* view = new SongArtwork(song(), &metadata, 120, 8, false, &window);
  waitFor(view, SongArtwork::Showing::network);
  EXPECT_EQ(view->lastShownUrl(), server.url(u"/img/ab67616d00001e02red"_s));
  EXPECT_EQ(server.requestCount(u"/img/ab67616d0000b273red"_s), 1);
  EXPECT_EQ(view->picture()->size(), QSize(120, 120));

  server.route(u"/img/ab67616d00001e02red"_s, LoopbackHttpServer::answering(404, "gone"));
  // The small thumbnail was loaded above, so memory and disk must both be emptied or it would show
  // without a request. The folder itself is deleted, hence the second set-up.
  ImageCache::instance().clear();
  QDir(data.file(u"art_cache"_s)).removeRecursively();
  runTask(initArtDiskCache(data.path()));
  auto* failing = new SongArtwork(song(u"s2"_s), &metadata, 120, 8, false, &window);
  // The view also reports `generated` while a thumbnail is loading, so the wait is for the request
  // and not for showing().
  pumpUntil([&] { return server.requestCount(u"/img/ab67616d00001e02red"_s) == 2; });
  drainEvents();
  EXPECT_EQ(failing->showing(), SongArtwork::Showing::generated);
  // The same cover painted directly, with title and artist joined by a bar as its seed. Both
  // images get one format so that their raw pixels compare.
  QImage expected(120, 120, QImage::Format_ARGB32_Premultiplied);
  expected.fill(Qt::transparent);
  QPainter painter(&expected);
  GeneratedArt::paint(painter, QRectF(0, 0, 120, 120), u"Amazing Grace|Traditional"_s, themeOf(&window).scheme);
  painter.end();
  const QImage shown = failing->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(shown.pixel(60, 60), expected.pixel(60, 60));
  writeTestImage(shown, u"artwork", u"song_generated");
}

TEST_F(SongArtworkTest, ALoadingThumbnailShowsThePlaceholderUnlessItWasTheLastShown) {
  LoopbackHttpServer::Route slow = LoopbackHttpServer::answering(200, encodedPicture(300, 300, Qt::red), "image/png");
  // The delay leaves a stretch in which the request has arrived but the answer has not, and the
  // placeholder can be seen.
  slow.delay = 300ms;
  server.route(u"/img/ab67616d00001e02red"_s, slow);
  auto* view = new SongArtwork(song(), &metadata, 50, 0, false, &window);
  view->show();
  pumpUntil([&] { return server.requestCount(u"/img/ab67616d00001e02red"_s) == 1; });
  EXPECT_EQ(view->showing(), SongArtwork::Showing::generated) << "the placeholder while it loads";
  EXPECT_FALSE(nearColor(centreOf(view), Qt::red));
  waitFor(view, SongArtwork::Showing::network);

  // The list rebuilds after the picture left the cache: the old picture stays.
  ImageCache::instance().clear();
  // Gone from memory and disk, the picture has to be requested again, and the second request shows
  // that the view is loading while it still draws the old one.
  QFile::remove(data.file(u"art_cache/"_s + ArtDiskCache::entryName(*view->lastShownUrl())));
  view->setSong(song());
  pumpUntil([&] { return server.requestCount(u"/img/ab67616d00001e02red"_s) == 2; });
  EXPECT_TRUE(nearColor(centreOf(view), Qt::red)) << "no flash of the placeholder";
  waitFor(view, SongArtwork::Showing::network);

  // Another song must not inherit the old picture, so the view drops it within setSong(), before
  // any event runs.
  SongSummary other = song(u"other"_s);
  other.spotifyUrl.reset();
  view->setSong(other);
  EXPECT_EQ(view->lastShownUrl(), std::nullopt);
  EXPECT_EQ(view->showing(), SongArtwork::Showing::generated);
}

TEST_F(SongArtworkTest, ResolvedLinksRebuildOnlyTheirSongsAndFollowTheService) {
  auto* view = new SongArtwork(song(), &metadata, 50, 8, false, &window);
  SongSummary withoutLink = song(u"s2"_s);
  withoutLink.spotifyUrl.reset();
  auto* plain = new SongArtwork(withoutLink, &metadata, 50, 8, false, &window);
  drainEvents();
  // Counted once the first events have run; from here on only differences matter.
  const int viewBuilds = view->rebuilds();
  const int plainBuilds = plain->rebuilds();

  // The stream carries lookup addresses and not the song's own link, so the link is converted
  // first. The count is read at once because the rebuild happens inside add().
  metadata.resolved.add({*spotifyOEmbedLookupUrl(kSpotifyLink)});
  EXPECT_EQ(view->rebuilds(), viewBuilds + 1);
  metadata.resolved.add({u"https://open.spotify.com/track/other"_s});
  EXPECT_EQ(view->rebuilds(), viewBuilds + 1);
  EXPECT_EQ(plain->rebuilds(), plainBuilds);

  FakeSpotifyMetadata next;
  view->setMetadataService(&next);
  const int afterMove = view->rebuilds();
  // The view has left the old service, so news from there no longer rebuilds it.
  metadata.resolved.add({*spotifyOEmbedLookupUrl(kSpotifyLink)});
  EXPECT_EQ(view->rebuilds(), afterMove);
  next.resolved.add({*spotifyOEmbedLookupUrl(kSpotifyLink)});
  EXPECT_EQ(view->rebuilds(), afterMove + 1);
  // `next` is local and goes before the view does, so events left by the last rebuild run while it
  // still exists.
  drainEvents();
}

}  // namespace
