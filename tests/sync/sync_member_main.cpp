// One band member for the tests that need a second process: its own library
// folder (QUORVELLA_DATA_DIR) and uid, driven by JSON lines on standard
// input and answering in JSON lines on standard output.
//   {"cmd": "open", "uid": U, "token": K, "port": P, "project": J, "band": B}
//       opens the library, adds the cloud band B when missing: {"ok": "open"}
//   {"cmd": "edit", "id": I, "title": T}
//       stores a song made here, pending sync: {"ok": "edit"}
//   {"cmd": "sync"}
//       starts the song engine on the emulator at P; then
//       {"event": "batch-write-begun"} when the first row write of a
//       transaction goes to the database, {"event": "sweep", "pending": [ids]}
//       for every sweep request, {"event": "synced"} once a batch applied.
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

class Member {
 public:
  void handle(const qv::ValueMap& command) {
    const QString cmd = command.get(u"cmd"_s)->toString();
    if (cmd == u"open"_s) {
      open(command);
    } else if (cmd == u"edit"_s) {
      edit(command);
    } else if (cmd == u"sync"_s) {
      sync();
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

  void sync() {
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
            .remote = std::make_shared<qv::GrpcSongStore>(client),
            .store = qv::syncRowsOf(songs),
            .settings = std::shared_ptr<const qv::SettingsRepository>(std::shared_ptr<void>(), &repos_->settings()),
            .status = status_,
            .timers = nullptr,
            .monotonic = {},
            // Pushes are held: a sweep request only reports the pending rows.
            .sweep = [&songs, band] { (void)reportSweep(songs, band); },
            .push = {},
            .writeIds = {}});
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
