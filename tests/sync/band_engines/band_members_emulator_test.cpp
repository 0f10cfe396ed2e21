// Two members of one band syncing through the Firestore emulator, end to
// end: each a qv_sync_member process with its own library folder, uid and
// relay, running the band's three engines. The test drives them through
// their standard input and reads their state; the band's manager ("owner")
// writes past the rules. Every case runs with B's clock right and with it
// 2 h ahead of A's and the server's.

#include "core/plain_value.h"
#include "fakes/fake_auth_service.h"
#include "fakes/fake_cloud_storage.h"
#include "fakes/tcp_relay.h"
#include "records/song.h"
#include "records/song_fields.h"
#include "support/child_process.h"
#include "support/firestore_emulator.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "sync/firestore_v1/firestore_grpc_client.h"
#include "sync/firestore_v1/firestore_messages.h"
#include "sync/firestore_v1/grpc_song_store.h"
#include "sync/song_conflict_copy.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>
#include <QProcessEnvironment>
#include <QSet>
#include <csignal>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace qv::test {
namespace {

const QString kBand = u"band-two"_s;

// One member process and its relay to the emulator.
class MemberProcess {
 public:
  // `extras` go into its "open" command (the artwork sync's storage).
  MemberProcess(QString uid, QString role, qint64 skewMs, QString project, int emulatorPort, ValueMap extras = {})
      : uid_(std::move(uid)),
        role_(std::move(role)),
        skewMs_(skewMs),
        project_(std::move(project)),
        extras_(std::move(extras)),
        relay_(static_cast<quint16>(emulatorPort)) {
    launch();
  }

  // Sends `command` and waits for its answer; fails the test on a refusal.
  ValueMap call(ValueMap command, std::chrono::milliseconds limit = 60s) {
    const QByteArray line = writeJson(Value(command)).toUtf8() + '\n';
    process_->writeInput(line);
    const qsizetype wanted = ++asked_;
    std::optional<ValueMap> reply;
    pumpUntil(
        [&] {
          const QList<ValueMap> answers = answersSoFar();
          if (answers.size() >= wanted) reply = answers.at(wanted - 1);
          return reply.has_value();
        },
        limit);
    EXPECT_FALSE(reply->contains(u"failed"_s)) << uid_.toStdString() << ": " << writeJson(Value(*reply)).toStdString();
    return *reply;
  }
  ValueMap state() { return call({{u"cmd"_s, Value(u"state"_s)}}).get(u"state"_s)->toMap(); }
  // Turns the loop, the relays included, until the state satisfies `done`.
  ValueMap waitForState(const std::function<bool(const ValueMap&)>& done, std::chrono::milliseconds limit = 120s) {
    ValueMap last;
    try {
      pumpUntil(
          [&] {
            last = state();
            return done(last);
          },
          limit);
    } catch (...) {
      // What the member holds and what it logged tell why it never got there.
      ADD_FAILURE() << uid_.toStdString() << " never got there; last state: " << writeJson(Value(last)).toStdString()
                    << "\nits log ends: " << standardError().right(6000).toStdString();
      throw;
    }
    return last;
  }
  void setOnline(bool online) {
    relay_.refuse(!online);
    if (!online) relay_.dropConnections();
  }
  // Killed at once, then started again over the same library folder, with
  // `extras` in place of the first run's when given.
  void killAndRestart(std::optional<ValueMap> extras = std::nullopt) {
    process_->signal(SIGKILL);
    process_->waitForExit();
    if (extras) extras_ = std::move(*extras);
    launch();
  }
  QString standardError() { return process_->standardError(); }
  // How many {"event": <name>} lines it wrote.
  qsizetype events(const QString& name) {
    return process_->standardOutput().count(u"{\"event\":\""_s + name + u"\""_s);
  }
  const QString& uid() const { return uid_; }

 private:
  void launch() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QUORVELLA_DATA_DIR"_s, folder_.path());
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    process_ = std::make_unique<ChildProcess>(testBinDir() + u"/qv_sync_member"_s, QStringList{}, environment);
    process_->takeInput();
    process_->start();
    asked_ = 0;
    ValueMap open = extras_;
    open.set(u"cmd"_s, Value(u"open"_s));
    open.set(u"uid"_s, Value(uid_));
    open.set(u"token"_s, Value(FirestoreEmulator::unsignedToken(uid_)));
    open.set(u"port"_s, Value(qint64(relay_.port())));
    open.set(u"project"_s, Value(project_));
    open.set(u"band"_s, Value(kBand));
    open.set(u"role"_s, Value(role_));
    open.set(u"skewMs"_s, Value(skewMs_));
    call(open);
  }
  QList<ValueMap> answersSoFar() {
    QList<ValueMap> answers;
    // Only whole lines: a long answer may be on its way.
    QString output = process_->standardOutput();
    output.truncate(output.lastIndexOf(u'\n') + 1);
    for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts)) {
      const ValueMap parsed = parseJson(line).toMap();
      if (!parsed.contains(u"event"_s)) answers << parsed;
    }
    return answers;
  }

  QString uid_, role_;
  qint64 skewMs_;
  QString project_;
  ValueMap extras_;
  TempDir folder_;
  TcpRelay relay_;
  std::unique_ptr<ChildProcess> process_;
  qsizetype asked_ = 0;
};

ValueMap cmd(const QString& name, ValueMap fields = {}) {
  fields.set(u"cmd"_s, Value(name));
  return fields;
}

Value texts(const QStringList& list) {
  ValueList values;
  for (const QString& text : list) values.emplace_back(text);
  return Value(std::move(values));
}

QList<ValueMap> listOf(const ValueMap& state, const QString& key) {
  QList<ValueMap> out;
  for (const Value& each : state.get(key)->toList()) out << each.toMap();
  return out;
}

std::optional<ValueMap> songIn(const ValueMap& state, const QString& id) {
  for (const ValueMap& song : listOf(state, u"songs"_s)) {
    if (song.get(u"id"_s)->toString() == id) return song;
  }
  return std::nullopt;
}

QList<ValueMap> copiesOf(const ValueMap& state, const QString& id) {
  QList<ValueMap> copies;
  for (const ValueMap& song : listOf(state, u"songs"_s)) {
    const Value* of = song.get(u"conflictOf"_s);
    if (of && of->isString() && of->toString() == id) copies << song;
  }
  return copies;
}

bool settled(const ValueMap& state) {
  return state.get(u"pending"_s)->toList().empty() && state.get(u"reported"_s)->toBool() &&
         state.get(u"phase"_s)->toString() == u"idle"_s;
}

QStringList textsIn(const ValueMap& map, const QString& key) {
  QStringList out;
  for (const Value& each : map.get(key)->toList()) out << each.toString();
  return out;
}

class BandMembers : public ::testing::TestWithParam<qint64> {
 protected:
  void SetUp() override {
    emulator_ = &FirestoreEmulator::shared();
    project_ = FirestoreEmulator::projectIdForCurrentTest();
    auto auth = std::make_shared<FakeAuthService>(QList<FakeAuthService::Answer>{FakeAuthService::token(u"owner"_s)});
    owner = std::make_shared<FirestoreGrpcClient>(auth, u"127.0.0.1"_s, emulator_->port(), project_, false,
                                                  FirestoreChannelOptions{100ms});
  }
  // Both members, with their member documents on the server.
  void startMembers(const QString& roleOfB = u"contributor"_s, const ValueMap& extrasOfA = {},
                    const ValueMap& extrasOfB = {}) {
    addMemberDoc(u"a"_s, u"leader"_s, 1);
    addMemberDoc(u"b"_s, roleOfB, 2);
    a = std::make_unique<MemberProcess>(u"a"_s, u"leader"_s, 0, project_, emulator_->port(), extrasOfA);
    b = std::make_unique<MemberProcess>(u"b"_s, roleOfB, GetParam(), project_, emulator_->port(), extrasOfB);
    a->call(cmd(u"start"_s));
    b->call(cmd(u"start"_s));
    // The emulator loses a write that lands while a listen target is being
    // set up: both members listen live before anyone writes.
    a->waitForState(settled);
    b->waitForState(settled);
  }
  void addMemberDoc(const QString& uid, const QString& role, int joinedDay) {
    const ValueMap fields{{u"displayName"_s, Value(uid)},
                          {u"role"_s, Value(role)},
                          {u"joinedAt"_s, Value(QDateTime(QDate(2024, 1, joinedDay), QTime(12, 0), Qt::UTC))}};
    runTask(owner->commit(encodeReplaceCommit(owner->database(), memberDoc(uid), remoteFieldsOf(fields))), 30s);
  }
  QString memberDoc(const QString& uid) const {
    return owner->documentName(u"bands/"_s + kBand + u"/members/"_s + uid);
  }
  std::optional<ValueMap> serverSong(const QString& id) {
    GrpcSongStore store(owner);
    return runTask(store.readServerDoc(kBand, id), 30s);
  }
  // A song made on A and synced to B.
  void shareSong(const QString& id, const QString& title, const QString& chart) {
    a->call(cmd(u"addSong"_s, {{u"id"_s, Value(id)}, {u"title"_s, Value(title)}, {u"chart"_s, Value(chart)}}));
    b->waitForState([&](const ValueMap& s) { return songIn(s, id).has_value() && settled(s); });
    a->waitForState(settled);
  }
  void bothOnline(bool online) {
    a->setOnline(online);
    b->setOnline(online);
  }

  // What a member's "open" needs to run the artwork sync over `storage`.
  ValueMap artworkSync(bool holdFlip = false, bool holdInstall = false) const {
    return {{u"storage"_s, Value(storage.baseUrl())},
            {u"bucket"_s, Value(storage.bucket())},
            {u"holdFlip"_s, Value(holdFlip)},
            {u"holdInstall"_s, Value(holdInstall)}};
  }
  static ValueMap artOf(MemberProcess& member, const QString& songId) {
    return member.call(cmd(u"art"_s, {{u"id"_s, Value(songId)}})).get(u"art"_s)->toMap();
  }
  static ValueMap waitForArt(MemberProcess& member, const QString& songId, qint64 synced) {
    ValueMap art;
    try {
      pumpUntil(
          [&] {
            art = artOf(member, songId);
            const Value* revision = art.get(u"synced"_s);
            const Value* publishing = art.get(u"publishing"_s);
            return revision && revision->isInt() && revision->toInt() == synced && publishing && publishing->isNull();
          },
          120s);
    } catch (...) {
      ADD_FAILURE() << member.uid().toStdString()
                    << "'s artwork never got there: " << writeJson(Value(art)).toStdString()
                    << "\nits log ends: " << member.standardError().right(6000).toStdString();
      throw;
    }
    return art;
  }

  FakeCloudStorage storage;
  std::shared_ptr<FirestoreGrpcClient> owner;
  std::unique_ptr<MemberProcess> a;
  std::unique_ptr<MemberProcess> b;

 private:
  FirestoreEmulator* emulator_ = nullptr;
  QString project_;
};

TEST_P(BandMembers, SongsASetlistAndABandNoteReachTheOtherMemberButNoPrivateNote) {
  startMembers();
  for (const QString& id : {u"s1"_s, u"s2"_s, u"s3"_s}) {
    a->call(
        cmd(u"addSong"_s,
            {{u"id"_s, Value(id)}, {u"title"_s, Value(u"Song "_s + id)}, {u"chart"_s, Value(u"[C]Words of "_s + id)}}));
  }
  a->call(cmd(u"addSetlist"_s, {{u"name"_s, Value(u"Friday"_s)}, {u"songIds"_s, texts({u"s1"_s, u"s2"_s, u"s3"_s})}}));
  a->call(cmd(
      u"addNote"_s,
      {{u"songId"_s, Value(u"s1"_s)}, {u"visibility"_s, Value(u"band"_s)}, {u"body"_s, Value(u"Capo 2 for all"_s)}}));
  a->call(cmd(
      u"addNote"_s,
      {{u"songId"_s, Value(u"s1"_s)}, {u"visibility"_s, Value(u"private"_s)}, {u"body"_s, Value(u"Mine alone"_s)}}));
  const ValueMap got = b->waitForState([](const ValueMap& s) {
    return listOf(s, u"songs"_s).size() == 3 && listOf(s, u"setlists"_s).size() == 1 &&
           listOf(s, u"notes"_s).size() == 1 && settled(s);
  });
  a->waitForState(settled);
  EXPECT_EQ(textsIn(listOf(got, u"setlists"_s).front(), u"songIds"_s), (QStringList{u"s1"_s, u"s2"_s, u"s3"_s}));
  EXPECT_EQ(*listOf(got, u"notes"_s).front().get(u"body"_s), Value(u"Capo 2 for all"_s));
  EXPECT_EQ(*songIn(got, u"s2"_s)->get(u"title"_s), Value(u"Song s2"_s));
  // Give a private note time to arrive if it would.
  pumpFor(2s);
  EXPECT_EQ(listOf(b->state(), u"notes"_s).size(), 1u) << "A's private note stays A's";
  pumpUntil(
      [&] {
        const std::optional<FirestoreDocument> doc = runTask(owner->getDocument(memberDoc(u"b"_s)), 30s);
        return doc && doc->fields.get(u"lastSyncedAt"_s) && doc->fields.get(u"lastSyncedAt"_s)->isDateTime();
      },
      60s);
}

TEST_P(BandMembers, OfflineEditsOfDifferentFieldsOfOneSongAreBothKept) {
  startMembers();
  shareSong(u"s"_s, u"Old title"_s, u"{tempo: 100}\n[C]Old words\n"_s);
  bothOnline(false);
  a->call(cmd(u"editSong"_s,
              {{u"id"_s, Value(u"s"_s)}, {u"title"_s, Value(u"New title"_s)}, {u"tags"_s, texts({u"rock"_s})}}));
  const QString chartOfB = u"{tempo: 132}\n[C]New words\n"_s;
  b->call(cmd(u"editSong"_s, {{u"id"_s, Value(u"s"_s)}, {u"chart"_s, Value(chartOfB)}}));
  // One after the other, for the emulator's sake (see startMembers): A's
  // push is in when B, which edited the same song meanwhile, comes back.
  a->setOnline(true);
  a->call(cmd(u"syncNow"_s));
  a->waitForState(settled);
  b->setOnline(true);
  b->call(cmd(u"syncNow"_s));
  const auto merged = [&](const ValueMap& s) {
    const std::optional<ValueMap> song = songIn(s, u"s"_s);
    return settled(s) && song && song->get(u"title"_s)->toString() == u"New title"_s &&
           song->get(u"chart"_s)->toString() == chartOfB;
  };
  for (MemberProcess* member : {a.get(), b.get()}) {
    SCOPED_TRACE(member->uid().toStdString());
    const ValueMap s = member->waitForState(merged);
    const ValueMap song = *songIn(s, u"s"_s);
    EXPECT_EQ(textsIn(song, u"tags"_s), QStringList{u"rock"_s});
    EXPECT_EQ(*song.get(u"tempo"_s), Value(qint64(132)));
    EXPECT_TRUE(copiesOf(s, u"s"_s).isEmpty());
  }
  const ValueMap server = *serverSong(u"s"_s);
  EXPECT_EQ(*server.get(u"title"_s), Value(u"New title"_s));
  EXPECT_EQ(*server.get(u"chordproBody"_s), Value(chartOfB));
  EXPECT_EQ(*server.get(u"tempo"_s), Value(qint64(132)));
  EXPECT_EQ(*server.get(u"tags"_s), texts({u"rock"_s}));
}

TEST_P(BandMembers, TwoChartsRewrittenOfflineKeepOneAndOneConflictCopy) {
  startMembers();
  const struct {
    const char* what;
    bool aFirst;
    bool secondSyncsNow;
  } cases[] = {
      {"A first, B pulls before it pushes", true, false},
      {"A first, B syncs now at once", true, true},
      {"B first, A pulls before it pushes", false, false},
      {"B first, A syncs now at once", false, true},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString id = u"song%1"_s.arg(++round);
    shareSong(id, u"Tune %1"_s.arg(round), u"[C]Original\n"_s);
    MemberProcess& first = c.aFirst ? *a : *b;
    MemberProcess& second = c.aFirst ? *b : *a;
    const QString firstChart = u"[G]Rewritten by "_s + first.uid() + u"\n"_s;
    const QString secondChart = u"[D]Rewritten by "_s + second.uid() + u"\n"_s;
    bothOnline(false);
    first.call(cmd(u"editSong"_s, {{u"id"_s, Value(id)}, {u"chart"_s, Value(firstChart)}}));
    second.call(cmd(u"editSong"_s, {{u"id"_s, Value(id)}, {u"chart"_s, Value(secondChart)}}));
    first.setOnline(true);
    first.call(cmd(u"syncNow"_s));
    first.waitForState(settled);
    second.setOnline(true);
    if (c.secondSyncsNow) second.call(cmd(u"syncNow"_s));
    // Which chart stays is the merge's to say; the other one survives as
    // the one copy, the same on both members and on the server.
    const auto converged = [&](const ValueMap& s) {
      const std::optional<ValueMap> song = songIn(s, id);
      if (!settled(s) || !song || copiesOf(s, id).size() != 1) return false;
      const QSet<QString> charts{song->get(u"chart"_s)->toString(),
                                 copiesOf(s, id).front().get(u"chart"_s)->toString()};
      return charts == QSet<QString>{firstChart, secondChart};
    };
    const ValueMap onSecond = second.waitForState(converged);
    const ValueMap onFirst = first.waitForState(converged);
    const QString kept = songIn(onSecond, id)->get(u"chart"_s)->toString();
    const QString gaveWay = kept == firstChart ? secondChart : firstChart;
    const QString copyId = conflictCopyId(kBand, id, gaveWay);
    for (const ValueMap& s : {onSecond, onFirst}) {
      EXPECT_EQ(*songIn(s, id)->get(u"chart"_s), Value(kept));
      const ValueMap copy = copiesOf(s, id).front();
      EXPECT_EQ(*copy.get(u"id"_s), Value(copyId));
      EXPECT_EQ(*copy.get(u"title"_s), Value(u"Tune %1 (conflicted copy)"_s.arg(round)));
      EXPECT_EQ(*copy.get(u"chart"_s), Value(gaveWay));
    }
    ASSERT_TRUE(serverSong(copyId).has_value());
    EXPECT_EQ(*serverSong(copyId)->get(u"conflictOf"_s), Value(id));
    EXPECT_EQ(*serverSong(copyId)->get(u"chordproBody"_s), Value(gaveWay));
    EXPECT_EQ(*serverSong(id)->get(u"chordproBody"_s), Value(kept));
    // A later sync makes no second copy.
    a->call(cmd(u"syncNow"_s));
    b->call(cmd(u"syncNow"_s));
    pumpFor(2s);
    for (MemberProcess* member : {a.get(), b.get()}) {
      const ValueMap s = member->waitForState(settled);
      EXPECT_EQ(copiesOf(s, id).size(), 1) << member->uid().toStdString();
    }
  }
}

TEST_P(BandMembers, AReorderAndAnAdditionOfOneSetlistAreBothKept) {
  startMembers();
  for (const QString& id : {u"s1"_s, u"s2"_s, u"s3"_s, u"s4"_s}) shareSong(id, id, u"[C]La\n"_s);
  const QString setlist =
      a->call(cmd(u"addSetlist"_s, {{u"name"_s, Value(u"Set"_s)}, {u"songIds"_s, texts({u"s1"_s, u"s2"_s, u"s3"_s})}}))
          .get(u"id"_s)
          ->toString();
  b->waitForState([](const ValueMap& s) { return listOf(s, u"setlists"_s).size() == 1 && settled(s); });
  a->waitForState(settled);
  bothOnline(false);
  a->call(cmd(u"setEntries"_s, {{u"id"_s, Value(setlist)}, {u"songIds"_s, texts({u"s3"_s, u"s1"_s, u"s2"_s})}}));
  b->call(
      cmd(u"setEntries"_s, {{u"id"_s, Value(setlist)}, {u"songIds"_s, texts({u"s1"_s, u"s2"_s, u"s3"_s, u"s4"_s})}}));
  a->setOnline(true);
  a->waitForState(settled);
  b->setOnline(true);
  // A's order, the only reorder; B's addition right after the entry that
  // precedes it in B's list.
  const QStringList expected{u"s3"_s, u"s4"_s, u"s1"_s, u"s2"_s};
  for (MemberProcess* member : {b.get(), a.get()}) {
    SCOPED_TRACE(member->uid().toStdString());
    member->waitForState([&](const ValueMap& s) {
      return settled(s) && textsIn(listOf(s, u"setlists"_s).front(), u"songIds"_s) == expected;
    });
  }
}

TEST_P(BandMembers, TheManagersRoleChangeReachesTheMembersLibrary) {
  startMembers(u"member"_s);
  b->waitForState(settled);
  EXPECT_EQ(*b->state().get(u"role"_s), Value(u"member"_s));
  runTask(owner->commit(encodeUpdateCommit(owner->database(), memberDoc(u"b"_s),
                                           RemoteFieldMap{{u"role"_s, Value(u"contributor"_s)}})),
          30s);
  b->waitForState([](const ValueMap& s) { return s.get(u"role"_s)->toString() == u"contributor"_s; }, 60s);
}

TEST_P(BandMembers, AMemberKilledMidSyncConvergesWhenStartedAgain) {
  startMembers();
  shareSong(u"mine"_s, u"Mine"_s, u"[C]La\n"_s);
  b->call(cmd(u"editSong"_s, {{u"id"_s, Value(u"mine"_s)}, {u"title"_s, Value(u"Mine, renamed on B"_s)}}));
  a->waitForState([](const ValueMap& s) {
    return settled(s) && songIn(s, u"mine"_s)->get(u"title"_s)->toString() == u"Mine, renamed on B"_s;
  });
  b->waitForState(settled);
  b->call(cmd(u"stop"_s));
  // The band grows by 300 songs while B is away. (B pushes nothing when it
  // comes back: the emulator loses writes made while a listen is being set
  // up, see startMembers.)
  OrderedMap<QString, RemoteFieldMap> bulk;
  for (int i = 0; i < 300; ++i) {
    const QString id = u"bulk%1"_s.arg(i, 3, 10, QLatin1Char('0'));
    const Song song{.id = id,
                    .bandId = kBand,
                    .title = u"Bulk %1"_s.arg(i),
                    .chordproBody = u"[C]Bulk words\n"_s,
                    .updatedAt = QDateTime::currentDateTimeUtc(),
                    .updatedBy = u"owner"_s};
    bulk.set(owner->documentName(u"bands/"_s + kBand + u"/songs/"_s + id), remoteFieldsOf(songToFields(song)));
  }
  runTask(owner->commit(encodeMergeCommitBatch(owner->database(), bulk)), 30s);
  a->waitForState([](const ValueMap& s) { return listOf(s, u"songs"_s).size() == 301 && settled(s); }, 180s);
  const qsizetype writes = b->events(u"batch-write-begun"_s);
  b->call(cmd(u"start"_s));
  // Killed once the first row of the 300 goes to its database.
  pumpUntil([&] { return b->events(u"batch-write-begun"_s) > writes; }, 60s);
  b->killAndRestart();
  b->call(cmd(u"start"_s));
  const auto converged = [](const ValueMap& s) {
    const std::optional<ValueMap> mine = songIn(s, u"mine"_s);
    return settled(s) && listOf(s, u"songs"_s).size() == 301 && mine &&
           mine->get(u"title"_s)->toString() == u"Mine, renamed on B"_s;
  };
  for (MemberProcess* member : {b.get(), a.get()}) {
    SCOPED_TRACE(member->uid().toStdString());
    const ValueMap s = member->waitForState(converged, 180s);
    EXPECT_TRUE(copiesOf(s, u"mine"_s).isEmpty());
  }
}

QString coverImage() {
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(QColor(200, 40, 90));
  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  image.save(&out, "PNG");
  return QString::fromLatin1(bytes.toBase64());
}

// Revision numbers, not times, decide: B's clock 2 h ahead changes nothing.
TEST_P(BandMembers, ArtworkAttachedOnOneMemberIsInstalledOnTheOther) {
  startMembers(u"contributor"_s, artworkSync(), artworkSync());
  shareSong(u"s"_s, u"Cover"_s, u"[C]Words\n"_s);
  a->call(cmd(u"attachArt"_s, {{u"id"_s, Value(u"s"_s)}, {u"image"_s, Value(coverImage())}}));
  const ValueMap mine = waitForArt(*a, u"s"_s, 1);
  ASSERT_FALSE(mine.get(u"bytes"_s)->toString().isEmpty());
  EXPECT_EQ(*serverSong(u"s"_s)->get(u"artRev"_s), Value(qint64(1)));
  ASSERT_TRUE(storage.object(u"bands/"_s + kBand + u"/art/s-1.jpg"_s));
  const ValueMap theirs = waitForArt(*b, u"s"_s, 1);
  EXPECT_EQ(*theirs.get(u"bytes"_s), *mine.get(u"bytes"_s)) << "B holds the very file A published";
  EXPECT_EQ(storage.count("POST"), 1) << "one upload";
}

// A run killed after its upload, before the song document names the new
// revision, leaves the row publishing; the next run's flush names the
// uploaded revision (its object is there), clears it and, the artwork still
// unpublished, publishes it again as the next revision.
TEST_P(BandMembers, AKillBetweenTheUploadAndTheFlipIsCompletedByTheNextRun) {
  startMembers(u"contributor"_s, artworkSync(true));
  shareSong(u"s"_s, u"Cover"_s, u"[C]Words\n"_s);
  a->call(cmd(u"attachArt"_s, {{u"id"_s, Value(u"s"_s)}, {u"image"_s, Value(coverImage())}}));
  pumpUntil([&] { return a->events(u"art-uploaded"_s) > 0; }, 60s);
  const ValueMap held = artOf(*a, u"s"_s);
  EXPECT_EQ(*held.get(u"publishing"_s), Value(qint64(1)));
  EXPECT_TRUE(held.get(u"synced"_s)->isNull());
  EXPECT_TRUE(storage.has(u"bands/"_s + kBand + u"/art/s-1.jpg"_s));
  const Value* before = serverSong(u"s"_s)->get(u"artRev"_s);
  EXPECT_TRUE(!before || before->isNull() || before->toInt() == 0);

  a->killAndRestart(artworkSync(false));
  a->call(cmd(u"start"_s));
  waitForArt(*a, u"s"_s, 2);
  EXPECT_EQ(*serverSong(u"s"_s)->get(u"artRev"_s), Value(qint64(2)));
  EXPECT_TRUE(storage.has(u"bands/"_s + kBand + u"/art/s-2.jpg"_s));
  EXPECT_EQ(storage.count("POST"), 2);
}

// Killed inside the install's transaction, the file written and its row
// not: the row stays as it was, the start-up sweep removes the file, and
// the next run installs the artwork whole.
TEST_P(BandMembers, AKillDuringAnInstallLeavesTheRowAndTheSweepTakesTheFile) {
  startMembers(u"contributor"_s, artworkSync(), artworkSync(false, true));
  shareSong(u"s"_s, u"Cover"_s, u"[C]Words\n"_s);
  a->call(cmd(u"attachArt"_s, {{u"id"_s, Value(u"s"_s)}, {u"image"_s, Value(coverImage())}}));
  waitForArt(*a, u"s"_s, 1);
  pumpUntil([&] { return b->events(u"art-installing"_s) > 0; }, 60s);
  // The sweep spares files of the running process, counted in whole seconds.
  pumpFor(1100ms);
  b->killAndRestart(ValueMap{});
  EXPECT_TRUE(artOf(*b, u"s"_s).isEmpty()) << "no row";
  EXPECT_EQ(*b->call(cmd(u"sweepArt"_s)).get(u"swept"_s), Value(qint64(1)));
  b->killAndRestart(artworkSync());
  b->call(cmd(u"start"_s));
  waitForArt(*b, u"s"_s, 1);
  EXPECT_EQ(storage.count("GET"), 2) << "downloaded again";
}

INSTANTIATE_TEST_SUITE_P(ClockOfB, BandMembers, ::testing::Values(qint64(0), qint64(2 * 3600 * 1000)),
                         [](const ::testing::TestParamInfo<qint64>& info) {
                           return info.param == 0 ? std::string("InStep") : std::string("TwoHoursAhead");
                         });

}  // namespace
}  // namespace qv::test
