#include "db/app_database.h"

#include "core/errors.h"
#include "core/file_system.h"
#include "db/background_connection.h"
#include "db/data_directory.h"
#include "db/database_messages.h"
#include "db/exit_guard.h"
#include "db/shared_task.h"
#include "db/sqlite_connection.h"
#include "db/sqlite_errors.h"

#include <qcoro/qcorofuture.h>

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
    state->closing = detail::shareTask(closeAndAwaitBackgroundExit(state, Database::close()));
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

void setupQuorvellaDatabase(SqliteConnection& connection) {
  connection.execute(QStringLiteral("PRAGMA busy_timeout = 5000;"));
  connection.execute(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE;"));
  try {
    // In exclusive locking mode the lock taken here is kept until close.
    connection.executeScript(QStringLiteral("BEGIN EXCLUSIVE; COMMIT;"));
  } catch (const SqliteError&) {
    if (isSqliteBusy(std::current_exception())) throw;
    connection.execute(QStringLiteral("PRAGMA locking_mode = NORMAL;"));
  }
}

}  // namespace qv
