/*
 * Checks how a song list is narrowed and ordered by search text, tags, sort and lyrics. The filter
 * takes a snapshot of songs, sorts it, applies the tags and the query, and keeps sorted and
 * visible lists for reuse. Lyrics come from an asynchronous reader: ensureLyrics starts a load,
 * the onChanged callback reports its end, and visibleWithLyrics then adds songs whose lines match.
 * The tests hold each read open with a promise, so they decide when and in which order loads end.
 * Snippet cutting and styling are tested on their own.
 */
#include "screens/songs/song_list_filter.h"

#include "screens/songs/song_list_items.h"
#include "ui/tags/tag_filter_controller.h"

#include "support/run_task.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <QPromise>
#include <QTimeZone>

namespace qv {
namespace {

using namespace Qt::StringLiterals;
using test::drainEvents;
using test::pumpUntil;

SongSummary songOf(QString id, QString title, QString artist, QStringList tags = {}, int updatedDay = 1,
                   bool pdf = false) {
  SongSummary song;
  song.id = std::move(id);
  song.title = std::move(title);
  song.artist = std::move(artist);
  song.tags = std::move(tags);
  // The day is added to 1 January 2026, so day 3 gives 4 January. A higher number means a more
  // recent song, which the Recent order puts first.
  song.updatedAt = QDateTime(QDate(2026, 1, 1), QTime(12, 0), QTimeZone::utc()).addDays(updatedDay);
  song.chartIsPdf = pdf;
  return song;
}

// Every call makes a new shared list, so snapshot(*songs) holds equal songs but counts as a new
// songs list for the filter.
SongListSnapshot snapshot(QList<SongSummary> songs) {
  return std::make_shared<const QList<SongSummary>>(std::move(songs));
}

QStringList titles(const std::shared_ptr<const VisibleSongs>& visible) {
  QStringList out;
  for (const SongSummary& song : visible->songs) out << song.title;
  return out;
}

// A body reader the test opens: each read waits for its own promise.
struct GatedBodies {
  QList<std::shared_ptr<QPromise<QHash<QString, QString>>>> reads;
  bool fails = false;

  // The coroutine takes the gate as a parameter, kept in its frame: the
  // reader's lambda may be gone by the time a read resumes.
  static QCoro::Task<QHash<QString, QString>> read(GatedBodies* gate) {
    auto promise = std::make_shared<QPromise<QHash<QString, QString>>>();
    promise->start();
    // The promise is stored before the coroutine waits, so a test can find the read in the list
    // and open it by its index.
    gate->reads.push_back(promise);
    QFuture<QHash<QString, QString>> future = promise->future();
    QHash<QString, QString> bodies = co_await future;
    // The flag is looked at only after the read resumes. A test must therefore set it before it
    // opens the read that is to fail.
    if (gate->fails) throw std::runtime_error("disk gone");
    co_return bodies;
  }
  std::function<QCoro::Task<QHash<QString, QString>>()> reader() {
    return [this] { return read(this); };
  }
  void open(int read, QHash<QString, QString> bodies) {
    // The result has to be added before finish(), since a finished promise takes no more results.
    reads[read]->addResult(std::move(bodies));
    reads[read]->finish();
  }
};

class SongListFiltering : public ::testing::Test {
 protected:
  void SetUp() override {
    SongListFilterInputs inputs;
    inputs.readBodies = gate.reader();
    inputs.onChanged = [this] { ++changes; };
    filter = std::make_unique<SongListFilter>(&tags, std::move(inputs));
  }
  void TearDown() override {
    // The filter is destroyed before the events are drained, so whatever a load still posts
    // arrives after it has gone. The tags and the gate it points to live on in the fixture.
    filter.reset();
    drainEvents();
  }

  TagFilterController tags;
  GatedBodies gate;
  int changes = 0;
  std::unique_ptr<SongListFilter> filter;
  // The tag is written "Live" in one song and "live" in another, so tests on tags also check that
  // case is ignored. Titles, artists and dates each give a different order, and the last song is a
  // PDF.
  SongListSnapshot songs = snapshot({
      songOf(u"a"_s, u"Blue Moon Rising"_s, u"Ella Stone"_s, {u"Live"_s, u"slow"_s}, 3),
      songOf(u"b"_s, u"Avalanche"_s, u"Cole Ray"_s, {u"live"_s}, 5),
      songOf(u"c"_s, u"Carousel"_s, u"Bea Lin"_s, {u"slow"_s}, 1),
      songOf(u"d"_s, u"Dust Pdf"_s, u"Ann Wu"_s, {}, 2, true),
  });
};

TEST_F(SongListFiltering, TheSearchTextJoinsTitleArtistAndTags) {
  // One word comes from the title and one from the artist, so neither field alone would hold the
  // query.
  EXPECT_EQ(titles(filter->visibleSongs(songs, u"rising ella"_s)), QStringList{u"Blue Moon Rising"_s});
  EXPECT_EQ(titles(filter->visibleSongs(songs, u"live"_s)), (QStringList{u"Avalanche"_s, u"Blue Moon Rising"_s}));
  EXPECT_EQ(titles(filter->visibleSongs(songs, u""_s)).size(), 4);
}

TEST_F(SongListFiltering, SelectedTagsKeepSongsWithAllAndPublishTheShownCounts) {
  tags.toggle(u"live"_s);
  tags.toggle(u"slow"_s);
  EXPECT_EQ(titles(filter->visibleSongs(songs, u""_s)), QStringList{u"Blue Moon Rising"_s});
  // The counts cover the shown songs only. With both tags selected one song is left and each count
  // is 1; without a selection two songs carry each tag.
  EXPECT_EQ(tags.countOf(u"live"_s), 1);
  EXPECT_EQ(tags.countOf(u"slow"_s), 1);
  tags.clear();
  EXPECT_EQ(titles(filter->visibleSongs(songs, u""_s)).size(), 4);
  EXPECT_EQ(tags.countOf(u"live"_s), 2);
  EXPECT_EQ(tags.countOf(u"slow"_s), 2);
}

TEST_F(SongListFiltering, F3CyclesTitleArtistRecentWithMonthLabels) {
  const QStringList labels{u"Title"_s, u"Artist"_s, u"Recent"_s, u"Title"_s};
  QList<QStringList> orders;
  for (const QString& label : labels) {
    EXPECT_EQ(filter->sorts().current().label, label);
    orders << titles(filter->visibleSongs(songs, u""_s));
    // The loop cycles four times, once after each label, and so ends on Artist. The single call
    // after it moves on to Recent.
    filter->cycleSort();
  }
  EXPECT_EQ(orders[0], (QStringList{u"Avalanche"_s, u"Blue Moon Rising"_s, u"Carousel"_s, u"Dust Pdf"_s}));
  EXPECT_EQ(orders[1], (QStringList{u"Dust Pdf"_s, u"Carousel"_s, u"Avalanche"_s, u"Blue Moon Rising"_s}));
  // The days are 5, 3, 2 and 1 in this order.
  EXPECT_EQ(orders[2], (QStringList{u"Avalanche"_s, u"Blue Moon Rising"_s, u"Dust Pdf"_s, u"Carousel"_s}));
  filter->cycleSort();
  ASSERT_EQ(filter->sorts().current().label, u"Recent"_s);
  EXPECT_EQ(filter->visibleSongs(songs, u""_s)->scrollLabels.front(), u"Jan 2026"_s);
}

TEST_F(SongListFiltering, SortedListsAreReusedUntilANewSongsListAndTagChangesEmptyOnlyTheVisibleCache) {
  filter->visibleSongs(songs, u""_s);
  filter->cycleSort();
  filter->visibleSongs(songs, u""_s);
  // Two cycles in a row pass over Recent without asking for its list and come back to Title. Only
  // Title and Artist have been sorted, which gives the 2 builds.
  filter->cycleSort();
  filter->cycleSort();
  auto first = filter->visibleSongs(songs, u""_s);
  EXPECT_EQ(filter->sortBuilds(), 2);
  // The same pointer is compared and not equal contents, so the visible list must come from the
  // cache.
  EXPECT_EQ(filter->visibleSongs(songs, u""_s), first);
  tags.toggle(u"live"_s);
  EXPECT_EQ(changes, 1);
  EXPECT_NE(filter->visibleSongs(songs, u""_s), first);
  EXPECT_EQ(filter->sortBuilds(), 2);
  // A notification that leaves the selection alone does nothing.
  tags.update(BandTags::empty(), {});
  drainEvents();
  EXPECT_EQ(changes, 1);
  // Equal songs in a new list still cause a new sort, as the cache goes by the list and not by its
  // contents.
  filter->visibleSongs(snapshot(*songs), u""_s);
  EXPECT_EQ(filter->sortBuilds(), 3);
}

TEST(LyricSnippets, StartAtAWordBoundaryAndStayInsideTheLine) {
  // Characters 15 to 39 are not blank: the start moves to the match.
  const QString line = u"one two three "_s + QString(u'x').repeated(26) + u"MATCH here"_s;
  // 14 characters of words and 26 of x put the match at 40, which the snippet call relies on.
  ASSERT_EQ(line.indexOf(u"MATCH"_s), 40);
  const LyricSnippet far = lyricSnippet({40, line}, 5);
  EXPECT_TRUE(far.ellipsis);
  EXPECT_EQ(far.lead, u""_s);
  EXPECT_EQ(far.matched, u"MATCH"_s);
  EXPECT_EQ(far.rest, u" here"_s);
  const QString near = u"short one MATCH end"_s;
  EXPECT_EQ(lyricSnippet({10, near}, 5), (LyricSnippet{false, u"short one "_s, u"MATCH"_s, u" end"_s}));
  // Lower-casing made the folded line longer than the stored one.
  const LyricSnippet past = lyricSnippet({30, u"short"_s}, 4);
  EXPECT_EQ(past, (LyricSnippet{false, u"short"_s, u""_s, u""_s}));
}

TEST(LyricSnippets, TheRunsAreItalicWithTheMatchInBoldAndThePrimaryColour) {
  const QColor primary(u"#3366cc"_s);
  const std::vector<StyledRun> far = lyricSnippetRuns({true, u""_s, u"MATCH"_s, u" <i>here</i>"_s}, primary);
  // An empty lead gets no run of its own, which leaves the ellipsis, the match and the rest.
  ASSERT_EQ(far.size(), 3u);
  EXPECT_EQ(far[0].text, u"..."_s) << "the ellipsis goes straight into the match";
  EXPECT_EQ(far[1].text, u"MATCH"_s);
  EXPECT_EQ(far[1].style.weight, 700);
  EXPECT_EQ(far[1].style.color, primary);
  EXPECT_EQ(far[2].text, u" <i>here</i>"_s) << "the line's text stays plain";
  for (const StyledRun& run : far) EXPECT_TRUE(run.style.italic) << run.text.toStdString();
  EXPECT_FALSE(far[0].style.color.isValid()) << "the lead takes the line's colour";
  EXPECT_EQ(lyricSnippetRuns({false, u"short one "_s, u"M"_s, u""_s}, primary)[0].text, u"short one "_s);
}

TEST(LyricSnippets, ASongsLinesAreSearchedAsOneTextAndTheMatchNamesItsLine) {
  // Each pair holds the folded line and the stored one. Here the folded "straße" is shorter than
  // the stored "STRASSE", so "und" is at 7 in the folded line but at 8 in the text that is shown.
  const SongLyricsText song = SongLyricsText::of(
      {{u""_s, u""_s}, {u"first line"_s, u"First Line"_s}, {u"straße und mehr"_s, u"STRASSE und mehr"_s}});
  const auto at = [&](const QString& query) -> std::optional<LyricMatch> {
    const qsizetype found = song.find(query);
    if (found < 0) return std::nullopt;
    // find() gives a position in the joined text, and matchAt() turns it into a line and a
    // position within that line.
    return song.matchAt(found);
  };
  ASSERT_TRUE(at(u"line"_s).has_value());
  EXPECT_EQ(at(u"line"_s)->match, 6);
  EXPECT_EQ(at(u"line"_s)->text, u"First Line"_s);
  ASSERT_TRUE(at(u"und"_s).has_value());
  EXPECT_EQ(at(u"und"_s)->match, 7) << "the position within its own folded line";
  EXPECT_EQ(at(u"und"_s)->text, u"STRASSE und mehr"_s);
  EXPECT_FALSE(at(u"line straße"_s).has_value()) << "a match never spans two lines";
  EXPECT_LT(song.find(u"line"_s, song.find(u"line"_s) + 1), 0);
  EXPECT_LT(SongLyricsText::of({}).find(u"a"_s), 0);
}

TEST_F(SongListFiltering, LyricsAreFoundAfterTheFirstLoadAndNeverInAPdfOrBehindATitleMatch) {
  filter->lyricsSearchChanged(true);
  filter->ensureLyrics(songs);
  EXPECT_EQ(filter->lyricsState(), LyricsState::searching);
  EXPECT_TRUE(titles(filter->visibleWithLyrics(songs, u"river"_s)).isEmpty());
  // The chord mark in song b must not show in the matched line. The PDF gets a body with the word
  // too, yet it must stay out of the results.
  gate.open(0, {{u"b"_s, u"[C]Down by the river\n"_s}, {u"d"_s, u"river\n"_s}, {u"a"_s, u"Avalanche river\n"_s}});
  pumpUntil([&] { return changes == 1; });
  EXPECT_EQ(filter->lyricsState(), LyricsState::ready);
  EXPECT_EQ(titles(filter->visibleWithLyrics(songs, u"river"_s)), (QStringList{u"Avalanche"_s, u"Blue Moon Rising"_s}));
  ASSERT_TRUE(filter->lyricMatch(u"b"_s));
  EXPECT_EQ(filter->lyricMatch(u"b"_s)->text, u"Down by the river"_s);
  // Found by its title: no snippet, even though its lyrics match too.
  EXPECT_EQ(titles(filter->visibleWithLyrics(songs, u"avalanche"_s)),
            (QStringList{u"Avalanche"_s, u"Blue Moon Rising"_s}));
  // Song b is titled "Avalanche", so it needs no snippet. Song a has the word only in its lyrics
  // and gets one.
  EXPECT_FALSE(filter->lyricSubtitle(u"b"_s, u"avalanche"_s));
  EXPECT_TRUE(filter->lyricSubtitle(u"a"_s, u"avalanche"_s));
  // A new songs list reloads without bringing "searching" back.
  SongListSnapshot next = snapshot(*songs);
  filter->ensureLyrics(next);
  EXPECT_EQ(filter->lyricsState(), LyricsState::ready);
  EXPECT_EQ(gate.reads.size(), 2);
  // The second read is finished as well, so that no coroutine stays waiting on its promise when
  // the test ends.
  gate.open(1, {});
}

TEST_F(SongListFiltering, TypingOnSearchesOnlyWhereTheLastQueryStoodAndFindsTheRightLine) {
  filter->lyricsSearchChanged(true);
  filter->ensureLyrics(songs);
  gate.open(0, {{u"a"_s, u"one harbour\nharbour lights\n"_s},
                {u"b"_s, u"harvest moon\n"_s},
                {u"c"_s, u"hard rain\nthe harbour\n"_s}});
  pumpUntil([&] { return changes == 1; });
  auto lineOf = [&](const QString& id) { return filter->lyricMatch(id) ? filter->lyricMatch(id)->text : QString(); };
  // All three bodies hold "har", song c through "hard rain". The next query, "harb", loses song b,
  // and in song c the line found before no longer fits.
  EXPECT_EQ(titles(filter->visibleWithLyrics(songs, u"har"_s)),
            (QStringList{u"Avalanche"_s, u"Blue Moon Rising"_s, u"Carousel"_s}));
  EXPECT_EQ(lineOf(u"c"_s), u"hard rain"_s);
  EXPECT_EQ(titles(filter->visibleWithLyrics(songs, u"harb"_s)), (QStringList{u"Blue Moon Rising"_s, u"Carousel"_s}));
  EXPECT_EQ(lineOf(u"c"_s), u"the harbour"_s) << "a later line when the first no longer holds the query";
  // The position belongs to the new line: "the " takes four characters before "harbour".
  EXPECT_EQ(filter->lyricMatch(u"c"_s)->match, 4);
  EXPECT_EQ(titles(filter->visibleWithLyrics(songs, u"harbour l"_s)), QStringList{u"Blue Moon Rising"_s});
  EXPECT_EQ(lineOf(u"a"_s), u"harbour lights"_s);
  // Not typing on: every song is searched again.
  EXPECT_EQ(titles(filter->visibleWithLyrics(songs, u"moon"_s)), (QStringList{u"Avalanche"_s, u"Blue Moon Rising"_s}));

  // A song the tags hid was not searched, so it is found once they clear.
  tags.toggle(u"slow"_s);
  EXPECT_EQ(titles(filter->visibleWithLyrics(songs, u"ha"_s)), (QStringList{u"Blue Moon Rising"_s, u"Carousel"_s}));
  // The same query again keeps its lines and searches the song now shown.
  tags.clear();
  EXPECT_EQ(titles(filter->visibleWithLyrics(songs, u"ha"_s)),
            (QStringList{u"Avalanche"_s, u"Blue Moon Rising"_s, u"Carousel"_s}));
  EXPECT_EQ(lineOf(u"b"_s), u"harvest moon"_s);
  EXPECT_EQ(lineOf(u"c"_s), u"hard rain"_s);
  EXPECT_EQ(titles(filter->visibleWithLyrics(songs, u"harv"_s)), QStringList{u"Avalanche"_s});
  // Nor was a song its search text showed.
  EXPECT_TRUE(titles(filter->visibleWithLyrics(songs, u"aval"_s)).contains(u"Avalanche"_s));
  EXPECT_EQ(titles(filter->visibleWithLyrics(songs, u"avalx"_s)), QStringList{});
}

// The query typed while the index loaded is searched with it, and typing on
// from there finds the same lines as a search from the start.
TEST_F(SongListFiltering, TheQueryTypedDuringTheLoadIsSearchedWithTheIndexAndTypingOnFromItFindsTheRightLine) {
  filter->lyricsSearchChanged(true);
  filter->ensureLyrics(songs);
  // Nothing has "har" in its title, artist or tags, so the list is empty until the index arrives.
  // The call still matters, because it tells the filter which query to search with the load.
  EXPECT_TRUE(titles(filter->visibleWithLyrics(songs, u"har"_s)).isEmpty());
  gate.open(0, {{u"a"_s, u"one harbour\nharbour lights\n"_s},
                {u"b"_s, u"harvest moon\n"_s},
                {u"c"_s, u"hard rain\nthe harbour\n"_s}});
  pumpUntil([&] { return changes == 1; });
  auto lineOf = [&](const QString& id) { return filter->lyricMatch(id) ? filter->lyricMatch(id)->text : QString(); };
  // No visibleWithLyrics call has run since the load ended, so this line can only come from the
  // search made with the index.
  EXPECT_EQ(lineOf(u"c"_s), u"hard rain"_s) << "found before the screen searched";
  EXPECT_EQ(titles(filter->visibleWithLyrics(songs, u"harb"_s)), (QStringList{u"Blue Moon Rising"_s, u"Carousel"_s}));
  EXPECT_EQ(lineOf(u"c"_s), u"the harbour"_s);
  EXPECT_EQ(titles(filter->visibleWithLyrics(songs, u"moon"_s)), (QStringList{u"Avalanche"_s, u"Blue Moon Rising"_s}));
  EXPECT_TRUE(titles(filter->visibleWithLyrics(songs, u"rain"_s)).contains(u"Carousel"_s));
}

// The songs the index's search filtered on its worker stand for the build
// after the arrival only while the sort and the tags are those it used.
TEST_F(SongListFiltering, TheSongsFilteredWithTheIndexFollowASortOrTagChangedBeforeTheBuild) {
  struct Case {
    const char* change;
    std::function<void()> apply;
    QStringList shown;
  };
  const std::vector<Case> cases = {
      {"none", [] {}, {u"Avalanche"_s, u"Blue Moon Rising"_s, u"Carousel"_s}},
      {"sort by artist", [&] { filter->cycleSort(); }, {u"Carousel"_s, u"Avalanche"_s, u"Blue Moon Rising"_s}},
      {"tag selected", [&] { tags.toggle(u"slow"_s); }, {u"Blue Moon Rising"_s, u"Carousel"_s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    tags.clear();
    // SetUp() builds a fresh filter on the same tags for each case. The old reads are removed so
    // that index 0 is this case's read, and changes returns to 0 after the tags were cleared,
    // because a tag change raises it too.
    gate.reads.clear();
    SetUp();
    changes = 0;
    filter->lyricsSearchChanged(true);
    filter->ensureLyrics(songs);
    EXPECT_TRUE(titles(filter->visibleWithLyrics(songs, u"har"_s)).isEmpty());
    gate.open(0, {{u"a"_s, u"harbour\n"_s}, {u"b"_s, u"harvest\n"_s}, {u"c"_s, u"hard rain\n"_s}});
    pumpUntil([&] { return changes == 1; });
    // The change comes after the index has been searched and before the first build. In the last
    // two cases the worker's songs are thus out of date, in order or in selection, when the list
    // is asked for.
    c.apply();
    EXPECT_EQ(titles(filter->visibleWithLyrics(songs, u"har"_s)), c.shown);
    // The counts of the first build are kept, so that a build from the worker's songs and one from
    // the start must publish the same numbers.
    const QHash<QString, int> counts = tags.counts();
    // The build again filters from the start.
    EXPECT_EQ(titles(filter->visibleWithLyrics(songs, u"har"_s)), c.shown);
    EXPECT_EQ(tags.counts(), counts);
  }
}

TEST_F(SongListFiltering, AFailedLoadIsRetriedByTogglingAndAnOlderLoadIsDropped) {
  filter->lyricsSearchChanged(true);
  filter->ensureLyrics(songs);
  gate.fails = true;
  gate.open(0, {});
  pumpUntil([&] { return changes == 1; });
  EXPECT_EQ(filter->lyricsState(), LyricsState::failed);
  gate.fails = false;
  // Turning the lyrics search off and on clears the failure. The two calls after it start one load
  // each, for different lists, which makes three reads with the failed one.
  filter->lyricsSearchChanged(false);
  filter->lyricsSearchChanged(true);
  filter->ensureLyrics(songs);
  filter->ensureLyrics(snapshot(*songs));
  ASSERT_EQ(gate.reads.size(), 3);
  // The older of the two loads answers last and is dropped.
  gate.open(2, {{u"c"_s, u"newer line\n"_s}});
  pumpUntil([&] { return changes == 2; });
  gate.open(1, {{u"c"_s, u"older line\n"_s}});
  drainEvents();
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(titles(filter->visibleWithLyrics(songs, u"newer"_s)), QStringList{u"Carousel"_s});
  EXPECT_TRUE(titles(filter->visibleWithLyrics(songs, u"older"_s)).isEmpty());
}

TEST_F(SongListFiltering, ALoadThatEndsAfterDisposalIsDropped) {
  filter->lyricsSearchChanged(true);
  filter->ensureLyrics(songs);
  // The read is still waiting when the filter goes. It resumes safely on the gate, which the
  // fixture owns, and its result must not reach onChanged.
  filter.reset();
  gate.open(0, {{u"c"_s, u"line\n"_s}});
  drainEvents();
  EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace qv
