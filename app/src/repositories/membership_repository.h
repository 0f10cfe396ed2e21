#pragma once

#include "core/stream.h"
#include "db/tables/memberships_table.h"
#include "records/membership.h"
#include "repositories/database_binding.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QSet>
#include <QString>

namespace qv {

// What a new membership is made of.
struct NewMembership {
  QString bandId{};
  QString userId{};
  QString displayName{};
  MembershipRole role = MembershipRole::Member;
  QString updatedBy{};
};

// The one mapping each way between a Membership and its row. Any thread.
Membership membershipFromRow(const MembershipData& row);
MembershipData membershipToRow(const Membership& membership);

// The memberships of users in bands ("memberships"). Nothing prevents two
// memberships of one user in one band. Writes stamp the update time (one
// wholeSecondNow per operation) and user. A stored role that names none of
// "leader", "member" and "contributor" fails the read (and a watch run) with
// an ArgumentError. UI thread; holds only its binding, and operations keep
// nothing of it once they suspend. Database errors reach the caller
// unchanged.
class MembershipRepository {
 public:
  virtual ~MembershipRepository() = default;

  // The band's live memberships, newest update first.
  virtual QCoro::Task<QList<Membership>> getAll(QString bandId) const = 0;
  // The same, on listen and after every write to the table; reads the
  // database itself. Once the exit teardown has begun, a run that fails
  // because the database is closed ends the stream quietly ("exit:
  // membership watch abandoned"); any other error reaches the listener.
  virtual Stream<QList<Membership>> watchAll(QString bandId) const = 0;
  // Inserts a new membership (new UUID v4, updated now, live) and gives
  // back the row written as a record.
  virtual QCoro::Task<Membership> create(NewMembership membership) const = 0;
  // Writes display name, role and updated-by from the record, updated now;
  // band, user and deleted stay as stored. Gives the record with the new
  // update time, matched or not.
  virtual QCoro::Task<Membership> update(Membership membership) const = 0;
  // The bands of the user's live memberships.
  virtual QCoro::Task<QSet<QString>> bandIdsForUser(QString userId) const = 0;
  // The bands in which one of the user's live memberships is a leader's.
  virtual QCoro::Task<QSet<QString>> leaderBandIdsForUser(QString userId) const = 0;
  // The users of every membership, deleted ones included.
  virtual QCoro::Task<QSet<QString>> distinctUserIds() const = 0;
};

// The library database's MembershipRepository.
class DriftMembershipRepository final : public MembershipRepository {
 public:
  explicit DriftMembershipRepository(DatabaseBinding binding) : binding_(std::move(binding)) {}

  QCoro::Task<QList<Membership>> getAll(QString bandId) const override;
  Stream<QList<Membership>> watchAll(QString bandId) const override;
  QCoro::Task<Membership> create(NewMembership membership) const override;
  QCoro::Task<Membership> update(Membership membership) const override;
  QCoro::Task<QSet<QString>> bandIdsForUser(QString userId) const override;
  QCoro::Task<QSet<QString>> leaderBandIdsForUser(QString userId) const override;
  QCoro::Task<QSet<QString>> distinctUserIds() const override;

 private:
  DatabaseBinding binding_;
};

}  // namespace qv
