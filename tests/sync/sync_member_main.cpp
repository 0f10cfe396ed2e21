// One band member for the tests that need a second process: its own library
// folder (QUORVELLA_DATA_DIR) and uid, driven by JSON lines on standard
// input and answering in JSON lines on standard output. LocalIdentity, the
// data directory and the exit flag are process-wide, so every member of a
// test is a process of its own.
//   {"cmd": "open", "uid": U, "token": K, "port": P, "project": J, "band": B,
//    "role": R, "skewMs": S}
//       opens the library, adds the cloud band B when missing and, with a
//       role, the member's membership; the app clock runs S ms ahead of the
//       system's: {"ok": "open"}; with "storage" (the storage's address) and
//       "bucket", "start" also runs the song artwork sync, and with
//       "holdFlip" its first publish stops after the upload (MemberArt);
//       with "holdInstall" the first artwork row write says
//       {"event": "art-installing"} and its transaction never ends
//   {"cmd": "edit", "id": I, "title": T, "count": N}
//       stores a song made here, pending sync; with a count, N of them
//       (I0001, I0002, ...): {"ok": "edit"}
//   {"cmd": "sync"}
//       starts the song engine alone on the emulator at P, its pushes held;
//       then {"event": "batch-write-begun"} when the first row write of a
//       transaction goes to the database, {"event": "sweep", "pending": [ids]}
//       for every sweep request, {"event": "synced"} once a batch applied.
//   {"cmd": "push"}
//       the same engine pushing: {"event": "batch-commit-sent"} once its
//       first batch commit was handed to the server.
//   {"cmd": "settled"}
//       once the song engine's last ledger save ended: {"settled": N}, the
//       songs still pending.
//   {"cmd": "start"}
//       signs in and starts the band's three engines (forBand) on the
//       emulator at P: {"ok": "start"}; {"event": "batch-write-begun"} and
//       {"event": "synced"} as for "sync"
//   {"cmd": "addSong", "id": I, "title": T, "chart": C, "tags": [..]}
//   {"cmd": "editSong", "id": I, "title"/"tags"/"chart": ...}  (the editor's
//       local-edit step)
//   {"cmd": "addSetlist", "name": N, "songIds": [..]}: {"ok": "addSetlist", "id": I}
//   {"cmd": "setEntries", "id": I, "songIds": [..]}  (the setlist screen's save)
//   {"cmd": "addNote", "id": I, "songId": S, "visibility": V, "body": B}
//   {"cmd": "attachArt", "id": I, "image": base64}  (the editor's attach)
//   {"cmd": "art", "id": I}: {"art": {"synced", "publishing", "bytes"}}, {}
//       without artwork
//   {"cmd": "sweepArt"}: the start-up sweep of artwork files without a row,
//       {"swept": N}
//   {"cmd": "syncNow"}, {"cmd": "stop"}
//   {"cmd": "state"}: {"state": {"songs", "setlists", "notes", "role",
//       "pending", "phase", "reported"}}
#include "auth/auth_service.h"
#include "band/band_id_sets.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/first_value.h"
#include "core/plain_value.h"
#include "db/app_database.h"
#include "db/migrations/library_schema.h"
#include "fakes/sign_ins_refused.h"
#include "records/local_identity.h"
#include "records/membership.h"
#include "records/note.h"
#include "repositories/drift_repositories.h"
#include "repositories/membership_repository.h"
#include "repositories/note_repository.h"
#include "repositories/note_sync_store.h"
#include "repositories/setlist_repository.h"
#include "repositories/setlist_sync_store.h"
#include "repositories/settings_repository.h"
#include "repositories/song_repository.h"
#include "repositories/song_sync_store.h"
#include "sync/band_engines/band_collections.h"
#include "sync/band_engines/band_engines.h"
#include "sync/firestore_v1/firestore_grpc_client.h"
#include "sync/firestore_v1/grpc_member_store.h"
#include "sync/firestore_v1/grpc_note_store.h"
#include "sync/firestore_v1/grpc_setlist_store.h"
#include "sync/firestore_v1/grpc_song_store.h"
#include "sync/setlist_local_edit.h"
#include "sync/song_local_edit.h"
#include "sync/sync_engine.h"
#include "sync/sync_member_art.h"
#include "sync/sync_status_controller.h"
#include "sync/wrapped_server_store.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Signed in as the member with a fixed token.
class MemberAuth final : public qv::test::SignInsRefused {
 public:
  MemberAuth(QString uid, QString token) : uid_(std::move(uid)), token_(std::move(token)) {}
  std::optional<qv::AuthUser> currentUser() const override { return qv::AuthUser{uid_, false}; }
  qv::Stream<std::optional<qv::AuthUser>> authStateChanges() const override {
    return qv::Stream<std::optional<qv::AuthUser>>::just(currentUser());
  }
  QCoro::Task<> signOut() override { co_return; }
  QCoro::Task<std::optional<QString>> getIdToken() override {
    std::optional<QString> token = token_;
    co_return token;
  }

 private:
  QString uid_;
  QString token_;
};

// The system clock moved by a fixed offset: this member's clock is wrong.
class SkewedClock final : public qv::Clock {
 public:
  explicit SkewedClock(qint64 skewMs) : skewMs_(skewMs) {}
  QDateTime nowUtc() const override { return QDateTime::currentDateTimeUtc().addMSecs(skewMs_); }

 private:
  qint64 skewMs_;
};

void answer(const qv::ValueMap& line) {
  const QByteArray bytes = qv::writeJson(qv::Value(line)).toUtf8() + '\n';
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
  std::fflush(stdout);
}

qv::Value textList(const QStringList& texts) {
  qv::ValueList list;
  for (const QString& text : texts) list.emplace_back(text);
  return qv::Value(std::move(list));
}

QStringList textsOf(const qv::Value* value) {
  QStringList texts;
  if (!value) return texts;
  for (const qv::Value& each : value->toList()) texts << each.toString();
  return texts;
}

QList<qv::SetlistEntry> entriesOf(const QStringList& songIds) {
  QList<qv::SetlistEntry> entries;
  for (const QString& id : songIds) entries.append(qv::SetlistEntry{.songId = id, .order = entries.size()});
  return entries;
}

QStringList songIdsOf(const QList<qv::SetlistEntry>& entries) {
  QStringList ids;
  for (const qv::SetlistEntry& entry : entries) ids << entry.songId;
  return ids;
}

QCoro::Task<> execute(qv::AppDatabase& database, QString sql, qv::SqlArgs args, QStringList tables) {
  auto running = database.customStatement(std::move(sql), std::move(args), std::move(tables));
  co_await running;
}

QCoro::Task<> reportSweep(const qv::DriftSongSyncStore& songs, QString bandId) {
  const QStringList pending = co_await songs.dirtyIds(bandId);
  answer({{u"event"_s, qv::Value(u"sweep"_s)}, {u"pending"_s, textList(pending)}});
}

class Member {
 public:
  void handle(const qv::ValueMap& command) {
    const QString cmd = command.get(u"cmd"_s)->toString();
    if (cmd == u"open"_s) {
      open(command);
    } else if (cmd == u"edit"_s) {
      edit(command);
    } else if (cmd == u"sync"_s) {
      sync(false);
    } else if (cmd == u"push"_s) {
      sync(true);
    } else if (cmd == u"start"_s) {
      start();
    } else if (cmd == u"stop"_s) {
      engines_->stop();
      answer({{u"ok"_s, qv::Value(cmd)}});
    } else if (cmd == u"syncNow"_s) {
      engines_->syncNow();
      answer({{u"ok"_s, qv::Value(cmd)}});
    } else if (cmd == u"state"_s) {
      (void)reportState();
    } else if (cmd == u"settled"_s) {
      (void)reportSettled();
    } else if (cmd == u"art"_s) {
      (void)reportArt(command.get(u"id"_s)->toString());
    } else if (cmd == u"sweepArt"_s) {
      (void)sweepArt();
    } else {
      run(change(command), cmd);
    }
  }

 private:
  void open(const qv::ValueMap& command) {
    uid_ = command.get(u"uid"_s)->toString();
    token_ = command.get(u"token"_s)->toString();
    port_ = static_cast<int>(command.get(u"port"_s)->toInt());
    project_ = command.get(u"project"_s)->toString();
    band_ = command.get(u"band"_s)->toString();
    if (const qv::Value* skew = command.get(u"skewMs"_s); skew && skew->toInt() != 0) {
      clock_ = std::make_unique<SkewedClock>(skew->toInt());
      clockInstalled_ = std::make_unique<qv::ScopedAppClock>(*clock_);
    }
    const qv::Value* holdInstall = command.get(u"holdInstall"_s);
    holdInstall_ = holdInstall && holdInstall->toBool();
    if (const qv::Value* storage = command.get(u"storage"_s)) {
      const qv::Value* hold = command.get(u"holdFlip"_s);
      art_ = std::make_unique<qv::test::MemberArt>(
          qv::test::MemberArt::Setup{.storageBaseUrl = storage->toString(),
                                     .bucket = command.get(u"bucket"_s)->toString(),
                                     .holdFlip = hold && hold->toBool(),
                                     .say = answer});
    }
    qv::LocalIdentity::instance().setUid(uid_);
    database_ = qv::AppDatabase::connect(qv::quorvellaSchema());
    repos_ = std::make_unique<qv::DriftRepositories>(*database_);
    const qv::Value* role = command.get(u"role"_s);
    run(openSteps(role ? role->toString() : QString()), u"open"_s);
  }

  QCoro::Task<> openSteps(QString role) {
    QCoro::Task<> adding = execute(*database_,
                                   u"INSERT OR IGNORE INTO bands (id, name, band_code, created_at, updated_at, "
                                   u"updated_by) VALUES (?, 'Band', 'C0DE42', 0, 0, 'u')"_s,
                                   {band_}, {u"bands"_s});
    co_await std::move(adding);
    if (role.isEmpty()) co_return;
    QCoro::Task<QList<qv::Membership>> reading = repos_->memberships().getAll(band_);
    const QList<qv::Membership> memberships = co_await std::move(reading);
    if (!memberships.isEmpty()) co_return;
    const qv::MembershipRole parsed = role == u"leader"_s        ? qv::MembershipRole::Leader
                                      : role == u"contributor"_s ? qv::MembershipRole::Contributor
                                                                 : qv::MembershipRole::Member;
    QCoro::Task<qv::Membership> creating = repos_->memberships().create(
        {.bandId = band_, .userId = uid_, .displayName = uid_, .role = parsed, .updatedBy = uid_});
    co_await std::move(creating);
  }

  void edit(const qv::ValueMap& command) {
    // Songs made here and never synced, as the song repository leaves them.
    const QString id = command.get(u"id"_s)->toString();
    const qv::Value* count = command.get(u"count"_s);
    QString sql = u"INSERT INTO songs (id, band_id, title, artist, updated_at, updated_by, pending_sync) VALUES "_s;
    qv::SqlArgs args;
    const qint64 rows = count ? count->toInt() : 1;
    for (qint64 n = 1; n <= rows; ++n) {
      if (n > 1) sql += u", "_s;
      sql += u"(?, ?, ?, '', ?, ?, 1)"_s;
      args << qv::SqlValue(count ? id + u"%1"_s.arg(n, 4, 10, QLatin1Char('0')) : id) << qv::SqlValue(band_)
           << qv::SqlValue(command.get(u"title"_s)->toString()) << qv::SqlValue(QDateTime::currentSecsSinceEpoch())
           << qv::SqlValue(uid_);
    }
    run(execute(*database_, std::move(sql), std::move(args), {u"songs"_s}), u"edit"_s);
  }

  std::shared_ptr<qv::FirestoreGrpcClient> client() {
    auto auth = std::make_shared<MemberAuth>(uid_, token_);
    auth_ = auth;
    return std::make_shared<qv::FirestoreGrpcClient>(auth, u"127.0.0.1"_s, port_, project_, false,
                                                     qv::FirestoreChannelOptions{std::chrono::milliseconds(100)});
  }

  void watchStatus() {
    status_ = std::make_shared<qv::SyncStatusController>();
    QObject::connect(status_.get(), &qv::SyncStatusController::changed, [this] {
      if (status_->lastSyncedAt() && !synced_) {
        synced_ = true;
        answer({{u"event"_s, qv::Value(u"synced"_s)}});
      }
    });
  }

  // {"event": "batch-write-begun"} once, when the first row write of a
  // transaction goes to the database from now on.
  void traceBatchWrites() {
    told_ = false;
    database_->setStatementTrace([this](const QString& sql, const qv::SqlArgs&) {
      if (sql.startsWith(u"BEGIN"_s)) inTransaction_ = true;
      if (sql.startsWith(u"COMMIT"_s) || sql.startsWith(u"ROLLBACK"_s)) inTransaction_ = false;
      const bool writesSongs = sql.contains(u"INTO \"songs\""_s) || sql.startsWith(u"UPDATE \"songs\""_s);
      if (inTransaction_ && writesSongs && !told_.exchange(true)) {
        answer({{u"event"_s, qv::Value(u"batch-write-begun"_s)}});
      }
      if (holdInstall_ && sql.startsWith(u"INSERT INTO \"song_art\""_s)) {
        // The file is written, its row not yet: held here, on the database's
        // thread, inside the transaction, until the test kills the process.
        answer({{u"event"_s, qv::Value(u"art-installing"_s)}});
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
      }
    });
  }

  void sync(bool pushing) {
    traceBatchWrites();
    watchStatus();
    const qv::DriftSongSyncStore& songs = repos_->songSync();
    const QString band = band_;
    auto remote = std::make_shared<qv::test::WrappedServerStore>(std::make_shared<qv::GrpcSongStore>(client()));
    remote->onBatchSent = [this] {
      if (!commitTold_) answer({{u"event"_s, qv::Value(u"batch-commit-sent"_s)}});
      commitTold_ = true;
    };
    std::function<void()> heldSweep = [&songs, band] { (void)reportSweep(songs, band); };
    engine_ = std::make_unique<qv::SyncEngine>(
        qv::SyncEngineConfig{.bandId = band_,
                             .onBandDenied = {},
                             .onBandFate = {},
                             .sentWritesKey = u"sync.sent_writes/"_s + band_ + u"/songs"_s,
                             .merge = qv::songMergeConfig(),
                             .serverOnlyFields = {},
                             .onConflict = {},
                             .purgeErased = true},
        qv::SyncEngineStores{
            .remote = std::move(remote),
            .store = qv::syncRowsOf(songs),
            .settings = std::shared_ptr<const qv::SettingsRepository>(std::shared_ptr<void>(), &repos_->settings()),
            .status = status_,
            .timers = nullptr,
            .monotonic = {},
            // Unless pushing, a sweep request only reports the pending rows.
            .sweep = pushing ? std::function<void()>() : heldSweep,
            .push = {},
            .writeIds = {}});
    engine_->start();
  }

  void start() {
    traceBatchWrites();
    watchStatus();
    const std::shared_ptr<qv::FirestoreGrpcClient> grpc = client();
    failedBands_ = std::make_shared<qv::SyncFailedBandsController>(repos_->settings());
    const qv::DriftNoteSyncStore* noteSync = &repos_->noteSync();
    engines_ = qv::forBand(qv::BandSyncEngineInputs{
        .bandId = band_,
        .memberStore = std::make_shared<qv::GrpcMemberStore>(grpc),
        .memberships = &repos_->memberships(),
        .noteStore = std::make_shared<qv::GrpcNoteStore>(
            grpc, [noteSync](QString id) { return noteSync->cachedBandNoteIds(std::move(id)); }),
        .noteSync = noteSync,
        .reconcileErasureAfterDenial = []() -> QCoro::Task<> {
          answer({{u"event"_s, qv::Value(u"denied"_s)}});
          co_return;
        },
        .reconcileBandFateBeforeRemovals = []() -> QCoro::Task<bool> { co_return false; },
        .setlistStore = std::make_shared<qv::GrpcSetlistStore>(grpc),
        .setlistSync = &repos_->setlistSync(),
        .settings = &repos_->settings(),
        .songStore = std::make_shared<qv::GrpcSongStore>(grpc),
        .songs = &repos_->songs(),
        .songSync = &repos_->songSync(),
        .syncStatus = status_,
        .syncFailedBands = failedBands_,
        .timers = nullptr,
        .monotonic = {}});
    engines_->bindAuth(auth_, {});
    if (art_) art_->start(*database_, *repos_, grpc, auth_, uid_);
    answer({{u"ok"_s, qv::Value(u"start"_s)}});
  }

  // The local writes, as the screens make them.
  QCoro::Task<> change(qv::ValueMap command) {
    const QString cmd = command.get(u"cmd"_s)->toString();
    const auto text = [&command](const QString& key) {
      const qv::Value* value = command.get(key);
      return value ? value->toString() : QString();
    };
    if (cmd == u"addSong"_s) {
      QCoro::Task<qv::Song> creating = repos_->songs().create({.bandId = band_,
                                                               .title = text(u"title"_s),
                                                               .artist = QString(),
                                                               .updatedBy = uid_,
                                                               .id = text(u"id"_s),
                                                               .tags = textsOf(command.get(u"tags"_s)),
                                                               .chordproBody = text(u"chart"_s)});
      co_await std::move(creating);
    } else if (cmd == u"editSong"_s) {
      QCoro::Task<std::optional<qv::Song>> reading = repos_->songs().getById(text(u"id"_s));
      const std::optional<qv::Song> stored = co_await std::move(reading);
      if (!stored) throw qv::StateError(u"no song "_s + text(u"id"_s));
      qv::Song edited = *stored;
      if (command.contains(u"title"_s)) edited.title = text(u"title"_s);
      if (command.contains(u"tags"_s)) edited.tags = textsOf(command.get(u"tags"_s));
      if (command.contains(u"chart"_s)) edited.chordproBody = text(u"chart"_s);
      edited.updatedBy = uid_;
      QCoro::Task<qv::Song> saving = qv::SongLocalEdit::updateLocalEdit(*repos_, *stored, edited);
      co_await std::move(saving);
    } else if (cmd == u"addSetlist"_s) {
      QCoro::Task<qv::Setlist> creating =
          repos_->setlists().create({.bandId = band_,
                                     .entries = entriesOf(textsOf(command.get(u"songIds"_s))),
                                     .name = text(u"name"_s),
                                     .updatedBy = uid_});
      const qv::Setlist made = co_await std::move(creating);
      lastId_ = made.id;
    } else if (cmd == u"setEntries"_s) {
      QCoro::Task<std::optional<qv::Setlist>> reading = repos_->setlists().getById(text(u"id"_s));
      const std::optional<qv::Setlist> stored = co_await std::move(reading);
      if (!stored) throw qv::StateError(u"no setlist "_s + text(u"id"_s));
      QCoro::Task<std::optional<qv::Setlist>> saving = qv::SetlistLocalEdit::updateEntriesEdit(
          *repos_, stored->entries, entriesOf(textsOf(command.get(u"songIds"_s))), stored->id, uid_);
      co_await std::move(saving);
    } else if (cmd == u"attachArt"_s) {
      if (!art_) throw qv::StateError(u"no artwork sync"_s);
      QCoro::Task<> attaching = art_->attach(text(u"id"_s), QByteArray::fromBase64(text(u"image"_s).toLatin1()));
      co_await std::move(attaching);
    } else if (cmd == u"addNote"_s) {
      QCoro::Task<qv::Note> creating = repos_->notes().create(
          {.bandId = band_,
           .body = text(u"body"_s),
           .memberId = uid_,
           .songId = text(u"songId"_s),
           .updatedBy = uid_,
           .visibility = text(u"visibility"_s) == u"band"_s ? qv::NoteVisibility::Band : qv::NoteVisibility::Private});
      co_await std::move(creating);
    } else {
      throw qv::StateError(u"unknown command "_s + cmd);
    }
  }

  QCoro::Task<> reportState() {
    try {
      QCoro::Task<QList<qv::Song>> readingSongs = qv::firstValueOf(repos_->songs().watchAll(band_));
      const QList<qv::Song> songs = co_await std::move(readingSongs);
      QCoro::Task<QList<qv::Setlist>> readingSetlists = qv::firstValueOf(repos_->setlists().watchAll(band_));
      const QList<qv::Setlist> setlists = co_await std::move(readingSetlists);
      QCoro::Task<QList<qv::Note>> readingNotes = qv::firstValueOf(repos_->notes().watchAll(band_));
      const QList<qv::Note> notes = co_await std::move(readingNotes);
      QCoro::Task<QList<qv::Membership>> readingMembers = repos_->memberships().getAll(band_);
      const QList<qv::Membership> memberships = co_await std::move(readingMembers);
      QCoro::Task<QStringList> dirtySongs = repos_->songSync().dirtyIds(band_);
      QStringList pending = co_await std::move(dirtySongs);
      QCoro::Task<QStringList> dirtySetlists = repos_->setlistSync().dirtyIds(band_);
      pending << co_await std::move(dirtySetlists);
      QCoro::Task<QStringList> dirtyNotes = repos_->noteSync().dirtyIds(band_);
      pending << co_await std::move(dirtyNotes);
      qv::ValueList songList, setlistList, noteList;
      for (const qv::Song& song : songs) {
        songList.emplace_back(
            qv::ValueMap{{u"id"_s, qv::Value(song.id)},
                         {u"title"_s, qv::Value(song.title)},
                         {u"tags"_s, textList(song.tags)},
                         {u"chart"_s, qv::Value(song.chordproBody)},
                         {u"tempo"_s, song.tempo ? qv::Value(*song.tempo) : qv::Value()},
                         {u"conflictOf"_s, song.conflictOf ? qv::Value(*song.conflictOf) : qv::Value()}});
      }
      for (const qv::Setlist& setlist : setlists) {
        setlistList.emplace_back(qv::ValueMap{{u"id"_s, qv::Value(setlist.id)},
                                              {u"name"_s, qv::Value(setlist.name)},
                                              {u"songIds"_s, textList(songIdsOf(setlist.entries))}});
      }
      for (const qv::Note& note : notes) {
        noteList.emplace_back(qv::ValueMap{{u"id"_s, qv::Value(note.id)},
                                           {u"owner"_s, qv::Value(note.memberId)},
                                           {u"visibility"_s, qv::Value(qv::valueName(note.visibility))},
                                           {u"body"_s, qv::Value(note.body)}});
      }
      QString role;
      for (const qv::Membership& m : memberships) {
        if (m.userId == uid_) role = qv::valueName(m.role);
      }
      const bool reported = engines_ && status_->hasReported(&engines().engine(qv::BandCollection::songs)) &&
                            status_->hasReported(&engines().engine(qv::BandCollection::setlists)) &&
                            status_->hasReported(&engines().engine(qv::BandCollection::notes));
      static const char* const kPhases[] = {"idle", "syncing", "offline", "error", "paused"};
      answer({{u"state"_s, qv::Value(qv::ValueMap{
                               {u"songs"_s, qv::Value(std::move(songList))},
                               {u"setlists"_s, qv::Value(std::move(setlistList))},
                               {u"notes"_s, qv::Value(std::move(noteList))},
                               {u"role"_s, qv::Value(role)},
                               {u"pending"_s, textList(pending)},
                               {u"phase"_s, qv::Value(QString::fromLatin1(
                                                status_ ? kPhases[static_cast<int>(status_->phase())] : "idle"))},
                               {u"reported"_s, qv::Value(reported)}})}});
    } catch (...) {
      answer({{u"failed"_s, qv::Value(u"state"_s)}});
    }
  }

  QCoro::Task<> reportSettled() {
    try {
      // The rows first: a confirmation asks for its ledger save after its write.
      QCoro::Task<QStringList> dirty = repos_->songSync().dirtyIds(band_);
      const QStringList pending = co_await std::move(dirty);
      if (engine_) {
        const QFuture<void> saving = engine_->lastLedgerSave();
        co_await saving;
      }
      answer({{u"settled"_s, qv::Value(static_cast<qint64>(pending.size()))}});
    } catch (...) {
      answer({{u"failed"_s, qv::Value(u"settled"_s)}});
    }
  }

  QCoro::Task<> reportArt(QString songId) {
    try {
      QCoro::Task<qv::ValueMap> reading = qv::test::memberArtState(*database_, *repos_, std::move(songId));
      const qv::ValueMap art = co_await std::move(reading);
      answer({{u"art"_s, qv::Value(art)}});
    } catch (...) {
      answer({{u"failed"_s, qv::Value(u"art"_s)}});
    }
  }

  QCoro::Task<> sweepArt() {
    try {
      QCoro::Task<qint64> sweeping = qv::test::sweepOrphanArt(*repos_);
      const qint64 swept = co_await std::move(sweeping);
      answer({{u"swept"_s, qv::Value(swept)}});
    } catch (...) {
      answer({{u"failed"_s, qv::Value(u"sweepArt"_s)}});
    }
  }

  const qv::BandEngines& engines() const { return static_cast<const qv::BandEngines&>(*engines_); }

  void run(QCoro::Task<> task, QString what) { (void)finish(std::move(task), std::move(what)); }
  QCoro::Task<> finish(QCoro::Task<> task, QString what) {
    try {
      co_await std::move(task);
      qv::ValueMap line{{u"ok"_s, qv::Value(what)}};
      if (!lastId_.isEmpty()) line.set(u"id"_s, qv::Value(std::exchange(lastId_, QString())));
      answer(line);
    } catch (...) {
      answer(
          {{u"failed"_s, qv::Value(what)}, {u"error"_s, qv::Value(qv::describeException(std::current_exception()))}});
    }
  }

  QString uid_, token_, project_, band_, lastId_;
  int port_ = 0;
  std::unique_ptr<SkewedClock> clock_;
  std::unique_ptr<qv::ScopedAppClock> clockInstalled_;
  std::unique_ptr<qv::AppDatabase> database_;
  std::unique_ptr<qv::DriftRepositories> repos_;
  std::shared_ptr<qv::AuthService> auth_;
  std::shared_ptr<qv::SyncStatusController> status_;
  std::shared_ptr<qv::SyncFailedBandsController> failedBands_;
  std::unique_ptr<qv::SyncEngine> engine_;
  std::unique_ptr<qv::BandSyncEngines> engines_;
  std::unique_ptr<qv::test::MemberArt> art_;
  std::atomic<bool> inTransaction_ = false;
  std::atomic<bool> told_ = false;
  bool holdInstall_ = false;
  bool synced_ = false;
  bool commitTold_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Member member;
  QByteArray pending;
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      QCoreApplication::quit();
      return;
    }
    pending.append(buffer, n);
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
      const QString line = QString::fromUtf8(pending.left(end));
      pending.remove(0, end + 1);
      if (!line.trimmed().isEmpty()) member.handle(qv::parseJson(line).toMap());
    }
  });
  return QCoreApplication::exec();
}
