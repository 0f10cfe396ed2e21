/*
 * Checks the free functions behind the choice of a reference player: which targets a song offers,
 * which one follows another, and how targets, durations and watch links read as text. The cases
 * share no state, and each passes its whole input and compares the returned value.
 */
#include "ui/playback/reference_target.h"

#include "ui/playback/format_duration.h"
#include "ui/playback/play_actions.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace std::chrono_literals;

namespace {

using Targets = QList<ReferenceTarget>;
constexpr auto kLocal = ReferenceTarget::localAudio;
constexpr auto kSpotify = ReferenceTarget::spotify;
constexpr auto kYoutube = ReferenceTarget::youtube;
constexpr auto kNone = ReferenceTarget::none;

}  // namespace

TEST(ReferenceTargets, AvailableInTheOrderLocalSpotifyYoutube) {
  SongSummary song;
  EXPECT_EQ(availableReferenceTargets(false, song), Targets{});
  song.youtubeUrl = QStringLiteral("https://youtu.be/x");
  song.spotifyUrl = QStringLiteral("https://open.spotify.com/track/t");
  // The flag alone brings in localAudio here, as the song still has no audioUrl. Further down the
  // flag is false and the audio URL does it.
  EXPECT_EQ(availableReferenceTargets(true, song), (Targets{kLocal, kSpotify, kYoutube}));
  song.audioUrl = QStringLiteral("https://cdn.example.com/a.mp3");
  EXPECT_EQ(availableReferenceTargets(false, song), (Targets{kLocal, kSpotify, kYoutube}));
}

TEST(ReferenceTargets, NextWrapsAndNeedsTwo) {
  // A lone target has nothing to switch to, so the answer is none and not the target itself.
  EXPECT_EQ(nextReferenceTarget({kYoutube}, kYoutube), kNone);
  EXPECT_EQ(nextReferenceTarget({}, kNone), kNone);
  EXPECT_EQ(nextReferenceTarget({kLocal, kSpotify}, kLocal), kSpotify);
  EXPECT_EQ(nextReferenceTarget({kLocal, kSpotify}, kSpotify), kLocal);
  // A current target that is not in the list starts again at the first entry.
  EXPECT_EQ(nextReferenceTarget({kLocal, kSpotify, kYoutube}, kNone), kLocal);
}

TEST(ReferenceTargets, TextForm) {
  EXPECT_EQ(referenceTargetText(kLocal), u"ReferenceTarget.localAudio");
  EXPECT_EQ(referenceTargetText(kNone), u"ReferenceTarget.none");
}

TEST(PlaybackTexts, DurationsAndWatchLinks) {
  EXPECT_EQ(formatDuration(187s), u"3:07");
  EXPECT_EQ(formatDuration(760s), u"12:40");
  // Minutes are not carried into hours, and negative input is held at zero.
  EXPECT_EQ(formatDuration(75min), u"75:00");
  EXPECT_EQ(formatDuration(-3s), u"0:00");
  EXPECT_EQ(youtubeWatchLink(QStringLiteral("vid"), 900ms), u"https://www.youtube.com/watch?v=vid");
  // Milliseconds are cut, not rounded: 75400 gives t=75, while 900 gives 0 and the parameter is
  // left out.
  EXPECT_EQ(youtubeWatchLink(QStringLiteral("vid"), 75400ms), u"https://www.youtube.com/watch?v=vid&t=75s");
}
