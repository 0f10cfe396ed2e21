#pragma once

// The "Members" card: the band's roster from the member store, the user's
// manager and own member pinned first, and above 11 members a sort control
// cycling "Role", "Name" and "Joined" and a collapsed state showing only the
// pinned members with "Show all <n>". It watches the roster and the band's
// newest content change while it lives; after the user signs out on the
// hub it drops both and shows no members.
//
// Caches (kept across setInputs): the roster stream per band id and member
// store, renewed when the active sync controller invalidates this band's
// roster; the newest-change stream per band id and repositories. Another
// band resets the collapsed state and the sort to "Role".
//
// Thread: the UI thread.

#include "screens/band_hub/member_list.h"
#include "ui/library/library_sort.h"
#include "ui/widgets/text_button.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

namespace qv {

class ActiveSyncController;
class RemoteMemberStore;
class Repositories;
class SectionCard;
class Subscription;

struct MembersCardInputs {
  QString bandId;
  std::shared_ptr<const Repositories> repositories;
  // None when the cloud is not in use.
  std::shared_ptr<RemoteMemberStore> memberStore;
  // Both given only when the band is the active band.
  std::shared_ptr<SyncStatusController> syncStatus;
  std::shared_ptr<ActiveSyncController> activeSync;
  std::optional<QString> ownUid;
  // The user manages the band.
  bool canManage = false;
  // The band may sync on this version.
  bool bandSyncing = true;
  MemberCallbacks callbacks;
  // Opens the band roles page of the user guide.
  std::function<void()> openRolesHelp;
};

class MembersCard : public QWidget {
  Q_OBJECT
 public:
  explicit MembersCard(MembersCardInputs inputs, QWidget* parent = nullptr);
  ~MembersCard() override;

  void setInputs(MembersCardInputs inputs);
  // The whole roster as last delivered; none without a roster stream or
  // before its first delivery.
  const std::optional<QList<BandMemberInfo>>& roster() const { return roster_; }
  const std::optional<bool>& collapsed() const { return collapsed_; }
  const SortCycler<BandMemberInfo>& sorts() const { return sorts_; }
  const std::optional<QDateTime>& latestChange() const { return latestChange_; }
  bool latestChangeLive() const { return latestChangeLive_; }

  SectionCard* card() const { return card_; }
  MemberList* list() const { return list_; }
  // Null unless the roster is larger than 11.
  QWidget* sortButton() const { return sortButton_.data(); }
  // Null unless collapsed.
  TextButton* showAllButton() const { return showAll_.data(); }

  void cycleSort();
  void setCollapsedState(bool collapsed);

 Q_SIGNALS:
  // The roster or its absence changed.
  void rosterChanged();

 private:
  void resolveMembers();
  void resolveLatestChange();
  void dropCaches();
  void followActiveSync();
  void rebuild();

  MembersCardInputs inputs_;
  bool signedInLatch_ = false;
  std::optional<QString> membersBandId_;
  std::shared_ptr<RemoteMemberStore> membersStore_;
  std::unique_ptr<Subscription> membersSubscription_;
  std::optional<QList<BandMemberInfo>> roster_;
  std::optional<QString> latestBandId_;
  std::shared_ptr<const Repositories> latestRepositories_;
  std::unique_ptr<Subscription> latestSubscription_;
  std::optional<QDateTime> latestChange_;
  bool latestChangeLive_ = false;
  std::optional<bool> collapsed_;
  SortCycler<BandMemberInfo> sorts_;
  QString shownBandId_;
  std::shared_ptr<ActiveSyncController> watchedSync_;
  QMetaObject::Connection syncConnection_;

  SectionCard* card_ = nullptr;
  MemberList* list_ = nullptr;
  QPointer<QWidget> sortButton_;
  QPointer<TextButton> showAll_;
};

}  // namespace qv
