/*
 * Listens to the roster of one band and writes the role it shows for the bound uid into the local
 * membership row. A binding leads through resubscribe to onRoster and the detached applyRole; a
 * listener error leads through onRosterError and a timer back to resubscribe. The callbacks carry
 * the generation, band and uid they were made for, and holds() compares these with the fields
 * before anything is changed.
 */
#include "band/own_role_mirror.h"

#include "band/band_roles.h"
#include "core/background_task.h"
#include "core/errors.h"
#include "core/exit_flag.h"
#include "core/log.h"
#include "repositories/membership_repository.h"
#include "sync/remote/remote_entity_store.h"

namespace qv {
namespace {

// The match is exact and case-sensitive. Other text, the empty one included, gives Member, so an
// unknown role never turns into Leader or Contributor.
MembershipRole roleOfRosterText(const QString& role) {
  if (role == u"leader") return MembershipRole::Leader;
  if (role == u"contributor") return MembershipRole::Contributor;
  return MembershipRole::Member;
}

}  // namespace

OwnRoleMirror::OwnRoleMirror(std::shared_ptr<RemoteMemberStore> members, const MembershipRepository& memberships,
                             std::chrono::milliseconds retryDelay, OneShotTimers* timers)
    : members_(std::move(members)),
      memberships_(memberships),
      retryDelay_(retryDelay),
      timers_(timers ? *timers : systemTimers()) {}

OwnRoleMirror::~OwnRoleMirror() { dispose(); }

void OwnRoleMirror::bind(std::optional<QString> bandId, std::optional<QString> uid) {
  if (bandId == bandId_ && uid == uid_) return;
  rebind(std::move(bandId), std::move(uid));
}

void OwnRoleMirror::rebind(std::optional<QString> bandId, std::optional<QString> uid) {
  bandId_ = std::move(bandId);
  uid_ = std::move(uid);
  resubscribe();
}

void OwnRoleMirror::dispose() {
  // Makes work already under way fail holds(), even if the same band and uid are bound again
  // later.
  ++generation_;
  retry_.reset();
  roster_.cancel();
  bandId_.reset();
  uid_.reset();
}

bool OwnRoleMirror::holds(quint64 generation, const QString& bandId, const QString& uid) const {
  return generation == generation_ && bandId_ == bandId && uid_ == uid;
}

void OwnRoleMirror::resubscribe() {
  const quint64 generation = ++generation_;
  retry_.reset();
  roster_.cancel();
  if (!bandId_ || !uid_) return;
  // The binding stays stored, so a later bind() with the same values returns early; only rebind()
  // or a different pair tries again.
  if (isExitInFlight()) {
    exitLog(QStringLiteral("own-role listener abandoned"));
    return;
  }
  const QString bandId = *bandId_;
  const QString uid = *uid_;
  roster_ = members_->watchMembers(bandId).listen(
      [this, generation, bandId, uid](const QList<BandMemberInfo>& roster) {
        onRoster(roster, generation, bandId, uid);
      },
      [this, generation, bandId, uid](std::exception_ptr error) { onRosterError(error, generation, bandId, uid); });
}

void OwnRoleMirror::onRoster(const QList<BandMemberInfo>& roster, quint64 generation, const QString& bandId,
                             const QString& uid) {
  if (!holds(generation, bandId, uid)) return;
  for (const BandMemberInfo& member : roster) {
    // The first row with this uid decides. A roster without the uid leaves the local role as it
    // is.
    if (member.key != uid) continue;
    runDetached(this, QStringLiteral("Own role refresh"),
                applyRole(roleOfRosterText(member.role), generation, bandId, uid));
    return;
  }
}

QCoro::Task<> OwnRoleMirror::applyRole(MembershipRole role, quint64 generation, QString bandId, QString uid) {
  // Tells after the read whether the mirror still exists; memberships_ and holds() may not be
  // touched otherwise. After the update only parameters are used, which the coroutine keeps
  // itself.
  const StillThere alive(this);
  try {
    QCoro::Task<QList<Membership>> reading = memberships_.getAll(bandId);
    const QList<Membership> memberships = co_await std::move(reading);
    if (!alive) co_return;
    const std::optional<Membership> own = ownMembership(memberships, uid);
    // Equal roles end here, so repeated roster events cause no writes, and a missing membership is
    // not created.
    if (!own || own->role == role) co_return;
    // The binding may have moved on while the memberships were read.
    if (!holds(generation, bandId, uid)) co_return;
    QCoro::Task<Membership> updating = memberships_.update(own->copyWith({.role = role, .updatedBy = uid}));
    co_await std::move(updating);
    debugLog(QStringLiteral("Own role in ") + bandId + QStringLiteral(" is now ") + valueName(role));
  } catch (...) {
    debugLog(QStringLiteral("Own role refresh failed (") + bandId + QStringLiteral("): ") +
             describeException(std::current_exception()));
  }
}

void OwnRoleMirror::onRosterError(std::exception_ptr error, quint64 generation, const QString& bandId,
                                  const QString& uid) {
  debugLog(QStringLiteral("Own role roster listener failed (") + bandId + QStringLiteral("): ") +
           describeException(error));
  // Errors of an older subscription are logged above but must not cancel the current listener or
  // replace its retry.
  if (!holds(generation, bandId, uid)) return;
  roster_.cancel();
  retry_ = timers_.start(retryDelay_, [this, generation, bandId, uid] {
    // Not destroyed inside its own firing: it goes after this event.
    std::shared_ptr<OneShotTimer> fired(retry_.release());
    detail::postToLoop(this, [fired] {});
    if (holds(generation, bandId, uid)) resubscribe();
  });
}

}  // namespace qv
