/*
 * Checks how imported text of a detected format becomes a SongDraft, first from the text alone and
 * then with looked-up metadata. The early tests call buildChartDraft and harvestReferenceLinks
 * directly and compare fields, remaining text and rejected directive names. The later ones run
 * resolveChartDraft as a coroutine through runTask, handing it two in-memory metadata services. A
 * test has to put its links into a service's map before resolving, because a link missing from the
 * map yields no metadata.
 */
#include "import/chart_draft.h"
#include "import/import_hosts.h"
#include "import/joined_lines.h"
#include "import/onsong.h"
#include "reference/reference_hosts.h"
#include "reference/spotify_metadata_service.h"
#include "reference/youtube_metadata_service.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QHash>

using namespace qv;
using namespace qv::test;

namespace {

// Nothing is inserted between host and rest, so rest has to bring its own leading slash, as in
// "/track/t1".
QString https(QStringView host, const QString& rest) { return QStringLiteral("https://") + host.toString() + rest; }

TEST(ChartDraft, ReadsTheFieldsOfAChordProChart) {
  const SongDraft draft = buildChartDraft(
      DetectedFormat::chordPro, joined({"{title: Morning Song}", "{st: Example Band}", "{key: G}", "{tempo: 96}",
                                        "{duration: 3:45}", "[G]Walking down the road"}));
  EXPECT_EQ(draft.title, QStringLiteral("Morning Song"));
  EXPECT_EQ(draft.artist, QStringLiteral("Example Band"));
  EXPECT_EQ(draft.key, QStringLiteral("G"));
  EXPECT_EQ(draft.tempo, 96);
  // 3:45 is read as minutes and seconds: 3 * 60 + 45 = 225.
  EXPECT_EQ(draft.durationSeconds, 225);
  EXPECT_FALSE(draft.structureChanged);
}

// The whole value has to parse as one integer: a sign or a 0x prefix is accepted, trailing words
// are not. Negative numbers pass through without a range check. 9223372036854775807 is the largest
// qint64, so one more gives nothing instead of wrapping. 0x10000000000000000 is 2^64, which would
// turn into 0 if just the low 64 bits were kept.
TEST(ChartDraft, TempoIsAnIntegerLiteralOrNothing) {
  const struct {
    const char* tempo;
    std::optional<qint64> value;
  } cases[] = {{"96", 96},
               {"+96", 96},
               {"0x60", 96},
               {"-5", -5},
               {"fast", std::nullopt},
               {"120 bpm", std::nullopt},
               {"0x", std::nullopt},
               {"9223372036854775807", std::numeric_limits<qint64>::max()},
               {"-9223372036854775808", std::numeric_limits<qint64>::min()},
               {"9223372036854775808", std::nullopt},
               {"0x10000000000000000", std::nullopt},
               {"99999999999999999999999", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tempo);
    const QString chart = QStringLiteral("{title: T}\n{tempo: ") + QString::fromUtf8(c.tempo) + u'}';
    EXPECT_EQ(buildChartDraft(DetectedFormat::chordPro, chart).tempo, c.value);
  }
}

TEST(ReferenceLinks, InvalidLinksAreRemovedAndRejectedInDirectiveOrder) {
  const ReferenceLinkHarvest harvest =
      harvestReferenceLinks(joined({"{title: T}", "{x_audio: ftp://host/a.mp3}", "{x_youtube: not a link}",
                                    "{x_spotify: spotify:nothing}", "{x_audio: }", "Words"}));
  // The removal turns the expected text into the title followed by "Words", so the blank x_audio
  // line has to vanish along with the three invalid ones.
  EXPECT_EQ(harvest.text, joined({"{title: T}", "{x_audio: }", "Words"}).remove(QStringLiteral("{x_audio: }\n")));
  EXPECT_TRUE(harvest.changed);
  // The chart has audio, youtube, spotify from top to bottom, yet the list expects spotify,
  // youtube, audio: it does not follow the order of appearance.
  EXPECT_EQ(harvest.rejected,
            (QStringList{QStringLiteral("x_spotify"), QStringLiteral("x_youtube"), QStringLiteral("x_audio")}));
  EXPECT_EQ(harvest.audioUrl, std::nullopt);

  // A directive with an empty value is removed without being reported, unlike one whose value is a
  // bad link.
  const ReferenceLinkHarvest blank = harvestReferenceLinks(joined({"{title: T}", "{x_audio: }", "Words"}));
  EXPECT_EQ(blank.text, joined({"{title: T}", "Words"}));
  EXPECT_TRUE(blank.rejected.isEmpty());
}

// The same kind of bad link stands inside and after the tab block. Just the one after it goes, and
// since it was the last line, the line break before it goes too.
TEST(ReferenceLinks, DirectivesInsideATabBlockStay) {
  const QString chart = joined({"{start_of_tab}", "{x_youtube: not a link}", "{end_of_tab}", "{x_youtube: x}"});
  const ReferenceLinkHarvest harvest = harvestReferenceLinks(chart);
  EXPECT_EQ(harvest.text, joined({"{start_of_tab}", "{x_youtube: not a link}", "{end_of_tab}"}));
}

TEST(ReferenceLinks, AChartWithoutTheMarkerComesBackTheSame) {
  // The hyphen is what keeps X-audio from matching x_audio. The capital letter would not, as
  // X_SPOTIFY is still recognised in a test below.
  const QString chart = QStringLiteral("{title: T}\n{X-audio: x}\n[G]Words");
  const ReferenceLinkHarvest harvest = harvestReferenceLinks(chart);
  EXPECT_EQ(harvest.text, chart);
  EXPECT_FALSE(harvest.changed);
  EXPECT_TRUE(harvest.rejected.isEmpty());
}

TEST(ReferenceLinks, OnlyHttpAudioLinksWithAHostAndAtMost2048CharactersPass) {
  const QString base = QStringLiteral("https://example.org/");
  const struct {
    QString link;
    bool kept;
  } cases[] = {{base + QStringLiteral("a.mp3"), true},           {QStringLiteral("ftp://example.org/a.mp3"), false},
               {QStringLiteral("https:///a.mp3"), false},        {QStringLiteral("javascript:alert(1)"), false},
               {base + QString(2048 - base.size(), u'a'), true}, {base + QString(2049 - base.size(), u'a'), false}};
  for (const auto& c : cases) {
    // Cut to 40 characters so that a failure in the 2048-character rows does not flood the log.
    SCOPED_TRACE(c.link.left(40).toStdString());
    const ReferenceLinkHarvest harvest = harvestReferenceLinks(QStringLiteral("{x_audio: ") + c.link + u'}');
    EXPECT_EQ(harvest.audioUrl.has_value(), c.kept);
    // Ties the two results together: a link is either kept or reported, never dropped silently.
    EXPECT_EQ(harvest.rejected.isEmpty(), c.kept);
  }
}

TEST(ReferenceLinks, ASpotifyTrackUriGivesTheCanonicalLookupLink) {
  // The directive name matches in capitals, and the track URI is rewritten as a web link so that
  // later lookups get one form. With its one line harvested, the chart text ends up empty.
  const ReferenceLinkHarvest harvest = harvestReferenceLinks(QStringLiteral("{X_SPOTIFY: spotify:track:abc123}"));
  EXPECT_EQ(harvest.spotifyUrl, https(kSpotifyWebHost, QStringLiteral("/track/abc123")));
  EXPECT_EQ(harvest.text, QString());
}

TEST(ChartDraft, EachFormatGoesThroughItsConverter) {
  // Title and artist come from the position of the first two lines, while key and tempo come from
  // labelled lines. The brackets around the key's G must not reach the draft.
  const QString onSong = joined({"Morning Song", "Example Band", "Key: [G]", "Tempo: 96", "Album: Example Songs", "",
                                 "Verse 1:", "[G]Walking down the [D]road", "Chorus:", "[C]Sing it loud"});
  const SongDraft fromOnSong = buildChartDraft(DetectedFormat::onSong, onSong);
  EXPECT_EQ(fromOnSong.title, QStringLiteral("Morning Song"));
  EXPECT_EQ(fromOnSong.artist, QStringLiteral("Example Band"));
  EXPECT_EQ(fromOnSong.key, QStringLiteral("G"));
  EXPECT_EQ(fromOnSong.tempo, 96);
  EXPECT_FALSE(fromOnSong.structureChanged);
  EXPECT_EQ(fromOnSong.chordPro, convertOnSongToChordPro(onSong));
  // The comparison above has the same converter on both sides, so this fixed count is what notices
  // a change in the converter's own output.
  EXPECT_EQ(fromOnSong.chordPro.count(u'\n'), 11);

  // Text in this format is not searched for metadata: the title and x_spotify directives would be
  // read in a ChordPro chart, but here both leave their fields unset.
  const QString genius = QStringLiteral("[Verse 1]\n{title: Not Read}\n{x_spotify: spotify:track:abc}\nFirst line");
  const SongDraft fromGenius = buildChartDraft(DetectedFormat::genius, genius);
  EXPECT_EQ(fromGenius.title, QString());
  EXPECT_EQ(fromGenius.artist, QString());
  EXPECT_EQ(fromGenius.spotifyUrl, std::nullopt);

  const QString playlist = https(kYoutubeWebHost, QStringLiteral("/playlist?list=PL1"));
  SongDraft expectedPlaylist;
  expectedPlaylist.youtubeUrl = playlist;
  // Comparing whole drafts also proves that no other field is filled, chordPro included. The
  // surrounding spaces and the line break must not end up in the link.
  EXPECT_EQ(buildChartDraft(DetectedFormat::youtubePlaylist, QStringLiteral("  ") + playlist + u'\n'),
            expectedPlaylist);

  EXPECT_EQ(buildChartDraft(DetectedFormat::empty, QStringLiteral("  ")), emptySongDraft());
  EXPECT_EQ(emptySongDraft(), SongDraft());
}

TEST(ChartDraft, PlainLyricsAreStructuredAndOtherTextBecomesATabBlock) {
  const QString lyrics = joined({"Amazing grace how sweet the sound", "That saved a wretch like me"});
  const SongDraft structured = buildChartDraft(DetectedFormat::plainText, lyrics);
  // Trimmed because the comparison is about the words, not about how the output is terminated.
  EXPECT_EQ(structured.chordPro.trimmed(), lyrics);
  EXPECT_FALSE(structured.structureChanged);

  const QString tab = QStringLiteral("{start_of_tab}\nG C\nWalking down the road\n{end_of_tab}\n");
  // A chord line over a lyric puts the text into a tab block unchanged, so the chords keep their
  // columns. The wrapping alone does not count as a structure change.
  const SongDraft block = buildChartDraft(DetectedFormat::plainText, joined({"G C", "Walking down the road"}));
  EXPECT_EQ(block.chordPro, tab);
  EXPECT_FALSE(block.structureChanged);
  EXPECT_EQ(block.title, QString());

  // The page line is dropped, which leaves the same block as before. The flag is now set because a
  // line of the input was lost.
  const SongDraft cleaned =
      buildChartDraft(DetectedFormat::plainText, joined({"Page 2 of 3", "G C", "Walking down the road"}));
  EXPECT_EQ(cleaned.chordPro, tab);
  EXPECT_TRUE(cleaned.structureChanged);
}

// Metadata from a map of links; unknown links have none.
class MapSpotifyMetadata final : public SpotifyMetadataService {
 public:
  // Keyed by the exact link string, so a test must insert the same spelling that the resolver will
  // ask for.
  QHash<QString, SpotifyOEmbedMetadata> known;
  // The link is taken by value, so the coroutine frame owns it for as long as the task lives.
  // There is no co_await inside, so the lookup waits for nothing.
  QCoro::Task<std::optional<SpotifyOEmbedMetadata>> resolve(QString link) override {
    auto at = known.constFind(link);
    if (at == known.constEnd()) co_return std::nullopt;
    co_return *at;
  }
  void prefetch(const QStringList&) override {}
  // Nothing adds to the controller, so a listener receives no resolved links from this service.
  Stream<QSet<QString>> resolvedUrls() const override { return resolved_.stream(); }
  void sweep() override {}
  void dispose() override {}

 private:
  StreamController<QSet<QString>> resolved_;
};

class MapYoutubeMetadata final : public YoutubeMetadataService {
 public:
  // Same contract as the Spotify map: exact links, filled before the resolve call.
  QHash<QString, YoutubeOEmbedMetadata> known;
  QCoro::Task<std::optional<YoutubeOEmbedMetadata>> resolve(QString link) override {
    auto at = known.constFind(link);
    if (at == known.constEnd()) co_return std::nullopt;
    co_return *at;
  }
};

TEST(ResolveChartDraft, ASpotifyTitleSuggestsAYoutubeSearch) {
  MapSpotifyMetadata spotify;
  MapYoutubeMetadata youtube;
  const QString titled = https(kSpotifyWebHost, QStringLiteral("/track/t1"));
  const QString untitled = https(kSpotifyWebHost, QStringLiteral("/track/t2"));
  spotify.known.insert(titled, SpotifyOEmbedMetadata{titled, QStringLiteral("Morning Song")});
  // This link is known but has no title, which is a different case from a link missing in the map.
  // The search suggestion depends on the title, not on metadata being found.
  spotify.known.insert(untitled, SpotifyOEmbedMetadata{untitled});

  const SongDraft found = runTask(resolveChartDraft(DetectedFormat::spotifyLink, titled, spotify, youtube));
  EXPECT_EQ(found.title, QStringLiteral("Morning Song"));
  EXPECT_EQ(found.spotifyUrl, titled);
  EXPECT_TRUE(found.suggestYoutubeSearch);

  const SongDraft none = runTask(resolveChartDraft(DetectedFormat::spotifyLink, untitled, spotify, youtube));
  EXPECT_EQ(none.title, QString());
  EXPECT_FALSE(none.suggestYoutubeSearch);
}

// The first row takes the artist from the part of the title before the dash and ignores the
// channel name. The other two have no dash in the title, so the artist comes from the channel with
// " - Topic" or "VEVO" cut off.
TEST(ResolveChartDraft, AYoutubeTitleIsSplitIntoArtistAndTitle) {
  MapSpotifyMetadata spotify;
  MapYoutubeMetadata youtube;
  const struct {
    const char* title;
    const char* author;
  } cases[] = {{"Example Band - Morning Song", "Some Channel"},
               {"Morning Song", "Example Band - Topic"},
               {"Morning Song", "Example BandVEVO"}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.author);
    // Counting up gives each row its own link, /vid1abcdef and then /vid2abcdef, so no row can
    // pick up the metadata of an earlier one.
    const QString link = https(kYoutubeShortLinkHost, QStringLiteral("/vid%1abcdef").arg(++n));
    youtube.known.insert(link, YoutubeOEmbedMetadata{QString::fromUtf8(c.title), QString::fromUtf8(c.author)});
    const SongDraft draft = runTask(resolveChartDraft(DetectedFormat::youtubeLink, link, spotify, youtube));
    EXPECT_EQ(draft.artist, QStringLiteral("Example Band"));
    EXPECT_EQ(draft.title, QStringLiteral("Morning Song"));
  }
}

}  // namespace
