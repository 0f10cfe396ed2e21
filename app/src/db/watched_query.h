#pragma once

// Internal to the query layer: one listener of a watched query.

#include "core/stream.h"
#include "db/sql_value.h"

#include <QSet>
#include <memory>

namespace qv::detail {

class DatabaseCore;

struct WatchEntry {
  QString sql;
  SqlArgs args;
  QSet<QString> tables;  // the tables the query reads
  Sink<QList<ResultRow>> sink;
  bool running = false;    // a run is on its way
  bool again = false;      // a commit came while it ran: run once more
  bool cancelled = false;  // the listener is gone: deliver nothing
};

// Runs the entry's query through the root scope and delivers the rows (or
// the failure) to its sink; when a run is already on its way, asks it for
// one more run after it.
void scheduleWatchRun(std::shared_ptr<DatabaseCore> core, std::shared_ptr<WatchEntry> entry);

// The cold stream of a watched query over `core`: each listen registers an
// entry and runs the query at once.
Stream<QList<ResultRow>> watchedQuery(std::weak_ptr<DatabaseCore> core, QString sql, SqlArgs args,
                                      QStringList readsTables);

}  // namespace qv::detail
