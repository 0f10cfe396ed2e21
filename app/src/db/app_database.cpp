#include "db/app_database.h"

#include "core/errors.h"
#include "core/file_system.h"
#include "core/shared_result.h"
#include "db/background_connection.h"
#include "db/data_directory.h"
#include "db/database_messages.h"
#include "db/exit_guard.h"
#include "db/sqlite_connection.h"
#include "db/sqlite_errors.h"

#include <qcoro/qcorofuture.h>
#include <QFileInfo>

namespace qv {

namespace detail {

// What the opening and the close of one AppDatabase share.
struct AppDatabaseState {
  bool closeRequested = false;
  std::unique_ptr<ExitPort> exitPort;  // empty until a worker is asked for
  QFuture<void> backgroundExit;
  std::optional<QFuture<void>> closing;
};

}  // namespace detail

namespace {

QCoro::Task<std::unique_ptr<BackgroundConnection>> openConnection(std::shared_ptr<detail::AppDatabaseState> state);

}  // namespace

std::unique_ptr<AppDatabase> AppDatabase::connect(DatabaseSchema schema) {
  checkDatabaseOpenAllowed();
  return std::unique_ptr<AppDatabase>(new AppDatabase(std::move(schema), std::make_shared<detail::AppDatabaseState>()));
}

AppDatabase::AppDatabase(DatabaseSchema schema, std::shared_ptr<detail::AppDatabaseState> state)
    : Database([state] { return openConnection(state); }, std::move(schema)), state_(std::move(state)) {}

namespace {

QCoro::Task<std::unique_ptr<BackgroundConnection>> openConnection(std::shared_ptr<detail::AppDatabaseState> state) {
  checkDatabaseOpenAllowed();
  const QString path = co_await AppDatabase::databasePath();
  checkDatabaseOpenAllowed();
  if (state->closeRequested) throw DatabaseClosedError(reopenAfterCloseMessage());
  state->exitPort = std::make_unique<ExitPort>();
  state->backgroundExit = state->exitPort->firstMessage();
  try {
    co_return backgroundDatabaseProvider()(path, state->exitPort->sender());
  } catch (...) {
    state->exitPort->close();  // no worker will ever post on it
    throw;
  }
}

QCoro::Task<> closeAndAwaitBackgroundExit(std::shared_ptr<detail::AppDatabaseState> state,
                                          QCoro::Task<> connectionClose) {
  std::exception_ptr failure;
  try {
    co_await std::move(connectionClose);
  } catch (...) {
    failure = std::current_exception();
  }
  if (state->exitPort) {
    QFuture<void> exited = state->backgroundExit;
    co_await exited;
    state->exitPort->close();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

QCoro::Task<> AppDatabase::close() {
  auto state = state_;
  if (!state->closing) {
    state->closeRequested = true;
    state->closing = shareTask(closeAndAwaitBackgroundExit(state, Database::close()));
  }
  QFuture<void> closing = *state->closing;
  co_await closing;
}

std::vector<SchemaEntity> AppDatabase::allTables() const {
  std::vector<SchemaEntity> tables;
  for (const auto& entity : allSchemaEntities()) {
    if (entity.kind == SchemaEntity::Kind::Table) tables.push_back(entity);
  }
  return tables;
}

QCoro::Task<QString> AppDatabase::dataDirectory() {
  QFuture<DataDirectoryResolution> resolution = resolvedDataDirectory();
  co_return (co_await resolution).directory;
}

QCoro::Task<QString> AppDatabase::databasePath() {
  co_return joinPath(co_await dataDirectory(), QStringView(kDatabaseFileName).toString());
}

QCoro::Task<bool> AppDatabase::isPortableMode() {
  QFuture<DataDirectoryResolution> resolution = resolvedDataDirectory();
  co_return (co_await resolution).portable;
}

BackgroundDatabaseProvider& backgroundDatabaseProvider() {
  static BackgroundDatabaseProvider provider = createBackgroundDatabase;
  return provider;
}

std::unique_ptr<BackgroundConnection> createBackgroundDatabase(const QString& file, ExitSender exitSender) {
  ConnectionOptions options;
  options.path = file;
  options.setup = setupQuorvellaDatabase;
  options.onWorkerStart = [exitSender] { return std::function<void()>([exitSender] { exitSender.send(); }); };
  return std::make_unique<BackgroundConnection>(std::move(options));
}

namespace {

[[noreturn]] void refuse(const QString& file, const QString& cause) {
  throw RefusedDatabaseError(QStringLiteral("%1 %2. It was left unchanged.").arg(file, cause));
}

// Reading the header changes nothing; anything that writes (the lock step
// included) would pad a cut-off file to a whole page and make it look sound.
void refuseDamagedShape(SqliteConnection& connection, const QString& file) {
  if (QFileInfo(file).size() == 0) return;  // a new library
  qint64 pageSize = 0;
  try {
    // The schema cookie is read from the file itself: a file that is no
    // database fails here.
    connection.select(QStringLiteral("PRAGMA schema_version"));
    pageSize = connection.select(QStringLiteral("PRAGMA page_size")).at(0).values().at(0).toInt();
  } catch (const SqliteError& error) {
    if (isSqliteBusy(std::current_exception())) throw;
    refuse(file, QStringLiteral("is not a library of this program or is damaged (%1)").arg(error.sqliteMessage()));
  }
  const qint64 size = QFileInfo(file).size();
  if (pageSize <= 0 || size % pageSize != 0) {
    refuse(file, QStringLiteral("is damaged: it ends part way through a page (%1 bytes, pages of %2 bytes)")
                     .arg(size)
                     .arg(pageSize));
  }
}

void refuseUnwritable(const SqliteConnection& connection, const QString& file) {
  if (connection.isReadOnly()) refuse(file, QStringLiteral("cannot be written: the file is read-only"));
  const QString folder = QFileInfo(file).absolutePath();
  if (!connection.canWrite(folder)) {
    refuse(file, QStringLiteral("cannot be written: its folder %1 is read-only").arg(folder));
  }
}

// SQLite's own check of every page and index, read only; its first lines
// name the damage.
void refuseDamagedPages(SqliteConnection& connection, const QString& file) {
  QStringList problems;
  try {
    for (const auto& row : connection.select(QStringLiteral("PRAGMA quick_check(5)"))) {
      problems << row.values().at(0).toText();
    }
  } catch (const SqliteError& error) {
    if (isSqliteBusy(std::current_exception())) throw;
    problems = QStringList{error.sqliteMessage()};
  }
  if (problems != QStringList{QStringLiteral("ok")}) {
    refuse(file, QStringLiteral("is damaged:\n") + problems.join(u'\n') + u'\n');
  }
}

}  // namespace

void setupQuorvellaDatabase(SqliteConnection& connection) {
  const QString file = connection.filePath();
  connection.execute(QStringLiteral("PRAGMA busy_timeout = 5000;"));
  refuseDamagedShape(connection, file);
  refuseUnwritable(connection, file);
  connection.execute(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE;"));
  try {
    // In exclusive locking mode the lock taken here is kept until close.
    connection.executeScript(QStringLiteral("BEGIN EXCLUSIVE; COMMIT;"));
  } catch (const SqliteError&) {
    if (isSqliteBusy(std::current_exception())) throw;
    connection.execute(QStringLiteral("PRAGMA locking_mode = NORMAL;"));
  }
  refuseDamagedPages(connection, file);
  // SQLite's default page cache of 2 MB holds a few hundred charts; a band's
  // library is read through many times over in a sync.
  connection.execute(QStringLiteral("PRAGMA cache_size = -32768;"));
  // Snapshot files picked by the user or downloaded are attached to this
  // connection; none of their SQL may corrupt a file on purpose.
  connection.setDefensive(true);
}

}  // namespace qv
