/*
 * Runs a table of sample songs through the detector and the converters and checks both exact
 * results and rules that hold across all samples. Each row pairs an input with its format and the
 * output of the converter chosen for that format. The later tests reuse the inputs with a list of
 * all converters, so that line ends, a trailing break, a second pass and parallel runs are tried
 * on texts a converter was not made for as well. Two longer fixture texts join some of these tests
 * without a full expected output. Both tables are built once on first use and only read
 * afterwards.
 */
#include "fixtures/charts/chart_fixtures.h"
#include "import/chart_structure.h"
#include "import/chord_over_lyrics.h"
#include "import/detect.h"
#include "import/genius.h"
#include "import/onsong.h"
#include "import/page_furniture.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>
#include <functional>
#include <string_view>
#include <thread>

namespace qv::test {
namespace {

// One worked input of the import rules: its format and what its converter
// writes. Inputs end without a line break. Only the rules' own examples and
// texts written for this test.
struct CorpusRow {
  // Shown when a check fails, to tell which row it was.
  const char* name;
  QString input;
  DetectedFormat format;
  // What convertAs gives for this format and input, down to the final line break.
  QString output;
};

// The converter the chart draft runs for a format: chord-over-lyrics,
// OnSong, Genius, else chart structuring.
QString convertAs(DetectedFormat format, const QString& text) {
  // Plain text, ChordPro, links and empty text all share the default branch, so a new format is
  // structured as a chart until it gets a case of its own.
  switch (format) {
    case DetectedFormat::ultimateGuitar: return convertChordOverLyricsToChordPro(text);
    case DetectedFormat::onSong: return convertOnSongToChordPro(text);
    case DetectedFormat::genius: return convertGeniusToChordPro(text);
    default: return structureChart(text);
  }
}

// The ChordPro row has to stay last, because a later test fetches it with back(). The raw strings
// take their line breaks from the source as it stands, so indenting a row's text would change the
// data.
const std::vector<CorpusRow>& importCorpus() {
  // A local static is built at the first call, and the language guards that against several
  // threads. Callers get a reference that stays good until the program ends.
  static const std::vector<CorpusRow> rows = {
      {"chord over lyrics", QStringLiteral(R"([Intro]
e|-----0-----|
B|---1---1---|
G|-2-------2-|
D|-----------|

[Verse 1]
G       C
Walking down the road
D           G
Singing all the way
N.C.
Stop

[Chorus]
C       G
Sing it loud)"),
       DetectedFormat::ultimateGuitar, QStringLiteral(R"({start_of_tab: Intro}
e|-----0-----|
B|---1---1---|
G|-2-------2-|
D|-----------|
{end_of_tab}

{start_of_verse: Verse 1}
[G]Walking [C]down the road
[D]Singing all [G]the way
[N.C.]Stop
{end_of_verse}

{start_of_chorus: Chorus}
[C]Sing it [G]loud
{end_of_chorus}
)")},
      // Two labels and one chord/lyric pair: the Genius shape decides.
      {"labelled chord-over-lyrics", QStringLiteral(R"([Verse 1]
G       C
Walking down the road

[Chorus]
D)"),
       DetectedFormat::genius, QStringLiteral(R"({start_of_verse: Verse 1}
G       C
Walking down the road
{end_of_verse}
{start_of_chorus: Chorus}
D
{end_of_chorus}
)")},
      {"OnSong", QStringLiteral(R"(Morning Song
Example Band
Key: [G]
Tempo: 96
Album: Example Songs

Verse 1:
[G]Walking down the [D]road
Chorus:
[C]Sing it loud)"),
       DetectedFormat::onSong, QStringLiteral(R"({title: Morning Song}
{artist: Example Band}
{key: G}
{tempo: 96}
{comment: Album: Example Songs}
{start_of_verse: Verse 1}
[G]Walking down the [D]road
{end_of_verse}
{start_of_chorus: Chorus}
[C]Sing it loud
{end_of_chorus}
)")},
      {"Genius", QStringLiteral(R"(Song Title Lyrics
[Verse 1]
First line

Second line
You might also like
[Chorus]
Chorus line
123Embed)"),
       DetectedFormat::genius, QStringLiteral(R"({start_of_verse: Verse 1}
First line

Second line
{end_of_verse}
{start_of_chorus: Chorus}
Chorus line
{end_of_chorus}
)")},
      {"plain lyrics with a chorus", QStringLiteral(R"(G       D
Walking down the road again

Sing it loud and sing it strong

Running up the hill again

Sing it loud and sing it strong)"),
       DetectedFormat::plainText, QStringLiteral(R"([G]Walking [D]down the road again

{start_of_chorus: Chorus}
Sing it loud and sing it strong
{end_of_chorus}

Running up the hill again

{start_of_chorus: Chorus}
Sing it loud and sing it strong
{end_of_chorus}
)")},
      {"plain lyrics", QStringLiteral("Amazing grace how sweet the sound\nThat saved a wretch like me"),
       DetectedFormat::plainText, QStringLiteral("Amazing grace how sweet the sound\nThat saved a wretch like me\n")},
      {"titled chart", QStringLiteral(R"(Morning Song
Example Band

Verse
G       D
Walking down the road again)"),
       DetectedFormat::plainText, QStringLiteral(R"({title: Morning Song}
{artist: Example Band}
{start_of_verse: Verse}
[G]Walking [D]down the road again
{end_of_verse}
)")},
      {"copied web page", QStringLiteral(R"(Sign in
Chords
Artist Name
Song Title
[Verse 1]
We sing along tonight
You might also like
Other Song)"),
       DetectedFormat::plainText, QStringLiteral(R"({start_of_verse: Verse 1}
We sing along tonight
{end_of_verse}
)")},
      {"ChordPro", QStringLiteral(R"({title: Morning Song}
{artist: Example Band}

{start_of_verse: Verse 1}
[G]Walking down the [D]road
{end_of_verse})"),
       DetectedFormat::chordPro, QStringLiteral(R"({title: Morning Song}
{artist: Example Band}

{start_of_verse: Verse 1}
[G]Walking down the [D]road
{end_of_verse}
)")},
  };
  return rows;
}

using Converter = std::function<QString(const QString&)>;

// The name is more than a label for messages: the trailing-break test compares it with "OnSong" to
// leave that converter out, so renaming the entry would bring it back in.
struct NamedConverter {
  const char* name;
  Converter convert;
};

// The Converter type gives all entries one signature; the lambda calls structureChart with the
// text alone.
const std::vector<NamedConverter>& converters() {
  static const std::vector<NamedConverter> all = {
      {"chord over lyrics", convertChordOverLyricsToChordPro},
      {"OnSong", convertOnSongToChordPro},
      {"Genius", convertGeniusToChordPro},
      {"structure", [](const QString& text) { return structureChart(text); }},
  };
  return all;
}

// Takes the text by value because replace() works in place; the caller's row stays as it was.
QString withLineEnds(QString text, QStringView end) { return text.replace(u'\n', end.toString()); }

TEST(ImportCorpus, EachRowHasItsFormatAndOutput) {
  for (const CorpusRow& row : importCorpus()) {
    EXPECT_EQ(detectFormat(row.input), row.format) << row.name;
    // The row's expected format picks the converter, not the detected one, so a wrong detection
    // fails the check above without also spoiling this one.
    EXPECT_EQ(convertAs(row.format, row.input), row.output) << row.name;
  }
}

TEST(ImportCorpus, LineEndsDoNotMatter) {
  for (const CorpusRow& row : importCorpus()) {
    for (const NamedConverter& c : converters()) {
      // The result for LF input is the yardstick. As the CRLF and CR inputs must give the very
      // same text, the converters have to write LF whatever they read.
      const QString lf = c.convert(row.input);
      EXPECT_EQ(c.convert(withLineEnds(row.input, u"\r\n")), lf) << row.name << " / " << c.name;
      EXPECT_EQ(c.convert(withLineEnds(row.input, u"\r")), lf) << row.name << " / " << c.name;
    }
  }
}

TEST(ImportCorpus, ATrailingLineBreakChangesNothing) {
  for (const CorpusRow& row : importCorpus()) {
    for (const NamedConverter& c : converters()) {
      // Wrapped in a string_view so that == compares the characters; on two plain pointers it
      // would compare addresses.
      if (std::string_view(c.name) == "OnSong") continue;  // reads it as one more blank body line
      EXPECT_EQ(c.convert(row.input + u'\n'), c.convert(row.input)) << row.name << " / " << c.name;
    }
  }
}

// Checks that converting is finished after one pass: running a result through the
// chord-over-lyrics converter again must not move a chord or add a line.
TEST(ImportCorpus, ConvertedChartsPassTheChordOverLyricsConverterUnchanged) {
  std::vector<QString> inputs;
  for (const CorpusRow& row : importCorpus()) inputs.push_back(row.input);
  inputs.push_back(fixtures::chordOverLyricsAtLimit());
  inputs.push_back(fixtures::copiedChartPage());
  for (const QString& input : inputs) {
    // The Genius converter is left out because its output can still hold chord lines above lyrics.
    // The labelled sample keeps "G       C" over "Walking down the road", which a second converter
    // would merge into the lyric.
    for (const QString& output :
         {convertChordOverLyricsToChordPro(input), convertOnSongToChordPro(input), structureChart(input)}) {
      // The start of the input stands in for a row name, since the two fixtures have none.
      EXPECT_EQ(convertChordOverLyricsToChordPro(output), output) << input.left(40).toStdString();
    }
  }
}

TEST(ImportCorpus, AChordProChartPassesUnchanged) {
  const CorpusRow& row = importCorpus().back();
  // ASSERT ends the test here if another row has been put at the end, as the checks below make
  // sense for ChordPro only.
  ASSERT_EQ(row.format, DetectedFormat::chordPro);
  // The break is added on both sides because the converter closes its output with one. The
  // stripper below adds none, so it is compared with the bare input.
  EXPECT_EQ(convertChordOverLyricsToChordPro(row.input + u'\n'), row.input + u'\n');
  EXPECT_EQ(stripPageFurniture(row.input), row.input);
  // Unlike the converters, the stripper must hand CRLF back as CRLF.
  const QString crlf = withLineEnds(row.input, u"\r\n");
  EXPECT_EQ(stripPageFurniture(crlf), crlf);
}

TEST(ImportCorpus, TheAtLimitTextsConvertAsCharts) {
  const QString chart = fixtures::chordOverLyricsAtLimit();
  // Makes sure the fixture is still a long text, so that the checks below keep testing what they
  // are meant to.
  EXPECT_GT(chart.size(), 9800);
  EXPECT_EQ(detectFormat(chart), DetectedFormat::ultimateGuitar);
  const QString converted = convertChordOverLyricsToChordPro(chart);
  EXPECT_TRUE(converted.contains(u"{start_of_tab: Riff}\ne|-----2-3-------2-3-----|\n")) << converted.toStdString();
  EXPECT_TRUE(converted.contains(u"{start_of_verse: Verse 1}\n[G]Down the morning road we go, [D/F#]the"))
      << converted.toStdString();
  // The page's header and footer go; the title and artist lines of the chart
  // are its header.
  const QString page = fixtures::copiedChartPage();
  const QString stripped = stripPageFurniture(page);
  // This also rules out an empty result, which the contains() check below would accept.
  EXPECT_TRUE(stripped.startsWith(u"[Verse 1]\n")) << stripped.left(200).toStdString();
  // The stripped page must be one unbroken stretch of the chart: cuts at either end pass, a line
  // lost in the middle does not.
  EXPECT_TRUE(chart.contains(stripped)) << stripped.right(200).toStdString();
  EXPECT_FALSE(stripped.contains(u"Please rate")) << stripped.right(200).toStdString();
  // Gets the page with its furniture still on, so a result that opens with the verse shows that
  // structuring does its own stripping.
  const QString structured = structureChart(page);
  EXPECT_TRUE(structured.startsWith(u"{start_of_verse: Verse 1}\n")) << structured.left(200).toStdString();
}

// Every converter over the whole corpus, on four threads at once, gives
// what one thread gives.
TEST(ImportCorpus, ConvertsOnFourThreadsAtOnce) {
  std::vector<QString> inputs;
  for (const CorpusRow& row : importCorpus()) inputs.push_back(row.input);
  inputs.push_back(fixtures::chordOverLyricsAtLimit());
  inputs.push_back(fixtures::copiedChartPage());
  // Collects all results for all inputs as one flat list: per input the format as a number, the
  // four converters' texts and the stripped text. A fixed order lets two runs be compared with a
  // single ==.
  const auto runAll = [&inputs] {
    QStringList results;
    for (const QString& input : inputs) {
      results.push_back(QString::number(static_cast<int>(detectFormat(input))));
      for (const NamedConverter& c : converters()) results.push_back(c.convert(input));
      results.push_back(stripPageFurniture(input));
    }
    return results;
  };
  // Runs before any thread starts, so the converter list is already built by then and the threads
  // share read-only tables.
  const QStringList expected = runAll();
  // Sized up front and not resized later, because each thread holds a reference to its own
  // element. With one element per thread no lock is needed.
  std::vector<QStringList> results(4);
  std::vector<std::thread> threads;
  for (auto& result : results) {
    threads.emplace_back([&result, &runAll] {
      // Five rounds make it likelier that the threads overlap. Only the last round's list is kept
      // and compared.
      for (int round = 0; round < 5; ++round) result = runAll();
    });
  }
  // Needed before the results are read, and before the vector goes away: destroying a thread that
  // has not been joined ends the program.
  for (std::thread& thread : threads) thread.join();
  for (const QStringList& result : results) EXPECT_EQ(result, expected);
}

}  // namespace
}  // namespace qv::test
