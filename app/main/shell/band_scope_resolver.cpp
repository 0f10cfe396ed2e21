/*
 * Works out the rights in the active band and writes them to the BandScope on the host. Changes of
 * the active band, the band list, the identity and the memberships all end in resolve(), which
 * starts from the last known values. resolve() also moves the membership watch to the band it
 * finds.
 */
#include "main/shell/band_scope_resolver.h"

#include "band/active_band_controller.h"
#include "band/band_roles.h"
#include "db/exit_guard.h"
#include "records/local_identity.h"
#include "repositories/band_repository.h"
#include "repositories/membership_repository.h"
#include "ui/foundation/band_scope.h"

#include <QWidget>

namespace qv::detail {

BandScopeResolver::BandScopeResolver(QWidget* host, const BandRepository& bands,
                                     const MembershipRepository& memberships, const ActiveBandController& activeBand,
                                     LocalIdentity& identity)
    : QObject(host),
      membershipRepository_(memberships),
      activeBand_(activeBand),
      identity_(identity),
      scope_(new BandScope(host)),
      uid_(identity.uid()) {
  connect(&activeBand_, &ActiveBandController::changed, this, &BandScopeResolver::resolve);
  bandWatch_ = abandonWatchOnExit(QStringLiteral("band scope bands"), bands.watchAll())
                   .listen(
                       [this](const QList<Band>& list) {
                         bands_ = list;
                         resolve();
                       },
                       reportWatchStreamError);
  identityWatch_ = identity_.identityChanges().listen([this](const std::optional<QString>& uid) {
    uid_ = uid;
    resolve();
  });
  // Fills the scope without waiting for the first band list; until one arrives, the band is none.
  resolve();
}

void BandScopeResolver::resolve() {
  const std::optional<Band> band = bands_ ? activeBandIn(*bands_, activeBand_.value()) : std::nullopt;
  // Must precede the rights: a band change clears memberships_, so the new band is never judged by
  // the old band's list.
  watchMembershipsOf(band ? std::optional<QString>(band->id) : std::nullopt);
  scope_->setRights(bandRightsFor(band, memberships_, uid_, identity_.isAnonymous()));
}

void BandScopeResolver::watchMembershipsOf(const std::optional<QString>& bandId) {
  // resolve() comes back here from the membership listener; without this check each list would
  // restart the watch.
  if (bandId == watchedBandId_) return;
  watchedBandId_ = bandId;
  memberships_.reset();
  membershipWatch_.cancel();
  if (!bandId) return;
  // The repository's watch ends quietly itself when the exit closes the
  // database.
  membershipWatch_ = membershipRepository_.watchAll(*bandId).listen(
      [this](const QList<Membership>& list) {
        memberships_ = list;
        resolve();
      },
      reportWatchStreamError);
}

}  // namespace qv::detail
