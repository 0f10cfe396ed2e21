/*
 * Reads and writes who belongs to which band and in what role. Lists of members go through liveOf
 * and the row mapping, while the id lookups share a SELECT DISTINCT helper whose single column
 * textSet collects into a set. Removed memberships stay in the table with a deleted flag, so each
 * query decides for itself whether to filter them out.
 */
#include "repositories/membership_repository.h"

#include "core/clock.h"
#include "db/exit_guard.h"
#include "db/tables/library_tables.h"
#include "db/tables/table_operations.h"
#include "db/upsert_sql.h"
#include "repositories/new_id.h"
#include "repositories/record_lists.h"
#include "repositories/row_columns.h"

#include <QStringList>

namespace qv {
namespace {

// The band's live memberships, newest update first.
RowQuery liveOf(const QString& bandId) {
  // The watch and the one-time read share this query, so both show the same members in the same
  // order.
  const MembershipsTable& t = libraryTables().memberships;
  return RowQuery{t.bandId.equals(bandId) && t.deleted.equals(false), {t.updatedAt.descending()}};
}

// SELECT DISTINCT of one column of the rows matching `where`.
QCoro::Task<QList<ResultRow>> selectDistinct(const QueryExecutor& on, const Column& column,
                                             const std::optional<Condition>& where) {
  // The table is fixed to memberships, so `column` and `where` must belong to it. This is no
  // coroutine: `where` is fully read before the function returns, so callers may pass a temporary.
  QString sql = QStringLiteral("SELECT DISTINCT %1 FROM %2")
                    .arg(column.qualifiedSql(), quoteIdentifier(libraryTables().memberships.sqlName()));
  SqlArgs args;
  if (where) {
    sql += QStringLiteral(" WHERE ") + where->sql();
    args = where->args();
  }
  return on.select(std::move(sql), std::move(args));
}

// Takes the task by value so that the coroutine frame owns it while waiting. Only the first value
// of a row is read, which fits queries that select a single column.
QCoro::Task<QSet<QString>> textSet(QCoro::Task<QList<ResultRow>> rows) {
  QSet<QString> out;
  for (const ResultRow& row : co_await std::move(rows)) out.insert(row.values().front().toText());
  co_return out;
}

// Shared by both band lookups, so that a deleted membership gives neither membership nor
// leadership.
Condition liveOfUser(const QString& userId) {
  const MembershipsTable& t = libraryTables().memberships;
  return t.userId.equals(userId) && t.deleted.equals(false);
}

}  // namespace

Membership membershipFromRow(const MembershipData& row) {
  return Membership{
      .id = row.id,
      .bandId = row.bandId,
      .userId = row.userId,
      .displayName = row.displayName,
      .role = row.role,
      .updatedAt = row.updatedAt,
      .updatedBy = row.updatedBy,
      .deleted = row.deleted,
  };
}

MembershipData membershipToRow(const Membership& membership) {
  // Fields are copied by hand in both directions; one added to the record but forgotten here would
  // be stored with the row's default and no error.
  MembershipData row;
  row.id = membership.id;
  row.bandId = membership.bandId;
  row.userId = membership.userId;
  row.displayName = membership.displayName;
  row.role = membership.role;
  row.updatedAt = membership.updatedAt;
  row.updatedBy = membership.updatedBy;
  row.deleted = membership.deleted;
  return row;
}

QCoro::Task<QList<Membership>> DriftMembershipRepository::getAll(QString bandId) const {
  auto read = selectRows(binding_.executor(), libraryTables().memberships, liveOf(bandId));
  co_return recordsFrom(co_await read, membershipFromRow);
}

Stream<QList<Membership>> DriftMembershipRepository::watchAll(QString bandId) const {
  // The guard wraps the stream after the mapping, so it sees errors of the query and of the
  // conversion alike.
  return abandonWatchOnExit(
      QStringLiteral("membership watch"),
      watchRows(binding_.database(), libraryTables().memberships, liveOf(bandId))
          .map([](const QList<MembershipData>& rows) { return recordsFrom(rows, membershipFromRow); }));
}

QCoro::Task<Membership> DriftMembershipRepository::create(NewMembership draft) const {
  // `deleted` is not named here, so the new membership takes the record's default for it.
  const MembershipData row = membershipToRow(Membership{
      .id = newRecordId(),
      .bandId = std::move(draft.bandId),
      .userId = std::move(draft.userId),
      .displayName = std::move(draft.displayName),
      .role = draft.role,
      .updatedAt = wholeSecondNow(),
      .updatedBy = std::move(draft.updatedBy),
  });
  auto insert = insertRow(binding_.executor(), libraryTables().memberships, row.toCompanion());
  co_await insert;
  // Built from the row rather than the draft, whose strings have been moved out by now, so id and
  // time match what was written.
  co_return membershipFromRow(row);
}

QCoro::Task<Membership> DriftMembershipRepository::update(Membership membership) const {
  const MembershipsTable& t = libraryTables().memberships;
  // The stamp goes on a copy, and the same row feeds both the update and the result. Band, user
  // and deleted in the result are therefore the caller's values, which may differ from the stored
  // ones.
  const MembershipData row = membershipToRow(membership.copyWith({.updatedAt = wholeSecondNow()}));
  // Band, user and deletion stay as stored.
  const MembershipsCompanion changes = columnsOf(row, t.displayName, t.role, t.updatedAt, t.updatedBy);
  auto write = updateRows(binding_.executor(), t, changes, t.id.equals(row.id));
  co_await write;
  co_return membershipFromRow(row);
}

QCoro::Task<QSet<QString>> DriftMembershipRepository::bandIdsForUser(QString userId) const {
  return textSet(selectDistinct(binding_.executor(), libraryTables().memberships.bandId.column(), liveOfUser(userId)));
}

QCoro::Task<QSet<QString>> DriftMembershipRepository::leaderBandIdsForUser(QString userId) const {
  const MembershipsTable& t = libraryTables().memberships;
  // One leader membership is enough: a user with a member row and a leader row in the same band
  // still gets that band, once.
  return textSet(selectDistinct(binding_.executor(), t.bandId.column(),
                                liveOfUser(userId) && t.role.equals(MembershipRole::Leader)));
}

QCoro::Task<QSet<QString>> DriftMembershipRepository::distinctUserIds() const {
  // Without a condition the WHERE clause is left out, which is how deleted memberships come to be
  // included.
  return textSet(selectDistinct(binding_.executor(), libraryTables().memberships.userId.column(), std::nullopt));
}

}  // namespace qv
