/*
 * Walks the deleted bands and, for each, the songs, setlists and notes whose deletion carries the
 * band's own stamps. The stored sync base then decides each row's fate: leave it deleted, restore
 * the base's stamps, or just undelete it. The band rows themselves are only read.
 */
#include "db/migrations/leave_cascade_repair.h"

#include "db/migrations/migration_steps.h"
#include "db/migrations/sync_base_json.h"

#include <cmath>

namespace qv {
namespace {

struct DeletedBand {
  QString id;
  qint64 updatedAt = 0;
  QString updatedBy;
};

// The notes clause contains an OR, so the caller must keep it in parentheses; otherwise AND would
// bind tighter and notes of other bands would match.
QString cascadeFlagClause(QStringView table) {
  return table == u"notes" ? QStringLiteral("pending_sync = 1 OR member_id <> updated_by")
                           : QStringLiteral("pending_sync = 1");
}

// The sync base as an object; empty for none, text that is not valid JSON,
// or JSON that is not an object.
std::optional<Value> decodeBase(const SqlValue& stored) {
  if (stored.isNull()) return std::nullopt;
  auto base = parseSyncBase(stored.toText());
  if (!base || !base->isMap()) return std::nullopt;
  return base;
}

// A JSON number as whole epoch milliseconds; empty for a double beyond the
// 64-bit range, which cannot be converted.
std::optional<qint64> wholeMilliseconds(const Value& number) {
  if (number.isInt()) return number.toInt();
  const double truncated = std::trunc(number.toDouble());
  // The bound lies just inside the 64-bit limit of about 9.223e18, so the cast is always defined.
  // Written as a negated range test, it also rejects NaN, for which both comparisons are false.
  if (!(truncated >= -9.2e18 && truncated <= 9.2e18)) return std::nullopt;
  return static_cast<qint64>(truncated);
}

void repairTable(MigrationSteps& steps, const QString& table, const DeletedBand& band) {
  const auto rows =
      steps.select(QStringLiteral("SELECT id, sync_base_json FROM ") + table +
                       QStringLiteral(" WHERE band_id = ? AND deleted = 1 AND (") + cascadeFlagClause(table) +
                       QStringLiteral(") AND updated_at = ? AND updated_by = ?"),
                   {band.id, band.updatedAt, band.updatedBy});
  for (const auto& row : rows) {
    const QString id = row.at(QStringLiteral("id")).toText();
    const auto base = decodeBase(row.at(QStringLiteral("sync_base_json")));
    const Value* deleted = base ? base->member(QStringLiteral("deleted")) : nullptr;
    // The base already records the deletion, so it did not come from the cascade alone and must
    // stand.
    if (deleted && *deleted == Value(true)) continue;
    const Value* updatedAt = base ? base->member(QStringLiteral("updatedAt")) : nullptr;
    const Value* updatedBy = base ? base->member(QStringLiteral("updatedBy")) : nullptr;
    const auto milliseconds = updatedAt && updatedAt->isNumber() ? wholeMilliseconds(*updatedAt) : std::nullopt;
    // Both stamps are needed to restore the row. For example, a base updatedAt of 1700000000999 is
    // stored as 1700000000.
    if (milliseconds && updatedBy && updatedBy->isString()) {
      // Epoch milliseconds to the column's epoch seconds, truncated toward zero.
      steps.execute(
          QStringLiteral("UPDATE ") + table +
              QStringLiteral(" SET deleted = 0, updated_at = ?, updated_by = ?, pending_sync = 0 WHERE id = ?"),
          {*milliseconds / 1000, updatedBy->toString(), id});
    } else {
      // Without usable stamps, updated_at, updated_by and pending_sync stay as they are, so a
      // pending row remains pending.
      steps.execute(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET deleted = 0 WHERE id = ?"), {id});
    }
  }
}

}  // namespace

void repairLeaveCascadeTombstones(MigrationSteps& steps) {
  const auto bands = steps.select(QStringLiteral("SELECT id, updated_at, updated_by FROM bands WHERE deleted = 1"));
  for (const auto& row : bands) {
    const DeletedBand band{row.at(QStringLiteral("id")).toText(), row.at(QStringLiteral("updated_at")).toInt(),
                           row.at(QStringLiteral("updated_by")).toText()};
    for (const auto* table : {u"songs", u"setlists", u"notes"}) repairTable(steps, QStringView(table).toString(), band);
  }
}

}  // namespace qv
