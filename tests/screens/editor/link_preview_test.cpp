/*
 * Checks the path from a link's text to its preview: recognising the link and cutting it to
 * canonical form, the preview available before a lookup, the one built from a lookup's answer, and
 * reading a link off the clipboard. Two in-memory fakes stand in for the metadata services. A test
 * fills their `known` tables, hands both to fetchLinkPreview and runs the returned task to its end
 * with runTask; a link missing from a table acts as a lookup that found nothing.
 */
#include "screens/editor/link_preview.h"

#include "core/stream.h"
#include "reference/spotify_metadata_service.h"
#include "reference/youtube_metadata_service.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QClipboard>
#include <QGuiApplication>
#include <QHash>

namespace qv {
namespace {

using test::runTask;

class LinkPreviewSpotify final : public SpotifyMetadataService {
 public:
  QHash<QString, SpotifyOEmbedMetadata> known;
  // Nothing is awaited here, so the lookup has its answer without any network or timer.
  QCoro::Task<std::optional<SpotifyOEmbedMetadata>> resolve(QString link) override {
    const auto at = known.constFind(link);
    if (at == known.constEnd()) co_return std::nullopt;
    const SpotifyOEmbedMetadata found = *at;
    co_return found;
  }
  void prefetch(const QStringList&) override {}
  // No value is ever added to the controller, so a listener hears of no resolved link.
  Stream<QSet<QString>> resolvedUrls() const override { return resolved_.stream(); }
  void sweep() override {}
  void dispose() override {}

 private:
  StreamController<QSet<QString>> resolved_;
};

class LinkPreviewYoutube final : public YoutubeMetadataService {
 public:
  QHash<QString, YoutubeOEmbedMetadata> known;
  QCoro::Task<std::optional<YoutubeOEmbedMetadata>> resolve(QString link) override {
    const auto at = known.constFind(link);
    if (at == known.constEnd()) co_return std::nullopt;
    const YoutubeOEmbedMetadata found = *at;
    co_return found;
  }
};

// The `&t=42` matters: canonicalLinkUrl drops it, while clipboardLinkFor has to hand it back.
const QString kWatch = u"https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=42"_qs;
const QString kShortYoutube = u"https://youtu.be/dQw4w9WgXcQ"_qs;
const QString kTrack = u"https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC"_qs;

TEST(LinkPreview, CanonicalLinkUrl) {
  struct Case {
    LinkPreviewKind kind;
    QString text;
    std::optional<QString> canonical;
  } cases[] = {
      {LinkPreviewKind::youtube, u"  "_qs + kWatch + u"\n"_qs, kShortYoutube},
      {LinkPreviewKind::youtube, u"hello"_qs, std::nullopt},
      {LinkPreviewKind::youtube, QString(), std::nullopt},
      {LinkPreviewKind::spotify, u" "_qs + kTrack + u"?si=abc "_qs, kTrack},
      {LinkPreviewKind::spotify, kWatch, std::nullopt},
      {LinkPreviewKind::spotify, u"hello"_qs, std::nullopt},
  };
  // Blanks around the link and its extra parameters go, and the watch form becomes the short one.
  // A link of the other service counts as no link, just like plain words or empty text.
  for (const Case& c : cases) EXPECT_EQ(canonicalLinkUrl(c.kind, c.text), c.canonical) << c.text.toStdString();
}

TEST(LinkPreview, InitialPreview_AYoutubeThumbnailBeforeTheLookup_NothingForSpotify) {
  const std::optional<LinkPreviewData> youtube = initialLinkPreview(LinkPreviewKind::youtube, kShortYoutube);
  ASSERT_TRUE(youtube);
  // An unset title means the lookup has not answered yet; once it has failed, the title is set but
  // empty.
  EXPECT_FALSE(youtube->title);
  EXPECT_TRUE(youtube->thumbnailUrl && youtube->thumbnailUrl->contains(u"dQw4w9WgXcQ"_qs));
  EXPECT_FALSE(initialLinkPreview(LinkPreviewKind::spotify, kTrack));
}

TEST(LinkPreview, FetchLinkPreview_SplitsYoutubeTitlesAndGivesAnEmptyTitleWhenUnknown) {
  LinkPreviewSpotify spotify;
  LinkPreviewYoutube youtube;
  spotify.known[kTrack] =
      SpotifyOEmbedMetadata{.url = kTrack, .title = u"Song"_qs, .thumbnailUrl = u"https://i/c.jpg"_qs};
  youtube.known[kShortYoutube] = YoutubeOEmbedMetadata{.title = u"Artist - Tune"_qs, .authorName = u"Chan"_qs};
  EXPECT_EQ(runTask(fetchLinkPreview(kTrack, LinkPreviewKind::spotify, spotify, youtube)),
            (LinkPreviewData{u"Song"_qs, std::nullopt, u"https://i/c.jpg"_qs}));
  const LinkPreviewData video = runTask(fetchLinkPreview(kShortYoutube, LinkPreviewKind::youtube, spotify, youtube));
  // "Artist - Tune" is divided at the dash, and the artist found there takes precedence over the
  // channel name "Chan" as subtitle.
  EXPECT_EQ(video.title, u"Tune"_qs);
  EXPECT_EQ(video.subtitle, u"Artist"_qs);
  EXPECT_TRUE(video.thumbnailUrl);
  spotify.known.clear();
  youtube.known.clear();
  // The title is an optional: it equals QString() only when it holds an empty string, so an unset
  // one would fail here.
  EXPECT_EQ(runTask(fetchLinkPreview(kTrack, LinkPreviewKind::spotify, spotify, youtube)).title, QString());
  const LinkPreviewData unknown = runTask(fetchLinkPreview(kShortYoutube, LinkPreviewKind::youtube, spotify, youtube));
  EXPECT_EQ(unknown.title, QString());
  EXPECT_FALSE(unknown.subtitle);
}

TEST(LinkPreview, ClipboardLinkFor_OnlyALinkOfTheKind) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  struct Case {
    QString clipboard;
    LinkPreviewKind kind;
    std::optional<QString> link;
  } cases[] = {
      {u" "_qs + kWatch + u" "_qs, LinkPreviewKind::youtube, kWatch},
      {kTrack, LinkPreviewKind::youtube, std::nullopt},
      {kTrack, LinkPreviewKind::spotify, kTrack},
      {u"   "_qs, LinkPreviewKind::spotify, std::nullopt},
      {u"[G]some chart\n[C]line"_qs, LinkPreviewKind::youtube, std::nullopt},
  };
  for (const Case& c : cases) {
    clipboard->setText(c.clipboard);
    EXPECT_EQ(runTask(clipboardLinkFor(c.kind)), c.link) << c.clipboard.toStdString();
  }
  // The clipboard belongs to the whole process, so text left on it would reach later tests.
  clipboard->clear();
}

}  // namespace
}  // namespace qv
