/*
 * Builds the members section for one band from the hub's inputs and current state. The section
 * gets the live sync objects only when its band is the active one, and its help link leads back
 * through a weak pointer to the hub.
 */
#include "screens/band_hub/band_screen.h"

#include "band/active_band_controller.h"
#include "core/background_task.h"
#include "screens/band_hub/band_members_section.h"
#include "ui/open_docs_link.h"

using namespace Qt::StringLiterals;

namespace qv {

QWidget* BandScreen::buildMembersSection(const Band& band, MemberCallbacks callbacks, bool bandSyncing) {
  // Both sync objects follow the active band; another band gets null for them, so it can't show
  // that band's progress as its own.
  const bool active = inputs_.activeBand && inputs_.activeBand->value() == band.id;
  QPointer<BandScreen> self(this);
  return new BandMembersSection({.bandId = band.id,
                                 .repositories = inputs_.repositories,
                                 .memberStore = state_.memberStore,
                                 .syncStatus = active ? inputs_.syncStatus : nullptr,
                                 .activeSync = active ? inputs_.activeSync : nullptr,
                                 .ownUid = state_.user ? std::optional<QString>(state_.user->uid) : std::nullopt,
                                 .canManage = !isMemberDevice(),
                                 .bandSyncing = bandSyncing,
                                 .callbacks = std::move(callbacks),
                                 .openRolesHelp = [self] {
                                   if (!self) return;
                                   runDetached(self, u"band roles guide"_s,
                                               [](QPointer<BandScreen> hub) -> QCoro::Task<> {
                                                 // The lambda captures nothing and takes the hub as a
                                                 // parameter: a coroutine copies its parameters into
                                                 // its frame, while captures would die with the
                                                 // temporary lambda.
                                                 if (hub) co_await openDocsLink(hub, u"/user-guide/band-roles/"_s);
                                               }(self));
                                 }});
}

}  // namespace qv
