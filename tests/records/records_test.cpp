/*
 * Pins how records are copied with changes, how setlist entries mark breaks and travel through
 * JSON, how songs are added to a setlist, and what summaries and enum names give. The copy tests
 * rest on one rule: an empty outer optional keeps the field, and a clearable field has a second
 * optional inside, whose empty value clears it. Since records have no equality, results are
 * compared by single fields or through field maps. Some rules are static assertions, so breaking
 * them stops the build.
 */
#include "core/errors.h"
#include "core/plain_value.h"
#include "printers.h"
#include "records/band.h"
#include "records/membership.h"
#include "records/note.h"
#include "records/setlist.h"
#include "records/song.h"
#include "records/song_fields.h"
#include "samples.h"

#include <gtest/gtest.h>

#include <type_traits>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

using test::fullSong;
using test::utc;

// Whether a copy-with parameter struct has a member of a given name.
#define DECLARE_PARAM_PROBE(field)           \
  template <class C>                         \
  concept HasParam_##field = requires(C c) { \
    c.field;                                 \
  };
// A concept can't take a member name as its argument, so each name gets a concept of its own. A
// missing member makes the concept false instead of causing an error. A name used with HAS_CHANGE
// below needs its line here.
DECLARE_PARAM_PROBE(title)
DECLARE_PARAM_PROBE(id)
DECLARE_PARAM_PROBE(bandId)
DECLARE_PARAM_PROBE(autoscrollSeconds)
DECLARE_PARAM_PROBE(chartIsPdf)
DECLARE_PARAM_PROBE(createdAt)
DECLARE_PARAM_PROBE(createdBy)
DECLARE_PARAM_PROBE(createdDevice)
DECLARE_PARAM_PROBE(conflictOf)
DECLARE_PARAM_PROBE(chartParentHash)
DECLARE_PARAM_PROBE(syncedAt)
#define HAS_CHANGE(Changes, field) HasParam_##field<Changes>

}  // namespace

TEST(SongCopyWith, ClearableAndPlainParametersKeepTheirCasesApart) {
  const Song song = fullSong();

  // The outer optional is filled and the inner one is empty: a change is given, and its value is
  // "none".
  const Song cleared = song.copyWith({.songKey = std::optional<QString>()});
  EXPECT_FALSE(cleared.songKey.has_value());

  // A bare nullopt empties the outer optional, which means no change was given. So even the
  // clearable songKey stays G.
  const Song kept = song.copyWith({.title = std::nullopt, .songKey = std::nullopt});
  EXPECT_EQ(kept.title, u"Title");
  EXPECT_EQ(kept.songKey, u"G"_s);

  // The sample song is deleted, so false is a real change here and must not be taken for a
  // parameter left out. The artist isn't named and stays.
  const Song set = song.copyWith({.tempo = 120, .updatedDevice = std::optional<QString>(), .deleted = false});
  EXPECT_EQ(set.tempo, 120);
  EXPECT_FALSE(set.updatedDevice.has_value());
  EXPECT_FALSE(set.deleted);
  EXPECT_EQ(set.artist, u"Artist");
}

TEST(SongCopyWith, NoParametersCopiesEveryField) {
  const Song song = fullSong();
  const Song copy = song.copyWith();
  EXPECT_NE(&copy, &song);
  // Wrapping both maps in Value compares them as a whole. The id, band id and sync time are
  // checked on their own as well, so the test doesn't rely on the maps holding them.
  EXPECT_EQ(Value(songToFields(copy)), Value(songToFields(song)));
  EXPECT_EQ(copy.id, song.id);
  EXPECT_EQ(copy.bandId, song.bandId);
  EXPECT_EQ(copy.syncedAt, song.syncedAt);
}

TEST(SongCopyWith, OffersNoParameterForFieldsItNeverChanges) {
  // The one positive check shows that the probes can succeed. If they were always false, all the
  // negated checks below would pass without proving anything.
  static_assert(HAS_CHANGE(SongChanges, title));
  static_assert(!HAS_CHANGE(SongChanges, id));
  static_assert(!HAS_CHANGE(SongChanges, bandId));
  static_assert(!HAS_CHANGE(SongChanges, autoscrollSeconds));
  static_assert(!HAS_CHANGE(SongChanges, chartIsPdf));
  static_assert(!HAS_CHANGE(SongChanges, createdAt));
  static_assert(!HAS_CHANGE(SongChanges, createdBy));
  static_assert(!HAS_CHANGE(SongChanges, createdDevice));
  static_assert(!HAS_CHANGE(SongChanges, conflictOf));
  static_assert(!HAS_CHANGE(SongChanges, chartParentHash));
  static_assert(!HAS_CHANGE(SongChanges, syncedAt));
  static_assert(!std::equality_comparable<Song>, "records compare through their field maps");
  static_assert(!std::equality_comparable<SetlistEntry>);
}

TEST(BandCopyWith, NullLogoRevisionKeepsTheRevision) {
  // The logo revision has only the outer optional, so it can be replaced or kept but not cleared:
  // nullopt leaves 4 and a number gives 5.
  const Band band{.id = u"b"_s, .name = u"Band"_s, .bandCode = u"ABC"_s, .logoRev = 4};
  EXPECT_EQ(band.copyWith({.logoRev = std::nullopt}).logoRev, 4);
  EXPECT_EQ(band.copyWith({.logoRev = 5}).logoRev, 5);
  // Guards the type itself: with a nested optional, clearing the revision would become possible.
  static_assert(std::is_same_v<decltype(BandChanges::logoRev), std::optional<qint64>>, "logoRev is plain");
}

TEST(OtherCopyWith, ClearableFieldsOfNoteAndMembershipRole) {
  const Note note{.id = u"n"_s, .lineAnchor = 3, .anchorText = u"la"_s, .body = u"b"_s};
  // Clearing the line anchor must leave the anchor text alone, since each field changes only when
  // it is named.
  const Note moved = note.copyWith({.lineAnchor = std::optional<qint64>(), .body = u"new"_s});
  EXPECT_FALSE(moved.lineAnchor.has_value());
  EXPECT_EQ(moved.anchorText, u"la"_s);
  EXPECT_EQ(moved.body, u"new");

  const Membership m{.id = u"m"_s, .role = MembershipRole::Member};
  EXPECT_EQ(m.copyWith({.role = MembershipRole::Leader}).role, MembershipRole::Leader);
  EXPECT_EQ(m.copyWith().role, MembershipRole::Member);

  const Setlist setlist{.id = u"l"_s, .name = u"Gig"_s, .entries = {SetlistEntry{.songId = u"a"_s}}};
  // The entries aren't named in the change, so the list must come along with the new name.
  const Setlist renamed = setlist.copyWith({.name = u"Tour"_s});
  EXPECT_EQ(renamed.name, u"Tour");
  EXPECT_EQ(renamed.entries.size(), 1);
}

TEST(SetlistEntryCopyWith, NullCapoClearsAndNullOrderKeeps) {
  const SetlistEntry e{.songId = u"s"_s, .order = 4, .keyOverride = u"A"_s, .capoOverride = 2};
  // Two empty values with opposite effects: order isn't clearable, so nullopt keeps 4, while the
  // empty inner optional removes the capo of 2.
  const SetlistEntry c = e.copyWith({.order = std::nullopt, .capoOverride = std::optional<qint64>()});
  EXPECT_EQ(c.order, 4);
  EXPECT_FALSE(c.capoOverride.has_value());
  EXPECT_EQ(c.keyOverride, u"A"_s);
  EXPECT_EQ(c.songId, u"s");
}

TEST(SetlistEntry, BreaksKeepTheirLabelAsWritten) {
  // The prefix is matched exactly and in lower case, so "Break:x" is an ordinary song id with no
  // label. The label is everything after the colon, untrimmed: "break: Solo " gives " Solo ".
  struct Case {
    QString songId;
    bool isBreak;
    QString label;
  } cases[] = {
      {u"break:"_s, true, u""_s},
      {u"break: Solo "_s, true, u" Solo "_s},
      {u"song-1"_s, false, u""_s},
      {u"Break:x"_s, false, u""_s},
  };
  for (const auto& c : cases) {
    const SetlistEntry e{.songId = c.songId};
    EXPECT_EQ(e.isBreak(), c.isBreak) << c.songId.toStdString();
    EXPECT_EQ(e.breakLabel(), c.label) << c.songId.toStdString();
  }
  // The reverse direction: the label is put behind the prefix and the number becomes the order.
  const SetlistEntry b = SetlistEntry::breakEntry(u"Solo"_s, 3);
  EXPECT_EQ(b.songId, u"break:Solo");
  EXPECT_EQ(b.order, 3);
  // Optionals joined with || test whether a value is present, not what it is, so an override of 0
  // would count as set too.
  EXPECT_FALSE(b.keyOverride || b.tempoOverride || b.capoOverride);
}

TEST(SetlistEntry, JsonWritesOverridesOnlyWhenSet) {
  // The order is written even when it is 0, while unset overrides leave no member behind, not even
  // a null. The comparison is on text, so the sequence of the members is pinned as well.
  EXPECT_EQ(writeJson(SetlistEntry{.songId = u"s"_s}.toJson()), uR"({"songId":"s","order":0})");
  const SetlistEntry full{
      .songId = u"s"_s, .order = 2, .keyOverride = u"Bb"_s, .tempoOverride = 140, .capoOverride = 3};
  EXPECT_EQ(writeJson(full.toJson()),
            uR"({"songId":"s","order":2,"keyOverride":"Bb","tempoOverride":140,"capoOverride":3})");
  // Reads back what was just written, which shows that both directions agree on member names and
  // types.
  const SetlistEntry back = SetlistEntry::fromJson(full.toJson());
  EXPECT_EQ(back.songId, full.songId);
  EXPECT_EQ(back.order, full.order);
  EXPECT_EQ(back.keyOverride, full.keyOverride);
  EXPECT_EQ(back.tempoOverride, full.tempoOverride);
  EXPECT_EQ(back.capoOverride, full.capoOverride);
}

TEST(SetlistEntry, FromJsonRefusesMissingOrMistypedMembers) {
  // Song id and order are required, and overrides may be missing but not of the wrong type.
  // Numbers must be written as integers: 1.0 is refused although its value is whole. Keep each
  // text well-formed JSON, so that the refusal comes from the content and not from parsing.
  const char16_t* bad[] = {
      uR"({"order":0})",
      uR"({"songId":"s"})",
      uR"({"songId":"s","order":"1"})",
      uR"({"songId":"s","order":1.5})",
      uR"({"songId":"s","order":1.0})",
      uR"({"songId":7,"order":1})",
      uR"({"songId":"s","order":1,"tempoOverride":"x"})",
      uR"({"songId":"s","order":1,"keyOverride":5})",
      uR"({"songId":"s","order":1,"capoOverride":2.5})",
      uR"(["s",1])",
  };
  for (const char16_t* text : bad) {
    EXPECT_THROW(SetlistEntry::fromJson(parseJson(QStringView(text).toString())), FormatError)
        << QStringView(text).toString().toStdString();
  }
  // An explicit null reads the same as a missing override.
  const SetlistEntry nulls = SetlistEntry::fromJson(
      parseJson(uR"({"songId":"s","order":1,"keyOverride":null,"tempoOverride":null,"capoOverride":null})"_s));
  EXPECT_FALSE(nulls.keyOverride || nulls.tempoOverride || nulls.capoOverride);
}

TEST(SetlistFunctions, NewEntriesAreNumberedFromTheEntryCount) {
  // The orders have gaps on purpose. Numbering starts at the entry count, 3, and not after the
  // highest order, 9, so the new songs get 3 and 4. Existing entries keep their order and
  // overrides.
  const QList<SetlistEntry> existing{
      SetlistEntry{.songId = u"x"_s, .order = 0, .keyOverride = u"C"_s},
      SetlistEntry{.songId = u"y"_s, .order = 5},
      SetlistEntry{.songId = u"z"_s, .order = 9},
  };
  const QList<SetlistEntry> out = appendSongsToSetlist(existing, {u"a"_s, u"b"_s});
  ASSERT_EQ(out.size(), 5);
  EXPECT_EQ(out[0].keyOverride, u"C"_s);
  EXPECT_EQ(out[2].order, 9);
  EXPECT_EQ(out[3].songId, u"a");
  EXPECT_EQ(out[3].order, 3);
  EXPECT_EQ(out[4].order, 4);

  // The same numbering without a list: the count is passed in, so a count of 7 gives 7 and 8, and
  // only the new entries come back.
  const QList<SetlistEntry> fresh = newSetlistEntriesAfter(7, {u"a"_s, u"b"_s});
  ASSERT_EQ(fresh.size(), 2);
  EXPECT_EQ(fresh[0].order, 7);
  EXPECT_EQ(fresh[1].songId, u"b");
  EXPECT_EQ(fresh[1].order, 8);
  EXPECT_FALSE(fresh[1].keyOverride || fresh[1].tempoOverride || fresh[1].capoOverride);
}

TEST(Records, SummaryHasNoCapoAndEnumsPrintTheirNames) {
  const SongSummary summary = fullSong().toSummary();
  EXPECT_FALSE(summary.capo.has_value());
  EXPECT_EQ(summary.id, u"s1");
  EXPECT_EQ(summary.songKey, u"G"_s);
  EXPECT_EQ(summary.tagColors.value(u"rock"_s), 3);
  EXPECT_TRUE(summary.chartIsPdf);
  EXPECT_EQ(summary.updatedAt, fullSong().updatedAt);

  // toString puts the type name before the value name, while valueName gives the bare name.
  EXPECT_EQ(toString(NoteVisibility::Private), u"NoteVisibility.private");
  EXPECT_EQ(toString(NoteVisibility::Band), u"NoteVisibility.band");
  EXPECT_EQ(toString(MembershipRole::Leader), u"MembershipRole.leader");
  EXPECT_EQ(valueName(MembershipRole::Contributor), u"contributor");
}
