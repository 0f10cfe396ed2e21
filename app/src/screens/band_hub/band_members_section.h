#pragma once

// The Members card and, below it 12 apart, the "Activity" card, which shows
// while the roster is known and has at least two members. What the invite
// section holds under its Invite card for a cloud band.
//
// Thread: the UI thread.

#include "screens/band_hub/band_activity.h"
#include "screens/band_hub/members_card.h"
#include "ui/widgets/section_card.h"

#include <QPointer>
#include <QWidget>

namespace qv {

class BandMembersSection : public QWidget {
  Q_OBJECT
 public:
  explicit BandMembersSection(MembersCardInputs inputs, QWidget* parent = nullptr);

  void setInputs(MembersCardInputs inputs);
  MembersCard* members() const { return members_; }
  // Null while the Activity card is not shown.
  BandActivitySection* activity() const { return activity_.data(); }

 private:
  void followRoster();

  MembersCard* members_;
  QPointer<SectionCard> activityCard_;
  QPointer<BandActivitySection> activity_;
  QString bandId_;
  std::shared_ptr<const Repositories> repositories_;
};

}  // namespace qv
