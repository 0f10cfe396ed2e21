/*
 * Owns one SQLite handle, runs statements with bound values on it and turns failing result codes
 * into exceptions. Both select and execute go through run, which fetches the statement from the
 * cache or prepares it, checks the number of values, binds them, steps to the end and resets the
 * statement on every way out. The cached statements belong to the handle, so they are finalized
 * before it is closed. Running SQL needs a successful open first and throws StateError without
 * one.
 */
#include "db/sqlite_connection.h"

#include "core/errors.h"
#include "db/sqlite_errors.h"

#include <sqlite3.h>

namespace qv {
namespace {

// Resets its statement on every path out, so that a cached statement holds
// no read lock and no bound values between runs.
class ResetOnExit {
 public:
  // Only borrows the statement; the cache stays its owner and finalizes it.
  explicit ResetOnExit(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~ResetOnExit() {
    // After a failed step this returns the same error again. It can be dropped, because fail has
    // copied code and message into the exception before unwinding gets here.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  ResetOnExit(const ResetOnExit&) = delete;
  ResetOnExit& operator=(const ResetOnExit&) = delete;

 private:
  sqlite3_stmt* stmt_;
};

int bind(sqlite3_stmt* stmt, int index, const SqlValue& value) {
  switch (value.type()) {
    case SqlValue::Type::Null: return sqlite3_bind_null(stmt, index);
    case SqlValue::Type::Integer: return sqlite3_bind_int64(stmt, index, value.toInt());
    case SqlValue::Type::Real: return sqlite3_bind_double(stmt, index, value.toDouble());
    case SqlValue::Type::Text: {
      // UTF-8 bytes with an explicit encoding: a leading U+FEFF stays data.
      const QByteArray utf8 = value.toText().toUtf8();
      // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, which is needed because utf8
      // is destroyed on return. The length counts bytes, not characters: "é" is 2.
      return sqlite3_bind_text64(stmt, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                 SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    case SqlValue::Type::Blob: {
      const QByteArray& blob = value.toBlob();
      // An empty blob stays a blob of length 0, since constData() does not return null; a null
      // pointer would be bound as NULL.
      return sqlite3_bind_blob64(stmt, index, blob.constData(), static_cast<sqlite3_uint64>(blob.size()),
                                 SQLITE_TRANSIENT);
    }
  }
  return SQLITE_MISUSE;
}

SqlValue column(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER: return SqlValue(static_cast<qint64>(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT: return SqlValue(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT: {
      // As UTF-16 straight into QString: QString::fromUtf8 would drop a
      // leading U+FEFF of the data.
      const auto* text = static_cast<const QChar*>(sqlite3_column_text16(stmt, i));
      // The text is fetched before its length, because fetching may convert the value to UTF-16
      // and the length must be that of the converted form. It comes in bytes: "abc" gives 6, so 3
      // characters. QString copies them, as SQLite's buffer lasts only until the next step.
      return SqlValue(QString(text, sqlite3_column_bytes16(stmt, i) / 2));
    }
    case SQLITE_BLOB: {
      const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, i));
      return SqlValue(QByteArray(data, sqlite3_column_bytes(stmt, i)));
    }
    default: return SqlValue();
  }
}

// Decides whether the text after the first statement may be ignored. A comment does not count as
// blank, so "SELECT 1; -- x" is refused by prepared.
bool isBlank(const char* text) {
  for (; *text; ++text) {
    if (*text != ' ' && *text != '\n' && *text != '\r' && *text != '\t' && *text != ';') return false;
  }
  return true;
}

}  // namespace

SqliteConnection::~SqliteConnection() { close(); }

void SqliteConnection::open(const QString& path, const QString& vfs) {
  // An earlier connection is closed even if the new open then fails; db_ is set last, so after a
  // failure the object is simply not open.
  close();
  const QByteArray vfsName = vfs.toUtf8();
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 vfs.isEmpty() ? nullptr : vfsName.constData());
  if (rc != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails. It carries the message and code,
    // which are copied before the handle is closed, and it must be closed all the same.
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    sqlite3_close_v2(db);
    throw SqliteError(code, message, QStringLiteral("open ") + path);
  }
  sqlite3_extended_result_codes(db, 1);
  db_ = db;
}

void SqliteConnection::close() {
  if (!db_) return;
  // Must come first: with statements left unfinalized, sqlite3_close_v2 would keep the connection
  // alive in the background, and the file with it.
  finalizeStatements();
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

void SqliteConnection::fail(int code, const QString& sql) const {
  // The message belongs to the latest call on the handle, so call fail before making another one.
  const QString message = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(code));
  throw SqliteError(code, message, sql);
}

sqlite3_stmt* SqliteConnection::prepared(const QString& sql) {
  if (const auto found = statements_.find(sql); found != statements_.end()) {
    found->lastUse = ++useCount_;
    return found->statement;
  }
  const QByteArray utf8 = sql.toUtf8();
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(db_, utf8.constData(), static_cast<int>(utf8.size()), &raw, &tail);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(raw);
    fail(rc, sql);
  }
  // For "SELECT 1; SELECT 2" the tail is " SELECT 2" and the call throws; for "SELECT 1;" followed
  // by a line break it is blank and passes.
  if (tail && !isBlank(tail)) {
    sqlite3_finalize(raw);
    throw ArgumentError(QStringLiteral("Only one SQL statement may be run at a time: ") + sql);
  }
  if (!raw) return nullptr;  // only blanks or a comment
  // With 64 statements cached, a new one pushes out the one with the smallest lastUse. That one
  // cannot be in the middle of a run, because the row callbacks given to run execute no SQL of
  // their own.
  if (statements_.size() >= kCachedStatements) {
    auto oldest = statements_.begin();
    for (auto it = statements_.begin(); it != statements_.end(); ++it) {
      if (it->lastUse < oldest->lastUse) oldest = it;
    }
    sqlite3_finalize(oldest->statement);
    statements_.erase(oldest);
  }
  statements_.insert(sql, CachedStatement{raw, ++useCount_});
  return raw;
}

void SqliteConnection::finalizeStatements() {
  for (const CachedStatement& cached : std::as_const(statements_)) sqlite3_finalize(cached.statement);
  statements_.clear();
}

template <class OnRow>
void SqliteConnection::run(const QString& sql, const SqlArgs& args, OnRow onRow) {
  if (!db_) throw StateError(QStringLiteral("The database connection is not open"));
  sqlite3_stmt* raw = prepared(sql);
  // Blank SQL is no error: select returns no rows and execute reports no changes.
  if (!raw) return;
  // Set up before the checks below, so that a wrong count or a failed bind also leaves the cached
  // statement clean for its next use.
  ResetOnExit reset(raw);
  if (sqlite3_bind_parameter_count(raw) != args.size()) {
    throw ArgumentError(QStringLiteral("The statement has %1 placeholders but %2 values were given: %3")
                            .arg(sqlite3_bind_parameter_count(raw))
                            .arg(args.size())
                            .arg(sql));
  }
  int rc = SQLITE_OK;
  for (int i = 0; i < args.size(); ++i) {
    // SQLite numbers placeholders from 1, the list from 0.
    if ((rc = bind(raw, i + 1, args[i])) != SQLITE_OK) fail(rc, sql);
  }
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) onRow(raw);
  if (rc != SQLITE_DONE) fail(rc, sql);
}

QList<ResultRow> SqliteConnection::select(const QString& sql, const SqlArgs& args) {
  QList<ResultRow> rows;
  std::shared_ptr<const QStringList> columns;
  run(sql, args, [&](sqlite3_stmt* stmt) {
    const int count = sqlite3_column_count(stmt);
    // Built at the first row and then shared by the rest; an empty result never needs the names.
    if (!columns) {
      QStringList names;
      for (int i = 0; i < count; ++i) names << QString::fromUtf8(sqlite3_column_name(stmt, i));
      columns = std::make_shared<const QStringList>(std::move(names));
    }
    QList<SqlValue> values;
    values.reserve(count);
    for (int i = 0; i < count; ++i) values.push_back(column(stmt, i));
    rows.push_back(ResultRow(columns, std::move(values)));
  });
  return rows;
}

StatementResult SqliteConnection::execute(const QString& sql, const SqlArgs& args) {
  const sqlite3_int64 before = db_ ? sqlite3_total_changes64(db_) : 0;
  run(sql, args, [](sqlite3_stmt*) {});
  // sqlite3_changes64 keeps the count of an earlier write when this
  // statement wrote nothing.
  const bool wrote = sqlite3_total_changes64(db_) != before;
  // The rowid is that of the connection's latest insert, so after an update or delete it still
  // comes from an earlier statement.
  return {wrote ? sqlite3_changes64(db_) : 0, sqlite3_last_insert_rowid(db_)};
}

void SqliteConnection::executeScript(const QString& sql) {
  if (!db_) throw StateError(QStringLiteral("The database connection is not open"));
  // Stops at the first failing statement. Those before it keep their effect, and a transaction the
  // script began may still be open.
  const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) fail(sqlite3_extended_errcode(db_), sql);
}

// Autocommit is switched off by BEGIN and comes back with COMMIT or ROLLBACK, so 0 means a
// transaction is open.
bool SqliteConnection::inTransaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

QString SqliteConnection::filePath() const {
  // An in-memory database has no file name, so the result is empty for it too.
  const char* name = db_ ? sqlite3_db_filename(db_, "main") : nullptr;
  return name ? QString::fromUtf8(name) : QString();
}

void SqliteConnection::setDefensive(bool on) {
  if (!db_) return;
  const int rc = sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, on ? 1 : 0, nullptr);
  if (rc != SQLITE_OK) fail(rc, QStringLiteral("SQLITE_DBCONFIG_DEFENSIVE"));
}

bool SqliteConnection::isReadOnly() const { return db_ && sqlite3_db_readonly(db_, "main") == 1; }

bool SqliteConnection::canWrite(const QString& path) const {
  if (!db_) throw StateError(QStringLiteral("The database connection is not open"));
  sqlite3_vfs* vfs = nullptr;
  // If the file system cannot be asked, or its check fails, the answer is true; false needs a
  // definite no.
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_VFS_POINTER, &vfs) != SQLITE_OK || !vfs) return true;
  int allowed = 0;
  if (vfs->xAccess(vfs, path.toUtf8().constData(), SQLITE_ACCESS_READWRITE, &allowed) != SQLITE_OK) return true;
  return allowed != 0;
}

}  // namespace qv
