/*
 * Checks the values a song is played with and the context that carries a setlist through playing.
 * The first part resolves key, tempo, capo and time from the setlist entry, the song and the
 * chart's directives. The next turns setlist rows into play positions, with break labels attached
 * to the song before them. The rest runs a context against a SetlistHolder: reads go to the
 * holder's rows, saves go through its callback, and copies made by atIndex see the same entries
 * and live values.
 */
#include "reading/play_context.h"
#include "chordpro/chordpro_parser.h"
#include "core/errors.h"
#include "reading/setlist_holder.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

SetlistEntry entryWith(std::optional<QString> key, std::optional<qint64> tempo, std::optional<qint64> capo) {
  return SetlistEntry{
      .songId = QStringLiteral("s"), .order = 1, .keyOverride = key, .tempoOverride = tempo, .capoOverride = capo};
}

// One row of the resolver table: the chart text, song values and entry go in, and the fields from
// key on are the expected results.
struct ResolverCase {
  const char* name;
  QString chart;
  std::optional<QString> songKey;
  std::optional<qint64> songTempo;
  std::optional<SetlistEntry> entry;
  std::optional<QString> key;
  std::optional<qint64> tempo;
  int capo;
  QString time;
  int beats;
};

// An override comes first, then the song's own value, then the chart's directive; capo has no song
// value, and time comes from the chart alone. A blank key counts as missing, but a tempo of 0 is a
// real value and stops the search.
TEST(EffectiveValues, ResolveEachSourceInTurnOverHostileCharts) {
  const QString none = QStringLiteral("{title: T}\n[G]la");
  const std::vector<ResolverCase> cases = {
      {"blank key override falls to the song key", none, QStringLiteral("G"), std::nullopt,
       entryWith(QStringLiteral("  "), std::nullopt, std::nullopt), QStringLiteral("G"), std::nullopt, 0,
       QStringLiteral("4/4"), 4},
      {"empty song key falls to the key directive", QStringLiteral("{key: D}"), QString(), std::nullopt, std::nullopt,
       QStringLiteral("D"), std::nullopt, 0, QStringLiteral("4/4"), 4},
      {"a song key keeps its blank", QStringLiteral("{key: D}"), QStringLiteral(" Am"), std::nullopt, std::nullopt,
       QStringLiteral(" Am"), std::nullopt, 0, QStringLiteral("4/4"), 4},
      {"the key override wins", QStringLiteral("{key: D}"), QStringLiteral("G"), std::nullopt,
       entryWith(QStringLiteral("A"), std::nullopt, std::nullopt), QStringLiteral("A"), std::nullopt, 0,
       QStringLiteral("4/4"), 4},
      {"a tempo override of 0 is 0", QStringLiteral("{tempo: 96}"), std::nullopt, 120,
       entryWith(std::nullopt, 0, std::nullopt), std::nullopt, 0, 0, QStringLiteral("4/4"), 4},
      {"a tempo with its unit is absent", QStringLiteral("{tempo: 120 bpm}"), std::nullopt, std::nullopt, std::nullopt,
       std::nullopt, std::nullopt, 0, QStringLiteral("4/4"), 4},
      {"a tempo with blanks around it reads", QStringLiteral("{tempo:  96 }"), std::nullopt, std::nullopt, std::nullopt,
       std::nullopt, 96, 0, QStringLiteral("4/4"), 4},
      {"the song tempo beats the directive", QStringLiteral("{tempo: 96}"), std::nullopt, 100, std::nullopt,
       std::nullopt, 100, 0, QStringLiteral("4/4"), 4},
      {"capo 15 clamps to 11", QStringLiteral("{capo: 15}"), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
       std::nullopt, 11, QStringLiteral("4/4"), 4},
      {"capo -2 clamps to 0", QStringLiteral("{capo: -2}"), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
       std::nullopt, 0, QStringLiteral("4/4"), 4},
      {"a capo word is absent", QStringLiteral("{capo: two}"), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
       std::nullopt, 0, QStringLiteral("4/4"), 4},
      {"a capo override beats the directive", QStringLiteral("{capo: 5}"), std::nullopt, std::nullopt,
       entryWith(std::nullopt, std::nullopt, 3), std::nullopt, std::nullopt, 3, QStringLiteral("4/4"), 4},
      {"a capo override of 14 clamps to 11", QStringLiteral("{capo: 5}"), std::nullopt, std::nullopt,
       entryWith(std::nullopt, std::nullopt, 14), std::nullopt, std::nullopt, 11, QStringLiteral("4/4"), 4},
      {"an empty time is kept", QStringLiteral("{time:}"), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
       std::nullopt, 0, QString(), 4},
      {"a time without a value is none", QStringLiteral("{time}"), std::nullopt, std::nullopt, std::nullopt,
       std::nullopt, std::nullopt, 0, QStringLiteral("4/4"), 4},
      {"six eight has six beats", QStringLiteral("{time: 6/8}"), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
       std::nullopt, 0, QStringLiteral("6/8"), 6},
  };
  for (const ResolverCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ChordProSongPtr chart = parseChordPro(c.chart);
    const SetlistEntry* entry = c.entry ? &*c.entry : nullptr;
    EXPECT_EQ(resolveEffectiveKey(entry, c.songKey, *chart), c.key);
    EXPECT_EQ(resolveEffectiveTempo(entry, c.songTempo, *chart), c.tempo);
    EXPECT_EQ(resolveCapoFret(*chart, entry), c.capo);
    EXPECT_EQ(resolveTimeSignature(*chart), c.time);
    EXPECT_EQ(resolveBeatsPerBar(*chart), c.beats);

    // The context forms read the current entry; without one, the song alone.
    const Song song{.id = QStringLiteral("s"), .songKey = c.songKey, .tempo = c.songTempo, .chordproBody = c.chart};
    // A context needs at least one entry, so a case without one gets an entry with no overrides,
    // which must resolve the same way.
    const SetlistPlayContext context(
        {.entries = {{song, c.entry.value_or(entryWith(std::nullopt, std::nullopt, std::nullopt))}}});
    EXPECT_EQ(resolveEffectiveKey(&context, song, *chart), c.key);
    EXPECT_EQ(resolveEffectiveTempo(&context, song, *chart), c.tempo);
    // A null context has to act like a null entry; the cast names the overload that takes a
    // context.
    EXPECT_EQ(resolveEffectiveKey(static_cast<const SetlistPlayContext*>(nullptr), song, *chart),
              resolveEffectiveKey(nullptr, c.songKey, *chart));
    // The declared capo ignores overrides: with {capo: 5} and an override of 3 it is 5, while
    // resolveCapoFret gives 3 for the entry.
    EXPECT_EQ(resolveDeclaredCapoFret(*chart), resolveCapoFret(*chart, nullptr));
  }
}

Song song(const QString& id) { return Song{.id = id, .title = id}; }

SetlistEntry songEntry(const QString& id, qint64 order) { return SetlistEntry{.songId = id, .order = order}; }

QStringList playedIds(const SetlistPlayEntries& played) {
  QStringList ids;
  for (const SetlistPlayEntry& e : played.entries) ids << e.song.id;
  return ids;
}

// The last argument of playEntriesFrom is a row among all entries, breaks included, while index in
// the result is a position among the played songs. sourceIndexes leads back from positions to
// rows.
TEST(PlayEntries, BreakLabelsGoToThePlayedSongBeforeThem) {
  const QHash<QString, Song> live = {{QStringLiteral("s1"), song(QStringLiteral("s1"))},
                                     {QStringLiteral("s2"), song(QStringLiteral("s2"))},
                                     {QStringLiteral("s3"), song(QStringLiteral("s3"))}};
  const auto brk = [](const char* label, qint64 order) {
    return SetlistEntry::breakEntry(QString::fromUtf8(label), order);
  };

  // Set 1 has no song before it and is dropped. Set 2 goes to s2 at position 1, and target row 4
  // becomes position 2 because rows 0 and 3 are breaks.
  const auto sets =
      playEntriesFrom({brk("Set 1", 0), songEntry(QStringLiteral("s1"), 1), songEntry(QStringLiteral("s2"), 2),
                       brk("Set 2", 3), songEntry(QStringLiteral("s3"), 4)},
                      live, 4);
  ASSERT_TRUE(sets);
  EXPECT_EQ(playedIds(*sets), (QStringList{QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3")}));
  EXPECT_EQ(sets->breaksAfter, (QList<std::optional<QString>>{std::nullopt, QStringLiteral("Set 2"), std::nullopt}));
  EXPECT_EQ(sets->index, 2);
  EXPECT_EQ(sets->sourceIndexes, (QList<int>{1, 2, 4}));

  QHash<QString, Song> withoutS2 = live;
  withoutS2.remove(QStringLiteral("s2"));
  // With s2 gone from the songs its row is skipped, so s3 at row 3 becomes position 1 and label A
  // stays with s1.
  const auto missing = playEntriesFrom({songEntry(QStringLiteral("s1"), 0), brk("A", 1),
                                        songEntry(QStringLiteral("s2"), 2), songEntry(QStringLiteral("s3"), 3)},
                                       withoutS2, 3);
  ASSERT_TRUE(missing);
  EXPECT_EQ(playedIds(*missing), (QStringList{QStringLiteral("s1"), QStringLiteral("s3")}));
  EXPECT_EQ(missing->breaksAfter, (QList<std::optional<QString>>{QStringLiteral("A"), std::nullopt}));
  EXPECT_EQ(missing->index, 1);
  EXPECT_EQ(missing->sourceIndexes, (QList<int>{0, 3}));

  // Of two breaks in a row the later label wins, and End is dropped since no song follows it.
  const auto twoBreaks = playEntriesFrom(
      {songEntry(QStringLiteral("s1"), 0), brk("A", 1), brk("B", 2), songEntry(QStringLiteral("s2"), 3), brk("End", 4)},
      live, 0);
  ASSERT_TRUE(twoBreaks);
  EXPECT_EQ(twoBreaks->breaksAfter, (QList<std::optional<QString>>{QStringLiteral("B"), std::nullopt}));

  // No result when the target row is a break, when its song is missing, or when it lies past the
  // last row.
  EXPECT_FALSE(playEntriesFrom({brk("A", 0), songEntry(QStringLiteral("s1"), 1)}, live, 0));
  EXPECT_FALSE(playEntriesFrom({songEntry(QStringLiteral("s2"), 0)}, withoutS2, 0));
  EXPECT_FALSE(playEntriesFrom({songEntry(QStringLiteral("s1"), 0)}, live, 1));
}

TEST(PlayContext, IsNeverBuiltWithoutACurrentEntry) {
  EXPECT_THROW(SetlistPlayContext({}), ArgumentError);
  const SetlistPlayEntry one{song(QStringLiteral("s1")), songEntry(QStringLiteral("s1"), 0)};
  EXPECT_THROW(SetlistPlayContext({.entries = {one}, .index = 1}), ArgumentError);
  EXPECT_THROW(SetlistPlayContext({.entries = {one}, .index = -1}), ArgumentError);
  const SetlistPlayContext context({.entries = {one, one}});
  // Moving or replacing outside the entries is a range error, while a bad start is an argument
  // error.
  EXPECT_THROW(context.atIndex(2), RangeError);
  EXPECT_THROW(context.replaceEntry(-1, one), RangeError);
  EXPECT_EQ(context.atIndex(1).index(), 1);
}

class PlayContextTest : public ::testing::Test {
 protected:
  // break Set 1, s1, s2, break Set 2, s3 (labels stored after s2 and s3).
  PlayContextTest()
      : holder({SetlistEntry::breakEntry(QStringLiteral("Set 1"), 0), songEntry(QStringLiteral("s1"), 1),
                songEntry(QStringLiteral("s2"), 2), SetlistEntry::breakEntry(QStringLiteral("Set 2"), 3),
                songEntry(QStringLiteral("s3"), 4)},
               {song(QStringLiteral("s1")), song(QStringLiteral("s2")), song(QStringLiteral("s3"))}) {}

  // Play positions 0, 1 and 2 are rows 1, 2 and 4 here. contextAt takes a position, but setRow and
  // removeRow take a row.
  SetlistHolder holder;
};

TEST_F(PlayContextTest, CurrentReadsTheHoldersEntryAndFallsBackToItsOwn) {
  SetlistPlayContext context = holder.contextAt(1);
  EXPECT_EQ(context.upcomingBreakLabel(), QStringLiteral("Set 2"));
  EXPECT_EQ(context.atIndex(2).upcomingBreakLabel(), std::nullopt);
  // A label stored at the last position is still never announced.
  const SetlistPlayContext labelledLast(
      {.entries = context.entries(), .index = 2, .breaksAfter = {std::nullopt, std::nullopt, QStringLiteral("After")}});
  EXPECT_EQ(labelledLast.upcomingBreakLabel(), std::nullopt);

  // Row 2 is s2, the song at position 1 where the context stands. The context was built before
  // this change, so seeing E shows that current() asks the holder.
  holder.setRow(2, songEntry(QStringLiteral("s2"), 2)
                       .copyWith({.keyOverride = Clearable<QString>(std::in_place, QStringLiteral("E"))}));
  EXPECT_EQ(context.current().entry.keyOverride, QStringLiteral("E"));
  EXPECT_TRUE(context.canSave());

  // With its row gone savedEntryAt answers nothing, and current() falls back to the entry the
  // context was built with, which had no override. This position can no longer save, while
  // position 0 still has its row.
  holder.removeRow(2);
  EXPECT_EQ(context.current().entry.keyOverride, std::nullopt);
  EXPECT_EQ(context.current().song.id, QStringLiteral("s2"));
  EXPECT_FALSE(context.canSave());
  EXPECT_TRUE(context.atIndex(0).canSave());

  // Closing turns saving off through canEdit, while reads still answer.
  holder.close();
  EXPECT_FALSE(context.atIndex(0).canSave());
  EXPECT_EQ(context.atIndex(0).current().song.id, QStringLiteral("s1"));
}

TEST_F(PlayContextTest, ASavedOverrideAndLiveValuesReachEveryCopy) {
  const SetlistPlayContext first = holder.contextAt(0);
  const SetlistPlayContext other = first.atIndex(2);

  // The save first waits on a timer in the holder, so the task has to run to its end. The context
  // named other was made before it and still sees 132, both as the current entry and in the shared
  // entries.
  runTask(first.atIndex(1).saveOverride(1, std::make_shared<SetlistTempoOverride>(132)));
  EXPECT_EQ(other.atIndex(1).current().entry.tempoOverride, 132);
  EXPECT_EQ(other.entries().at(1).entry.tempoOverride, 132);
  EXPECT_EQ(holder.savedRevision->value(), 1);

  // Live values are kept by position and shared between copies; a position without any answers
  // std::nullopt.
  first.setLiveValues(2, {.transpose = 2, .capo = 3});
  EXPECT_EQ(other.liveValuesAt(2), (SetlistLiveValues{2, 3}));
  EXPECT_EQ(other.liveValuesAt(0), std::nullopt);

  holder.close();
  // The position to save is the argument, not the context's own, which is 0 here. The holder is
  // closed, so its save returns early and 132 stays.
  runTask(first.saveOverride(1, std::make_shared<SetlistTempoOverride>(90)));
  EXPECT_EQ(other.atIndex(1).current().entry.tempoOverride, 132);
}

TEST(OverridePatches, ReplaceOnlyWhatTheyCarry) {
  const SetlistEntry entry{.songId = QStringLiteral("s"),
                           .order = 4,
                           .keyOverride = QStringLiteral("A"),
                           .tempoOverride = 120,
                           .capoOverride = 2};

  // The flag says whether the key is part of the patch: with false the B is ignored and A stays.
  // The capo is part of it either way, so a missing capo clears the override.
  const SetlistEntry capoOnly = SetlistChartOverride(QStringLiteral("B"), 5, false).applyTo(entry);
  EXPECT_EQ(capoOnly.keyOverride, QStringLiteral("A"));
  EXPECT_EQ(capoOnly.capoOverride, 5);
  EXPECT_EQ(capoOnly.tempoOverride, 120);
  EXPECT_EQ(capoOnly.order, 4);
  EXPECT_EQ(SetlistChartOverride(QStringLiteral("B"), std::nullopt, false).applyTo(entry).capoOverride, std::nullopt);

  const SetlistEntry both = SetlistChartOverride(QStringLiteral("B"), 5, true).applyTo(entry);
  EXPECT_EQ(both.keyOverride, QStringLiteral("B"));
  EXPECT_EQ(both.capoOverride, 5);
  // With the key carried, a missing value clears it instead of leaving it alone.
  const SetlistEntry cleared = SetlistChartOverride(std::nullopt, std::nullopt, true).applyTo(entry);
  EXPECT_EQ(cleared.keyOverride, std::nullopt);
  EXPECT_EQ(cleared.capoOverride, std::nullopt);

  EXPECT_EQ(SetlistTempoOverride(std::nullopt).applyTo(entry).tempoOverride, std::nullopt);
  EXPECT_EQ(SetlistTempoOverride(std::nullopt).applyTo(entry).keyOverride, QStringLiteral("A"));
  EXPECT_EQ(SetlistTempoOverride(90).applyTo(entry).tempoOverride, 90);
}

}  // namespace
