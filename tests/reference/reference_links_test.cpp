#include "reference/reference_links.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

struct TrackCase {
  const char* link;
  std::optional<QString> trackId;
  std::optional<QString> lookupUrl;
};

class SpotifyLinks : public testing::TestWithParam<TrackCase> {};

TEST_P(SpotifyLinks, GiveTheirTrackIdAndLookupUrl) {
  const TrackCase& c = GetParam();
  const QString link = QString::fromUtf8(c.link);
  EXPECT_EQ(spotifyTrackIdFrom(link), c.trackId) << c.link;
  EXPECT_EQ(spotifyOEmbedLookupUrl(link), c.lookupUrl) << c.link;
}

const QString kTrackPage = QStringLiteral("https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC");

INSTANTIATE_TEST_SUITE_P(
    Table, SpotifyLinks,
    testing::Values(
        TrackCase{"spotify:track:4uLU6hMCjMI75M1A2tKUQC", QStringLiteral("4uLU6hMCjMI75M1A2tKUQC"), kTrackPage},
        TrackCase{"  https://open.spotify.com/intl-de/track/4uLU6hMCjMI75M1A2tKUQC?si=abc123&t=1 ",
                  QStringLiteral("4uLU6hMCjMI75M1A2tKUQC"), kTrackPage},
        TrackCase{"Spotify:track:4uLU6hMCjMI75M1A2tKUQC", std::nullopt, std::nullopt},
        TrackCase{" https://open.spotify.com/album/1DFixLWuPkv3KT3TnV35m3 ", std::nullopt,
                  QStringLiteral("https://open.spotify.com/album/1DFixLWuPkv3KT3TnV35m3")},
        TrackCase{"http://example.com/track/4uLU6hMCjMI75M1A2tKUQC", std::nullopt, std::nullopt},
        TrackCase{"open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC", std::nullopt, std::nullopt},
        TrackCase{"https://open.spotify.com/track/", std::nullopt, QStringLiteral("https://open.spotify.com/track/")},
        TrackCase{"ftp://open.spotify.com/album/1", std::nullopt, std::nullopt}));

TEST(SpotifyHiResThumbnail, RewritesTheFirstLowResSegmentFollowedByALetterOrDigit) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"https://i.scdn.co/image/ab67616d00001e02ff9ca10b55ce82ae553c8228",
       "https://i.scdn.co/image/ab67616d0000b273ff9ca10b55ce82ae553c8228"},
      {"https://i.scdn.co/image/ab67616d00001e02", "https://i.scdn.co/image/ab67616d00001e02"},
      {"https://x/ab67616d00001e02/ab67616d00001e02a1", "https://x/ab67616d00001e02/ab67616d0000b273a1"},
      {"https://x/ab67616d00001e02a1ab67616d00001e02b2", "https://x/ab67616d0000b273a1ab67616d00001e02b2"},
      {"https://example.com/cover.jpg", "https://example.com/cover.jpg"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(spotifyHiResThumbnailUrl(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(YoutubeVideoId, ReadsEveryAcceptedFormAndRefusesTheRest) {
  const struct {
    const char* link;
    std::optional<QString> id;
  } cases[] = {
      {"https://youtu.be/dQw4w9WgXcQ?t=10", QStringLiteral("dQw4w9WgXcQ")},
      {"https://music.youtube.com/watch?v=abc&list=RD1", QStringLiteral("abc")},
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", QStringLiteral("dQw4w9WgXcQ")},
      {"https://m.youtube.com/watch?v=dQw4w9WgXcQ", QStringLiteral("dQw4w9WgXcQ")},
      {"https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ", QStringLiteral("dQw4w9WgXcQ")},
      {"https://www.youtube.com/live/dQw4w9WgXcQ?feature=share", QStringLiteral("dQw4w9WgXcQ")},
      {"https://www.youtube.com/embed/videoseries?list=PL1", std::nullopt},
      {"https://www.youtube.com/shorts/dQw4w9WgXc", std::nullopt},
      {"youtube.com/watch?v=dQw4w9WgXcQ", std::nullopt},
      {"https://youtu.be/", std::nullopt},
      {"https://www.youtube.com/watch?v=", std::nullopt},
      {"https://vimeo.com/watch?v=dQw4w9WgXcQ", std::nullopt},
      {"ftp://youtu.be/dQw4w9WgXcQ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(youtubeVideoId(QString::fromUtf8(c.link)), c.id) << c.link;
}

TEST(YoutubeThumbnailUrl, NamesTheMediumOrTheLargestThumbnailOfTheVideo) {
  const QString link = QStringLiteral("https://youtu.be/dQw4w9WgXcQ");
  EXPECT_EQ(youtubeThumbnailUrl(link), QStringLiteral("https://i.ytimg.com/vi/dQw4w9WgXcQ/mqdefault.jpg"));
  EXPECT_EQ(youtubeThumbnailUrl(link, true), QStringLiteral("https://i.ytimg.com/vi/dQw4w9WgXcQ/maxresdefault.jpg"));
  EXPECT_EQ(youtubeThumbnailUrl(QStringLiteral("https://example.com/")), std::nullopt);
}

}  // namespace
