// The Spotify trace's test override: lines on standard error only while
// the switch answers true, and the environment's answer back after the
// reset.
#include "reference/spotify_trace.h"

#include "core/process_state.h"

#include <gtest/gtest.h>
#include <string>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

std::string traced(const QString& message) {
  ::testing::internal::CaptureStderr();
  spotifyTraceLog(message);
  return ::testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(SpotifyTraceOverride, WritesThePrefixedLineOnlyWhileTheSwitchIsOn) {
  const bool environment = spotifyTrace5820();
  setSpotifyTraceForTesting(true);
  EXPECT_TRUE(spotifyTrace5820());
  EXPECT_EQ(traced(u"Chart View: focus stranded above it=true"_s),
            "spotify-trace-5820: Chart View: focus stranded above it=true\n");
  setSpotifyTraceForTesting(false);
  EXPECT_FALSE(spotifyTrace5820());
  EXPECT_EQ(traced(u"Chart View: focus stranded above it=true"_s), "");
  resetProcessStateForTesting();
  EXPECT_EQ(spotifyTrace5820(), environment);
}
