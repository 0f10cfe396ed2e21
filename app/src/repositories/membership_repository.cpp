#include "repositories/membership_repository.h"

#include "core/clock.h"
#include "db/exit_guard.h"
#include "db/tables/library_tables.h"
#include "db/tables/table_operations.h"
#include "db/upsert_sql.h"
#include "repositories/new_id.h"
#include "repositories/record_lists.h"

#include <QStringList>

namespace qv {
namespace {

Membership toDomain(const MembershipData& row) {
  Membership m;
  m.id = row.id;
  m.bandId = row.bandId;
  m.userId = row.userId;
  m.displayName = row.displayName;
  m.role = row.role;
  m.updatedAt = row.updatedAt;
  m.updatedBy = row.updatedBy;
  m.deleted = row.deleted;
  return m;
}

// The band's live memberships, newest update first.
RowQuery liveOf(const QString& bandId) {
  const MembershipsTable& t = libraryTables().memberships;
  return RowQuery{t.bandId.equals(bandId) && t.deleted.equals(false), {t.updatedAt.descending()}};
}

// SELECT DISTINCT of one column of the rows matching `where`.
QCoro::Task<QList<ResultRow>> selectDistinct(const QueryExecutor& on, const Column& column,
                                             const std::optional<Condition>& where) {
  QString sql = QStringLiteral("SELECT DISTINCT %1 FROM %2")
                    .arg(column.qualifiedSql(), quoteIdentifier(libraryTables().memberships.sqlName()));
  SqlArgs args;
  if (where) {
    sql += QStringLiteral(" WHERE ") + where->sql();
    args = where->args();
  }
  return on.select(std::move(sql), std::move(args));
}

QCoro::Task<QSet<QString>> textSet(QCoro::Task<QList<ResultRow>> rows) {
  QSet<QString> out;
  for (const ResultRow& row : co_await std::move(rows)) out.insert(row.values().front().toText());
  co_return out;
}

Condition liveOfUser(const QString& userId) {
  const MembershipsTable& t = libraryTables().memberships;
  return t.userId.equals(userId) && t.deleted.equals(false);
}

}  // namespace

QCoro::Task<QList<Membership>> DriftMembershipRepository::getAll(QString bandId) const {
  auto read = selectRows(binding_.executor(), libraryTables().memberships, liveOf(bandId));
  co_return recordsFrom(co_await read, toDomain);
}

Stream<QList<Membership>> DriftMembershipRepository::watchAll(QString bandId) const {
  return abandonWatchOnExit(QStringLiteral("membership watch"),
                            watchRows(binding_.database(), libraryTables().memberships, liveOf(bandId))
                                .map([](const QList<MembershipData>& rows) { return recordsFrom(rows, toDomain); }));
}

QCoro::Task<Membership> DriftMembershipRepository::create(NewMembership draft) const {
  Membership m;
  m.id = newRecordId();
  m.bandId = std::move(draft.bandId);
  m.userId = std::move(draft.userId);
  m.displayName = std::move(draft.displayName);
  m.role = draft.role;
  m.updatedAt = wholeSecondNow();
  m.updatedBy = std::move(draft.updatedBy);
  auto insert = insertRow(
      binding_.executor(), libraryTables().memberships,
      MembershipsCompanion::insert(m.id, m.bandId, m.userId, m.displayName, m.role, m.updatedAt, m.updatedBy));
  co_await insert;
  co_return m;
}

QCoro::Task<Membership> DriftMembershipRepository::update(Membership membership) const {
  const MembershipsTable& t = libraryTables().memberships;
  const Membership written = membership.copyWith({.updatedAt = wholeSecondNow()});
  MembershipsCompanion changes;
  changes.displayName = written.displayName;
  changes.role = written.role;
  changes.updatedAt = written.updatedAt;
  changes.updatedBy = written.updatedBy;
  auto write = updateRows(binding_.executor(), t, changes, t.id.equals(written.id));
  co_await write;
  co_return written;
}

QCoro::Task<QSet<QString>> DriftMembershipRepository::bandIdsForUser(QString userId) const {
  return textSet(selectDistinct(binding_.executor(), libraryTables().memberships.bandId.column(), liveOfUser(userId)));
}

QCoro::Task<QSet<QString>> DriftMembershipRepository::leaderBandIdsForUser(QString userId) const {
  const MembershipsTable& t = libraryTables().memberships;
  return textSet(selectDistinct(binding_.executor(), t.bandId.column(),
                                liveOfUser(userId) && t.role.equals(MembershipRole::Leader)));
}

QCoro::Task<QSet<QString>> DriftMembershipRepository::distinctUserIds() const {
  return textSet(selectDistinct(binding_.executor(), libraryTables().memberships.userId.column(), std::nullopt));
}

}  // namespace qv
