// One band member for the tests that need a second process: its own library
// folder (QUORVELLA_DATA_DIR) and uid, driven by JSON lines on standard
// input and answering in JSON lines on standard output.
//   {"cmd": "open", "uid": U, "token": K, "port": P, "project": J, "band": B}
//       opens the library, adds the cloud band B when missing: {"ok": "open"}
//   {"cmd": "edit", "id": I, "title": T}
//       stores a song made here, pending sync: {"ok": "edit"}
//   {"cmd": "seed", "count": N}
//       stores N songs made here, pending sync: {"ok": "seed"}
//   {"cmd": "sync", "push": P}
//       starts the song engine on the emulator at P; then
//       {"event": "batch-write-begun"} when the first row write of a
//       transaction goes to the database, {"event": "synced"} once a batch
//       applied, and {"event": "dirty", "count": N} at every dirty count.
//       Without "push" true pushes are held: each sweep request only
//       answers {"event": "sweep", "pending": [ids]}. With it the engine
//       pushes, and {"event": "batch-commit-sent"} tells of the first batch
//       commit handed to the server.
//   {"cmd": "ledger"}
//       {"ok": "ledger", "value": the stored sent-writes ledger or null}
#include "auth/auth_service.h"
#include "core/plain_value.h"
#include "db/app_database.h"
#include "db/migrations/library_schema.h"
#include "records/local_identity.h"
#include "repositories/drift_repositories.h"
#include "repositories/settings_repository.h"
#include "repositories/song_sync_store.h"
#include "sync/firestore_v1/firestore_grpc_client.h"
#include "sync/grpc_song_store.h"
#include "sync/sync_engine.h"
#include "sync/sync_status_controller.h"

#include <qcoro/qcorotask.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Signed in as the member with a fixed token.
class MemberAuth final : public qv::AuthService {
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

void answer(const qv::ValueMap& line) {
  const QByteArray bytes = qv::writeJson(qv::Value(line)).toUtf8() + '\n';
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
  std::fflush(stdout);
}

QCoro::Task<> execute(qv::AppDatabase& database, QString sql, qv::SqlArgs args, QStringList tables) {
  auto running = database.customStatement(std::move(sql), std::move(args), std::move(tables));
  co_await running;
}

QCoro::Task<> reportSweep(const qv::DriftSongSyncStore& songs, QString bandId) {
  const QStringList pending = co_await songs.dirtyIds(bandId);
  qv::ValueList ids;
  for (const QString& id : pending) ids.emplace_back(id);
  answer({{u"event"_s, qv::Value(u"sweep"_s)}, {u"pending"_s, qv::Value(ids)}});
}

// The song store, telling of the first batch commit it sends.
class ReportingStore final : public qv::ServerDocReader {
 public:
  explicit ReportingStore(std::shared_ptr<qv::GrpcSongStore> inner) : inner_(std::move(inner)) {}
  QString storeName() const override { return inner_->storeName(); }
  qv::Stream<QList<qv::ValueMap>> watchAll(QString bandId) override { return inner_->watchAll(bandId); }
  qv::Stream<qv::SnapshotConnectivity> watchConnectivity(QString bandId) override {
    return inner_->watchConnectivity(bandId);
  }
  QCoro::Task<> pushFields(QString bandId, QString docId, qv::RemoteFieldMap fields) override {
    return inner_->pushFields(bandId, docId, fields);
  }
  QCoro::Task<> pushFieldsBatch(QString bandId, qv::OrderedMap<QString, qv::RemoteFieldMap> docs) override {
    QCoro::Task<> sending = inner_->pushFieldsBatch(bandId, docs);
    if (!told_) {
      told_ = true;
      answer({{u"event"_s, qv::Value(u"batch-commit-sent"_s)}});
    }
    return sending;
  }
  QCoro::Task<std::optional<qv::ValueMap>> confirmWrite(QString bandId, QString docId,
                                                        qv::RemoteFieldTest accepts) override {
    return inner_->confirmWrite(bandId, docId, accepts);
  }
  QCoro::Task<qv::OrderedMap<QString, qv::ValueMap>> confirmWrites(QString bandId, QStringList docIds,
                                                                   QString writeId) override {
    return inner_->confirmWrites(bandId, docIds, writeId);
  }
  QCoro::Task<std::optional<qv::ValueMap>> readServerDoc(QString bandId, QString docId) override {
    return inner_->readServerDoc(bandId, docId);
  }
  QCoro::Task<std::optional<qv::ValueMap>> pushFieldsIfUnchanged(QString bandId, QString docId,
                                                                 qv::RemoteFieldMap fields,
                                                                 qv::RemoteFieldTest stillAcceptable) override {
    return inner_->pushFieldsIfUnchanged(bandId, docId, fields, stillAcceptable);
  }
  QCoro::Task<bool> replaceFields(QString bandId, QString docId, qv::ValueMap fields,
                                  std::chrono::milliseconds limit) override {
    return inner_->replaceFields(bandId, docId, fields, limit);
  }

 private:
  std::shared_ptr<qv::GrpcSongStore> inner_;
  bool told_ = false;
};

class Member {
 public:
  void handle(const qv::ValueMap& command) {
    const QString cmd = command.get(u"cmd"_s)->toString();
    if (cmd == u"open"_s) {
      open(command);
    } else if (cmd == u"edit"_s) {
      edit(command);
    } else if (cmd == u"seed"_s) {
      seed(command.get(u"count"_s)->toInt());
    } else if (cmd == u"sync"_s) {
      const qv::Value* push = command.get(u"push"_s);
      sync(push && push->isBool() && push->toBool());
    } else if (cmd == u"ledger"_s) {
      (void)tellLedger(repos_->settings(), u"sync.sent_writes/"_s + band_ + u"/songs"_s);
    }
  }

 private:
  void open(const qv::ValueMap& command) {
    uid_ = command.get(u"uid"_s)->toString();
    token_ = command.get(u"token"_s)->toString();
    port_ = static_cast<int>(command.get(u"port"_s)->toInt());
    project_ = command.get(u"project"_s)->toString();
    band_ = command.get(u"band"_s)->toString();
    qv::LocalIdentity::instance().setUid(uid_);
    database_ = qv::AppDatabase::connect(qv::quorvellaSchema());
    repos_ = std::make_unique<qv::DriftRepositories>(*database_);
    run(execute(*database_,
                u"INSERT OR IGNORE INTO bands (id, name, band_code, created_at, updated_at, updated_by) "
                u"VALUES (?, 'Band', 'C0DE42', 0, 0, 'u')"_s,
                {band_}, {u"bands"_s}),
        u"open"_s);
  }

  void edit(const qv::ValueMap& command) {
    // A song made here and never synced, as the song repository leaves it.
    run(execute(*database_,
                u"INSERT INTO songs (id, band_id, title, artist, updated_at, updated_by, pending_sync) "
                u"VALUES (?, ?, ?, '', ?, ?, 1)"_s,
                {command.get(u"id"_s)->toString(), band_, command.get(u"title"_s)->toString(),
                 QDateTime::currentSecsSinceEpoch(), uid_},
                {u"songs"_s}),
        u"edit"_s);
  }

  void seed(qint64 count) {
    run(execute(*database_,
                u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                u"INSERT OR IGNORE INTO songs (id, band_id, title, artist, updated_at, updated_by, pending_sync) "
                u"SELECT 'song-' || i, ?, 'Song ' || i, '', ?, ?, 1 FROM n"_s,
                {count, band_, QDateTime::currentSecsSinceEpoch(), uid_}, {u"songs"_s}),
        u"seed"_s);
  }

  static QCoro::Task<> tellLedger(const qv::SettingsRepository& settings, QString key) {
    const std::optional<QString> stored = co_await settings.get(key);
    answer({{u"ok"_s, qv::Value(u"ledger"_s)}, {u"value"_s, stored ? qv::Value(*stored) : qv::Value()}});
  }

  void sync(bool push) {
    database_->setStatementTrace([this](const QString& sql, const qv::SqlArgs&) {
      if (sql.startsWith(u"BEGIN"_s)) inTransaction_ = true;
      if (sql.startsWith(u"COMMIT"_s) || sql.startsWith(u"ROLLBACK"_s)) inTransaction_ = false;
      const bool writesSongs = sql.contains(u"INTO \"songs\""_s) || sql.startsWith(u"UPDATE \"songs\""_s);
      if (inTransaction_ && writesSongs && !told_.exchange(true)) {
        answer({{u"event"_s, qv::Value(u"batch-write-begun"_s)}});
      }
    });
    auto auth = std::make_shared<MemberAuth>(uid_, token_);
    auto client = std::make_shared<qv::FirestoreGrpcClient>(auth, u"127.0.0.1"_s, port_, project_, false);
    status_ = std::make_shared<qv::SyncStatusController>();
    QObject::connect(status_.get(), &qv::SyncStatusController::changed, [this] {
      if (status_->lastSyncedAt() && !synced_) {
        synced_ = true;
        answer({{u"event"_s, qv::Value(u"synced"_s)}});
      }
    });
    const qv::DriftSongSyncStore& songs = repos_->songSync();
    const QString band = band_;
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
            .remote = std::make_shared<ReportingStore>(std::make_shared<qv::GrpcSongStore>(client)),
            .store = qv::syncRowsOf(songs),
            .settings = std::shared_ptr<const qv::SettingsRepository>(std::shared_ptr<void>(), &repos_->settings()),
            .status = status_,
            .timers = nullptr,
            .monotonic = {},
            .sweep = push ? std::function<void()>()
                          : std::function<void()>([&songs, band] { (void)reportSweep(songs, band); }),
            .push = {},
            .writeIds = {}});
    dirtySub_ = songs.watchDirtyCount(band_).listen([](const qint64& count) {
      answer({{u"event"_s, qv::Value(u"dirty"_s)}, {u"count"_s, qv::Value(count)}});
    });
    engine_->start();
  }

  static void run(QCoro::Task<> task, QString what) { (void)finish(std::move(task), std::move(what)); }
  static QCoro::Task<> finish(QCoro::Task<> task, QString what) {
    try {
      co_await std::move(task);
      answer({{u"ok"_s, qv::Value(what)}});
    } catch (...) {
      answer({{u"failed"_s, qv::Value(what)}});
    }
  }

  QString uid_, token_, project_, band_;
  int port_ = 0;
  std::unique_ptr<qv::AppDatabase> database_;
  std::unique_ptr<qv::DriftRepositories> repos_;
  std::shared_ptr<qv::SyncStatusController> status_;
  std::unique_ptr<qv::SyncEngine> engine_;
  qv::Subscription dirtySub_;
  std::atomic<bool> inTransaction_ = false;
  std::atomic<bool> told_ = false;
  bool synced_ = false;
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
