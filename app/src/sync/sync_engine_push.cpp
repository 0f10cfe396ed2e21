// One push from start to end: read the rows, probe an unconfirmed create,
// choose what goes and build the payloads, record them in the ledger, write
// (one row, a conditional row or one batch commit), read back by write id,
// confirm through the inbound chain, settle, and close. A failure is
// classified: a group's rows go solo, one row waits for the server or is
// recorded as failed; the row always stays pending locally.

#include "core/background_task.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/serial_chain.h"
#include "core/shared_result.h"
#include "sync/remote/pushed_write_match.h"
#include "sync/remote/time_limit.h"
#include "sync/sync_engine.h"
#include "sync/sync_errors.h"
#include "sync/sync_log_clock.h"

#include <qcoro/qcorofuture.h>
#include <QUuid>

namespace qv {
namespace {

// "0:02:00.000000": hours, minutes, seconds with six decimals.
QString legLimitText(std::chrono::milliseconds limit) {
  // For example 90,500 ms becomes "0:01:30.500000": the remainder of 500 ms is multiplied by 1000
  // to fill the six decimals. Hours are neither padded nor wrapped.
  const qint64 ms = limit.count();
  return QStringLiteral("%1:%2:%3.%4")
      .arg(ms / 3'600'000)
      .arg((ms / 60'000) % 60, 2, 10, QLatin1Char('0'))
      .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
      .arg((ms % 1000) * 1000, 6, 10, QLatin1Char('0'));
}

// Wraps a shared future in a fresh task, so that one running leg can be handed to withTimeLimit
// again and again. The future is taken by value and so lives as long as the wait.
template <class T>
QCoro::Task<T> awaitSharedLeg(QFuture<T> leg) {
  if constexpr (std::is_void_v<T>) {
    co_await leg;
  } else {
    co_return co_await leg;
  }
}

// Works on a copy: the ledger, confirmGroup and mergeBeforePush get the payload without the write
// id, and only what goes to the remote carries it.
RemoteFieldMap withWriteId(const RemoteFieldMap& payload, const QString& writeId) {
  RemoteFieldMap pushed = payload;
  pushed.set(kWriteIdField, Value(writeId));
  return pushed;
}

QStringList idsOf(const QList<SyncRow>& rows) {
  QStringList ids;
  for (const SyncRow& row : rows) ids << row.id;
  return ids;
}

// The rows in the order of `ids`; statesOf keeps none.
QList<SyncRow> inIdOrder(const QStringList& ids, const QList<SyncRow>& rows) {
  // The hash is only for lookup; the order comes from walking `ids`. Ids without a row are
  // dropped: ids a, b, c with rows c, a give a, c.
  QHash<QString, SyncRow> byId;
  for (const SyncRow& row : rows) byId.insert(row.id, row);
  QList<SyncRow> ordered;
  for (const QString& id : ids) {
    if (const auto it = byId.constFind(id); it != byId.constEnd()) ordered.push_back(*it);
  }
  return ordered;
}

}  // namespace

// The working state of one push.
struct SyncEngine::PushRun {
  QStringList ids;
  // Rows that confirmGroup reported as confirmed. Those in `included` but not here are retried
  // alone.
  QSet<QString> settled{};
  QList<SyncRow> included{};
  // Keyed by row id and holding the changed fields without the write id; it has one entry for each
  // row in `included`.
  OrderedMap<QString, RemoteFieldMap> payloads{};
  // True once the choice of rows is finished, even when a single row or none was chosen. Before
  // that a failure concerns all of `ids`, afterwards only `included`.
  bool grouped = false;
  // True while a write or read-back is awaited. It is not reset when such a leg throws, which is
  // how onPushFailure learns where the push broke off.
  bool inLeg = false;
  // The row whose unconfirmed create is being looked up. It stays set if the lookup or the fold
  // after it throws, and is cleared once the server turns out to have no such document.
  std::optional<SyncRow> probe{};
};

// A row without a base has no server copy merged yet, so a recorded write means an earlier create
// was sent and its outcome is still open.
bool SyncEngine::unconfirmedCreate(const SyncRow& row) const { return !row.base && !sentWritesFor(row.id).isEmpty(); }

QCoro::Task<> SyncEngine::pushGroup(QStringList ids, Generation current) {
  // The choices below ask sentWritesFor, so the ledger has to be loaded first; otherwise a create
  // that was already sent would look like a new one.
  const QFuture<void> loaded = sentWritesLoaded_;
  co_await loaded;
  if (!current.holds()) co_return;
  PushRun run{.ids = ids};
  // The exception is carried out of the handler so that the generation is checked before anything
  // is recorded. Once the generation has ended, neither the failure nor the in-flight bookkeeping
  // is touched here.
  std::exception_ptr failure;
  try {
    // A push function in the stores replaces all of pushSteps. `run` then keeps its initial
    // values, so a failure is classified from `ids` alone.
    if (stores_.push) {
      co_await stores_.push(ids);
    } else {
      co_await pushSteps(run, current);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!current.holds()) co_return;
  if (failure) onPushFailure(run, failure);
  closePush(ids);
}

QCoro::Task<> SyncEngine::pushSteps(PushRun& run, Generation current) {
  const SyncRowStore& store = *stores_.store;
  const QString bandId = config_.bandId;
  RemoteEntityStore& remote = *stores_.remote;
  // May be null, in which case there is neither a probe nor a conditional write.
  ServerDocReader* reader = remote.asServerDocReader();
  QList<SyncRow> states = inIdOrder(run.ids, co_await store.statesOf(run.ids));
  if (!current.holds()) co_return;

  // Only a push of one row probes. In a group such a row is set aside further down and comes back
  // here by itself.
  if (run.ids.size() == 1 && reader && !states.isEmpty() && states.first().pendingSync &&
      unconfirmedCreate(states.first())) {
    run.probe = states.first();
    const QString id = run.probe->id;
    const std::optional<ValueMap> server =
        co_await withTimeLimit(reader->readServerDoc(bandId, id), kSyncPushLegLimit, timers_);
    if (!current.holds()) co_return;
    // The earlier create did land, so its server copy is merged in and nothing is written in this
    // push.
    if (server) {
      co_await foldUnconfirmed(id, *server, current);
      co_return;
    }
    // Cleared so that a later failure is not judged as a failed probe. The rows are read again
    // because they may have changed while the server was being asked.
    run.probe.reset();
    states = inIdOrder(run.ids, co_await store.statesOf(run.ids));
    if (!current.holds()) co_return;
  }

  qint64 total = 0;
  for (const SyncRow& state : states) {
    if (!state.pendingSync) continue;
    RemoteFieldMap payload = changedFields(state);
    // A guarded row needs the conditional write and an unconfirmed create needs the probe, and
    // both exist only for a push of one. The row is left out here and marked to go solo in the
    // next sweep.
    if (run.ids.size() >= 2 &&
        (!guardedFields(state, payload).isEmpty() || (reader && !state.base && !sentWritesFor(state.id).isEmpty()))) {
      soloIds_.insert(state.id);
      resweep_ = true;
      continue;
    }
    const qint64 size = payloadSize(payload);
    // The first row is taken whatever its size, so an oversized row still gets pushed. A row that
    // doesn't fit is skipped, not the end of the loop: with a budget of 100 and sizes 60, 50 and
    // 30, the first and third go (90) and the second waits for the resweep.
    if (!run.included.isEmpty() && total + size > kSyncGroupPayloadBudget) {
      resweep_ = true;
      continue;
    }
    total += size;
    run.included.push_back(state);
    run.payloads.set(state.id, std::move(payload));
  }
  run.grouped = true;
  if (run.included.isEmpty()) co_return;

  const bool single = run.included.size() == 1;
  const QString label =
      single ? run.included.first().id : QStringLiteral("a group of %1 rows").arg(run.included.size());
  // One id marks every row of this push, and the read-back looks for it to tell this write from
  // others.
  const QString writeId = stores_.writeIds ? stores_.writeIds() : QUuid::createUuid().toString(QUuid::WithoutBraces);
  const std::chrono::milliseconds t0 = syncLogNow();
  // Recording is started before the write and awaited after it. It must have finished before the
  // confirm or the merge, since both go on to remove entries from the ledger.
  const QFuture<void> recording = shareTask(recordSentWrites(run.payloads));
  const QStringList includedIds = idsOf(run.included);

  run.inLeg = true;
  if (!single) {
    OrderedMap<QString, RemoteFieldMap> docs;
    for (const auto& [id, payload] : run.payloads) docs.set(id, withWriteId(payload, writeId));
    co_await awaitPushLeg(remote.pushFieldsBatch(bandId, std::move(docs)), label, current, QStringLiteral("write"));
  } else {
    const SyncRow& state = run.included.first();
    const RemoteFieldMap& payload = *run.payloads.get(state.id);
    QStringList guarded = guardedFields(state, payload);
    // A chart rewritten over a base is written only while the server still
    // holds the base's chart: a blind write would replace a chart another
    // member pushed meanwhile, before this device merged it (their pull and
    // this push race on reconnecting), and both charts would end up as copies.
    if (state.base && config_.merge.attributionFields.contains(QStringLiteral("chordproBody")) &&
        payload.contains(QStringLiteral("chordproBody")) && !guarded.contains(QStringLiteral("chordproBody"))) {
      guarded << QStringLiteral("chordproBody");
    }
    if (!guarded.isEmpty() && reader) {
      const ValueMap base = *state.base;
      // Compares only the guarded fields, so a change to another field on the server does not
      // block the write. A missing field counts as an empty Value, which makes absent on both
      // sides equal. The captures are copies because the store runs the test later.
      RemoteFieldTest unchanged = [guarded, base](const ValueMap& server) {
        for (const QString& field : guarded) {
          const Value* there = server.get(field);
          const Value* based = base.get(field);
          if ((there ? *there : Value()) != (based ? *based : Value())) return false;
        }
        return true;
      };
      const std::optional<ValueMap> refused = co_await awaitPushLeg(
          reader->pushFieldsIfUnchanged(bandId, state.id, withWriteId(payload, writeId), unchanged), label, current,
          QStringLiteral("write"));
      run.inLeg = false;
      // A value here is the server's document that failed the test, meaning nothing was written;
      // it is merged instead. No value means the write went through and is read back like any
      // other.
      if (refused) {
        co_await awaitSharedLeg(recording);
        if (!current.holds()) co_return;
        co_await mergeBeforePush(state.id, *refused, payload, base, current);
        co_return;
      }
    } else {
      co_await awaitPushLeg(remote.pushFields(bandId, state.id, withWriteId(payload, writeId)), label, current,
                            QStringLiteral("write"));
    }
  }
  // Cleared before the local work, so that an error there is recorded as a failure instead of
  // being taken for a wait on the connection.
  run.inLeg = false;
  co_await awaitSharedLeg(recording);
  const std::chrono::milliseconds t1 = syncLogNow();
  if (!current.holds()) co_return;

  OrderedMap<QString, ValueMap> confirmed;
  run.inLeg = true;
  if (single) {
    const QString id = run.included.first().id;
    const std::optional<ValueMap> back = co_await awaitPushLeg(
        remote.confirmWrite(bandId, id, matchesPushedWrite(writeId)), id, current, QStringLiteral("read-back"));
    run.inLeg = false;
    if (!current.holds()) co_return;
    // For a single row a missing read-back is an error and reaches onPushFailure. In a group the
    // unmatched rows are merely absent from `confirmed` and are retried alone at the end.
    if (!back) {
      throw StateError(
          QStringLiteral("push of %1 was not acknowledged server-side (rejected write); row kept dirty for "
                         "retry (issue #391)")
              .arg(id));
    }
    confirmed.set(id, *back);
  } else {
    confirmed = co_await awaitPushLeg(remote.confirmWrites(bandId, includedIds, writeId), label, current,
                                      QStringLiteral("read-back"));
    run.inLeg = false;
    if (!current.holds()) co_return;
  }
  const std::chrono::milliseconds t2 = syncLogNow();
  QList<SyncRow> acknowledged;
  for (const SyncRow& state : run.included) {
    if (confirmed.contains(state.id)) acknowledged.push_back(state);
  }

  if (!acknowledged.isEmpty()) {
    // Confirming takes its turn on the same chain as applied server copies, so the two do not
    // interleave. The step may run much later, hence the copied captures and the renewed
    // generation check; an ended generation yields an empty set.
    auto step = [this, acknowledged, confirmed, payloads = run.payloads, current]() -> QCoro::Task<QSet<QString>> {
      if (!current.holds()) return []() -> QCoro::Task<QSet<QString>> { co_return QSet<QString>{}; }();
      return confirmGroup(acknowledged, confirmed, payloads, current);
    };
    const QSet<QString> confirmedIds = co_await inboundChain_->run<QSet<QString>>(std::move(step));
    run.settled.unite(confirmedIds);
    if (!current.holds()) co_return;
  }

  if (!run.settled.isEmpty()) {
    // A settled row drops its ledger entries and every mark of an earlier failure, including the
    // one that made it go solo.
    clearSentWrites(run.settled);
    for (const QString& id : run.settled) {
      pushFailures_.remove(id);
      heldWrites_.remove(id);
      rejectedIds_.remove(id);
      soloIds_.remove(id);
    }
    reportCompleted();
    const std::chrono::milliseconds t3 = syncLogNow();
    debugLog(QStringLiteral("sync: push confirmed (%1/%2): %3 row(s) at %4, write %5 ms, read-back %6 ms, apply %7 ms, "
                            "write %8")
                 .arg(bandId, storeName())
                 .arg(run.settled.size())
                 .arg(syncLogStamp(t3))
                 .arg((t1 - t0).count())
                 .arg((t2 - t1).count())
                 .arg((t3 - t2).count())
                 .arg(writeTag(writeId)));
  }
  // With three rows sent and two settled, the third is marked solo. This also covers a row that
  // was read back but that confirmGroup did not settle.
  if (run.settled.size() < run.included.size()) {
    retryAlone(includedIds, run.settled, QStringLiteral("not acknowledged server-side"));
  }
}

// Decides from how far `run` got. Groups are only split up, with no error recorded against their
// rows; a single row either waits for the server or is recorded as failed.
void SyncEngine::onPushFailure(PushRun& run, std::exception_ptr error) {
  const QString text = describeException(error);
  if (!run.grouped && run.ids.size() >= 2) {
    retryAlone(run.ids, run.settled, text);
    return;
  }
  if (run.grouped && run.included.size() >= 2) {
    retryAlone(idsOf(run.included), run.settled, text);
    return;
  }
  // Stays empty when the push failed before a row was chosen, for instance while reading the
  // store; then only the id is known.
  std::optional<SyncRow> row = run.probe;
  if (!row && run.grouped && run.included.size() == 1) row = run.included.first();
  const QString id = row ? row->id : run.ids.first();
  // A probe waits unless offline_ is exactly false, so an unknown state is enough. A write or
  // read-back waits only when offline_ is exactly true; with an unknown state its failure is
  // recorded.
  const bool waits = row && ((run.probe && offline_ != false) || (!run.probe && run.inLeg && offline_ == true));
  if (waits) {
    debugLog(QStringLiteral("Sync push of %1/%2 waits for the server: %3").arg(config_.bandId, id, text));
    pushFailures_.remove(id);
    rejectedIds_.remove(id);
    // Keeps the fields as they were when this push was tried, next to the scheduled retry.
    heldWrites_.insert(id, row->fields);
    scheduleRetry();
    if (offline_ == true) reportSettled(false);
    return;
  }
  pushFailures_.set(id, error);
  heldWrites_.insert(id, row ? std::optional(row->fields) : std::nullopt);
  // The mark follows the latest error, so a row rejected earlier loses it when it now fails for
  // another reason.
  if (isRejectedSyncError(error)) {
    rejectedIds_.insert(id);
  } else {
    rejectedIds_.remove(id);
  }
  reportError(error);
  scheduleRetry();
  resumePull();
}

// Runs after success and failure alike. The counters are touched only for groups: closing a group
// of three lowers groupsInFlight_ by one and groupRowsInFlight_ by three.
void SyncEngine::closePush(const QStringList& ids) {
  for (const QString& id : ids) inFlight_.remove(id);
  if (ids.size() >= 2) {
    --groupsInFlight_;
    groupRowsInFlight_ -= static_cast<int>(ids.size());
  }
  // A group always leads to another sweep, a single row only if something asked for one. The
  // request is kept in resweep_ while the engine is not started.
  if (started_ && (resweep_ || ids.size() >= 2)) {
    resweep_ = false;
    scheduleSweep();
  }
}

template <class T>
QCoro::Task<T> SyncEngine::awaitPushLeg(QCoro::Task<T> leg, QString label, Generation current, QString legName) {
  // The leg is shared so that each round of the loop waits on the same running task. A timeout
  // ends only that wait; it does not send the write a second time.
  const QFuture<T> shared = shareTask(std::move(leg));
  OneShotTimers& timers = timers_;
  for (;;) {
    bool timedOut = false;
    try {
      if constexpr (std::is_void_v<T>) {
        co_await withTimeLimit(awaitSharedLeg(shared), kSyncPushLegLimit, timers);
        co_return;
      } else {
        co_return co_await withTimeLimit(awaitSharedLeg(shared), kSyncPushLegLimit, timers);
      }
    } catch (const TimeoutError&) {
      timedOut = true;
    }
    // While offline the write may still land once the connection is back:
    // keep waiting on it rather than failing a row that is merely held up.
    if (timedOut && current.holds() && offline_ == true) continue;
    // Reached on a timeout when not known to be offline, or when the generation has ended; in the
    // latter case pushGroup drops the error. Errors other than a timeout leave the loop unchanged.
    throw StateError(QStringLiteral("push %1 for %2 did not resolve within %3; treating the row as failed so it "
                                    "retries instead of sitting in flight forever (issue #971)")
                         .arg(legName, label, legLimitText(kSyncPushLegLimit)));
  }
}

// Only marks the rows that are not settled; the sweep that picks them up is scheduled by
// closePush, which sees resweep_.
void SyncEngine::retryAlone(const QStringList& ids, const QSet<QString>& settled, const QString& reason) {
  QStringList failed;
  for (const QString& id : ids) {
    if (!settled.contains(id)) failed << id;
  }
  debugLog(QStringLiteral("sync: push group failed for %1 of %2 rows, retrying each alone (%3): %4")
               .arg(failed.size())
               .arg(ids.size())
               .arg(config_.bandId, reason));
  for (const QString& id : failed) soloIds_.insert(id);
  resweep_ = true;
}

QCoro::Task<> SyncEngine::applyOnChain(QString id, ValueMap server, PushedApply how, Generation current) {
  auto step = [this, id, server, how, current]() -> QCoro::Task<> {
    if (!current.holds()) return completedTask();
    return applyRemoteDoc(id, server, nullptr, current, how);
  };
  co_await inboundChain_->run<void>(std::move(step));
}

// Ends in one of three ways: the row is gone or no longer pending and counts as done; it is still
// pending and `stuck` says the merge did not happen, which throws; or it was merged but has local
// changes left, which a new sweep pushes.
QCoro::Task<> SyncEngine::settleAfterServerCopy(QString id, std::function<bool(const SyncRow&)> stuck,
                                                QString stuckError, Generation current) {
  const std::optional<SyncRow> row = co_await stores_.store->stateOf(id);
  if (!current.holds()) co_return;
  // Removed for all outcomes; if this throws, onPushFailure puts the row back with the fields it
  // was tried with.
  heldWrites_.remove(id);
  if (!row || !row->pendingSync) {
    // Confirmed by the server's copy: nothing sent is awaited any more, and
    // no later sweep may come to prune it once nothing is pending.
    clearSentWrites({id});
    pushFailures_.remove(id);
    rejectedIds_.remove(id);
    reportCompleted();
    co_return;
  }
  if (stuck(*row)) throw StateError(stuckError.arg(id));
  resweep_ = true;
}

QCoro::Task<> SyncEngine::mergeBeforePush(QString id, ValueMap server, RemoteFieldMap payload, ValueMap base,
                                          Generation current) {
  // The copy is applied on condition that the row still has the base the refused write was tested
  // against.
  PushedApply onlyOverBase{.ifBase = base};
  co_await applyOnChain(id, server, std::move(onlyOverBase), current);
  if (!current.holds()) co_return;
  // The refused write never reached the server, so its record must go, or the ledger would go on
  // expecting it.
  forgetSentWrite(id, payload);
  // A base equal to the old one shows that the server copy was not merged. Pushing again at once
  // would meet the same refusal, so this is raised as a failure and retried later.
  std::function<bool(const SyncRow&)> unmerged = [base](const SyncRow& row) {
    return row.base && Value(*row.base) == Value(base);
  };
  co_await settleAfterServerCopy(
      id, std::move(unmerged),
      QStringLiteral("push of %1 found a newer server copy and could not merge it yet; row kept dirty for retry "
                     "(issue #7101)"),
      current);
}

// Unlike mergeBeforePush, this does not forget the recorded write, since the server has a document
// for the row. The record is cleared in settleAfterServerCopy once the row is no longer pending.
QCoro::Task<> SyncEngine::foldUnconfirmed(QString id, ValueMap server, Generation current) {
  PushedApply onlyWithoutBase{.ifNoBase = true};
  co_await applyOnChain(id, server, std::move(onlyWithoutBase), current);
  if (!current.holds()) co_return;
  // Merging the server copy gives the row a base, so a row still without one was not merged.
  std::function<bool(const SyncRow&)> unmerged = [](const SyncRow& row) { return !row.base.has_value(); };
  co_await settleAfterServerCopy(
      id, std::move(unmerged),
      QStringLiteral("push of %1 found its earlier write on the server and could not merge it yet; row kept dirty for "
                     "retry (issue #8131)"),
      current);
}

}  // namespace qv
