/*
 * Checks the functions that read Spotify and YouTube links and build other addresses from them:
 * lookup and canonical URLs, thumbnails, deep links and search addresses. Most of them are pure
 * functions tested by tables of input and expected output, where nullopt means that the link was
 * not accepted. Choosing what to launch also depends on a probe, which is scripted here, and the
 * real probe is run against small shell scripts.
 */
#include "reference/reference_links.h"

#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QFile>
#include <stdexcept>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// The two results are independent: an album link has a lookup URL but no track id.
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

// The form that the different ways of writing this track are reduced to, without language segment,
// query or outer spaces.
const QString kTrackPage = QStringLiteral("https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC");

// The "spotify:" scheme is matched by case, so "Spotify:" is refused. A web link needs its scheme
// and the right host. A track page with an empty id still has a lookup URL, though it yields no
// track id.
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
  // Only the first segment that has a letter or digit right after it is rewritten. In the third
  // row the first one is followed by "/" and is passed over, so the second changes; in the fourth
  // row the first qualifies and the second stays as it was.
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
  // Ids in a path such as "/shorts/" must have 11 characters, so the one with 10 is refused, while
  // "abc" from "v" passes. "videoseries" also has 11 characters but stands for an embedded
  // playlist, so it is refused by name.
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
  // The flag selects the largest thumbnail; without it the medium one is named.
  EXPECT_EQ(youtubeThumbnailUrl(link, true), QStringLiteral("https://i.ytimg.com/vi/dQw4w9WgXcQ/maxresdefault.jpg"));
  EXPECT_EQ(youtubeThumbnailUrl(QStringLiteral("https://example.com/")), std::nullopt);
}

// A probe that answers as scripted and records what it was asked.
class ScriptedProbe final : public UriLaunchProbe {
 public:
  enum class Answer { yes, no, fails };
  explicit ScriptedProbe(Answer answer) : answer_(answer) {}
  QCoro::Task<bool> canLaunch(QString uri) override {
    // Recorded before the answer is chosen, so a failing probe still shows what it was asked.
    asked.append(uri);
    // Since the function is a coroutine, the exception reaches whoever awaits the task, not the
    // caller of canLaunch.
    if (answer_ == Answer::fails) throw std::runtime_error("no launcher");
    co_return answer_ == Answer::yes;
  }
  QStringList asked;

 private:
  Answer answer_;
};

TEST(MayNameHostWith, RulesOutOnlyPlainTextWithoutTheMarker) {
  // False is a firm no, and true only means that the link has to be parsed properly. Escapes and
  // non-ASCII letters can turn into the marker once the host is decoded: %73 is "s", and the bytes
  // ef bd 93 are U+FF53, a full-width "s". Case is ignored as well.
  const struct {
    const char* text;
    bool may;
  } cases[] = {
      {"https://cdn.example.com/take.mp3", false},
      {"https://OPEN.SPOTIFY.COM/track/1", true},
      {"https://open.%73potify.com/track/1", true},
      {"https://\xef\xbd\x93potify.com/track/1", true},
  };
  for (const auto& c : cases) EXPECT_EQ(mayNameHostWith(QString::fromUtf8(c.text), u"spotify"), c.may) << c.text;
}

TEST(SpotifyDeepLinkUri, OpensTracksInTheAppOrOnTheWebAndOtherLinksAsTheyAre) {
  const QString track = QStringLiteral(" https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC?si=1 ");
  EXPECT_EQ(spotifyDeepLinkUri(track), QStringLiteral("spotify:track:4uLU6hMCjMI75M1A2tKUQC"));
  // The flag asks for the web page instead of the app URI, and the "?si=1" is dropped.
  EXPECT_EQ(spotifyDeepLinkUri(track, true), kTrackPage);
  // A link that is not a track is only trimmed and otherwise passed through.
  EXPECT_EQ(spotifyDeepLinkUri(QStringLiteral("  https://open.spotify.com/album/1DF  ")),
            QStringLiteral("https://open.spotify.com/album/1DF"));
  // The space in the host and the broken escape "%zz" keep this from being a URI at all.
  EXPECT_EQ(spotifyDeepLinkUri(QStringLiteral("http://exa mple.com/%zz")), std::nullopt);
  EXPECT_EQ(spotifyDeepLinkUri(QStringLiteral("   ")), std::nullopt);
}

TEST(YoutubeCanonicalUrl, GivesOneShortLinkForEveryFormOfAVideo) {
  const QString shortLink = QStringLiteral("https://youtu.be/dQw4w9WgXcQ");
  // Neither the host nor the extra parameters may show in the result, since the short link serves
  // as the shared key for a video.
  for (const char* link : {"https://youtu.be/dQw4w9WgXcQ?t=42", "https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=1",
                           "https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ"})
    EXPECT_EQ(youtubeCanonicalUrl(QString::fromUtf8(link)), shortLink) << link;
  EXPECT_EQ(youtubeCanonicalUrl(QStringLiteral("https://www.youtube.com/playlist?list=PL1")), std::nullopt);
}

TEST(LinkIdsInBuiltUrls, AreEncodedAsOneSegmentAndValidIdsStayUnchanged) {
  // Ids from a short link or "v" are not shape-checked: whatever they hold
  // stays inside its own segment of the URL built from them.
  EXPECT_EQ(youtubeCanonicalUrl(QStringLiteral("https://www.youtube.com/watch?v=a/b%3Fc%23d")),
            QStringLiteral("https://youtu.be/a%2Fb%3Fc%23d"));
  // Decoded, this id is "a/../x". Written out like that, it would become three path segments and
  // could name another address, so the slashes stay escaped.
  EXPECT_EQ(youtubeThumbnailUrl(QStringLiteral("https://youtu.be/a%2F..%2Fx")),
            QStringLiteral("https://i.ytimg.com/vi/a%2F..%2Fx/mqdefault.jpg"));
  // Decoded, the "?" in this id would begin a query and cut the id short.
  EXPECT_EQ(spotifyOEmbedLookupUrl(QStringLiteral("https://open.spotify.com/track/a%3Fb")),
            QStringLiteral("https://open.spotify.com/track/a%3Fb"));
  EXPECT_EQ(spotifyDeepLinkUri(QStringLiteral("https://open.spotify.com/track/a%2Fb"), true),
            QStringLiteral("https://open.spotify.com/track/a%2Fb"));
}

TEST(YoutubePlaylistId, ReadsOnlyPlaylistPagesOfTheMainDomainAndMusic) {
  // A watch page that carries a "list" counts as a video and not as a playlist. An empty "list",
  // the short-link host and a link without a scheme give none too.
  const struct {
    const char* link;
    std::optional<QString> id;
  } cases[] = {
      {"https://www.youtube.com/playlist?list=", std::nullopt},
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQ&list=PL1", std::nullopt},
      {"https://music.youtube.com/playlist?list=PL1", QStringLiteral("PL1")},
      {" https://m.youtube.com/playlist?list=PLx&si=2 ", QStringLiteral("PLx")},
      {"https://youtu.be/playlist?list=PL1", std::nullopt},
      {"www.youtube.com/playlist?list=PL1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(youtubePlaylistId(QString::fromUtf8(c.link)), c.id) << c.link;
}

TEST(YoutubeTitleArtistFrom, SplitsTheTitleOrCleansTheChannelName) {
  // The title is split at " - " only if there is text on both sides. "Song -" and " - Song"
  // therefore stay whole, and the artist comes from the channel name, less its "VEVO" or " -
  // Topic" ending. In the first row the split succeeds and the channel name is not used.
  const struct {
    std::optional<QString> author;
    std::optional<QString> title;
    YoutubeTitleArtist want;
  } cases[] = {
      {QStringLiteral("SomeVEVO"), QStringLiteral(" Artist - Song "), {u"Artist"_s, u"Song"_s}},
      {QStringLiteral(" Name - Topic "), QStringLiteral("Song"), {u"Name"_s, u"Song"_s}},
      {QStringLiteral("NameVEVO"), QStringLiteral("Song"), {u"Name"_s, u"Song"_s}},
      {QStringLiteral("Name"), QStringLiteral("Song -"), {u"Name"_s, u"Song -"_s}},
      {QStringLiteral("Name"), QStringLiteral(" - Song"), {u"Name"_s, u"- Song"_s}},
      {std::nullopt, std::nullopt, {QString(), QString()}},
  };
  for (const auto& c : cases) {
    const YoutubeTitleArtist got = youtubeTitleArtistFrom(c.author, c.title);
    // QString treats null and empty as equal, so the last row accepts either for the missing
    // values.
    EXPECT_EQ(got.artist, c.want.artist) << c.title.value_or(u"-"_s).toStdString();
    EXPECT_EQ(got.title, c.want.title) << c.title.value_or(u"-"_s).toStdString();
  }
}

TEST(ReferenceLaunchUri, OpensTracksInTheAppOnlyWhenTheProbeSaysYes) {
  const QString track = QStringLiteral("https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC");
  // One probe for each answer, so every recorded list belongs to a single call.
  ScriptedProbe yes(ScriptedProbe::Answer::yes);
  ScriptedProbe no(ScriptedProbe::Answer::no);
  ScriptedProbe fails(ScriptedProbe::Answer::fails);
  EXPECT_EQ(test::runTask(referenceLaunchUri(ReferenceLink::spotify, track, yes)),
            QStringLiteral("spotify:track:4uLU6hMCjMI75M1A2tKUQC"));
  EXPECT_EQ(yes.asked, QStringList{u"spotify:track:4uLU6hMCjMI75M1A2tKUQC"_s});
  // Without a handler for the app URI, the web link itself is returned.
  EXPECT_EQ(test::runTask(referenceLaunchUri(ReferenceLink::spotify, track, no)), track);
  // An exception from the probe counts as a no and does not reach the caller.
  EXPECT_EQ(test::runTask(referenceLaunchUri(ReferenceLink::spotify, track, fails)), track);
}

TEST(ReferenceLaunchUri, GivesNoneForLinksThatAreNoUriOrOfAnUnsafeScheme) {
  ScriptedProbe yes(ScriptedProbe::Answer::yes);
  // The scheme decides whatever the kind of link: file, smb and javascript give none, and the web
  // links come back trimmed.
  const struct {
    ReferenceLink kind;
    const char* link;
    std::optional<QString> uri;
  } cases[] = {
      {ReferenceLink::spotify, "http://exa mple.com/%zz", std::nullopt},
      {ReferenceLink::spotify, "file:///etc/passwd", std::nullopt},
      {ReferenceLink::spotify, "https://open.spotify.com/album/1DF",
       QStringLiteral("https://open.spotify.com/album/1DF")},
      {ReferenceLink::youtube, "file:///home/me/video.mp4", std::nullopt},
      {ReferenceLink::youtube, "smb://server/share/video", std::nullopt},
      {ReferenceLink::youtube, "javascript:alert(1)", std::nullopt},
      {ReferenceLink::youtube, " https://youtu.be/dQw4w9WgXcQ ", QStringLiteral("https://youtu.be/dQw4w9WgXcQ")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(test::runTask(referenceLaunchUri(c.kind, QString::fromUtf8(c.link), yes)), c.uri) << c.link;
  // Only a Spotify track has an app URI to ask about, so the probe, which would say yes, is left
  // alone for all these rows.
  EXPECT_TRUE(yes.asked.isEmpty());
}

TEST(SpotifySearchUris, EncodeTheTextAsOneUriComponent) {
  const SpotifySearchUris uris = spotifySearchUris(QStringLiteral("AC/DC & Friends #1?"));
  // The slash becomes %2F, which keeps the text in one path segment, and a space becomes %20,
  // since "+" stands for a space only in form-style queries.
  EXPECT_EQ(uris.app, QStringLiteral("spotify:search:AC%2FDC%20%26%20Friends%20%231%3F"));
  EXPECT_EQ(uris.web, QStringLiteral("https://open.spotify.com/search/AC%2FDC%20%26%20Friends%20%231%3F"));
}

TEST(XdgMimeUriLaunchProbe, AsksForTheSchemeHandlerWithFixedArgumentsAndNoShell) {
  test::TempDir dir;
  // The script below writes its arguments here. The shell's printf repeats its format for each
  // one, so the "|" after each shows where it ends.
  const QString argsFile = dir.file(QStringLiteral("args"));
  const QString answering =
      dir.write(QStringLiteral("answering"),
                QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" > '%1'\necho spotify.desktop\n").arg(argsFile).toUtf8());
  const QString silent = dir.write(QStringLiteral("silent"), "#!/bin/sh\nexit 0\n");
  for (const QString& script : {answering, silent})
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  XdgMimeUriLaunchProbe yes(answering);
  // The URI holds shell characters, but only its scheme may reach the command.
  EXPECT_TRUE(test::runTask(yes.canLaunch(QStringLiteral("spotify:track:1;$(touch x)"))));
  QFile args(argsFile);
  ASSERT_TRUE(args.open(QIODevice::ReadOnly));
  // Exactly three arguments, and nothing of the URI beyond "spotify".
  EXPECT_EQ(args.readAll(), QByteArray("query|default|x-scheme-handler/spotify|"));

  XdgMimeUriLaunchProbe emptyAnswer(silent);
  // The script exits with 0 but prints nothing: the printed handler is the answer, not the exit
  // code.
  EXPECT_FALSE(test::runTask(emptyAnswer.canLaunch(QStringLiteral("spotify:track:1"))));
  XdgMimeUriLaunchProbe missing(dir.file(QStringLiteral("not-installed")));
  // A program that cannot be started gives a plain no instead of an exception.
  EXPECT_FALSE(test::runTask(missing.canLaunch(QStringLiteral("spotify:track:1"))));
}

}  // namespace
