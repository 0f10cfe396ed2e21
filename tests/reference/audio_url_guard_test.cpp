/*
 * Checks that audioUrlRejection returns a message for Spotify and YouTube links and no value for
 * text that may go on as an audio address. Blank text and local paths pass as well.
 */
#include "reference/audio_url_guard.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

const QString kSpotify = QStringLiteral(
    "That is a Spotify link. Add it with the Spotify button - this field plays an audio file, and a Spotify link is "
    "not one.");
const QString kYoutube = QStringLiteral(
    "That is a YouTube link. Add it with the YouTube button - this field plays an audio file, and a YouTube link is "
    "not one.");

TEST(AudioUrlRejection, RefusesSpotifyAndYoutubeLinksAndPassesAudioFiles) {
  // Surrounding spaces and the case of the scheme make no difference. Subdomains such as
  // music.youtube.com are refused, but notspotify.com passes, so a host that merely ends in the
  // same letters is not a match.
  const struct {
    const char* text;
    std::optional<QString> rejection;
  } cases[] = {
      {"  \t ", std::nullopt},
      {"spotify:track:x", kSpotify},
      {" SPOTIFY:album:1", kSpotify},
      {"https://open.spotify.com/track/1", kSpotify},
      {"https://spotify.com/", kSpotify},
      {"https://notspotify.com/song.mp3", std::nullopt},
      {"https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ", kYoutube},
      {"https://youtu.be/dQw4w9WgXcQ", kYoutube},
      {"https://music.youtube.com/watch?v=1", kYoutube},
      {"https://cdn.example.com/band/take-3.mp3", std::nullopt},
      {"/home/me/take.wav", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(audioUrlRejection(QString::fromUtf8(c.text)), c.rejection) << c.text;
}

}  // namespace
