/*
 * Stores settings as text rows and layers integers and booleans on top. The typed calls convert
 * and then go through the virtual get and set, so another implementation of the interface inherits
 * them unchanged. The database versions read by key, write by upsert, and build setAll from single
 * set calls on a repository bound to a transaction.
 */
#include "repositories/settings_repository.h"

#include "db/tables/library_tables.h"
#include "db/tables/table_operations.h"
#include "repositories/row_reads.h"

#include "core/text.h"

#include <QHash>

namespace qv {

QCoro::Task<std::optional<qint64>> SettingsRepository::getInt(QString key) const {
  const std::optional<QString> text = co_await get(std::move(key));
  if (!text) co_return std::nullopt;
  co_return parseStrictInt(*text);
}

QCoro::Task<> SettingsRepository::setInt(QString key, qint64 value) const {
  return set(std::move(key), QString::number(value));
}

QCoro::Task<std::optional<bool>> SettingsRepository::getBool(QString key) const {
  const std::optional<QString> text = co_await get(std::move(key));
  // An absent optional equals neither text, so a missing row falls through to the last return just
  // like "TRUE" or "1".
  if (text == QStringLiteral("true")) co_return true;
  if (text == QStringLiteral("false")) co_return false;
  co_return std::nullopt;
}

QCoro::Task<> SettingsRepository::setBool(QString key, bool value) const {
  return set(std::move(key), value ? QStringLiteral("true") : QStringLiteral("false"));
}

QCoro::Task<std::optional<QString>> DriftSettingsRepository::get(QString key) const {
  const SettingsTable& t = libraryTables().settings;
  auto read = selectOne(binding_.executor(), t, t.key.equals(key));
  const std::optional<Setting> row = co_await read;
  if (!row) co_return std::nullopt;
  co_return row->value;
}

QCoro::Task<> DriftSettingsRepository::set(QString key, QString value) const {
  auto write = upsertRow(binding_.executor(), libraryTables().settings,
                         SettingsCompanion::insert(std::move(key), std::move(value)));
  co_await write;
}

QCoro::Task<SettingsMap> DriftSettingsRepository::getMany(QStringList keys) const {
  if (keys.isEmpty()) co_return SettingsMap();
  const SettingsTable& t = libraryTables().settings;
  auto read = selectRows(binding_.executor(), t, RowQuery{t.key.isIn(keys)});
  const QList<Setting> rows = co_await read;
  // The query sets no order, so the rows are indexed by key and the result is built by walking
  // `keys`. Asking for b, x, a when x has no row gives b, then a.
  QHash<QString, QString> stored;
  for (const Setting& row : rows) stored.insert(row.key, row.value);
  SettingsMap found;
  for (const QString& key : keys) {
    auto at = stored.constFind(key);
    if (at != stored.constEnd()) found.set(key, *at);
  }
  co_return found;
}

QCoro::Task<> DriftSettingsRepository::setAll(SettingsMap entries) const {
  // This lambda is itself a coroutine, and its captures live in the lambda object rather than in
  // the coroutine frame. The callable must therefore stay alive until the last write has finished.
  auto writes = binding_.transaction([entries = std::move(entries)](DatabaseBinding tx) -> QCoro::Task<> {
    const DriftSettingsRepository inTransaction(std::move(tx));
    for (const auto& [key, value] : entries) co_await inTransaction.set(key, value);
  });
  co_await writes;
}

}  // namespace qv
