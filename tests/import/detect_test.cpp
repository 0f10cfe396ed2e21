/*
 * Checks which format the import detector picks for a pasted text, and how sure it may be of that
 * pick. The first test runs a table of texts through detectFormat, with rows that fit more than
 * one shape to pin which shape wins. The second narrows in on the OnSong field search that can end
 * early, and the third splits the formats into confident and unsure. The tests share constant text
 * and keep no state, so they can run in any order.
 */
#include "import/detect.h"

#include "reference/reference_hosts.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Turns a format into a word so that a failed comparison prints names. There is no default case,
// which lets a compiler that checks enum switches point at a missing enumerator.
const char* formatName(DetectedFormat format) {
  switch (format) {
    case DetectedFormat::ultimateGuitar: return "ultimateGuitar";
    case DetectedFormat::onSong: return "onSong";
    case DetectedFormat::genius: return "genius";
    case DetectedFormat::chordPro: return "chordPro";
    case DetectedFormat::spotifyLink: return "spotifyLink";
    case DetectedFormat::youtubeLink: return "youtubeLink";
    case DetectedFormat::youtubePlaylist: return "youtubePlaylist";
    case DetectedFormat::plainText: return "plainText";
    case DetectedFormat::empty: return "empty";
  }
  return "?";
}

// Ends in a line break so that copies can be added up into consecutive tab lines: four make a tab
// chart, three stay plain text.
const QString kTab = QStringLiteral("e|---0---|\n");

TEST(DetectFormat, ClassifiesEachShapeInTheFixedOrder) {
  const QString shortLink =
      QStringLiteral("https://") + kYoutubeShortLinkHost.toString() + QStringLiteral("/dQw4w9WgXcQ");
  // One chord line over one lyric line, closed by a line break so that a second pair can follow.
  // One pair alone is plain text, two are a chord chart, and a {title: X} line above two pairs
  // turns them into ChordPro.
  const QString pairs = QStringLiteral("G       C\nWalking down the road\n");
  const struct {
    QString text;
    DetectedFormat format;
  } cases[] = {
      {QString(), DetectedFormat::empty},
      {QStringLiteral(" \n\t "), DetectedFormat::empty},
      {QStringLiteral("spotify:track:AAAAAAAAAAAAAAAAAAAAAA"), DetectedFormat::spotifyLink},
      {QStringLiteral("spotify:track:AAAAAAAAAAAAAAAAAAAAAA now"), DetectedFormat::plainText},
      {QStringLiteral("  ") + shortLink + QStringLiteral("\n"), DetectedFormat::youtubeLink},
      {QStringLiteral("https://") + kYoutubeWebHost.toString() + QStringLiteral("/playlist?list=PL1"),
       DetectedFormat::youtubePlaylist},
      {QStringLiteral("{title: X}\n") + pairs + QStringLiteral("D       G\nSinging all the way"),
       DetectedFormat::chordPro},
      {QStringLiteral("Song\nBand\nKey: G\n\n[G]Words"), DetectedFormat::onSong},
      // Not by the header test (a third free line), by the anywhere test.
      {QStringLiteral("a\nb\nc\nKey: G"), DetectedFormat::onSong},
      {pairs, DetectedFormat::plainText},
      {pairs + QStringLiteral("D       G\nSinging all the way"), DetectedFormat::ultimateGuitar},
      {kTab + kTab + kTab + kTab, DetectedFormat::ultimateGuitar},
      {kTab + kTab + kTab, DetectedFormat::plainText},
      {QStringLiteral("[Verse 1]\nFirst line\n[Chorus]\nChorus line"), DetectedFormat::genius},
      {QStringLiteral("[G]\n[N.C.]\nwords here"), DetectedFormat::plainText},
      {QStringLiteral("Walking [G]down the road"), DetectedFormat::plainText},
      {QStringLiteral("[G]Walking down\n[C]the road"), DetectedFormat::chordPro},
      {QStringLiteral("[G]Walking down\nChorus:\n[C]the road"), DetectedFormat::onSong},
      {QStringLiteral("Song\nBand\n[G]Words\n[C]More"), DetectedFormat::onSong},
      // Two labels and a single chord/lyric pair: the Genius test comes
      // before the anywhere and bracket tests.
      {QStringLiteral("[Verse 1]\nG       C\nWalking down the road\n\n[Chorus]\nD"), DetectedFormat::genius},
      {QStringLiteral("a\rb\rc\rKey: G"), DetectedFormat::onSong},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(formatName(detectFormat(c.text)), formatName(c.format)) << c.text.toStdString();
  }
}

TEST(DetectFormat, HeaderFieldSearchStopsAtTheThirdFreeLine) {
  // The field sits behind three free lines: the header search (second argument true) gives up at
  // "c", while the search of the whole list reaches it.
  const QStringList late = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("Key: G")};
  EXPECT_FALSE(hasOnSongMetadataField(late, true));
  EXPECT_TRUE(hasOnSongMetadataField(late));
  // An empty 'Book:' line before a field is passed over; other keys go on.
  EXPECT_TRUE(hasOnSongMetadataField(
      {QStringLiteral("Song"), QStringLiteral("Book:"), QStringLiteral("Album: X"), QStringLiteral("Capo: 2")}, true));
  // Each of these between the title and the field ends the header: a blank line, a section label,
  // a line with a bracketed chord and a line of bare chords.
  for (const char* stop : {"", "Verse 1:", "[G]Go", "G C"}) {
    EXPECT_FALSE(
        hasOnSongMetadataField({QStringLiteral("Song"), QString::fromUtf8(stop), QStringLiteral("Key: G")}, true))
        << stop;
  }
}

TEST(DetectFormat, OnlyPlainTextAndEmptyAreUnsure) {
  // These seven and the two below make up the nine formats formatName knows. A new format has to
  // be added to one side by hand.
  for (const DetectedFormat format :
       {DetectedFormat::ultimateGuitar, DetectedFormat::onSong, DetectedFormat::genius, DetectedFormat::chordPro,
        DetectedFormat::spotifyLink, DetectedFormat::youtubeLink, DetectedFormat::youtubePlaylist}) {
    EXPECT_TRUE(isConfidentlyDetected(format)) << formatName(format);
  }
  EXPECT_FALSE(isConfidentlyDetected(DetectedFormat::plainText));
  EXPECT_FALSE(isConfidentlyDetected(DetectedFormat::empty));
}

}  // namespace
