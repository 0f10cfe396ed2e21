// The read side of the sent-writes ledger: the field maps this device sent
// for the collection's documents and has not seen confirmed, which the pull
// uses to recognise its own writes coming back.

#include "core/background_task.h"
#include "core/errors.h"
#include "core/log.h"
#include "repositories/settings_repository.h"
#include "sync/sync_engine.h"

#include <algorithm>

namespace qv {
namespace {

bool holdsDeepEqual(const QList<ValueMap>& records, const ValueMap& record) {
  const Value wanted(record);
  return std::any_of(records.begin(), records.end(), [&](const ValueMap& r) { return Value(r) == wanted; });
}

}  // namespace

QCoro::Task<> SyncEngine::loadSentWrites() {
  const StillThere there(this);
  const QString bandId = config_.bandId;
  try {
    const std::optional<QString> stored = co_await stores_.settings->get(config_.sentWritesKey);
    if (!there) co_return;
    if (!stored || stored->isEmpty()) co_return;
    const Value decoded = parseJson(*stored);
    if (!decoded.isMap()) co_return;
    for (const auto& [id, member] : decoded.toMap()) {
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
  } catch (...) {
    debugLog(QStringLiteral("Sent-writes ledger unreadable (%1): %2")
                 .arg(bandId, describeException(std::current_exception())));
  }
}

const QList<ValueMap>& SyncEngine::sentWritesFor(const QString& id) const {
  static const QList<ValueMap> none;
  const auto it = sentWrites_.constFind(id);
  return it == sentWrites_.constEnd() ? none : *it;
}

}  // namespace qv
