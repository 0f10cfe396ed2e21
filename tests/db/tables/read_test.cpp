/*
 * Checks how stored rows become typed row objects and back into column maps, change sets, JSON
 * maps and printed text. Most tests write through the typed operations into a new library file and
 * read the result both typed and as plain SQL, so that the stored form is pinned as well. Where a
 * file could not easily hold the wanted row, a result row is built by hand. The later tests pin
 * exact key lists and counts, which have to change with the table declarations.
 */
#include "core/errors.h"
#include "db/tables/table_operations.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "tables_test_support.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Each test gets its own database file, which is closed in TearDown before the directory member is
// destroyed.
class TableReads : public ::testing::Test {
 protected:
  void SetUp() override { db = openLibraryTables(dir.file(QStringLiteral("lib.sqlite"))); }
  void TearDown() override { runTask(db->close()); }

  // Inserts the song and returns it as read back by its id, so defaults filled in on insert are
  // included. The id must be set and not yet in use.
  SongData storedSong(const SongsCompanion& song) {
    runTask(insertRow(*db, t.songs, song));
    return runTask(selectRows(*db, t.songs, {.where = t.songs.id.equals(song.id.value())})).front();
  }

  // Declared first, so it is in place before the database is opened and until after it is gone.
  // The expected local times in the tests are three hours ahead of UTC.
  FixedTimeZone zone;
  TempDir dir;
  std::unique_ptr<Database> db;
  const LibraryTables& t = libraryTables();
};

// One result row with the given columns, as the layer hands it over.
ResultRow resultRow(const ColumnValues& values) {
  // Names and values go into two parallel lists, matched by position.
  QStringList columns;
  QList<SqlValue> stored;
  for (const auto& [column, value] : values) {
    columns << column;
    stored << value;
  }
  return ResultRow(std::make_shared<const QStringList>(columns), stored);
}

// A complete song_art row in which pending_removal alone varies, so a test can try values there
// that the typed insert would not write.
ColumnValues storedSongArt(SqlValue pendingRemoval) {
  return {{u"song_id"_s, u"s1"_s},
          {u"file_name"_s, u"a.jpg"_s},
          {u"byte_size"_s, 1},
          {u"updated_at"_s, 1700000000},
          {u"synced_art_rev"_s, SqlValue()},
          {u"pending_removal"_s, std::move(pendingRemoval)},
          {u"publishing_art_rev"_s, SqlValue()}};
}

// Reduces what a read throws to a word, so that a table of cases can hold the expected outcome as
// text. "other" catches any further exception, and "none" means that the read returned.
template <class F>
QString errorKind(F read) {
  try {
    read();
  } catch (const NullValueError&) {
    return u"null value"_s;
  } catch (const ArgumentError&) {
    return u"invalid argument"_s;
  } catch (...) {
    return u"other"_s;
  }
  return u"none"_s;
}

}  // namespace

TEST_F(TableReads, DateTimesLoseTheirSubSecondPartAndReadAsLocalTime) {
  SongsCompanion song = minimalSong(u"s1"_s);
  // The 750 ms are there to be lost: the column holds whole seconds, so the time reads back as
  // 12:00:00.
  const QDateTime written(QDate(2024, 3, 1), QTime(12, 0, 0, 750), Qt::LocalTime);
  song.updatedAt = written;
  const SongData read = storedSong(song);
  EXPECT_EQ(read.updatedAt, QDateTime(QDate(2024, 3, 1), QTime(12, 0, 0), Qt::LocalTime));
  EXPECT_EQ(read.updatedAt.timeSpec(), Qt::LocalTime);
  // 12:00 local time is 09:00 UTC in the fixed zone.
  EXPECT_EQ(read.updatedAt.toUTC().time(), QTime(9, 0, 0));
  EXPECT_EQ(runTask(db->select(u"SELECT updated_at FROM songs"_s)).front().values().front(),
            SqlValue(written.toSecsSinceEpoch()));
}

TEST_F(TableReads, BooleansReadZeroAsFalseAndAnyOtherNumberAsTrue) {
  // 2 and -1 show that the test is for not zero rather than for 1, and 0.5 shows that a fraction
  // is not cut to 0 first.
  const std::pair<SqlValue, bool> cases[] = {{0, false}, {1, true}, {2, true}, {-1, true}, {0.0, false}, {0.5, true}};
  for (const auto& [stored, expected] : cases) {
    SCOPED_TRACE(stored.debugText().toStdString());
    EXPECT_EQ(t.songArt.map(resultRow(storedSongArt(stored))).pendingRemoval, expected);
  }
}

TEST_F(TableReads, EnumerationsRoundTripByValueName) {
  runTask(insertRow(*db, t.notes, minimalNote(u"n1"_s, NoteVisibility::Private)));
  runTask(insertRow(*db, t.notes, minimalNote(u"n2"_s, NoteVisibility::Band)));
  MembershipsCompanion member = minimalMembership(u"m1"_s);
  member.role = MembershipRole::Contributor;
  runTask(insertRow(*db, t.memberships, member));

  // Reads the raw column to pin the stored text, since a typed read would pass with any spelling
  // that converts both ways. The row is n1, the private one.
  EXPECT_EQ(runTask(db->select(u"SELECT visibility FROM notes ORDER BY id"_s)).front().values().front(),
            SqlValue(u"private"_s));
  EXPECT_EQ(runTask(db->select(u"SELECT role FROM memberships"_s)).front().values().front(),
            SqlValue(u"contributor"_s));
  const auto notes = runTask(selectRows(*db, t.notes, {.orderBy = {t.notes.id.ascending()}}));
  EXPECT_EQ(notes[0].visibility, NoteVisibility::Private);
  EXPECT_EQ(notes[1].visibility, NoteVisibility::Band);
  EXPECT_EQ(runTask(selectRows(*db, t.memberships)).front().role, MembershipRole::Contributor);
  // The filter has to turn the enumeration value into the same text that is stored; one of the two
  // notes matches.
  EXPECT_EQ(runTask(selectRows(*db, t.notes, {.where = t.notes.visibility.equals(NoteVisibility::Private)})).size(), 1);
}

TEST_F(TableReads, AnUnreadableRowFailsTheWholeQuery) {
  // Every NOT NULL column, and no nullable one.
  const ColumnValues complete = storedSong(minimalSong(u"s0"_s)).toColumns();
  // Each variant spoils one required column, once with a NULL and once by leaving it out; both are
  // expected to give the same kind of error.
  ColumnValues nullTitle = complete;
  nullTitle.set(u"title"_s, SqlValue());
  ColumnValues missingArtist = complete;
  missingArtist.remove(u"artist"_s);
  // Stands in front of the spoilt row in the lists below, so those cases show that one bad row
  // fails the list instead of being skipped.
  const ResultRow good = resultRow(complete);

  struct Case {
    const char* name;
    std::function<void()> read;
    QString kind;
  };
  const Case cases[] = {
      {"NULL in a NOT NULL column",
       [&] {
         t.songs.mapAll({good, resultRow(nullTitle)});
       },
       u"null value"_s},
      {"NOT NULL column missing",
       [&] {
         t.songs.mapAll({good, resultRow(missingArtist)});
       },
       u"null value"_s},
      {"nullable columns missing", [&] { t.songs.mapAll({good}); }, u"none"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorKind(c.read), c.kind);
  }

  runTask(insertRow(*db, t.notes, minimalNote(u"n1"_s)));
  // Written as plain SQL because the typed operations take a NoteVisibility, which has no such
  // value.
  runTask(db->customStatement(u"UPDATE notes SET visibility = 'public'"_s));
  EXPECT_EQ(errorKind([&] { runTask(selectRows(*db, t.notes)); }), u"invalid argument");

  // A watched query delivers the failure as the stream's error.
  QStringList errors;
  int values = 0;
  // The first observer function counts lists and the second collects errors. The subscription is
  // held in a variable so that it lives through the wait below.
  auto subscription =
      watchRows(*db, t.notes)
          .listen(Observer<QList<NoteData>>{[&](const QList<NoteData>&) { ++values; },
                                            [&](std::exception_ptr e) { errors << describeException(e); },
                                            {}});
  pumpUntil([&] { return !errors.isEmpty(); });
  // Not even a list without the bad row may be delivered.
  EXPECT_EQ(values, 0);
  EXPECT_TRUE(errors.front().contains(u"public")) << errors.front().toStdString();
}

TEST_F(TableReads, APrefixReadsTheColumnsOfAJoinedQuery) {
  SongsCompanion song = minimalSong(u"s1"_s);
  // Sets a nullable column too, so the comparison below covers a value that most rows leave empty.
  song.songKey = std::optional<QString>(u"D"_s);
  const SongData stored = storedSong(song);
  runTask(insertRow(*db, t.notes, minimalNote(u"n1"_s)));

  // The alias is the name used in the FROM clause; the argument of columnsSql below is the prefix
  // put in front of the result columns.
  const SongsTable s = t.songs.createAlias(u"s"_s);
  const NotesTable n = t.notes.createAlias(u"n"_s);
  // Songs and notes share column names such as id and band_id, so without a prefix the joined row
  // could not tell them apart.
  const QString sql = u"SELECT "_s + s.columnsSql(u"s"_s) + u", "_s + n.columnsSql(u"n"_s) +
                      uR"( FROM songs AS "s" JOIN notes AS "n" ON )"_s + n.songId.column().qualifiedSql() + u" = "_s +
                      s.id.column().qualifiedSql();
  const auto rows = runTask(db->select(sql));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_NE(rows.front().get(u"s.band_id"_s), nullptr);
  EXPECT_EQ(s.map(rows.front(), u"s"_s), stored);
  // The ids of the two rows differ, s1 and n1, so a mix-up of the prefixes would show here.
  EXPECT_EQ(n.map(rows.front(), u"n"_s).id, u"n1");
  // Without the prefix no plain column name is found in the joined row, which counts as a missing
  // required column.
  EXPECT_EQ(errorKind([&] { t.songs.map(rows.front()); }), u"null value");
}

TEST_F(TableReads, ColumnsAreReadByNameWhateverTheirPhysicalOrder) {
  const SongData expected = storedSong(minimalSong(u"s1"_s));

  // The same table with its columns in reverse order, as a migrated file may hold them.
  QStringList definitions;
  // Reading by position would now put the last column's value into the first field; equality with
  // the expected row rules that out.
  for (auto it = t.songs.columns().rbegin(); it != t.songs.columns().rend(); ++it) definitions << it->definitionSql();
  DatabaseSchema schema;
  schema.version = 24;
  // The key is a clause of its own, so the column definitions can be joined in any order.
  schema.entities = {{u"songs"_s, SchemaEntity::Kind::Table,
                      u"CREATE TABLE songs ("_s + definitions.join(u", "_s) + u", PRIMARY KEY (id))"_s}};
  TempDir other;
  auto reordered = openDatabase(other.file(u"reordered.sqlite"_s), std::move(schema));
  runTask(insertRow(*reordered, t.songs, minimalSong(u"s1"_s)));
  EXPECT_EQ(runTask(selectRows(*reordered, t.songs)).front(), expected);
  // TearDown closes the fixture's database alone, so this one has to be closed here, before its
  // directory goes out of scope.
  runTask(reordered->close());
}

// A row's column map drops its nulls, while a change set keeps a null that was set on purpose. The
// last part of the test shows the difference.
TEST_F(TableReads, ColumnMapsLeaveOutNullsAndAbsentSlots) {
  runTask(insertRow(*db, t.bands, minimalBand(u"b1"_s)));
  runTask(insertRow(*db, t.songArt, SongArtCompanion::insert(u"s1"_s, u"a.jpg"_s, 1, localSeconds(1700000000))));
  runTask(insertRow(*db, t.spotifyOEmbedCache, SpotifyOEmbedCacheCompanion::insert(u"x"_s, localSeconds(1700000000))));
  const auto band = runTask(selectRows(*db, t.bands)).front().toColumns();
  EXPECT_FALSE(band.contains(u"logo_rev"_s));
  // logo_rev would stand between name and local_logo_rev; it is null and therefore missing from
  // the keys.
  EXPECT_EQ(band.keys(), (std::vector<QString>{u"id"_s, u"name"_s, u"local_logo_rev"_s, u"band_code"_s, u"created_at"_s,
                                               u"updated_at"_s, u"updated_by"_s, u"deleted"_s}));
  EXPECT_EQ(*band.get(u"deleted"_s), SqlValue(0));
  EXPECT_EQ(*band.get(u"created_at"_s), SqlValue(1600000000));
  const auto art = runTask(selectRows(*db, t.songArt)).front().toColumns();
  EXPECT_FALSE(art.contains(u"synced_art_rev"_s) || art.contains(u"publishing_art_rev"_s));
  const auto cached = runTask(selectRows(*db, t.spotifyOEmbedCache)).front().toColumns();
  EXPECT_FALSE(cached.contains(u"title"_s));

  // Setting lineAnchor to an empty optional means writing NULL, so it appears in the map. Fields
  // that were not touched are left out, and so is rowid although it is set.
  NotesCompanion changes;
  changes.visibility = NoteVisibility::Private;
  changes.lineAnchor = std::optional<qint64>();
  changes.rowid = qint64(7);
  EXPECT_EQ(changes.toColumns(),
            (ColumnValues{{u"visibility"_s, SqlValue(u"private"_s)}, {u"line_anchor"_s, SqlValue()}}));
}

TEST_F(TableReads, PrintedForms) {
  runTask(insertRow(*db, t.notes, minimalNote(u"n1"_s, NoteVisibility::Private)));
  MembershipsCompanion member = minimalMembership(u"m1"_s);
  member.role = MembershipRole::Contributor;
  runTask(insertRow(*db, t.memberships, member));
  const SongData song = storedSong(minimalSong(u"s1"_s));
  const QString songText = song.toString();
  // Null fields are printed as null rather than left out, here songKey.
  EXPECT_TRUE(songText.startsWith(u"Song(id: s1, bandId: b1, title: Title s1, artist: Artist, songKey: null, "));
  // The minimal song's 1700000000 is 22:13:20 UTC on 14 November 2023, which is 01:13:20 on the
  // next day in the fixed zone.
  EXPECT_TRUE(songText.contains(u", updatedAt: 2023-11-15 01:13:20.000, "));
  EXPECT_TRUE(
      songText.endsWith(u", deleted: false, pendingSync: false, syncedAt: null, syncBaseJson: null, "
                        u"chartIsPdf: false)"));
  const QString noteText = runTask(selectRows(*db, t.notes)).front().toString();
  EXPECT_TRUE(noteText.contains(u", visibility: NoteVisibility.private, "));
  EXPECT_TRUE(runTask(selectRows(*db, t.memberships)).front().toString().contains(u"role: MembershipRole.contributor"));

  // Pins the name in front of the parenthesis for rows and change sets. It does not always equal
  // the type name: NoteData prints as Note, while SongArtData keeps its suffix.
  const std::pair<QString, const char16_t*> names[] = {
      {minimalSetlist(u"l1"_s).toString(), u"SetlistsCompanion("},
      {NoteData().toString(), u"Note("},
      {SetlistData().toString(), u"Setlist("},
      {BandData().toString(), u"Band("},
      {MembershipData().toString(), u"Membership("},
      {Setting().toString(), u"Setting("},
      {LocalAudioRefData().toString(), u"LocalAudioRef("},
      {PdfChart().toString(), u"PdfChart("},
      {SongArtData().toString(), u"SongArtData("},
      {SpotifyOEmbedCacheData().toString(), u"SpotifyOEmbedCacheData("},
      {SongsCompanion().toString(), u"SongsCompanion("},
      {NotesCompanion().toString(), u"NotesCompanion("},
      {BandsCompanion().toString(), u"BandsCompanion("},
      {MembershipsCompanion().toString(), u"MembershipsCompanion("},
      {SettingsCompanion().toString(), u"SettingsCompanion("},
      {LocalAudioRefsCompanion().toString(), u"LocalAudioRefsCompanion("},
      {PdfChartsCompanion().toString(), u"PdfChartsCompanion("},
      {SongArtCompanion().toString(), u"SongArtCompanion("},
      {SpotifyOEmbedCacheCompanion().toString(), u"SpotifyOEmbedCacheCompanion("},
  };
  for (const auto& [text, start] : names) EXPECT_TRUE(text.startsWith(QStringView(start))) << text.toStdString();

  SettingsCompanion onlyKey;
  onlyKey.key = u"k"_s;
  // A change set prints every field with its state, given or absent, and ends with rowid, which
  // the column map leaves out.
  EXPECT_EQ(onlyKey.toString(), u"SettingsCompanion(key: given(k), value: absent, rowid: absent)");
  SongsCompanion onlyId;
  onlyId.id = u"s1"_s;
  const QString idText = onlyId.toString();
  EXPECT_TRUE(idText.startsWith(u"SongsCompanion(id: given(s1), bandId: absent, title: absent, "));
  EXPECT_TRUE(idText.endsWith(u", chartIsPdf: absent, rowid: absent)"));
  // The 30 song columns plus rowid make 31 fields; id is given, so 30 are absent. A new song
  // column raises this number.
  EXPECT_EQ(idText.count(u": absent"), 30);
}

TEST_F(TableReads, JsonMapsListEveryFieldInColumnOrder) {
  const SongData song = storedSong(minimalSong(u"s1"_s));
  const ValueMap json = song.toJson();
  // Keys are the field names in camel case, not the SQL names, and the order is part of the check.
  EXPECT_EQ(json.keys(), (std::vector<QString>{u"id"_s,
                                               u"bandId"_s,
                                               u"title"_s,
                                               u"artist"_s,
                                               u"songKey"_s,
                                               u"tempo"_s,
                                               u"capo"_s,
                                               u"tagsJson"_s,
                                               u"tagColorsJson"_s,
                                               u"durationSeconds"_s,
                                               u"autoscrollSeconds"_s,
                                               u"chordproBody"_s,
                                               u"spotifyUrl"_s,
                                               u"audioUrl"_s,
                                               u"youtubeUrl"_s,
                                               u"artRev"_s,
                                               u"createdAt"_s,
                                               u"createdBy"_s,
                                               u"createdDevice"_s,
                                               u"updatedDevice"_s,
                                               u"conflictOf"_s,
                                               u"updatedAt"_s,
                                               u"updatedBy"_s,
                                               u"chartUpdatedAt"_s,
                                               u"chartParentHash"_s,
                                               u"deleted"_s,
                                               u"pendingSync"_s,
                                               u"syncedAt"_s,
                                               u"syncBaseJson"_s,
                                               u"chartIsPdf"_s}));
  // Here nulls stay in the map, unlike in toColumns(), so each key can be relied on to exist.
  EXPECT_TRUE(json.get(u"chartUpdatedAt"_s)->isNull());
  // JSON holds milliseconds where the column holds seconds: 1700000000 * 1000.
  EXPECT_EQ(*json.get(u"updatedAt"_s), Value(qint64(1700000000000)));
  EXPECT_TRUE(json.get(u"updatedAt"_s)->isInt());
  EXPECT_EQ(*json.get(u"deleted"_s), Value(false));
  // The type is checked as well, because the database stores this field as 0 or 1 and JSON must
  // carry a true boolean.
  EXPECT_TRUE(json.get(u"deleted"_s)->isBool());
  EXPECT_EQ(*json.get(u"tagsJson"_s), Value(u"[]"_s));

  // Default-constructed rows suffice here, since the keys do not depend on the values.
  const std::pair<std::vector<QString>, std::vector<QString>> others[] = {
      {SetlistData().toJson().keys(),
       {u"id"_s, u"bandId"_s, u"name"_s, u"entriesJson"_s, u"updatedAt"_s, u"updatedBy"_s, u"deleted"_s,
        u"pendingSync"_s, u"syncedAt"_s, u"syncBaseJson"_s}},
      {NoteData().toJson().keys(),
       {u"id"_s, u"bandId"_s, u"songId"_s, u"memberId"_s, u"visibility"_s, u"lineAnchor"_s, u"anchorText"_s,
        u"anchorOccurrence"_s, u"body"_s, u"updatedAt"_s, u"updatedBy"_s, u"deleted"_s, u"pendingSync"_s, u"syncedAt"_s,
        u"syncBaseJson"_s}},
      {BandData().toJson().keys(),
       {u"id"_s, u"name"_s, u"logoRev"_s, u"localLogoRev"_s, u"bandCode"_s, u"createdAt"_s, u"updatedAt"_s,
        u"updatedBy"_s, u"deleted"_s}},
      {MembershipData().toJson().keys(),
       {u"id"_s, u"bandId"_s, u"userId"_s, u"displayName"_s, u"role"_s, u"updatedAt"_s, u"updatedBy"_s, u"deleted"_s}},
      {Setting().toJson().keys(), {u"key"_s, u"value"_s}},
      {LocalAudioRefData().toJson().keys(), {u"songId"_s, u"filePath"_s, u"fileName"_s, u"updatedAt"_s}},
      {PdfChart().toJson().keys(), {u"songId"_s, u"fileName"_s, u"byteSize"_s, u"updatedAt"_s}},
      {SongArtData().toJson().keys(),
       {u"songId"_s, u"fileName"_s, u"byteSize"_s, u"updatedAt"_s, u"syncedArtRev"_s, u"pendingRemoval"_s,
        u"publishingArtRev"_s}},
      {SpotifyOEmbedCacheData().toJson().keys(),
       {u"url"_s, u"title"_s, u"thumbnailUrl"_s, u"providerName"_s, u"fetchedAt"_s, u"failedAt"_s, u"failureAttempts"_s,
        u"retryAt"_s, u"permanentFailure"_s}},
  };
  for (const auto& [keys, expected] : others) EXPECT_EQ(keys, expected);

  runTask(insertRow(*db, t.bands, minimalBand(u"b1"_s)));
  const ValueMap band = runTask(selectRows(*db, t.bands)).front().toJson();
  EXPECT_TRUE(band.get(u"logoRev"_s)->isNull());
  EXPECT_EQ(*band.get(u"createdAt"_s), Value(qint64(1600000000000)));
  runTask(insertRow(*db, t.spotifyOEmbedCache, SpotifyOEmbedCacheCompanion::insert(u"x"_s, localSeconds(1700000000))));
  const ValueMap cached = runTask(selectRows(*db, t.spotifyOEmbedCache)).front().toJson();
  EXPECT_TRUE(cached.get(u"failedAt"_s)->isNull() && cached.get(u"retryAt"_s)->isNull());
  EXPECT_EQ(*cached.get(u"permanentFailure"_s), Value(false));
  runTask(insertRow(*db, t.notes, minimalNote(u"n1"_s, NoteVisibility::Private)));
  // The note is written out as text to check that the enumeration appears by its stored name,
  // private.
  EXPECT_EQ(
      writeJson(Value(runTask(selectRows(*db, t.notes)).front().toJson())).contains(u"\"visibility\":\"private\""),
      true);
}

TEST_F(TableReads, EqualityAndHash) {
  SongsCompanion song = minimalSong(u"s1"_s);
  song.createdDevice = std::optional<QString>(u"Desk"_s);
  const SongData a = storedSong(song);
  // A second read gives a separate object with the same content, so equality and hash are tested
  // on values and not on identity.
  const SongData sameAsA = runTask(selectRows(*db, t.songs)).front();
  EXPECT_EQ(a, sameAsA);
  EXPECT_EQ(qHash(a), qHash(sameAsA));
  SongData b = a;
  // A difference in a single nullable field is enough to make two rows unequal.
  b.createdDevice = u"Laptop"_s;
  EXPECT_NE(a, b);

  // A row as a change set gives every column, its nulls as NULL.
  const ColumnValues all = a.toCompanion().toColumns();
  // One entry for each song column. A change set made from a row therefore overwrites every
  // column, including with NULL, as song_key shows.
  EXPECT_EQ(all.size(), 30);
  EXPECT_TRUE(all.get(u"song_key"_s)->isNull());
  EXPECT_EQ(*all.get(u"created_device"_s), SqlValue(u"Desk"_s));

  // The same instant under another time spec is another value.
  SongData utc = a;
  utc.updatedAt = a.updatedAt.toUTC();
  // QDateTime itself calls the two equal because they are the same instant; the row comparison is
  // stricter and also looks at the time spec.
  ASSERT_TRUE(utc.updatedAt == a.updatedAt);
  EXPECT_NE(utc, a);

  // Change sets compare by their column maps.
  SettingsCompanion x = SettingsCompanion::insert(u"k"_s, u"v"_s);
  SettingsCompanion y;
  y.key = u"k"_s;
  // y has no value yet, so its map lacks a column that x has. Once that is set the two are equal,
  // however they were built.
  EXPECT_NE(x, y);
  y.value = u"v"_s;
  EXPECT_EQ(x, y);
  SongsCompanion nullKey, absentKey;
  nullKey.songKey = std::optional<QString>();
  // One map holds song_key as NULL and the other is empty: clearing a column is not the same
  // change as leaving it alone.
  EXPECT_NE(nullKey, absentKey);
  absentKey.rowid = qint64(3);
  // rowid is not part of the column map, so a change set with nothing but a rowid equals an empty
  // one.
  EXPECT_EQ(SongsCompanion(), absentKey);
}

TEST_F(TableReads, TypedWatchesRunAgainAfterTypedWritesToTheirTable) {
  // Holds the ids of each delivered list, in order of delivery.
  QList<QStringList> seen;
  auto subscription = watchRows(*db, t.songs, {.orderBy = {t.songs.id.ascending()}})
                          .listen(Observer<QList<SongData>>{[&](const auto& rows) {
                                                              QStringList ids;
                                                              for (const auto& row : rows) ids << row.id;
                                                              seen << ids;
                                                            },
                                                            {},
                                                            {}});
  // Every step waits for its delivery before the next write; writes issued back to back could
  // otherwise be answered by a single list.
  pumpUntil([&] { return seen.size() == 1; });
  runTask(insertRow(*db, t.songs, minimalSong(u"s1"_s)));
  pumpUntil([&] { return seen.size() == 2; });
  // A write to another table. Should it wake the watch, an extra list would turn up in the final
  // comparison.
  runTask(insertRow(*db, t.notes, minimalNote(u"n1"_s)));
  // Changes a column but not the ids, so the third list repeats the second. A delivery is expected
  // after a write to the table even though the ids stay the same.
  SongsCompanion pending;
  pending.pendingSync = true;
  runTask(updateRows(*db, t.songs, pending, t.songs.id.equals(u"s1"_s)));
  pumpUntil([&] { return seen.size() == 3; });
  runTask(upsertRow(*db, t.songs, minimalSong(u"s2"_s)));
  pumpUntil([&] { return seen.size() == 4; });
  runTask(deleteRows(*db, t.songs, t.songs.id.equals(u"s1"_s)));
  pumpUntil([&] { return seen.size() == 5; });
  // Leaves time for a surplus delivery to arrive, which the waits above would not notice.
  pumpFor(std::chrono::milliseconds(50));
  // The lists stand for the empty start, the insert of s1, the update, the upsert of s2 and the
  // deletion of s1.
  EXPECT_EQ(seen, (QList<QStringList>{{}, {u"s1"_s}, {u"s1"_s}, {u"s1"_s, u"s2"_s}, {u"s2"_s}}));
}
