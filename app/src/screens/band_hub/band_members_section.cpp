/*
 * Stacks the members card above an activity card that comes and goes with the roster. The
 * constructor, setInputs and the card's rosterChanged signal all end in followRoster, the one
 * place that creates, updates or retires the activity card.
 */
#include "screens/band_hub/band_members_section.h"

#include "screens/band_hub/band_activity.h"
#include "ui/library/retire_widget.h"
#include "ui/widgets/section_card.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

constexpr int kCardGap = 12;
constexpr int kActivityMinimumRoster = 2;

}  // namespace

BandMembersSection::BandMembersSection(MembersCardInputs inputs, QWidget* parent)
    : QWidget(parent), bandId_(inputs.bandId), repositories_(inputs.repositories) {
  setObjectName(u"band-members-section"_s);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kCardGap);
  // The band id and repositories were copied in the initialiser list, before this move empties
  // inputs.
  members_ = new MembersCard(std::move(inputs));
  column->addWidget(members_);
  connect(members_, &MembersCard::rosterChanged, this, [this] { followRoster(); });
  followRoster();
}

void BandMembersSection::setInputs(MembersCardInputs inputs) {
  bandId_ = inputs.bandId;
  repositories_ = inputs.repositories;
  members_->setInputs(std::move(inputs));
  followRoster();
}

void BandMembersSection::followRoster() {
  const std::optional<QList<BandMemberInfo>>& roster = members_->roster();
  // An unknown roster, fewer than two members or missing repositories removes the card: one member
  // shows none, two show it.
  if (!roster || roster->size() < kActivityMinimumRoster || !repositories_) {
    retireWidget(activityCard_);
    // Cleared at once, so a later call builds a new card instead of feeding the retired one.
    activityCard_ = nullptr;
    activity_ = nullptr;
    return;
  }
  BandActivitySectionInputs inputs{.bandId = bandId_, .repositories = repositories_, .roster = *roster};
  // An existing section is given new inputs in place rather than being rebuilt.
  if (activity_) {
    activity_->setInputs(std::move(inputs));
    return;
  }
  activity_ = new BandActivitySection(std::move(inputs));
  SectionCardOptions options;
  options.title = u"Activity"_s;
  activityCard_ = new SectionCard(std::move(options), activity_);
  activityCard_->setObjectName(u"activity-section-card"_s);
  layout()->addWidget(activityCard_);
}

}  // namespace qv
