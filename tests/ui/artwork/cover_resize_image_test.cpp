/*
 * Checks how covers are decoded to a target size, how a gate limits the resampling jobs, what
 * happens when a slot or a decode takes too long, and how resized covers are cached. Time comes
 * from fake timers advanced by hand, and jobs are held by promises or semaphores, so the order of
 * events is fixed. Some tests use the shared rasterResampleGate(), whose slots outlive a test, so
 * jobs held there are finished before the test ends.
 */
#include "ui/artwork/cover_resize_image.h"

#include "artwork_test_support.h"
#include "fakes/fake_timers.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <QPromise>
#include <QSemaphore>
#include <QThreadPool>
#include <atomic>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// The cover is a parameter and so stays alive while its frame task runs. A cover without a frame
// gives a null image, which fails the size checks.
QImage firstFrameOf(DecodedCover cover) {
  auto frame = cover.nextFrame();
  return runTask(std::move(frame)).value_or(QImage());
}

// A source over fixed bytes that counts its loads.
class CountingSource final : public ImageSource {
 public:
  CountingSource(QString key, QByteArray bytes) : key_(std::move(key)), bytes_(std::move(bytes)) {}
  QString key() const override { return key_; }
  QCoro::Task<DecodedCover> load(ImageDecoder decode) const override {
    ++loads;
    auto decoding = decode(bytes_);
    DecodedCover cover = co_await decoding;
    co_return cover;
  }
  // Mutable because load() is const but has to count.
  mutable int loads = 0;

 private:
  QString key_;
  QByteArray bytes_;
};

TEST(CoverResize, TheShorterSideBecomesTheTargetAndLargePicturesAreResampled) {
  const struct {
    int w, h, target;
    QSize decoded;
    bool resampled;
  } cases[] = {
      {640, 640, 80, {80, 80}, true},
      {640, 640, 320, {320, 320}, false},
      {640, 640, 700, {640, 640}, false},
      {1000, 300, 100, {333, 100}, true},
  };
  // The scale is target over shorter side: 1000 × 300 at 100 gives 1000 · 100 / 300 = 333 wide. A
  // target of 700 does not enlarge a 640 picture, and 640 to 320 is reached without a resampling
  // job.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.target);
    // The gate's count runs on across cases and tests, so only the difference is compared.
    const int before = rasterResampleGate().jobsStarted();
    const QImage frame = firstFrameOf(runTask(decodeCover(encodedPicture(c.w, c.h, Qt::darkGreen, "JPEG"), c.target)));
    EXPECT_EQ(frame.size(), c.decoded);
    EXPECT_EQ(rasterResampleGate().jobsStarted() - before, c.resampled ? 1 : 0);
  }
  EXPECT_THROW(runTask(decodeCover(QByteArray("not a picture"), 80)), FormatError);
}

// A job that runs until the test lets it finish.
QCoro::Task<DecodedCover> heldJob(QFuture<void> release, QString name, QStringList* ran) {
  *ran << name;
  // The name is noted before this wait, so ran lists the jobs that started, in order, whether or
  // not they finished.
  co_await release;
  co_return DecodedCover(QImage(4, 4, QImage::Format_RGB32));
}

TEST(CoverResizeGate, FourJobsRunAndAFifthTakesTheFirstFreedSlot) {
  FakeTimers timers;
  ScopedArtworkTimers useTimers(timers);
  RasterResampleGate gate;
  QStringList ran;
  std::vector<QPromise<void>> releases(6);
  std::vector<QCoro::Task<DecodedCover>> runs;
  for (int i = 0; i < 6; ++i) {
    releases[i].start();
    // The job is a function that the gate calls once a slot is free. Calling heldJob here directly
    // would start all six at once.
    RasterResampleGate::Job job = [future = releases[i].future(), i, &ran] {
      return heldJob(future, QString::number(i), &ran);
    };
    runs.push_back(gate.run(std::move(job)));
  }
  drainEvents();
  EXPECT_EQ(ran, (QStringList{u"0"_s, u"1"_s, u"2"_s, u"3"_s}));
  EXPECT_EQ(gate.running(), 4);
  EXPECT_EQ(gate.waiting(), 2);

  // Freeing job 2 rather than job 0 shows that any slot will do, and that job 4, the longest
  // waiting, takes it.
  releases[2].finish();
  drainEvents();
  EXPECT_EQ(ran.last(), u"4"_s);
  EXPECT_EQ(gate.running(), 4);
  EXPECT_EQ(gate.waiting(), 1);

  // The sixth finds no slot within 2 s.
  timers.advance(2000ms);
  // The timeout comes out of the waiting run's own task; the jobs already running are not
  // affected.
  try {
    runTask(std::move(runs[5]));
    ADD_FAILURE() << "the sixth job got a slot";
  } catch (const ArtworkTimeoutError& e) {
    EXPECT_EQ(e.message(), u"Cover artwork resample queue timed out"_s);
  }
  // Job 5 was never started, so its promise needs no finish below.
  EXPECT_EQ(ran.size(), 5);
  for (int i : {0, 1, 3, 4}) releases[i].finish();
  for (int i : {0, 1, 2, 3, 4}) EXPECT_EQ(runTask(std::move(runs[i])).holdsFirstFrame(), true);
  EXPECT_EQ(gate.running(), 0);
}

TEST(CoverResizeGate, ACoverWithoutASlotIsDecodedPlainly) {
  FakeTimers timers;
  ScopedArtworkTimers useTimers(timers);
  QStringList ran;
  std::vector<QPromise<void>> releases(4);
  std::vector<QCoro::Task<DecodedCover>> runs;
  for (int i = 0; i < 4; ++i) {
    releases[i].start();
    RasterResampleGate::Job job = [future = releases[i].future(), i, &ran] {
      return heldJob(future, QString::number(i), &ran);
    };
    runs.push_back(rasterResampleGate().run(std::move(job)));
  }
  QCoro::Task<DecodedCover> decoding = decodeCover(encodedPicture(640, 640, Qt::red, "JPEG"), 80);
  // The decode must already be queued behind the four held jobs before time moves, or its wait for
  // a slot would not have begun when the 2 s pass.
  pumpUntil([] { return rasterResampleGate().waiting() == 1; });
  timers.advance(2000ms);
  // The picture still arrives at 80 × 80 while the held jobs keep all four slots, so it cannot
  // have come through the gate.
  EXPECT_EQ(firstFrameOf(runTask(std::move(decoding))).size(), QSize(80, 80));
  // The shared gate has to be emptied, or later tests would find it full.
  for (auto& release : releases) release.finish();
  for (auto& run : runs) runTask(std::move(run));
  EXPECT_EQ(rasterResampleGate().running(), 0);
}

TEST(CoverResizeDeadline, AResampleOverItsBudgetIsReleasedAndDecodedPlainly) {
  FakeTimers timers;
  ScopedArtworkTimers useTimers(timers);
  std::atomic<int> released = 0;
  ScopedArtworkReleaseHook countReleases([&released](const QImage&) { ++released; });
  QSemaphore entered;
  QSemaphore proceed;
  // Only the first pass through the probe blocks. The plain decode may pass through it too and
  // would hang, as proceed is released just once. The flag is atomic because the probe blocks a
  // thread other than the test's.
  std::atomic<bool> holdFirst = true;
  ScopedResampleStageProbe probe([&] {
    if (!holdFirst.exchange(false)) return;
    entered.release();
    proceed.acquire();
  });

  QCoro::Task<DecodedCover> decoding = decodeCover(encodedPicture(640, 640, Qt::red, "JPEG"), 80);
  // Waiting for the worker to enter the stage makes sure the deadline hits a resample under way,
  // not one still queued.
  pumpUntil([&] { return entered.available() == 1; });
  timers.advance(2000ms);  // the decode's own budget and the job's
  drainEvents();
  // The worker is let go only after the deadline, so its picture comes too late to be used and has
  // to be released.
  proceed.release();
  const QImage frame = firstFrameOf(runTask(std::move(decoding)));
  EXPECT_EQ(frame.size(), QSize(80, 80));
  pumpUntil([&] { return released.load() == 1; });
  // Letting the pool and the event loop run dry gives a wrong second release the chance to show
  // before the final count.
  QThreadPool::globalInstance()->waitForDone();
  drainEvents();
  EXPECT_EQ(released.load(), 1) << "the late decode is released, nothing else";
}

TEST(CoverResizeCache, EachSourceAndTargetIsOnePicture) {
  auto source = std::make_shared<CountingSource>(u"cover"_s, encodedPicture(400, 400, Qt::blue));
  ImageCache& cache = ImageCache::instance();
  // The target is size times pixel ratio: 40 × 1 and 20 × 2 are both 40 and share a key, while 40
  // × 2 is 80.
  const auto at40 = coverResizeImage(source, 40, 1);
  const auto at40Again = coverResizeImage(source, 20, 2);
  const auto at80 = coverResizeImage(source, 40, 2);
  EXPECT_EQ(at40->key(), at40Again->key());
  EXPECT_NE(at40->key(), at80->key());
  EXPECT_EQ(runTask(cache.picture(at40)).size(), QSize(40, 40));
  EXPECT_EQ(runTask(cache.picture(at40Again)).size(), QSize(40, 40));
  EXPECT_EQ(runTask(cache.picture(at80)).size(), QSize(80, 80));
  // Three requests cause two loads, as the second is answered by the picture cached for the first.
  EXPECT_EQ(source->loads, 2);
  EXPECT_EQ(cache.size(), 2);
}

TEST(DecodedCoverFrames, TheFirstFrameIsTheHeldOneAndDisposingReleasesIt) {
  int released = 0;
  ScopedArtworkReleaseHook countReleases([&released](const QImage&) { ++released; });
  DecodedCover resampled = runTask(decodeCover(encodedPicture(640, 640, Qt::red, "JPEG"), 80));
  EXPECT_EQ(firstFrameOf(std::move(resampled)).size(), QSize(80, 80));
  // Taking the first frame hands the picture to the caller, so the cover must not release it as
  // well.
  EXPECT_EQ(released, 0);

  DecodedCover unused = runTask(decodeCover(encodedPicture(640, 640, Qt::red, "JPEG"), 80));
  // Nobody took this cover's frame, so disposing has to release it, exactly once.
  unused.dispose();
  EXPECT_EQ(released, 1);
  EXPECT_FALSE(unused.holdsFirstFrame());
}

}  // namespace
