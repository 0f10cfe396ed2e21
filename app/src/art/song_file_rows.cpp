/*
 * Removes the file rows of many songs at once with a single DELETE.
 */
#include "art/song_file_rows.h"

#include "db/upsert_sql.h"

namespace qv::detail {

QCoro::Task<qint64> deleteSongFileRows(const QueryExecutor& on, QString table, QStringList songIds) {
  if (songIds.isEmpty()) co_return 0;
  QStringList placeholders;
  SqlArgs args;
  placeholders.reserve(songIds.size());
  args.reserve(songIds.size());
  for (const QString& id : songIds) {
    placeholders << QStringLiteral("?");
    args << id;
  }
  // Two ids give IN (?, ?), with the ids bound in list order. A table name cannot be bound, so it
  // is quoted into the text.
  auto removal = on.customStatement(QStringLiteral("DELETE FROM %1 WHERE \"song_id\" IN (%2)")
                                        .arg(quoteIdentifier(table), placeholders.join(QStringLiteral(", "))),
                                    std::move(args), QStringList(table));
  co_return (co_await removal).changes;
}

}  // namespace qv::detail
