/*
 * Keeps a band's purge receipts as JSON text in one settings row. Each operation reads and parses
 * the whole text; recording then drops old receipts, stamps the given ids and writes the whole
 * object back. Pruning is recording with no ids, and reading filters by time without writing.
 * Because a write replaces the entire row, another write between its read and its store would be
 * lost.
 */
#include "repositories/purge_receipts.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/json_object_members.h"
#include "core/plain_value.h"
#include "core/trash_horizon.h"

#include <QHash>
#include <QList>
#include <cmath>
#include <optional>

namespace qv {
namespace {

// The ECMAScript time range: the times this program writes lie well inside.
constexpr qint64 kMaxTimeMs = 8'640'000'000'000'000;

// One member of the stored object: the purged id and its purge time in UTC milliseconds.
struct Receipt {
  QString id;
  qint64 ms = 0;
};

// A member's milliseconds: a number cut to its integer part, inside the time
// range; anything else is no receipt.
std::optional<qint64> receiptMillis(const Value& value) {
  qint64 ms = 0;
  if (value.isInt()) {
    ms = value.toInt();
  } else if (value.isDouble()) {
    const double cut = std::trunc(value.toDouble());
    // The range is tested before the cast, since casting a double too large for qint64 is
    // undefined. The limit lies below 2^53, so a double holds it exactly; 1500.9 becomes 1500.
    if (!(cut >= -double(kMaxTimeMs) && cut <= double(kMaxTimeMs))) return std::nullopt;  // NaN fails too
    ms = static_cast<qint64>(cut);
  } else {
    return std::nullopt;
  }
  // Needed for the integer branch, which has had no range test so far.
  if (ms > kMaxTimeMs || ms < -kMaxTimeMs) return std::nullopt;
  return ms;
}

// Receipts in stored order, read member by member: a row may hold thousands
// of ids. A repeated id keeps its first place and its last value, as a JSON
// object reads.
QList<Receipt> parseReceipts(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return {};
  std::optional<JsonMembers> members;
  try {
    members = parseJsonObjectMembers(*text);
  } catch (const FormatError&) {
    return {};
  }
  if (!members) return {};
  // Repeats are folded before values are judged: {"a":1,"b":2,"a":3} gives a=3, b=2, while
  // {"a":1,"a":"x"} gives no receipt for a, because the last value wins even when it is unusable.
  JsonMembers object;
  QHash<QString, size_t> placeOf;
  for (auto& member : *members) {
    auto at = placeOf.constFind(member.first);
    if (at != placeOf.constEnd()) {
      object[*at].second = std::move(member.second);
    } else {
      // The size before the push is the place the new member is about to take.
      placeOf.insert(member.first, object.size());
      object.push_back(std::move(member));
    }
  }
  QList<Receipt> receipts;
  for (const auto& [id, value] : object) {
    if (auto ms = receiptMillis(value)) receipts.push_back({id, *ms});
  }
  return receipts;
}

QString encodeReceipts(const QList<Receipt>& receipts) {
  JsonMembers members;
  members.reserve(receipts.size());
  for (const Receipt& r : receipts) members.emplace_back(r.id, Value(r.ms));
  return writeJsonObjectMembers(members);
}

}  // namespace

QString purgeReceiptsKey(const QString& bandId) { return QStringLiteral("sync.purged.") + bandId; }

QCoro::Task<> recordPurgeReceipts(const SettingsRepository& settings, QString bandId, QStringList ids) {
  const QString key = purgeReceiptsKey(bandId);
  const std::optional<QString> stored = co_await settings.get(key);
  const qint64 horizonMs = cloudTrashHorizon().toMSecsSinceEpoch();
  QList<Receipt> kept;
  bool dropped = false;
  for (Receipt& r : parseReceipts(stored)) {
    // A receipt exactly at the horizon is kept.
    if (r.ms >= horizonMs) {
      kept.push_back(std::move(r));
    } else {
      dropped = true;
    }
  }
  // With nothing to add or drop the row is left untouched. Unreadable text also ends here on a
  // prune, since it parses to no receipts and so drops none.
  if (ids.isEmpty() && !dropped) co_return;

  // One time for the whole call, so all ids purged together carry the same stamp.
  const qint64 nowMs = appClock().nowUtc().toMSecsSinceEpoch();
  QHash<QString, qsizetype> indexOf;
  indexOf.reserve(kept.size() + ids.size());
  // Looking ids up by index avoids scanning the list for each one, and updating in place keeps the
  // recorded order.
  for (qsizetype i = 0; i < kept.size(); ++i) indexOf.insert(kept[i].id, i);
  for (const QString& id : ids) {
    auto at = indexOf.constFind(id);
    if (at != indexOf.constEnd()) {
      kept[*at].ms = nowMs;
    } else {
      // Also covers an id given twice in `ids`: the second finds the first's entry and adds no
      // other.
      indexOf.insert(id, kept.size());
      kept.push_back({id, nowMs});
    }
  }
  // If all receipts were dropped and no ids given, this stores an object without members; the row
  // itself stays.
  co_await settings.set(key, encodeReceipts(kept));
}

QCoro::Task<QSet<QString>> readPurgeReceipts(const SettingsRepository& settings, QString bandId, QDateTime since) {
  const std::optional<QString> stored = co_await settings.get(purgeReceiptsKey(bandId));
  const qint64 sinceMs = since.toMSecsSinceEpoch();
  QSet<QString> ids;
  for (const Receipt& r : parseReceipts(stored)) {
    // Filters by `since` alone, so a receipt past the horizon still counts until a write drops it.
    if (r.ms >= sinceMs) ids.insert(r.id);
  }
  co_return ids;
}

QCoro::Task<> prunePurgeReceipts(const SettingsRepository& settings, QString bandId) {
  // Hands on the task of the recording call, so `settings` must live until that task ends.
  return recordPurgeReceipts(settings, std::move(bandId), {});
}

}  // namespace qv
