// The Qt frame ticker: frames on the loop with the time since the start,
// none after stop, and a restart that counts from zero again.
#include "core/frame_ticker.h"

#include "support/run_task.h"

#include <gtest/gtest.h>
#include <vector>

using namespace qv;
using namespace qv::test;
using namespace std::chrono;

TEST(QtFrameTicker, FramesCarryTheTimeSinceTheStartUntilStopped) {
  std::unique_ptr<FrameTicker> ticker = makeQtFrameTicker();
  std::vector<microseconds> frames;
  ticker->setCallback([&](microseconds since) { frames.push_back(since); });
  EXPECT_FALSE(ticker->active());
  ticker->start();
  EXPECT_TRUE(ticker->active());
  pumpUntil([&] { return frames.size() >= 3; });
  EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end()));
  EXPECT_GE(frames.front(), milliseconds(10));  // a frame is about 16 ms

  pumpFor(milliseconds(100));  // long enough for a good many frames
  ticker->start();
  const std::size_t beforeRestart = frames.size();
  pumpUntil([&] { return frames.size() > beforeRestart; });
  EXPECT_LT(frames[beforeRestart], frames[beforeRestart - 1]);

  ticker->stop();
  EXPECT_FALSE(ticker->active());
  const std::size_t stopped = frames.size();
  pumpFor(milliseconds(60));
  EXPECT_EQ(frames.size(), stopped);
}
