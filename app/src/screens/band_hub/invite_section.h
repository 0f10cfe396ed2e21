#pragma once

// The invite section of a cloud band on the hub's detail pane: the
// "Invite" card with the band code, its copy, share and rotate controls and
// the QR symbol of the join link; the "Members" card around the member
// list; and, once the roster holds two members or more, the "Activity"
// card. The member list and the activity feed are views of their own,
// made by the builders the hub hands in.
//
// The section's state (InviteSectionState) outlives the views: the hub
// rebuilds the pane on every change, and each new section takes the state
// of the one it replaces, so the roster and content watches, the collapsed
// flag and the sort survive. The state ends with the last section holding
// it, that is when the pane stops showing an invite section.
//
// Thread: the UI thread.

#include "records/band.h"
#include "screens/band_hub/member_list.h"
#include "sync/remote/member_doc.h"
#include "ui/library/library_sort.h"

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace qv {

class ActiveSyncController;
class RemoteMemberStore;
class Repositories;
class SectionCard;
class Subscription;
class SyncStatusController;

// Below this card width the code controls stand in a row of their own.
inline constexpr int kInviteCardControlsBesideWidth = 360;
// Rosters longer than this can be collapsed and sorted.
inline constexpr int kInviteRosterShortList = 11;

struct InviteSectionInputs {
  Band band{};
  std::shared_ptr<const Repositories> repositories{};
  // The hub runs an action or the invite flow: rotate is disabled.
  bool busy = false;
  // The user is not the band's manager: no rotate, no member management.
  bool isMemberDevice = false;
  // None when the cloud is not in use.
  std::shared_ptr<RemoteMemberStore> memberStore{};
  // Given only when the band is the active band.
  std::shared_ptr<SyncStatusController> syncStatus{};
  std::shared_ptr<ActiveSyncController> activeSync{};
  std::optional<QString> ownUid{};
  // False for a cloud band while this version may no longer sync.
  bool bandSyncing = true;
  std::function<void()> onCopy{};
  std::function<void()> onShare{};
  std::function<void()> onRotate{};
  // The object name of the share button (the hub finds it by it).
  QString shareKey{};
  // Handed to the member list unchanged.
  MemberCallbacks memberCallbacks{};
  // The roster's sorts in cycle order; none: the roster keeps the store's
  // order and offers no sort control.
  std::vector<LibrarySort<BandMemberInfo>> memberSorts{};
  // The Members card's body; empty: an empty body. `previous` is the body
  // shown before for this band, if it still lives: the builder may give it
  // the new content and return it, so that its keyboard highlight stays.
  std::function<QWidget*(const MemberListInputs& content, QWidget* previous)> memberList{};
  // The Activity card's body for the roster; empty: no Activity card.
  // `previous` is the body shown before for this band, if it still lives:
  // the builder may give it the new roster and return it, so that it keeps
  // its content watch across rebuilds.
  std::function<QWidget*(const Band& band, const QList<BandMemberInfo>& members, QWidget* previous)> activity{};
  // The sort control's glyph at a side; empty: a plain sort icon.
  std::function<QWidget*(int side)> sortMark{};
};

// The members shown: the first leader, then the user's own member unless
// that is the leader; then the others in the given order, sorted by `sort`
// when there are more than 11 members. With more than 11 and `collapsed`,
// only the pinned ones.
QList<BandMemberInfo> inviteDisplayMembers(const QList<BandMemberInfo>& members, const std::optional<QString>& ownUid,
                                           bool collapsed, const LibrarySort<BandMemberInfo>* sort);

namespace detail {

// What the invite section keeps across rebuilds. changed() tells the
// section shown to redraw its Members and Activity cards.
class InviteSectionState : public QObject {
  Q_OBJECT
 public:
  InviteSectionState();
  ~InviteSectionState() override;

  // Takes the inputs of a new section: resets the collapse and the sort for
  // another band, moves the roster listener to another active sync
  // controller, and resolves the roster and content-change watches.
  void take(const InviteSectionInputs& inputs);

  // The roster as delivered; none before its first list, or without a
  // roster watch.
  const std::optional<QList<BandMemberInfo>>& roster() const { return roster_; }
  bool watchingRoster() const { return memberBandId_.has_value(); }
  const std::optional<bool>& collapsed() const { return collapsed_; }
  void setCollapsed(bool collapsed);
  bool signedInLatch() const { return signedInLatch_; }
  // The current sort; null without sorts.
  const LibrarySort<BandMemberInfo>* currentSort() const;
  const LibrarySort<BandMemberInfo>* nextSort() const;
  void cycleSort();
  const std::optional<QDateTime>& latestChange() const { return latestChange_; }
  bool latestChangeLive() const { return latestChangeLive_; }
  // The Activity card's body last built for this band; null when none lives.
  QWidget* activityView() const { return activityView_.data(); }
  void setActivityView(QWidget* view) { activityView_ = view; }
  // The Members card's body last built for this band; null when none lives.
  QWidget* memberListView() const { return memberListView_.data(); }
  void setMemberListView(QWidget* view) { memberListView_ = view; }

 Q_SIGNALS:
  void changed();

 private:
  void resolveRoster(const std::shared_ptr<RemoteMemberStore>& store);
  void resolveLatestChange(const std::shared_ptr<const Repositories>& repositories);
  void dropRoster();
  void dropLatestChange();
  void onActiveSyncChanged();

  std::optional<QString> bandId_;
  // The roster watch: the band and store it was made for.
  std::optional<QString> memberBandId_;
  std::shared_ptr<RemoteMemberStore> memberStore_;
  std::unique_ptr<Subscription> members_;
  std::optional<QList<BandMemberInfo>> roster_;
  bool signedInLatch_ = false;
  std::optional<bool> collapsed_;
  std::optional<SortCycler<BandMemberInfo>> sorts_;
  // The content-change watch.
  std::optional<QString> latestBandId_;
  std::shared_ptr<const Repositories> latestRepositories_;
  std::unique_ptr<Subscription> latest_;
  std::optional<QDateTime> latestChange_;
  bool latestChangeLive_ = false;
  QPointer<ActiveSyncController> activeSync_;
  QMetaObject::Connection activeSyncConnection_;
  std::optional<QString> ownUid_;
  QPointer<QWidget> activityView_;
  QPointer<QWidget> memberListView_;
};

}  // namespace detail

class InviteSection : public QWidget {
  Q_OBJECT
 public:
  // `state`: the state of the section this one replaces, or a new one.
  InviteSection(InviteSectionInputs inputs, std::shared_ptr<detail::InviteSectionState> state,
                QWidget* parent = nullptr);

  const std::shared_ptr<detail::InviteSectionState>& state() const { return state_; }
  const InviteSectionInputs& inputs() const { return inputs_; }
  SectionCard* membersCard() const { return membersCard_; }
  SectionCard* activityCard() const { return activityCard_; }
  // The row of code and QR, and the controls' row (inside it from 360).
  QWidget* codeRow() const { return codeRow_; }
  QWidget* controls() const { return controls_; }

 private:
  QWidget* buildInviteCard();
  void placeControls();
  void refreshCards();
  QWidget* buildMembersHeader(int count);

  InviteSectionInputs inputs_;
  std::shared_ptr<detail::InviteSectionState> state_;
  QVBoxLayout* column_ = nullptr;
  QWidget* inviteCard_ = nullptr;
  QWidget* codeRow_ = nullptr;
  QWidget* controls_ = nullptr;
  QHBoxLayout* codeLine_ = nullptr;
  QVBoxLayout* cardColumn_ = nullptr;
  SectionCard* membersCard_ = nullptr;
  SectionCard* activityCard_ = nullptr;
  // What the Activity card was built for, so that a redraw of the Members
  // card alone keeps it.
  std::optional<QList<BandMemberInfo>> activityRoster_;
  bool controlsBeside_ = false;
};

}  // namespace qv
