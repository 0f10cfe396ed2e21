/*
 * Checks the editor's text rules as plain functions, without a window or database. They turn chart
 * directives and stored values into pill labels and warnings, build a YouTube search, derive a
 * title from a file name, and move links found in a chart into the song's fields. The link test
 * chains two of them: harvestReferenceLinks() strips the chart, and applyReferenceHarvest()
 * decides which fields take the links.
 */
#include "screens/editor/song_edit_texts.h"
#include "import/chart_draft.h"

#include <gtest/gtest.h>
#include <QUrl>
#include <QUrlQuery>

namespace qv {
namespace {

TEST(SongEditTexts, PillLabelsAndWarnings) {
  EXPECT_EQ(tempoPillLabel(editorTempoText(u"{tempo: 120}"_qs, std::nullopt)), u"120 bpm"_qs);
  // A directive in the chart beats the stored 96, even when it isn't a number.
  const std::optional<QString> fast = editorTempoText(u"{tempo: fast}"_qs, 96);
  EXPECT_EQ(tempoPillLabel(fast), u"fast"_qs);
  EXPECT_EQ(tempoPillWarning(fast), u"Doesn't look like a valid tempo, but you can save it anyway"_qs);
  EXPECT_EQ(tempoPillLabel(editorTempoText(u"[G]la"_qs, 96)), u"96 bpm"_qs);
  // An empty directive still counts as present, so the stored 96 is not used and the pill shows
  // its bare name.
  EXPECT_EQ(tempoPillLabel(editorTempoText(u"{tempo: }"_qs, 96)), u"Tempo"_qs);
  EXPECT_FALSE(tempoPillWarning(editorTempoText(u"{tempo: 120}"_qs, std::nullopt)));

  // The key follows the same order as the tempo: directive first, then the stored key, with an
  // empty directive hiding the latter.
  const std::optional<QString> odd = editorKeyText(u"{key: X}"_qs, u"G"_qs, ChordNotation::standard);
  EXPECT_EQ(keyPillLabel(odd), u"Key X"_qs);
  // The warning is given the key as stored, while the label takes the text converted for display.
  EXPECT_EQ(keyPillWarning(storageKeyText(u"{key: X}"_qs, std::nullopt)),
            u"Doesn't look like a standard key, but you can save it anyway"_qs);
  EXPECT_EQ(keyPillLabel(editorKeyText(u"{key: }"_qs, u"G"_qs, ChordNotation::standard)), u"Key"_qs);
  // Without a directive the stored Bb is used and shown the German way, as B.
  EXPECT_EQ(keyPillLabel(editorKeyText(QString(), u"Bb"_qs, ChordNotation::german)), u"Key B"_qs);
  EXPECT_FALSE(keyPillWarning(u"F#m"_qs));

  EXPECT_EQ(capoPillLabel(3), u"Capo 3"_qs);
  EXPECT_EQ(capoPillLabel(0), u"Capo"_qs);
  EXPECT_EQ(tagsPillLabel(u"a, , b"_qs), u"2 tags"_qs);
  EXPECT_EQ(tagsPillLabel(u" a "_qs), u"1 tag"_qs);
  EXPECT_EQ(tagsPillLabel(u" , "_qs), u"Tags"_qs);
  EXPECT_EQ(editorTopBarTitle(QString(), false), u"New Song"_qs);
  EXPECT_EQ(editorTopBarTitle(u"  "_qs, true), u"Edit Song"_qs);
  // A tab inside the title becomes a space in the heading.
  EXPECT_EQ(editorTopBarTitle(u"Blue\tMoon"_qs, true), u"Blue Moon"_qs);
}

TEST(SongEditTexts, YoutubeSearchQueryDropsNotesAndKeepsTheQueryIntact) {
  // The bracketed guest note and the part after the dash are dropped, then the remaining words are
  // joined with single spaces.
  EXPECT_EQ(youtubeSearchQuery(u"Band (feat. Guest)"_qs, u"Song - Remastered 2011"_qs), u"Band Song"_qs);
  EXPECT_EQ(youtubeSearchQuery(u"  "_qs, u"Song (ft Other) - Live at Home"_qs), u"Song"_qs);
  EXPECT_EQ(youtubeSearchQuery(u"A   B"_qs, QString()), u"A B"_qs);
  const QUrl address(youtubeSearchAddress(u"AC/DC & Friends #1?"_qs));
  EXPECT_EQ(address.path(), u"/results"_qs);
  const QUrlQuery query(address);
  // An unescaped & would start a second item and an unescaped # would end the query. One item with
  // the full text shows that both were encoded.
  EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 1);
  EXPECT_EQ(query.queryItemValue(u"search_query"_qs, QUrl::FullyDecoded), u"AC/DC & Friends #1?"_qs);
}

TEST(SongEditTexts, TitleFromAFileName) {
  // Only the last extension goes. A leading dot, as in the next line, doesn't start one.
  EXPECT_EQ(titleFromFileName(u"My Song.final.pdf"_qs), u"My Song.final"_qs);
  EXPECT_EQ(titleFromFileName(u".hidden"_qs), u".hidden"_qs);
  EXPECT_EQ(titleFromFileName(u" Plain "_qs), u"Plain"_qs);
}

TEST(SongEditTexts, HarvestedLinksFillEmptyFieldsAndNameTheirConflicts) {
  const QString track = u"https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC"_qs;
  const QString other = u"https://open.spotify.com/track/7ouMYWpwJ422jRcDASZB7P"_qs;
  const QString video = u"https://www.youtube.com/watch?v=dQw4w9WgXcQ"_qs;
  // The field before and after the harvest, with the message the user gets; an empty message means
  // there was no conflict.
  struct Case {
    QString chart;
    std::optional<QString> spotifyField;
    std::optional<QString> spotifyAfter;
    QString message;
  };
  // The second row shows that a field of blanks counts as empty. In the last row a video link
  // under x_audio is removed from the chart but put in no field, so only the message tells of it.
  const Case cases[] = {
      {u"{x_spotify: "_qs + track + u"}\n[G]la"_qs, std::nullopt, track, QString()},
      {u"{x_spotify: "_qs + track + u"}\n[G]la"_qs, u"  "_qs, track, QString()},
      {u"{x_spotify: "_qs + track + u"}\n[G]la"_qs, other, other,
       u"Removed {x_spotify} - this song already has a Spotify link."_qs},
      {u"{x_audio: "_qs + video + u"}\n[G]la"_qs, std::nullopt, std::nullopt,
       u"Removed {x_audio} - a YouTube or Spotify link belongs on its own button, not the Audio URL."_qs},
  };
  for (const Case& c : cases) {
    const ReferenceLinkHarvest harvest = harvestReferenceLinks(c.chart);
    ASSERT_TRUE(harvest.changed) << c.chart.toStdString();
    EXPECT_FALSE(harvest.text.contains(u"{x_"_qs));
    const HarvestOutcome outcome = applyReferenceHarvest(harvest, c.spotifyField, std::nullopt, std::nullopt);
    EXPECT_EQ(outcome.spotifyUrl, c.spotifyAfter) << c.chart.toStdString();
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_FALSE(outcome.audioUrl);
  }
}

}  // namespace
}  // namespace qv
