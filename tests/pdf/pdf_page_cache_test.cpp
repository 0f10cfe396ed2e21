/*
 * Checks a page image cache against a renderer that answers only on command. Requests reach
 * ScriptedRenderer, which parks them in a list; a test then finishes them in the order it likes,
 * with an image or a failure, and looks at what the cache kept, dropped or announced. CacheRig
 * ties one cache to one renderer and counts the change signals. The cache asks for no render until
 * it has a pixel width, so the tests set one before the requests they expect to run.
 */
#include "pdf/pdf_page_cache.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <QPromise>
#include <algorithm>
#include <random>

namespace qv {
namespace {

// Renders that finish when, and in the order, the test says.
class ScriptedRenderer final : public PdfChartRenderer {
 public:
  // Keeps the width that was asked for, so a late answer has the old size even if the cache has
  // moved to another width since.
  struct Render {
    int page = 0;
    int width = 0;
    std::shared_ptr<QPromise<QImage>> result;
  };

  explicit ScriptedRenderer(int pages) : pages_(pages) {}
  int pageCount() const override { return pages_; }
  double aspectRatio(int) const override { return 0.5; }
  // The task starts running when called, so the render is in `pending` as soon as the cache has
  // asked. It then stays suspended until finish() ends the promise, which the shared pointer keeps
  // alive until then.
  QCoro::Task<QImage> renderPage(int page, int pixelWidth) override {
    auto promise = std::make_shared<QPromise<QImage>>();
    promise->start();
    QFuture<QImage> future = promise->future();
    pending.push_back({page, pixelWidth, promise});
    co_return co_await future;
  }
  // Leaves `pending` alone, so a test can still deliver an image after the cache was disposed.
  QFuture<void> dispose() override { return QtFuture::makeReadyFuture(); }

  // Answers the pending render at `index` with an image of its width, or a
  // failure (a null image).
  void finish(size_t index, bool succeed = true) {
    // Copied and taken out of the list before it is answered, because the code that resumes may
    // ask for another render and change the vector.
    Render render = pending.at(index);
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(index));
    QImage image;
    if (succeed) {
      // Twice as high as wide, in keeping with the aspect ratio of 0.5 above.
      image = QImage(render.width, render.width * 2, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
    }
    // The result has to be added before finish(), since a finished promise takes no more results.
    // Draining the events then lets the waiting coroutine resume, so the cache has handled the
    // answer when this returns.
    render.result->addResult(image);
    render.result->finish();
    test::drainEvents();
  }
  int pendingFor(int page) const {
    return static_cast<int>(
        std::count_if(pending.begin(), pending.end(), [page](const Render& r) { return r.page == page; }));
  }

  std::vector<Render> pending;

 private:
  int pages_;
};

// The renderer is declared before the cache because the cache is built from it.
struct CacheRig {
  std::shared_ptr<ScriptedRenderer> renderer = std::make_shared<ScriptedRenderer>(40);
  PdfPageCache cache{renderer};
  int notified = 0;
  CacheRig() {
    QObject::connect(&cache, &PdfPageCache::changed, [this] { ++notified; });
  }
  // A render still waiting would keep its coroutine suspended past the test.
  ~CacheRig() {
    while (!renderer->pending.empty()) renderer->finish(0, false);
  }
  // No page is both exact and stale, the recency list holds exactly the exact pages without
  // duplicates, and their number stays within the capacity. Only the recency list is sorted here,
  // so exactPages() must already come in ascending order.
  void checkInvariants(const char* where) const {
    const QList<int> exact = cache.exactPages();
    for (int page : cache.stalePages()) EXPECT_FALSE(exact.contains(page)) << where << " page " << page;
    QList<int> recency = cache.recency();
    std::sort(recency.begin(), recency.end());
    // As vectors: Qt's own list comparison hands memcmp a null pointer for
    // an empty list, which the sanitizer stops on.
    EXPECT_EQ(std::vector<int>(recency.begin(), recency.end()), std::vector<int>(exact.begin(), exact.end())) << where;
    EXPECT_LE(exact.size(), PdfPageCache::kCapacity) << where;
  }
};

// Asking for page 0 again is a hit that starts no render, so the next finish(0) answers page 8.
// Nine arrivals give nine signals; the hit and the eviction add none.
TEST(PdfPageCache, TheNinthPage_EvictsTheLeastRecentlyRequestedOrArrived) {
  CacheRig rig;
  rig.cache.setPixelWidth(100);
  for (int page = 0; page < 8; ++page) {
    rig.cache.request(page);
    rig.renderer->finish(0);
  }
  rig.cache.request(0);  // touched: page 1 is now the least recent
  rig.cache.request(8);
  rig.renderer->finish(0);
  EXPECT_EQ(rig.cache.exactPages(), (QList<int>{0, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(rig.cache.peek(1).isNull());
  EXPECT_EQ(rig.notified, 9);
  rig.checkInvariants("after eviction");
}

// Page 2 turns stale but can still be shown at 100. Page 5 arrives at the old width and is not
// even kept as stale, yet it leaves the in-flight set, or it could not be requested again at 200.
TEST(PdfPageCache, AWidthChangeWhilePageTwoRenders_DropsTheLateImageAndShowsTheStaleOne) {
  CacheRig rig;
  rig.cache.setPixelWidth(100);
  rig.cache.request(2);
  rig.renderer->finish(0);
  rig.cache.request(5);  // in flight when the width changes
  rig.cache.setPixelWidth(200);
  rig.renderer->finish(0);  // page 5 at 100, late

  EXPECT_EQ(rig.cache.peek(2).width(), 100);
  EXPECT_FALSE(rig.cache.isExact(2));
  EXPECT_TRUE(rig.cache.peek(5).isNull());
  EXPECT_TRUE(rig.cache.inFlight().isEmpty());
  EXPECT_EQ(rig.notified, 1);
  rig.cache.request(2);
  rig.cache.request(5);
  ASSERT_EQ(rig.renderer->pending.size(), 2u);
  EXPECT_EQ(rig.renderer->pending[0].width, 200);
  rig.renderer->finish(0);
  EXPECT_EQ(rig.cache.peek(2).width(), 200);
  EXPECT_TRUE(rig.cache.isExact(2));
  EXPECT_TRUE(rig.cache.stalePages().isEmpty());
}

// The request made before the first width is dropped, not queued. Setting the current width of 100
// again must not turn page 0 stale, and -1 and 40 lie just outside the pages 0 to 39.
TEST(PdfPageCache, IgnoredWidthsAndRequests_ChangeNothing) {
  CacheRig rig;
  rig.cache.request(0);  // before the first width
  EXPECT_TRUE(rig.renderer->pending.empty());
  rig.cache.setPixelWidth(100);
  rig.cache.request(0);
  rig.renderer->finish(0);
  for (int width : {0, -5, 100}) {
    rig.cache.setPixelWidth(width);
    EXPECT_EQ(rig.cache.pixelWidth(), 100) << width;
    EXPECT_TRUE(rig.cache.isExact(0)) << width;
  }
  for (int page : {-1, 40}) rig.cache.request(page);
  EXPECT_TRUE(rig.renderer->pending.empty());
}

// A failure clears the in-flight mark without storing or signalling anything, which is what lets
// the next request start a new render.
TEST(PdfPageCache, APageIsNeverInFlightTwice_AndAFailedOneRendersAgain) {
  CacheRig rig;
  rig.cache.setPixelWidth(100);
  rig.cache.request(3);
  rig.cache.request(3);
  EXPECT_EQ(rig.renderer->pendingFor(3), 1);
  rig.renderer->finish(0, false);
  EXPECT_FALSE(rig.cache.inFlight().contains(3));
  EXPECT_TRUE(rig.cache.peek(3).isNull());
  EXPECT_EQ(rig.notified, 0);
  rig.cache.request(3);
  EXPECT_EQ(rig.renderer->pendingFor(3), 1);
}

// Page 0 arrives before the disposal and accounts for the single signal; page 1 is still rendering
// at that point and its image is dropped.
TEST(PdfPageCache, AfterDispose_ArrivalsAreDroppedAndNothingNotifies) {
  CacheRig rig;
  rig.cache.setPixelWidth(100);
  rig.cache.request(0);
  rig.cache.request(1);
  rig.renderer->finish(0);
  rig.cache.dispose();
  rig.renderer->finish(0);
  rig.cache.request(2);
  EXPECT_TRUE(rig.renderer->pending.empty());
  EXPECT_TRUE(rig.cache.exactPages().isEmpty());
  EXPECT_TRUE(rig.cache.peek(0).isNull());
  EXPECT_EQ(rig.notified, 1);
}

// Requests, width changes, arrivals in any order, failures and a dispose,
// drawn from a seeded generator; the invariants hold after every step.
TEST(PdfPageCache, ASeededRandomRun_KeepsTheInvariants) {
  // Of 100 draws, 45 request, 40 finish a render, 12 change the width and 3 dispose, the last only
  // after step 500. A finish with nothing pending becomes a width change. Fourteen pages against
  // room for eight keep evictions coming.
  for (unsigned seed : {1u, 7u, 42u, 1234u}) {
    CacheRig rig;
    std::mt19937 random(seed);
    // A plain remainder instead of a standard distribution: the generator's numbers are fixed by
    // the standard, a distribution's are not, so a seed replays the same run with any library.
    const auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int step = 0; step < 600; ++step) {
      const int action = below(100);
      if (action < 45) {
        rig.cache.request(below(14));
      } else if (action < 85 && !rig.renderer->pending.empty()) {
        // Picks any waiting render, so answers come out of order, and about one in six fails.
        rig.renderer->finish(static_cast<size_t>(below(static_cast<int>(rig.renderer->pending.size()))), below(6) != 0);
      } else if (action < 97) {
        // Draws 100, 150, 200 or 250, so the current width also comes up again.
        rig.cache.setPixelWidth(100 + below(4) * 50);
      } else if (step > 500) {
        rig.cache.dispose();
      }
      rig.checkInvariants(("seed " + std::to_string(seed) + " step " + std::to_string(step)).c_str());
      for (int page = 0; page < 14; ++page) {
        if (rig.cache.isExact(page)) {
          EXPECT_EQ(rig.cache.peek(page).width(), rig.cache.pixelWidth());
        }
      }
    }
    while (!rig.renderer->pending.empty()) rig.renderer->finish(0);
    rig.checkInvariants("drained");
  }
}

}  // namespace
}  // namespace qv
