/*
 * Supplies the concrete widgets that the invite section shows in its cards, as functions stored in
 * the section's inputs. The list and the feed take new content in place when the widget handed
 * back is of the right class, and are made anew otherwise.
 */
#include "screens/band_hub/invite_member_views.h"

#include "screens/band_hub/band_activity.h"
#include "screens/band_hub/member_list.h"
#include "screens/band_hub/member_sorts.h"
#include "ui/sort_mark.h"

namespace qv {

void setInviteMemberViews(InviteSectionInputs& inputs) {
  inputs.memberSorts = memberSorts();
  inputs.memberList = [](const MemberListInputs& content, QWidget* previous) -> QWidget* {
    // A null `previous` fails this cast just as a widget of another class does.
    if (auto* kept = qobject_cast<MemberList*>(previous)) {
      kept->setInputs(content);
      return kept;
    }
    return new MemberList(content);
  };
  inputs.sortMark = [](int side) -> QWidget* { return new SortMark(side); };
  // The repositories are captured as they stand now, so `inputs.repositories` must be set before
  // this call.
  inputs.activity = [repositories = inputs.repositories](const Band& band, const QList<BandMemberInfo>& members,
                                                         QWidget* previous) -> QWidget* {
    if (!repositories) return new QWidget;
    BandActivitySectionInputs activity{.bandId = band.id, .repositories = repositories, .roster = members};
    if (auto* kept = qobject_cast<BandActivitySection*>(previous)) {
      kept->setInputs(std::move(activity));
      return kept;
    }
    return new BandActivitySection(std::move(activity));
  };
}

}  // namespace qv
