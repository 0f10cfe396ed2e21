/*
 * Pins down the text and file names an export produces. Cleaning turns a title into a usable stem,
 * and the unique-name functions add a counter when the name is taken. Merging puts a song's stored
 * fields in front of its chart as directives; the tests compare the exact text and also feed it
 * back through the chart import. The clipboard variant adds a marker line that
 * isOwnClipboardExport looks for.
 */
#include "export/filename.h"
#include "export/metadata_merge.h"
#include "import/chart_draft.h"
#include "records/song.h"
#include "reference/reference_hosts.h"
#include "support/qt_printers.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QFile>

using namespace qv;
using namespace qv::test;

namespace {

TEST(SanitizeFilename, ForbiddenCharactersAndTrailingDotsGo) {
  // Each forbidden or control character becomes one underscore, while trailing dots and spaces are
  // removed together: "Song. ." loses the dot, the space and the other dot. A name with nothing
  // left becomes Untitled.
  const struct {
    QString in;
    QString out;
  } cases[] = {{QStringLiteral("/:"), QStringLiteral("__")},
               {QStringLiteral(" . . "), QStringLiteral("Untitled")},
               {QStringLiteral(".."), QStringLiteral("Untitled")},
               {QStringLiteral("Song. ."), QStringLiteral("Song")},
               {QStringLiteral(".hidden"), QStringLiteral(".hidden")},
               {QStringLiteral("a\tb"), QStringLiteral("a_b")},
               {QStringLiteral("a\\b<c>d\"e|f?g*h"), QStringLiteral("a_b_c_d_e_f_g_h")},
               {QString(QChar(u'\0')) + QStringLiteral("x"), QStringLiteral("_x")},
               {QString(), QStringLiteral("Untitled")}};
  for (const auto& c : cases) EXPECT_EQ(sanitizeFilename(c.in), c.out) << c.in.toStdString();
}

TEST(SanitizeFilename, ALongNameIsCutAtACodePointToFitTheFileSystem) {
  const QString cjk = QString(120, QChar(0x6B4C));  // 360 UTF-8 bytes
  const QString stem = sanitizeFilename(cjk);
  // The limit is 240 UTF-8 bytes: 80 characters of 3 bytes here, and 60 of the 61 four-byte emoji
  // below.
  EXPECT_EQ(stem.toUtf8().size(), 240);
  const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xB8").repeated(61);  // 244 bytes
  EXPECT_EQ(sanitizeFilename(emoji).toUtf8().size(), 240);
  // Cutting at 240 bytes leaves the dot at the end, so trailing dots must be removed after the
  // cut, which gives 239.
  EXPECT_EQ(sanitizeFilename(QString(239, u'a') + QStringLiteral(". b")), QString(239, u'a'));

  // The shortened stem is already taken, so a counter is needed as well: 240 bytes plus " (2)" and
  // ".cho" make 248, still below the usual 255-byte limit.
  QSet<QString> used{cjk.left(80) + QStringLiteral(".cho")};
  const QString name = uniqueFilename(cjk, used);
  TempDir dir;
  QFile file(dir.file(name));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
  EXPECT_EQ(file.write("{title: x}\n"), 11);
}

TEST(UniqueFilename, CountsPastUsedNamesIgnoringLetterCase) {
  QSet<QString> used{QStringLiteral("SONG.cho")};
  EXPECT_EQ(uniqueFilename(QStringLiteral("Song"), used), QStringLiteral("Song (2).cho"));
  used.insert(QStringLiteral("song (2).cho"));
  EXPECT_EQ(uniqueFilename(QStringLiteral("Song"), used), QStringLiteral("Song (3).cho"));
  EXPECT_EQ(uniqueFilename(QStringLiteral("Other"), used), QStringLiteral("Other.cho"));
  // Case is ignored beyond ASCII too, and a name counts as used only as a whole, so Song.cho.bak
  // doesn't block Song.cho.
  EXPECT_EQ(uniqueFilename(QStringLiteral("Ärger"), {QStringLiteral("äRGER.cho")}), QStringLiteral("Ärger (2).cho"));
  EXPECT_EQ(uniqueFilename(QStringLiteral("Song"), {QStringLiteral("Song.cho.bak")}), QStringLiteral("Song.cho"));
  EXPECT_EQ(uniqueSetlistFolderName(QStringLiteral("Live"), {QStringLiteral("Live")}), QStringLiteral("Live (2)"));
}

Song songWith(const QString& chart) {
  Song song;
  song.title = QStringLiteral("Morning Song");
  song.artist = QStringLiteral("Example Band");
  song.songKey = QStringLiteral("G");
  song.tempo = 96;
  song.chordproBody = chart;
  return song;
}

TEST(MergeMetadataForExport, HeadsTheChartWithTheFieldsItLacks) {
  // The chart's own title wins over the stored one; only the three missing fields are added.
  EXPECT_EQ(mergeMetadataForExport(songWith(QStringLiteral("{title: Other}\n[G]Words"))),
            QStringLiteral("{artist: Example Band}\n{key: G}\n{tempo: 96}\n\n{title: Other}\n[G]Words"));

  Song tempoOnly;
  tempoOnly.songKey = QString();
  tempoOnly.tempo = 80;
  tempoOnly.chordproBody = QStringLiteral("Words");
  EXPECT_EQ(mergeMetadataForExport(tempoOnly), QStringLiteral("{tempo: 80}\n\nWords"));

  // All four fields are present, so the text must come back unchanged, mixed line endings and
  // spaces included.
  const QString complete = QStringLiteral("{title: A}\r\n{artist: B}\n{key: C}\n{tempo: 1}\n  [G]x \n");
  Song known = songWith(complete);
  known.spotifyUrl = QString();
  EXPECT_EQ(mergeMetadataForExport(known), complete);
}

TEST(MergeMetadataForExport, AnExportImportsBackToTheSameFields) {
  Song song = songWith(QStringLiteral("[G]Walking down the [D]road"));
  song.spotifyUrl = QStringLiteral("https://") + kSpotifyWebHost.toString() + QStringLiteral("/track/abc123");
  song.youtubeUrl = QStringLiteral("https://") + kYoutubeShortLinkHost.toString() + QStringLiteral("/dQw4w9WgXcQ");
  song.audioUrl = QStringLiteral("https://example.org/a.mp3");

  const SongDraft draft = buildChartDraft(DetectedFormat::chordPro, mergeMetadataForExport(song));

  EXPECT_EQ(draft.title, song.title);
  EXPECT_EQ(draft.artist, song.artist);
  EXPECT_EQ(draft.key, song.songKey);
  EXPECT_EQ(draft.tempo, song.tempo);
  EXPECT_EQ(draft.spotifyUrl, song.spotifyUrl);
  EXPECT_EQ(draft.youtubeUrl, song.youtubeUrl);
  EXPECT_EQ(draft.audioUrl, song.audioUrl);
}

TEST(ClipboardExport, IsMarkedByItsFirstLine) {
  const QString text = mergeMetadataForClipboardExport(songWith(QStringLiteral("Words")));
  EXPECT_TRUE(text.startsWith(QStringLiteral("# Quorvella chart-view clipboard export\n{title: Morning Song}")));
  // Blank lines before the marker are skipped, but other text there means the export isn't
  // recognised.
  EXPECT_TRUE(isOwnClipboardExport(QStringLiteral("\n  \n") + text));
  EXPECT_FALSE(isOwnClipboardExport(QStringLiteral("Words\n") + text));
}

}  // namespace
