// What a push sends for a row (payloads, guarded fields, sizes) and the
// sent-writes ledger that remembers it.

#include "core/shared_result.h"
#include "repositories/settings_repository.h"
#include "support/run_task.h"
#include "sync/sync_engine_fixture.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <QPromise>
#include <algorithm>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

std::vector<QString> keysOf(const RemoteFieldMap& payload) { return payload.keys(); }

// An absent key gives false, so a true result also proves that the key is in the payload. A null
// Value does not count as a marker.
bool isDeleteMarker(const RemoteFieldMap& payload, const QString& key) {
  const auto* value = payload.get(key);
  return value && std::holds_alternative<RemoteFieldValue>(*value);
}

class PushPayloadTest : public SyncEngineFixture {
 protected:
  // Serves as both the base and the starting fields of a row, so a test that edits one field gets
  // a diff of just that edit.
  ValueMap song(const QString& chart = u"{title: A}\n[C]La la"_s) {
    ValueMap fields = songDoc(u"s"_s, u"Song"_s, chart);
    fields.set(u"artRev"_s, Value(3));
    fields.set(u"updatedDevice"_s, Value(u"my pc"_s));
    fields.set(u"chartUpdatedAt"_s, Value(qint64(1000)));
    fields.set(u"chartParentHash"_s, Value(u"abc"_s));
    return fields;
  }
};

// guardedFields takes the payload that changedFields made for the same row. updatedAt goes out in
// each case, even when nothing else is left to send, as with the cleared createdBy. The keys are
// compared as vectors, so their order counts too.
TEST_F(PushPayloadTest, SongPayloadsNameTheirAuthorOnlyForAuthoredWork) {
  makeEngine(SyncedCollection::Songs);
  const ValueMap base = song();
  struct Case {
    const char* what;
    std::function<void(ValueMap&)> edit;
    std::vector<QString> keys;
    std::vector<QString> guarded;
  };
  // The two chart edits show where authorship starts. Going from [C]La la to [G]Other words sends
  // the author fields. An added {tempo: 120} leaves chords and words alone, so it names no author,
  // but the body is guarded. A delete names its author and sends no parent hash.
  const std::vector<Case> cases{
      {"title only", [](ValueMap& f) { f.set(u"title"_s, Value(u"New"_s)); }, {u"title"_s, u"updatedAt"_s}, {}},
      {"authored chart change",
       [](ValueMap& f) { f.set(u"chordproBody"_s, Value(u"{title: A}\n[G]Other words"_s)); },
       {u"chordproBody"_s, u"updatedAt"_s, u"updatedBy"_s, u"updatedDevice"_s, u"chartUpdatedAt"_s,
        u"chartParentHash"_s},
       {}},
      {"tempo line only",
       [](ValueMap& f) { f.set(u"chordproBody"_s, Value(u"{title: A}\n{tempo: 120}\n[C]La la"_s)); },
       {u"chordproBody"_s, u"updatedAt"_s, u"chartParentHash"_s},
       {u"chordproBody"_s}},
      {"deleted",
       [](ValueMap& f) { f.set(u"deleted"_s, Value(true)); },
       {u"deleted"_s, u"updatedAt"_s, u"updatedBy"_s, u"updatedDevice"_s, u"chartUpdatedAt"_s},
       {}},
      {"createdBy cleared here", [](ValueMap& f) { f.set(u"createdBy"_s, Value()); }, {u"updatedAt"_s}, {}},
      {"server-only field", [](ValueMap& f) { f.set(u"artRev"_s, Value(4)); }, {u"updatedAt"_s}, {}},
  };
  for (const Case& c : cases) {
    ValueMap fields = base;
    c.edit(fields);
    const SyncRow row{.id = u"s"_s, .fields = fields, .base = base, .pendingSync = true};
    const RemoteFieldMap payload = engine().changedFields(row);
    EXPECT_EQ(keysOf(payload), c.keys) << c.what;
    const QStringList guarded = engine().guardedFields(row, payload);
    EXPECT_EQ(std::vector<QString>(guarded.begin(), guarded.end()), c.guarded) << c.what;
  }

  // A create: the whole map but the server's field and the null creation
  // fields; a null device removes the server's.
  ValueMap created = base;
  created.set(u"createdDevice"_s, Value());
  created.set(u"conflictOf"_s, Value());
  created.set(u"tagColors"_s, Value());
  created.set(u"updatedDevice"_s, Value());
  const SyncRow create{.id = u"s"_s, .fields = created, .base = std::nullopt, .pendingSync = true};
  const RemoteFieldMap payload = engine().changedFields(create);
  for (const QString& gone : {u"artRev"_s, u"createdDevice"_s, u"conflictOf"_s, u"tagColors"_s}) {
    EXPECT_FALSE(payload.contains(gone)) << gone.toStdString();
  }
  // With the four keys above gone, a count of exactly four fewer means that no other field was
  // dropped. The null updatedDevice still counts, as a marker.
  EXPECT_EQ(payload.size(), created.size() - 4);
  EXPECT_TRUE(isDeleteMarker(payload, u"updatedDevice"_s));
  EXPECT_TRUE(engine().guardedFields(create, payload).isEmpty());
}

// The rename leaves updatedAt and updatedBy equal to the base, yet both are in its payload, so
// they are added by rule and not found by the diff. A song with only a new title sends no
// updatedBy.
TEST_F(PushPayloadTest, SetlistPayloadsAlwaysNameTheAuthorAndGuardTheirEntries) {
  makeEngine(SyncedCollection::Setlists);
  const ValueMap base{{u"name"_s, Value(u"Gig"_s)},
                      {u"entries"_s, Value(ValueList{Value(ValueMap{{u"songId"_s, Value(u"a"_s)}})})},
                      {u"updatedAt"_s, Value(qint64(1))},
                      {u"updatedBy"_s, Value(u"me"_s)},
                      {u"deleted"_s, Value(false)}};
  ValueMap renamed = base;
  renamed.set(u"name"_s, Value(u"Big gig"_s));
  const SyncRow rename{.id = u"l"_s, .fields = renamed, .base = base, .pendingSync = true};
  RemoteFieldMap payload = engine().changedFields(rename);
  EXPECT_EQ(keysOf(payload), (std::vector<QString>{u"name"_s, u"updatedAt"_s, u"updatedBy"_s}));
  EXPECT_TRUE(engine().guardedFields(rename, payload).isEmpty());

  ValueMap reordered = base;
  reordered.set(u"entries"_s, Value(ValueList{}));
  const SyncRow entries{.id = u"l"_s, .fields = reordered, .base = base, .pendingSync = true};
  payload = engine().changedFields(entries);
  EXPECT_EQ(engine().guardedFields(entries, payload), QStringList{u"entries"_s});
}

TEST_F(PushPayloadTest, SizesCountCharactersAndJsonText) {
  RemoteFieldMap payload;
  payload.set(u"title"_s, Value(u"abc"_s));
  payload.set(u"tempo"_s, Value(120));
  // Names count as well as values: title is 5 + 3 for abc, and tempo is 5 + 16, as the number
  // counts 16 and not its three digits. That gives 8 + 21 = 29.
  EXPECT_EQ(SyncEngine::payloadSize(payload), 29);
  RemoteFieldMap list;
  list.set(u"t"_s, Value(ValueList{Value(u"a"_s), Value(u"b"_s)}));
  // The list counts as its JSON text, ["a","b"], which has 9 characters.
  EXPECT_EQ(SyncEngine::payloadSize(list), 1 + 9);
  RemoteFieldMap emoji;
  emoji.set(u"t"_s, Value(u"a😀"_s));
  emoji.set(u"d"_s, RemoteFieldValue::Delete);
  // The emoji takes two UTF-16 units, so the text counts 3. The delete marker counts 16, like the
  // number above.
  EXPECT_EQ(SyncEngine::payloadSize(emoji), 1 + 3 + 1 + 16);
  EXPECT_EQ(SyncEngine::writeTag(u"0123456789abcdef"_s), u"01234567"_s);
  EXPECT_EQ(SyncEngine::writeTag(u"abc"_s), u"abc"_s);
  EXPECT_EQ(SyncEngine::writeTag(std::nullopt), u"-"_s);
}

const QString kLedgerKey = u"sync.sent_writes/band-synced/songs"_s;

// Puts a hooked store between the engine and the repository's settings, so that a test can hold
// reads, fail writes and see each text written. The override is set in SetUp, before a test makes
// its engine.
class SentWritesLedgerTest : public SyncEngineFixture {
 protected:
  void SetUp() override {
    SyncEngineFixture::SetUp();
    hooked = std::make_shared<HookedSettings>(repos().settings());
    settingsOverride = hooked;
  }
  // Carries the two things that a ledger record does not keep as they are: the delete marker is
  // kept as null, and the write id is left out.
  static RemoteFieldMap payloadOf(const QString& title) {
    RemoteFieldMap payload;
    payload.set(u"title"_s, Value(title));
    payload.set(u"updatedDevice"_s, RemoteFieldValue::Delete);
    payload.set(u"writeId"_s, Value(u"w"_s));
    return payload;
  }
  void record(const QString& id, const QString& title) {
    runTask(SyncEngineTestAccess::record(engine(), {{id, payloadOf(title)}}));
  }
  // Reads the repository's settings directly, past the hooks, so it shows what was kept and not
  // what the engine tried to write.
  std::optional<QString> stored() { return runTask(repos().settings().get(kLedgerKey)); }
  std::shared_ptr<HookedSettings> hooked;
};

TEST_F(SentWritesLedgerTest, RecordsKeepFourDistinctPayloadsWithoutMarkersOrWriteIds) {
  makeEngine();
  record(u"a"_s, u"1"_s);
  record(u"a"_s, u"1"_s);
  ASSERT_EQ(SyncEngineTestAccess::sentWrites(engine(), u"a"_s).size(), 1);
  const ValueMap first = SyncEngineTestAccess::sentWrites(engine(), u"a"_s).first();
  EXPECT_EQ(first.keys(), (std::vector<QString>{u"title"_s, u"updatedDevice"_s}));
  EXPECT_TRUE(first.get(u"updatedDevice"_s)->isNull());
  // With "1" already there these make five distinct payloads, so the oldest falls out and "2"
  // becomes the first.
  for (const QString& title : {u"2"_s, u"3"_s, u"4"_s, u"5"_s}) record(u"a"_s, title);
  const QList<ValueMap> kept = SyncEngineTestAccess::sentWrites(engine(), u"a"_s);
  ASSERT_EQ(kept.size(), 4);
  EXPECT_EQ(kept.first().get(u"title"_s)->toString(), u"2"_s);
  const Value saved = parseJson(stored().value_or(QString()));
  ASSERT_TRUE(saved.isMap());
  EXPECT_EQ(saved.toMap().get(u"a"_s)->toList().size(), 4u);
}

TEST_F(SentWritesLedgerTest, StoredTextsLoadAsFarAsTheyMakeSense) {
  struct Case {
    QString text;
    qsizetype records;
    bool logged;
  };
  // Only text that is not JSON is logged; a JSON list at the top quietly gives an empty ledger. In
  // the last case "a" holds a map where a list belongs and gives no records, while "b" loses the 1
  // and keeps its map.
  const std::vector<Case> cases{
      {u"[]"_s, 0, false},
      {u"{}"_s, 0, false},
      {u"not json"_s, 0, true},
      {uR"({"a": {"title": "x"}, "b": [1, {"title": "y"}]})"_s, 1, false},
  };
  for (const Case& c : cases) {
    runTask(repos().settings().set(kLedgerKey, c.text));
    makeEngine();
    const int before = loggedCount(u"Sent-writes ledger unreadable (band-synced): "_s);
    startAndSettle();
    EXPECT_EQ(SyncEngineTestAccess::sentWrites(engine(), u"a"_s).size(), 0) << c.text.toStdString();
    EXPECT_EQ(SyncEngineTestAccess::sentWrites(engine(), u"b"_s).size(), c.records) << c.text.toStdString();
    EXPECT_EQ(loggedCount(u"Sent-writes ledger unreadable (band-synced): "_s) - before, c.logged ? 1 : 0)
        << c.text.toStdString();
  }
}

TEST_F(SentWritesLedgerTest, LoadedRecordsGoFirstAndSavesWaitForTheLoad) {
  // The second stored record is exactly what payloadOf("mine") becomes in the ledger, with a null
  // device and no write id. Recording "mine" during the load therefore makes a duplicate that the
  // merge has to drop.
  runTask(
      repos().settings().set(kLedgerKey, uR"({"a": [{"title": "old"}, {"title": "mine", "updatedDevice": null}]})"_s));
  QPromise<void> gate;
  gate.start();
  *hooked->readGate = gate.future();
  makeEngine();
  engine().start();
  // Recorded while the load is held: nothing is saved yet.
  auto recording = shareTask(SyncEngineTestAccess::record(engine(), {{u"a"_s, payloadOf(u"mine"_s)}}));
  SyncEngineTestAccess::forget(engine(), u"zzz"_s, payloadOf(u"never"_s));
  settle();
  EXPECT_TRUE(hooked->written->isEmpty());
  gate.finish();
  *hooked->readGate = std::nullopt;
  waitFor([&] { return recording.isFinished(); });
  std::vector<QString> titles;
  for (const ValueMap& r : SyncEngineTestAccess::sentWrites(engine(), u"a"_s))
    titles.push_back(r.get(u"title"_s)->toString());
  // "mine" was recorded here before the load; loaded records go first, once.
  EXPECT_EQ(titles, (std::vector<QString>{u"old"_s, u"mine"_s}));
  ASSERT_EQ(hooked->written->size(), 1) << "the forget of a payload never recorded saves nothing";
  // The save holds the loaded record too. Saving before the load was done would have replaced the
  // stored text with "mine" alone.
  EXPECT_TRUE(hooked->written->first().contains(u"old"_s));
}

TEST_F(SentWritesLedgerTest, AFailedSaveIsLoggedAndTheNextSaveWritesTheWholeLedger) {
  makeEngine();
  startAndSettle();
  *hooked->failingWrites = 1;
  record(u"a"_s, u"1"_s);
  EXPECT_EQ(loggedCount(u"Sent-writes ledger not saved (band-synced): disk I/O error"_s), 1);
  EXPECT_FALSE(stored().has_value());
  // The failed save did not lose "a": it stayed in memory, and saving for "b" writes both, because
  // a save holds the ledger and not just the change.
  record(u"b"_s, u"2"_s);
  const ValueMap saved = parseJson(stored().value_or(QString())).toMap();
  EXPECT_TRUE(saved.contains(u"a"_s) && saved.contains(u"b"_s));
  // Saves land in the order asked, each with the ledger of its moment.
  SyncEngineTestAccess::forget(engine(), u"a"_s, payloadOf(u"1"_s));
  SyncEngineTestAccess::forget(engine(), u"b"_s, payloadOf(u"2"_s));
  // The test gets nothing to await from forget, so it awaits the future of the last save. The
  // future is a parameter because a coroutine keeps its own copy of those.
  runTask([](QFuture<void> saved) -> QCoro::Task<> { co_await saved; }(engine().lastLedgerSave()));
  ASSERT_GE(hooked->written->size(), 3);
  // The first forget leaves only "b" and the second leaves nothing, so the last two texts are one
  // that names "b" and then {}.
  EXPECT_TRUE(hooked->written->at(hooked->written->size() - 2).contains(u"\"b\""_s));
  EXPECT_EQ(hooked->written->last(), u"{}"_s);
}

TEST_F(SentWritesLedgerTest, ChangesWhileASaveWaitsAreWrittenByThatOneSave) {
  makeEngine();
  startAndSettle();
  const qsizetype before = hooked->written->size();
  QList<QFuture<void>> recordings;
  for (int i = 0; i < 50; ++i) {
    recordings << shareTask(SyncEngineTestAccess::record(engine(), {{u"s%1"_s.arg(i), payloadOf(u"t"_s)}}));
  }
  // The waiting save must take the ledger as it stands when it runs. One that kept the ledger of
  // an earlier request could bring s0 back.
  SyncEngineTestAccess::forget(engine(), u"s0"_s, payloadOf(u"t"_s));
  waitFor(
      [&] { return std::all_of(recordings.begin(), recordings.end(), [](const auto& r) { return r.isFinished(); }); });
  runTask([](QFuture<void> saved) -> QCoro::Task<> { co_await saved; }(engine().lastLedgerSave()));
  // One save may have started at once; the rest waited behind it as one.
  EXPECT_LE(hooked->written->size() - before, 2);
  const ValueMap last = parseJson(hooked->written->last()).toMap();
  EXPECT_FALSE(last.contains(u"s0"_s));
  EXPECT_TRUE(last.contains(u"s1"_s) && last.contains(u"s49"_s));
  EXPECT_EQ(stored(), hooked->written->last());
}

}  // namespace
