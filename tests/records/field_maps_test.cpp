/*
 * Checks how songs, setlists and notes are written to field maps and read back. It covers the
 * order of keys, the kind of value written, the defaults for missing fields, and which values of a
 * wrong kind are tolerated and which throw. A round trip turns the record that was read into
 * fields again and compares the two maps. Ids and the sync time are no part of a song's or
 * setlist's map: the ids are passed in beside it, and the sync time comes back unset.
 */
#include "core/errors.h"
#include "printers.h"
#include "records/note_fields.h"
#include "records/setlist_fields.h"
#include "records/song_fields.h"
#include "samples.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

using test::fullSong;
using test::utc;
// The time that a missing or null updatedAt reads as.
const QDateTime kEpoch = utc(0);

// Keeps the order in which the map is walked, so comparing with a list checks the order of the
// keys as well as their presence.
QStringList keysOf(const ValueMap& map) {
  QStringList keys;
  for (const auto& [key, value] : map) keys << key;
  return keys;
}

// Takes the map by value, so the caller's map stays as it was.
ValueMap with(ValueMap map, const QString& key, Value value) {
  map.set(key, std::move(value));
  return map;
}

}  // namespace

// The golden key lists of the three field maps.
TEST(FieldMaps, KeysComeInTheirFixedOrder) {
  // A default record has most of its values unset, and still all of its keys are written. The sync
  // time has no key.
  EXPECT_EQ(keysOf(songToFields(Song{})),
            (QStringList{u"title"_s,          u"artist"_s,          u"songKey"_s,         u"tempo"_s,
                         u"tags"_s,           u"tagColors"_s,       u"durationSeconds"_s, u"autoscrollSeconds"_s,
                         u"chordproBody"_s,   u"spotifyUrl"_s,      u"audioUrl"_s,        u"youtubeUrl"_s,
                         u"chartIsPdf"_s,     u"updatedAt"_s,       u"updatedBy"_s,       u"createdAt"_s,
                         u"createdBy"_s,      u"createdDevice"_s,   u"updatedDevice"_s,   u"conflictOf"_s,
                         u"chartUpdatedAt"_s, u"chartParentHash"_s, u"deleted"_s}));
  EXPECT_EQ(keysOf(setlistToFields(Setlist{})),
            (QStringList{u"name"_s, u"entries"_s, u"updatedAt"_s, u"updatedBy"_s, u"deleted"_s}));
  // The note's memberId goes under the key "ownerUid".
  EXPECT_EQ(keysOf(noteToFields(Note{})),
            (QStringList{u"songId"_s, u"ownerUid"_s, u"visibility"_s, u"lineAnchor"_s, u"anchorText"_s,
                         u"anchorOccurrence"_s, u"body"_s, u"updatedAt"_s, u"updatedBy"_s, u"deleted"_s}));
}

TEST(SongFields, WritesNullsMillisecondsAndCanonicalColours) {
  const Song plain{.updatedAt = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC)};
  const ValueMap f = songToFields(plain);
  // An unset value is written as a null under its key, not left out. For chartIsPdf null also
  // stands for false, while deleted is written as a plain false.
  EXPECT_TRUE(f.get(u"chartIsPdf"_s)->isNull());
  EXPECT_TRUE(f.get(u"tagColors"_s)->isNull());
  EXPECT_TRUE(f.get(u"songKey"_s)->isNull());
  EXPECT_TRUE(f.get(u"createdAt"_s)->isNull());
  EXPECT_TRUE(f.get(u"updatedAt"_s)->isInt());
  // From 1970 to the start of 2024 there are 19,723 days, and 19,723 x 86,400,000 ms =
  // 1,704,067,200,000.
  EXPECT_EQ(f.get(u"updatedAt"_s)->toInt(), 1704067200000);
  EXPECT_EQ(*f.get(u"deleted"_s), Value(false));
  EXPECT_EQ(*f.get(u"tags"_s), Value(ValueList{}));

  const ValueMap full = songToFields(fullSong());
  EXPECT_EQ(*full.get(u"chartIsPdf"_s), Value(true));
  // Tag colours are stored as JSON text with sorted keys, not as a nested map, so equal colours
  // give equal text.
  EXPECT_EQ(*full.get(u"tagColors"_s), Value(uR"({"live":12,"rock":3})"_s));
  EXPECT_EQ(*full.get(u"tags"_s), Value(ValueList{Value(u"rock"_s), Value(u"Live"_s)}));
  // The 123 ms at the end must survive: times are not cut to whole seconds.
  EXPECT_EQ(*full.get(u"chartUpdatedAt"_s), Value(qint64(1'704'000'000'123)));
}

TEST(SongFields, ReadBackGivesEveryFieldButSyncedAt) {
  const Song song = fullSong();
  const Song back = songFromFields(u"s1"_s, u"b1"_s, songToFields(song));
  EXPECT_EQ(Value(songToFields(back)), Value(songToFields(song)));
  EXPECT_EQ(back.id, u"s1");
  EXPECT_EQ(back.bandId, u"b1");
  // Compared directly as well, since the map comparison above would miss a value that reader and
  // writer change in the same way.
  EXPECT_EQ(back.tagColors, song.tagColors);
  EXPECT_EQ(back.updatedAt, song.updatedAt);
  EXPECT_EQ(back.createdAt, song.createdAt);
  // Comparing two QDateTime values looks at the moment in time, not at the time zone, so UTC needs
  // its own check.
  EXPECT_EQ(back.updatedAt.timeSpec(), Qt::UTC);
  EXPECT_FALSE(back.syncedAt.has_value());
}

TEST(SongFields, EmptyMapGivesDefaults) {
  const Song s = songFromFields(u"i"_s, u"b"_s, {});
  EXPECT_EQ(s.title, u"");
  EXPECT_EQ(s.artist, u"");
  EXPECT_EQ(s.chordproBody, u"");
  EXPECT_EQ(s.updatedBy, u"");
  EXPECT_FALSE(s.songKey || s.tempo || s.durationSeconds || s.autoscrollSeconds || s.createdAt || s.chartUpdatedAt);
  EXPECT_TRUE(s.tags.isEmpty());
  EXPECT_TRUE(s.tagColors.isEmpty());
  EXPECT_FALSE(s.deleted);
  EXPECT_FALSE(s.chartIsPdf);
  EXPECT_EQ(s.updatedAt, kEpoch);

  // Nulls under the keys must read like missing keys. A default song's updatedAt is replaced with
  // null so that this field is covered too.
  const ValueMap nulls = songToFields(Song{});
  const Song fromNulls = songFromFields(u"i"_s, u"b"_s, with(nulls, u"updatedAt"_s, Value()));
  EXPECT_FALSE(fromNulls.chartIsPdf);
  EXPECT_EQ(fromNulls.updatedAt, kEpoch);
}

TEST(SongFields, ToleratesOnlyTheListedWrongKinds) {
  // The map holds the one field under test, so a throw or a wrong value can come from that field
  // alone.
  auto read = [](const QString& key, Value value) { return songFromFields(u"i"_s, u"b"_s, {{key, std::move(value)}}); };
  // Fractions are cut towards zero: 120.9 gives 120, and -3.7 gives -3, where rounding down would
  // give -4.
  EXPECT_EQ(read(u"tempo"_s, Value(120.9)).tempo, 120);
  EXPECT_EQ(read(u"durationSeconds"_s, Value(-3.7)).durationSeconds, -3);
  EXPECT_EQ(read(u"createdAt"_s, Value(1000.5)).createdAt, utc(1000));
  EXPECT_EQ(read(u"chartUpdatedAt"_s, Value(7)).chartUpdatedAt, utc(7));
  // Inside a list of tags the items that are no text are dropped and the others keep their order.
  // A value that is no list at all reads as no tags.
  EXPECT_EQ(read(u"tags"_s, Value(ValueList{Value(u"a"_s), Value(1), Value(u"b"_s)})).tags,
            (QStringList{u"a"_s, u"b"_s}));
  EXPECT_TRUE(read(u"tags"_s, Value(u"x"_s)).tags.isEmpty());
  EXPECT_TRUE(read(u"tagColors"_s, Value(5)).tagColors.isEmpty());
  EXPECT_TRUE(read(u"tagColors"_s, Value(u"not json"_s)).tagColors.isEmpty());
  // Keys are normalized on reading, so "Rock" comes back as "rock".
  EXPECT_EQ(read(u"tagColors"_s, Value(uR"({"Rock":3})"_s)).tagColors, (TagColorMap{{u"rock"_s, 3}}));

  // These kinds are refused, not converted: "120" is not parsed as a number, and 0 does not pass
  // for false.
  struct Bad {
    const char16_t* key;
    Value value;
  } bad[] = {
      {u"tempo", Value(u"120"_s)},   {u"createdAt", Value(u"x"_s)},
      {u"deleted", Value(u"yes"_s)}, {u"title", Value(5)},
      {u"songKey", Value(true)},     {u"chartIsPdf", Value(1)},
      {u"updatedAt", Value(u"1"_s)}, {u"chartUpdatedAt", Value(false)},
      {u"deleted", Value(0)},        {u"updatedBy", Value(ValueList{})},
  };
  for (const Bad& b : bad) {
    const QString key = QStringView(b.key).toString();
    EXPECT_THROW(read(key, b.value), QvError) << key.toStdString();
  }
}

TEST(SetlistFields, RoundTripAndDropMalformedEntries) {
  // The sync time is set so that its loss can be seen, and deleted is true because false would
  // also come from a default.
  const Setlist setlist{
      .id = u"l"_s,
      .bandId = u"b"_s,
      .name = u"Gig"_s,
      .entries = {SetlistEntry{.songId = u"a"_s, .order = 0, .keyOverride = u"D"_s},
                  SetlistEntry::breakEntry(u"Solo"_s, 1)},
      .updatedAt = utc(1'704'067'200'000),
      .updatedBy = u"u"_s,
      .deleted = true,
      .syncedAt = utc(5),
  };
  const ValueMap f = setlistToFields(setlist);
  // Compared as text to pin the order of keys inside an entry, and that an override which is not
  // set is left out, unlike the nulls written for a song. The break is stored as an ordinary entry
  // with the id "break:Solo".
  EXPECT_EQ(writeJson(*f.get(u"entries"_s)),
            uR"([{"songId":"a","order":0,"keyOverride":"D"},{"songId":"break:Solo","order":1}])");
  const Setlist back = setlistFromFields(u"l"_s, u"b"_s, f);
  EXPECT_EQ(Value(setlistToFields(back)), Value(f));
  EXPECT_FALSE(back.syncedAt.has_value());

  // Just the first of these four items is whole. The second is text, the third has no order and
  // the fourth has text as its tempo. A bad entry is dropped by itself and does not make the whole
  // setlist fail.
  const ValueList mixed{
      SetlistEntry{.songId = u"ok"_s, .order = 2}.toJson(), Value(u"text"_s),
      Value(ValueMap{{u"songId"_s, Value(u"x"_s)}}),
      Value(ValueMap{{u"songId"_s, Value(u"y"_s)}, {u"order"_s, Value(1)}, {u"tempoOverride"_s, Value(u"fast"_s)}})};
  const Setlist read = setlistFromFields(u"l"_s, u"b"_s, {{u"entries"_s, Value(mixed)}});
  ASSERT_EQ(read.entries.size(), 1);
  EXPECT_EQ(read.entries[0].songId, u"ok");
  EXPECT_EQ(read.entries[0].order, 2);

  const Setlist empty = setlistFromFields(u"l"_s, u"b"_s, {{u"entries"_s, Value(u"x"_s)}});
  EXPECT_TRUE(empty.entries.isEmpty());
  EXPECT_EQ(empty.name, u"");
  EXPECT_EQ(empty.updatedAt, kEpoch);
  EXPECT_FALSE(empty.deleted);
  // The tolerance covers the entries, not the name: a number there throws.
  EXPECT_THROW(setlistFromFields(u"l"_s, u"b"_s, {{u"name"_s, Value(3)}}), FormatError);
}

TEST(NoteFields, RoundTripAndVisibilityIsBandOnlyForExactlyBand) {
  const Note note{
      .id = u"n"_s,
      .bandId = u"b"_s,
      .songId = u"s"_s,
      .memberId = u"m"_s,
      .visibility = NoteVisibility::Band,
      .lineAnchor = 4,
      .anchorText = u"la la"_s,
      .anchorOccurrence = 2,
      .body = u"Watch the bridge"_s,
      .updatedAt = utc(1'704'067'200'000),
      .updatedBy = u"m"_s,
      .deleted = false,
  };
  const ValueMap f = noteToFields(note);
  EXPECT_EQ(*f.get(u"ownerUid"_s), Value(u"m"_s));
  EXPECT_EQ(*f.get(u"visibility"_s), Value(u"band"_s));
  EXPECT_EQ(Value(noteToFields(noteFromFields(u"n"_s, u"b"_s, f))), Value(f));

  // Anything but the exact text "band" reads as Private, be it other capitals, null or a number. A
  // damaged value thus cannot show a private note to the band.
  struct Case {
    Value visibility;
    NoteVisibility expected;
  } cases[] = {{Value(u"band"_s), NoteVisibility::Band},
               {Value(u"BAND"_s), NoteVisibility::Private},
               {Value(u"private"_s), NoteVisibility::Private},
               {Value(), NoteVisibility::Private},
               {Value(1), NoteVisibility::Private}};
  for (const Case& c : cases) {
    EXPECT_EQ(noteFromFields(u"n"_s, u"b"_s, {{u"visibility"_s, c.visibility}}).visibility, c.expected)
        << c.visibility.debugText().toStdString();
  }

  // The fraction is cut to 3. The missing occurrence reads as 0, while the missing anchor text
  // stays unset and does not become an empty string.
  const Note bare = noteFromFields(u"n"_s, u"b"_s, {{u"lineAnchor"_s, Value(3.9)}});
  EXPECT_EQ(bare.lineAnchor, 3);
  EXPECT_EQ(bare.anchorOccurrence, 0);
  EXPECT_FALSE(bare.anchorText.has_value());
  EXPECT_EQ(bare.memberId, u"");
  // A number written as text is refused here too, although a fraction is accepted.
  EXPECT_THROW(noteFromFields(u"n"_s, u"b"_s, {{u"anchorOccurrence"_s, Value(u"1"_s)}}), FormatError);
  EXPECT_THROW(noteFromFields(u"n"_s, u"b"_s, {{u"body"_s, Value(false)}}), FormatError);
}

TEST(SongFields, ChartBodyHashIsSha1Hex) {
  // An empty chart has a hash of its own, the SHA-1 of no bytes, and not an empty string.
  EXPECT_EQ(chartBodyHash(u""_s), u"da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(chartBodyHash(u"abc"_s), u"a9993e364706816aba3e25717850c26c9cd0d89d");
  // UTF-8 bytes: "é" hashes as C3 A9.
  EXPECT_EQ(chartBodyHash(u"\u00E9"_s), u"bf15be717ac1b080b4f1c456692825891ff5073d");
}
