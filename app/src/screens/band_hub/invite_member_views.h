#pragma once

// The views the invite section hosts in its Members and Activity cards: the
// member list, the member sorts with their sort mark, and the activity feed
// of the band.
//
// Thread: the UI thread.

#include "screens/band_hub/invite_section.h"

namespace qv {

// Fills the member list, member sorts, sort mark and activity builders of
// `inputs`; the activity feed reads `inputs.repositories` (none: an empty
// Activity card).
void setInviteMemberViews(InviteSectionInputs& inputs);

}  // namespace qv
