/*
 * Feeds each listener of a watched query through its own WatchEntry, which the core, the running
 * coroutine and the cancel callback share. Listening registers the entry and starts a run; the run
 * sends the select through the root scope and hands rows or failure to the sink. The entry's flags
 * keep it to one run at a time and fold requests made meanwhile into one more.
 */
#include "db/watched_query.h"

#include "core/background_task.h"
#include "core/errors.h"
#include "db/database_core.h"
#include "db/database_messages.h"
#include "db/statement_scope.h"

namespace qv::detail {
namespace {

QCoro::Task<> runWatch(std::shared_ptr<DatabaseCore> core, std::shared_ptr<WatchEntry> entry) {
  do {
    // Cleared before the select, so a request arriving during the await survives to the loop
    // condition; three such requests still give one extra run.
    entry->again = false;
    std::optional<QList<ResultRow>> rows;
    std::exception_ptr failure;
    if (auto root = core->root.lock()) {
      try {
        rows.emplace(co_await sendSelect(*root, entry->sql, entry->args));
      } catch (...) {
        failure = std::current_exception();
      }
    } else {
      failure = std::make_exception_ptr(DatabaseClosedError(reopenAfterCloseMessage()));
    }
    // The listener may have left during the await; its result is then dropped.
    if (entry->cancelled) break;
    if (failure) {
      entry->sink.addError(failure);
    } else {
      entry->sink.add(*rows);
    }
  } while (entry->again && !entry->cancelled);
  entry->running = false;
}

}  // namespace

void scheduleWatchRun(std::shared_ptr<DatabaseCore> core, std::shared_ptr<WatchEntry> entry) {
  if (entry->running) {
    entry->again = true;
    return;
  }
  entry->running = true;
  runDetached(QStringLiteral("Watched query"), runWatch(std::move(core), std::move(entry)));
}

Stream<QList<ResultRow>> watchedQuery(std::weak_ptr<DatabaseCore> weak, QString sql, SqlArgs args,
                                      QStringList readsTables) {
  const QSet<QString> tables(readsTables.begin(), readsTables.end());
  return Stream<QList<ResultRow>>([weak, sql, args, tables](Sink<QList<ResultRow>> sink) -> std::function<void()> {
    auto core = weak.lock();
    if (!core) {
      sink.addError(std::make_exception_ptr(DatabaseClosedError(reopenAfterCloseMessage())));
      return {};
    }
    auto entry = std::make_shared<WatchEntry>(WatchEntry{sql, args, tables, sink});
    core->addWatch(entry);
    scheduleWatchRun(core, entry);
    return [weak, entry] {
      entry->cancelled = true;
      if (auto c = weak.lock()) c->removeWatch(entry);
    };
  });
}

}  // namespace qv::detail
