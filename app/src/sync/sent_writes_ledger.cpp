// The sent-writes ledger: the field maps this device sent for the
// collection's documents and has not seen confirmed. The pull recognises its
// own writes coming back by them, and the push knows an unconfirmed create.
// It is kept whole under one settings key and saved one save after another.

#include "core/background_task.h"
#include "core/errors.h"
#include "core/json_object_members.h"
#include "core/last_writes.h"
#include "core/log.h"
#include "core/shared_result.h"
#include "core/worker_run.h"
#include "repositories/settings_repository.h"
#include "sync/sync_engine.h"

#include <qcoro/qcorofuture.h>
#include <algorithm>
#include <utility>

namespace qv {
namespace {

bool holdsDeepEqual(const QList<ValueMap>& records, const ValueMap& record) {
  const Value wanted(record);
  return std::any_of(records.begin(), records.end(), [&](const ValueMap& r) { return Value(r) == wanted; });
}

// A payload as the ledger keeps it: markers as null, no write id.
ValueMap ledgerRecord(const RemoteFieldMap& payload) {
  ValueMap record;
  for (const auto& [key, value] : payload) {
    if (key == kWriteIdField) continue;
    const Value* plain = std::get_if<Value>(&value);
    record.set(key, plain ? *plain : Value());
  }
  return record;
}

QString ledgerText(const QHash<QString, QList<ValueMap>>& ledger) {
  QStringList ids = ledger.keys();
  std::sort(ids.begin(), ids.end());
  // Members, not a ValueMap: its linear lookups make thousands of ids quadratic.
  JsonMembers members;
  members.reserve(ids.size());
  for (const QString& id : ids) {
    ValueList records;
    for (const ValueMap& record : ledger.value(id)) records.emplace_back(record);
    members.emplace_back(id, Value(std::move(records)));
  }
  return writeJsonObjectMembers(members);
}

}  // namespace

// A save waiting for its turn and the ledger it will write: each save asked
// before it starts replaces that ledger (a copy that shares the data)
// instead of queuing one more, so a run of changes costs one save.
struct SentWritesSave {
  QHash<QString, QList<ValueMap>> ledger;
  bool started = false;
};

namespace {

// One save of the chain: behind the saves asked before it and behind the
// load, so the stored ledger is never overwritten before it was read (the
// load puts what it merged into the waiting save). The ledger is encoded on
// a worker: a full one holds every pending chart.
QCoro::Task<> saveLedger(QFuture<void> previous, QFuture<void> loaded, std::shared_ptr<SentWritesSave> save,
                         std::shared_ptr<const SettingsRepository> settings, QString key, QString bandId) {
  // A disposed engine's last save still runs: it ends when it ends, and the
  // exit waits for it among the last writes before the database closes.
  co_await previous;
  co_await loaded;
  save->started = true;
  try {
    QHash<QString, QList<ValueMap>> ledger = std::exchange(save->ledger, {});
    QFuture<QString> encoding = runOnWorker([ledger = std::move(ledger)] { return ledgerText(ledger); });
    const QString text = co_await encoding;
    auto storing = settings->set(key, text);
    co_await storing;
  } catch (...) {
    debugLog(QStringLiteral("Sent-writes ledger not saved (%1): %2")
                 .arg(bandId, describeException(std::current_exception())));
  }
}

QCoro::Task<> awaitLedgerSave(QFuture<void> saved) { co_await saved; }

// Holds `registration` until `saved` has ended.
QCoro::Task<> dropAfter(QFuture<void> saved, std::unique_ptr<LastWriteRegistration> registration) {
  co_await saved;
  registration.reset();
}

// Registers `saved` among the exit's last writes until it has ended, so that
// the database does not close under it, also once its engine is gone.
void holdExitFor(const QFuture<void>& saved) {
  if (saved.isFinished()) return;
  std::unique_ptr<LastWriteRegistration> registration = registerLastWrite([saved] { return awaitLedgerSave(saved); });
  // Awaited, not chained with then(): a future keeps one continuation only.
  runDetached(QStringLiteral("Sent-writes ledger save"), dropAfter(saved, std::move(registration)));
}

}  // namespace

QCoro::Task<> SyncEngine::loadSentWrites() {
  const StillThere there(this);
  const QString bandId = config_.bandId;
  try {
    const std::optional<QString> stored = co_await stores_.settings->get(config_.sentWritesKey);
    if (!there) co_return;
    if (!stored || stored->isEmpty()) co_return;
    const std::optional<JsonMembers> decoded = parseJsonObjectMembers(*stored);
    if (!decoded) co_return;
    for (const auto& [id, member] : *decoded) {
      if (!member.isList()) continue;
      QList<ValueMap> loaded;
      for (const Value& entry : member.toList()) {
        if (entry.isMap()) loaded.push_back(entry.toMap());
      }
      if (loaded.isEmpty()) continue;
      QList<ValueMap>& list = sentWrites_[id];
      // Stored records go first: what this run recorded before the load
      // finished is newer.
      QList<ValueMap> merged;
      for (const ValueMap& record : loaded) {
        if (!holdsDeepEqual(list, record) && !holdsDeepEqual(merged, record)) merged.push_back(record);
      }
      list = merged + list;
    }
    if (queuedSave_ && !queuedSave_->started) queuedSave_->ledger = sentWrites_;
  } catch (...) {
    debugLog(QStringLiteral("Sent-writes ledger unreadable (%1): %2")
                 .arg(bandId, describeException(std::current_exception())));
  }
}

QCoro::Task<> SyncEngine::recordSentWrites(OrderedMap<QString, RemoteFieldMap> payloads) {
  for (const auto& [id, payload] : payloads) {
    const ValueMap record = ledgerRecord(payload);
    QList<ValueMap>& list = sentWrites_[id];
    if (holdsDeepEqual(list, record)) continue;
    list.push_back(record);
    if (list.size() > kSentWritesPerDoc) list.removeFirst();
  }
  const QFuture<void> saved = persistSentWrites();
  co_await awaitLedgerSave(saved);
}

QFuture<void> SyncEngine::persistSentWrites() {
  if (queuedSave_ && !queuedSave_->started) {
    queuedSave_->ledger = sentWrites_;
    return sentWritesSaved_;
  }
  queuedSave_ = std::make_shared<SentWritesSave>(SentWritesSave{.ledger = sentWrites_, .started = false});
  sentWritesSaved_ = shareTask(saveLedger(sentWritesSaved_, sentWritesLoaded_, queuedSave_, stores_.settings,
                                          config_.sentWritesKey, config_.bandId));
  holdExitFor(sentWritesSaved_);
  return sentWritesSaved_;
}

void SyncEngine::forgetSentWrite(const QString& id, const RemoteFieldMap& payload) {
  const auto it = sentWrites_.find(id);
  if (it == sentWrites_.end()) return;
  const Value record(ledgerRecord(payload));
  const qsizetype removed = it->removeIf([&](const ValueMap& r) { return Value(r) == record; });
  if (removed == 0) return;
  if (it->isEmpty()) sentWrites_.erase(it);
  persistSentWrites();
}

void SyncEngine::clearSentWrites(const QSet<QString>& ids) {
  bool any = false;
  for (const QString& id : ids) any = sentWrites_.remove(id) > 0 || any;
  if (any) persistSentWrites();
}

void SyncEngine::pruneSentWrites(const QSet<QString>& dirty) {
  const qsizetype removed = sentWrites_.removeIf([&](const auto& entry) { return !dirty.contains(entry.key()); });
  if (removed > 0) persistSentWrites();
}

const QList<ValueMap>& SyncEngine::sentWritesFor(const QString& id) const {
  static const QList<ValueMap> none;
  const auto it = sentWrites_.constFind(id);
  return it == sentWrites_.constEnd() ? none : *it;
}

}  // namespace qv
