/*
 * Reads and writes band memberships, turning rows into domain records through one mapping shared
 * by the single read and the watch. Single reads and writes go through the binding's executor,
 * while the watch goes to its database. Both writes name the table they change, which is what
 * makes the watch run again after the commit.
 */
#include "db/repositories/membership_repository.h"

#include "core/clock.h"
#include "core/errors.h"
#include "db/exit_guard.h"
#include "db/repositories/new_id.h"

#include <QStringList>
#include <array>

// Plain SQL rather than the typed table: the table layer and the domain
// records each declare MembershipRole, so their headers cannot meet in one
// source file. Values are bound, as everywhere.

namespace qv {
namespace {

// Must be the same name in the watch and in the writes; a write that left it out would change rows
// without the watch noticing.
const QString kTable = QStringLiteral("memberships");

const QString kSelectLive = QStringLiteral(
    "SELECT \"id\", \"band_id\", \"user_id\", \"display_name\", \"role\", \"updated_at\", \"updated_by\", "
    "\"deleted\" FROM \"memberships\" WHERE \"band_id\" = ? AND \"deleted\" = 0 ORDER BY \"updated_at\" DESC");

// The roles a stored text can be read back as. A role missing here could still be written by
// create, but reading its row would then throw.
constexpr std::array kRoles{MembershipRole::Leader, MembershipRole::Member, MembershipRole::Contributor};

// Compares with valueName, the same text the writes store, and the match is exact. Unknown text
// throws rather than falling back to some role, so one such row fails the whole list being read.
MembershipRole roleNamed(const QString& stored) {
  for (MembershipRole role : kRoles) {
    if (valueName(role) == stored) return role;
  }
  throw ArgumentError(
      QStringLiteral("The column role holds \"%1\", which is none of leader, member, contributor").arg(stored));
}

// A stored time, read back as local time like every date-time column.
QDateTime storedTime(const SqlValue& value) { return QDateTime::fromSecsSinceEpoch(value.toInt(), Qt::LocalTime); }

QList<Membership> toDomain(const QList<ResultRow>& rows) {
  QList<Membership> out;
  out.reserve(rows.size());
  for (const ResultRow& row : rows) {
    Membership m;
    m.id = row.at(QStringLiteral("id")).toText();
    m.bandId = row.at(QStringLiteral("band_id")).toText();
    m.userId = row.at(QStringLiteral("user_id")).toText();
    m.displayName = row.at(QStringLiteral("display_name")).toText();
    m.role = roleNamed(row.at(QStringLiteral("role")).toText());
    m.updatedAt = storedTime(row.at(QStringLiteral("updated_at")));
    m.updatedBy = row.at(QStringLiteral("updated_by")).toText();
    m.deleted = row.at(QStringLiteral("deleted")).toInt() != 0;
    out.push_back(std::move(m));
  }
  return out;
}

// Takes the first value of each row, so the query must select the wanted column first. No rows
// give an empty set.
QSet<QString> firstColumnSet(const QList<ResultRow>& rows) {
  QSet<QString> out;
  out.reserve(rows.size());
  for (const ResultRow& row : rows) out.insert(row.values().front().toText());
  return out;
}

// Owns the select task in its own frame until the rows arrive, so the callers can return this
// directly without being coroutines.
QCoro::Task<QSet<QString>> distinctSet(QCoro::Task<QList<ResultRow>> rows) {
  co_return firstColumnSet(co_await std::move(rows));
}

}  // namespace

QCoro::Task<QList<Membership>> DriftMembershipRepository::getAll(QString bandId) const {
  // The repository is used only before the co_await; after it just locals are touched. create and
  // update keep to the same order.
  auto read = binding_.executor().select(kSelectLive, SqlArgs{std::move(bandId)});
  co_return toDomain(co_await read);
}

Stream<QList<Membership>> DriftMembershipRepository::watchAll(QString bandId) const {
  return abandonDriftWatchOnExit(
      binding_.database().watch(kSelectLive, SqlArgs{std::move(bandId)}, QStringList(kTable)).map(&toDomain));
}

QCoro::Task<Membership> DriftMembershipRepository::create(NewMembership draft) const {
  Membership m;
  m.id = newRecordId();
  m.bandId = std::move(draft.bandId);
  m.userId = std::move(draft.userId);
  m.displayName = std::move(draft.displayName);
  m.role = draft.role;
  // The column holds seconds only, so a finer time would make the returned record differ from what
  // a later read gives.
  m.updatedAt = wholeSecondNow();
  m.updatedBy = std::move(draft.updatedBy);
  // Leaves out "deleted", so the new row takes the table's default for it.
  auto insert = binding_.executor().customStatement(
      QStringLiteral("INSERT INTO \"memberships\" (\"id\", \"band_id\", \"user_id\", \"display_name\", \"role\", "
                     "\"updated_at\", \"updated_by\") VALUES (?, ?, ?, ?, ?, ?, ?)"),
      SqlArgs{m.id, m.bandId, m.userId, m.displayName, valueName(m.role), m.updatedAt.toSecsSinceEpoch(), m.updatedBy},
      QStringList(kTable));
  co_await insert;
  co_return m;
}

// Stores only the display name, the role, updatedBy and a fresh time that replaces the one passed
// in. A changed band, user or deleted flag is not written. An id without a row changes nothing and
// raises no error.
QCoro::Task<Membership> DriftMembershipRepository::update(Membership membership) const {
  const Membership written = membership.copyWith({.updatedAt = wholeSecondNow()});
  auto write = binding_.executor().customStatement(
      QStringLiteral("UPDATE \"memberships\" SET \"display_name\" = ?, \"role\" = ?, \"updated_at\" = ?, "
                     "\"updated_by\" = ? WHERE \"id\" = ?"),
      SqlArgs{written.displayName, valueName(written.role), written.updatedAt.toSecsSinceEpoch(), written.updatedBy,
              written.id},
      QStringList(kTable));
  co_await write;
  co_return written;
}

QCoro::Task<QSet<QString>> DriftMembershipRepository::bandIdsForUser(QString userId) const {
  return distinctSet(binding_.executor().select(
      QStringLiteral("SELECT DISTINCT \"band_id\" FROM \"memberships\" WHERE \"user_id\" = ? AND \"deleted\" = 0"),
      SqlArgs{std::move(userId)}));
}

QCoro::Task<QSet<QString>> DriftMembershipRepository::leaderBandIdsForUser(QString userId) const {
  return distinctSet(binding_.executor().select(
      QStringLiteral("SELECT DISTINCT \"band_id\" FROM \"memberships\" WHERE \"user_id\" = ? AND \"deleted\" = 0 "
                     "AND \"role\" = ?"),
      SqlArgs{std::move(userId), valueName(MembershipRole::Leader)}));
}

// Unlike the two queries above, this does not filter on "deleted", so users whose memberships are
// all deleted are included.
QCoro::Task<QSet<QString>> DriftMembershipRepository::distinctUserIds() const {
  return distinctSet(binding_.executor().select(QStringLiteral("SELECT DISTINCT \"user_id\" FROM \"memberships\"")));
}

}  // namespace qv
