#pragma once

// Keeps the band scope of the root view on the active band's rights: the
// active band is found in the watched band list, its memberships are
// watched while it stays the active one, and the rights are recomputed
// whenever the active band id, the band list, those memberships or the
// local identity change.
//
// Thread: the UI thread.

#include "core/stream.h"
#include "records/band.h"
#include "records/membership.h"

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

class QWidget;

namespace qv {

class ActiveBandController;
class BandRepository;
class BandScope;
class LocalIdentity;
class MembershipRepository;

namespace detail {

class BandScopeResolver : public QObject {
  Q_OBJECT
 public:
  // Places a BandScope on `host` (the resolver is a child of the host).
  // The band list is watched from now on; the repositories, `activeBand`
  // and `identity` must outlive the resolver.
  BandScopeResolver(QWidget* host, const BandRepository& bands, const MembershipRepository& memberships,
                    const ActiveBandController& activeBand, LocalIdentity& identity);

  BandScope& scope() const { return *scope_; }

 private:
  void resolve();
  // Watches the memberships of `bandId` unless they are watched already.
  void watchMembershipsOf(const std::optional<QString>& bandId);

  const MembershipRepository& membershipRepository_;
  const ActiveBandController& activeBand_;
  LocalIdentity& identity_;
  BandScope* scope_;
  // None until the first list arrives.
  std::optional<QList<Band>> bands_;
  std::optional<QString> uid_;
  // The band whose memberships are watched, and their last list (none until
  // the first arrives).
  std::optional<QString> watchedBandId_;
  std::optional<QList<Membership>> memberships_;
  Subscription bandWatch_;
  Subscription membershipWatch_;
  Subscription identityWatch_;
};

}  // namespace detail
}  // namespace qv
