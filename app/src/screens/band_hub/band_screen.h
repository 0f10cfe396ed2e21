#pragma once

// The band hub: the page titled "Band Hub" that lists the bands of this
// device, shows the picked band's details beside the list from 720 px (on
// a page of its own below), switches the active band and reaches the band
// and account actions. Each opening builds a new screen.
//
// Layouts (chosen at every layout of the body):
//   progress   before the band list first arrived
//   bandless   the list arrived empty: "No bands on this device" and "+"
//   two-pane   width >= 720: list pane 320 wide, a 1-wide divider, detail
//   narrow     width < 720: the list, or the picked band's detail page
// The narrow detail page opens with Right or a row's details button and
// closes with Left, Esc, the back button, or the layout turning two-pane.
//
// Thread: the UI thread. Every step after a frame, an await or from a
// listener checks that the screen is still there first.

#include "account/account_deletion_request.h"
#include "auth/auth_service.h"
#include "auth/sign_in_cancellation.h"
#include "backup/cloud_backup_service.h"
#include "band/band_roles.h"
#include "records/band.h"
#include "records/membership.h"
#include "screens/band_hub/band_detail_pane.h"
#include "screens/band_hub/band_hub_commands.h"
#include "screens/band_hub/band_hub_runner.h"
#include "screens/band_hub/band_manage_menus.h"
#include "screens/band_hub/hub_sign_in.h"
#include "sync/remote/member_doc.h"
#include "sync/sync_status_controller.h"
#include "ui/band_screen.h"

#include <qcoro/qcorotask.h>
#include <QColor>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QKeyEvent;

namespace qv {

class BandDetailPane;
class AccountDeletionBanner;
class AccountDeletionService;
class BandListPane;
class FocusNode;
class OneShotTimer;
class OneShotTimers;
class ScreenShortcuts;
class StartOtherBandNudge;
class Subscription;
struct BandRowFacts;

namespace detail {
class AccountStrip;
class InviteSectionState;
}  // namespace detail

// How wide the hub's body must be for two panes.
inline constexpr int kBandHubTwoPaneWidth = 720;
inline constexpr int kBandHubListPaneWidth = 320;
// Two taps on one row at most this far apart switch to its band.
inline constexpr qint64 kBandHubDoubleTapMs = 300;

namespace detail {

// The hub's screen state; the later hub parts add their members here.
struct BandScreenState {
  bool inviting = false;
  bool twoPane = true;
  bool narrowDetailOpen = false;
  std::optional<QString> selectedBandId;
  // The band list as shown; bandsArrived once the stream gave one.
  QList<Band> bands;
  bool bandsArrived = false;
  QList<Membership> selectedMemberships;
  std::optional<AuthUser> user;
  std::shared_ptr<RemoteMemberStore> memberStore;
  QString ownNameKey;
  bool initialHighlightPlaced = false;
  std::optional<int> lastTapIndex;
  std::optional<qint64> lastTapMs;
  // The band whose memberships are watched now; none before the first.
  std::optional<QString> membershipsBandId;
  bool membershipsWatched = false;

  // Sign-in (hub_sign_in.h): a run (or the re-authentication wait) is in
  // progress, its attempt and the attempt's phase.
  bool signInBusy = false;
  QPointer<SignInCancellation> signInCancellation;
  SignInPhase signInPhase = SignInPhase::browserWait;
  // The wait is a re-authentication before an account deletion.
  bool reauthWaiting = false;
  // The last failure, shown by the account strip until the next run.
  std::optional<QString> signInError;
  std::optional<QString> signInErrorDetails;
  bool signInTimedOut = false;
  std::optional<PendingEmailCode> pendingEmailCode;
  bool emailCodeResendReady = false;
  // The sign-in popover's consent box.
  bool marketingOptIn = false;
  bool inviteSignInOpen = false;
  // The running sign-in changed the identity: the sync hold starts when
  // it ends, and then keeps the band's transient errors from showing.
  bool syncHoldPending = false;
  bool syncHold = false;
  int syncHoldErrorEntries = 0;

  // Local band merge (hub_local_band_merge.cpp): the local bands worth
  // moving, whether the user leads a writable cloud band, the inputs of
  // the last computation and its number (only the latest is stored).
  QSet<QString> mergeableLocalBands;
  bool mergeTargetAvailable = false;
  std::optional<QString> mergeStateSignature;
  int mergeStateRuns = 0;
  // Detail pane (hub_detail_ops.cpp): the sync phase last seen, to tell
  // an entry into error.
  SyncPhase lastSyncPhase = SyncPhase::idle;
  // Invite (hub_invite.cpp): the state of the invite section shown, held
  // by the section itself, so that it ends when no section shows.
  std::weak_ptr<InviteSectionState> inviteSection;
  // Backups (hub_backups.cpp): the cloud backup status of the signed-in
  // real account, for the strip's backup line. A fetch whose generation is
  // no longer current changes nothing.
  std::optional<QString> backupStatusUid;
  std::optional<CloudBackupStatus> backupStatus;
  bool backupStatusLoaded = false;
  bool backupStatusFetching = false;
  quint64 backupStatusGeneration = 0;
  std::optional<QDateTime> backupStatusFetchedAt;
  bool backupStatusTimedOut = false;
  // Delete and leave (hub_delete_leave.cpp): the band menu's button, by
  // which the keyboard opens it.
  QPointer<QAbstractButton> bandMenuButton;
  // Account deletion (account_deletion_flow.cpp, account_deletion_banner.cpp):
  // the hub's deletion service (built at first use), the request the banner
  // shows, a status poll runs, and the start-up recovery, which the flow
  // waits for.
  std::shared_ptr<AccountDeletionService> accountDeletion;
  std::optional<AccountDeletionRequest> deletionRequest;
  bool localDataErased = false;
  bool pollingDeletion = false;
  QFuture<void> deletionRestore;
};

// What a detail pane shows, as values: the hub keeps a pane whose look is
// unchanged instead of building it again. The pane's facts, and what its
// section and menu builders read.
struct DetailPaneLook {
  BandDetailPaneFacts pane;
  bool canSetLogo = false;
  bool canRemoveLogo = false;
  bool memberDevice = false;
  bool nonManagerMember = false;
  const RemoteMemberStore* memberStore = nullptr;
  std::optional<QString> ownUid;
  bool bandSyncing = true;
  bool mergeOffered = false;
  bool mergeBlocked = false;
  bool canRename = false;
  bool localOnly = false;
  // The theme colours it was built in.
  std::array<QRgb, 4> ink{};
  friend bool operator==(const DetailPaneLook&, const DetailPaneLook&) = default;
};

// What a body of one layout shows besides its panes: whether the nudge row
// shows and starts a band, and the divider's colour.
struct BodyLook {
  bool nudgeShows = false;
  bool nudgeStarts = false;
  QRgb divider = 0;
  friend bool operator==(const BodyLook&, const BodyLook&) = default;
};

}  // namespace detail

// The bands sorted by lower-case name (stable: equal names keep the
// repository's order), the active band moved first.
QList<Band> bandHubOrder(QList<Band> bands, const std::optional<QString>& activeBandId);
// The band shown: the picked one when present, else the active one, else
// the first; none for an empty list.
std::optional<Band> bandHubSelected(const QList<Band>& bands, const std::optional<QString>& pickedId,
                                    const std::optional<QString>& activeBandId);
// "1 week", "0 weeks", "3 days".
QString bandHubPlural(qint64 count, const QString& noun);

class BandScreen : public QWidget {
  Q_OBJECT
 public:
  // `actions` start the hub's flows that come with later work; an absent
  // one does nothing. `timers` (the system's when null) time the list.
  explicit BandScreen(BandScreenInputs inputs, BandHubActions actions = {}, OneShotTimers* timers = nullptr,
                      QWidget* parent = nullptr);
  ~BandScreen() override;

  const detail::BandScreenState& state() const { return state_; }
  const BandScreenInputs& inputs() const { return inputs_; }
  BandHubRunner& runner() { return runner_; }
  bool busy() const { return runner_.busy(); }
  // The join code handed in by a link; it was taken from the pending code.
  const std::optional<QString>& initialJoinCode() const { return inputs_.pendingJoinCode; }

  std::optional<Band> selectedBand() const;
  bool erasedUpstream(const std::optional<Band>& band) const;
  bool deletedByManager(const std::optional<Band>& band) const;
  bool goneUpstream(const std::optional<Band>& band) const;
  bool isMemberDevice() const;
  std::vector<Command> commands();

  // Sign-in (hub_sign_in.cpp). A step yields the signed-in user of one
  // attempt, moving its cancellation through the phases.
  using SignInStep = std::function<QCoro::Task<AuthUser>(SignInCancellation* cancellation)>;
  // One run; nothing while one runs. Never fails: the failure is shown.
  QCoro::Task<> runSignIn(SignInStep step, bool offerMerge = true, bool recordMarketingConsent = false,
                          QString address = QString());
  QCoro::Task<> signInWithGoogle(bool offerMerge = true);
  QCoro::Task<> signInWithApple(bool offerMerge = true);
  QCoro::Task<> linkGoogle(bool offerMerge);
  QCoro::Task<> linkApple(bool offerMerge);
  // Links when anyone (a guest too) is signed in, else signs in; both
  // without the merge offer. E-mail: nothing, the code already ran.
  QCoro::Task<> runChosenProvider(detail::SignInProvider provider);
  // Cancels the running attempt (not while submitting), else drops a
  // pending code.
  void cancelSignIn();
  void signOut();
  void setMarketingOptIn(bool value);

  // The e-mail code (hub_email_code.cpp). The dialog's answer is the
  // address the code went to.
  QCoro::Task<std::optional<QString>> openEmailCodeDialog(QWidget* context, bool upgrade);
  // Sends a code and makes it the pending one; failures reach the caller.
  QCoro::Task<> sendEmailCode(QString address, bool upgrade);
  void armEmailCodeResendTimer();
  QCoro::Task<> resendEmailCode();
  QCoro::Task<> verifyEmailCode(QString code);
  void cancelEmailCode();
  QCoro::Task<detail::EmailCodeVerdict> verifySignInEmailCode(QString code, QString address, bool upgrade);

  // The guest upgrade chooser (hub_upgrade_chooser.cpp), opened below
  // `context` (the whole hub from a command).
  QCoro::Task<> openUpgradeChooser(QWidget* context, bool offerMerge = true);
  QCoro::Task<std::optional<detail::SignInProvider>> pickSignInProvider(QWidget* context);

  // The own name and the prompt before a band is synced and invited
  // (hub_invite_prompt.cpp).
  QCoro::Task<ResolvedOwnName> resolveOwnName(std::optional<QString> bandId);
  QCoro::Task<std::optional<detail::InviteSignInResult>> promptInviteSignIn(QWidget* context, Band band);

  // The Sign in button's keys: list keys move the band list and take the
  // focus there. True when handled.
  bool handleSignInDoorKey(const QKeyEvent& event);
  FocusNode* signInDoorFocus() const { return signInDoor_; }
  // The strip at the top of the list layouts, or null.
  detail::AccountStrip* accountStrip() const;

  // The list pane now, or null (bandless, progress, detail page).
  BandListPane* listPane() const;
  FocusNode* listFocus() const { return listFocus_; }
  FocusNode* detailFocus() const { return detailFocus_; }
  ScreenShortcuts* shortcuts() const { return shortcuts_; }
  StartOtherBandNudge* nudge() const { return nudge_; }

  void switchTo(Band band);
  void openNarrowDetail();
  void closeNarrowDetail();
  void onRowTap(int index);

  // Local band merge (hub_local_band_merge.cpp). For the detail pane: the
  // band can be merged now ("Merge into a band..."), or it could be but the
  // user leads no writable cloud band (the edit-access caption).
  bool mergeOffered(const Band& band) const;
  bool mergeBlocked(const Band& band) const;
  // Recomputes both after the frame, when the uid, the bands or the
  // unsynced set changed since the last time (always when forced).
  void refreshMergeState(bool force = false);
  // The merge sheet for `localBand` (none: the first local band worth
  // moving), when there is an offer and, with `onlyIfUnanswered`, the user
  // has not answered it before. Never fails for a failed merge.
  QCoro::Task<> offerMerge(bool onlyIfUnanswered, std::optional<Band> localBand);
  // After a sign-in or a join: the offer, once per local band and user.
  QCoro::Task<> offerMergeAfterExplicitAction();
  // The pane's merge action: the offer whatever was answered; the focus
  // then goes back to the list.
  QCoro::Task<> mergeBand(Band band);
  void startMergeBand(const Band& band);

  // Band logos (band_logo_actions.cpp). The pane's logo tile offers set
  // and remove only while these hold; both are tested again on the run.
  bool canSetLogo(const Band& band) const;
  bool canRemoveLogo(const Band& band) const;
  void setBandLogo(const Band& band);
  void removeBandLogo(const Band& band);
  QCoro::Task<> runSetBandLogo(Band band);
  QCoro::Task<> runRemoveBandLogo(Band band);
  // Detail pane (hub_detail_ops.cpp). Re-syncs the selected band when it
  // is the current cloud band: an attended pass while the launch guard is
  // paused, else the sync handler's run; each told for 4 s.
  void reSync();
  bool canReSync(const Band& band) const;
  // The member operations run through the action runner; each result is
  // false when it failed, the runner was busy or the hub went.
  QCoro::Task<bool> toggleContributor(Band band, BandMemberInfo member, bool makeContributor);
  // Asks first; a confirmed removal returns the focus to the band list.
  QCoro::Task<> removeMember(Band band, BandMemberInfo member);
  // False without a member store, and no message.
  QCoro::Task<bool> renameOwnName(Band band, QString name);
  // The sync hold's ceiling: (re)started, or stopped and forgotten.
  void armSyncHoldCeiling();
  void cancelSyncHoldCeiling();
  // Create, join and rename (hub_band_prompts.cpp). Each gives the focus
  // back to the band list on every way out.
  QCoro::Task<> newBand();
  // Opens the join dialog with `initialCode` filled in; a join failure
  // stays in the dialog.
  QCoro::Task<> joinBand(QString initialCode = QString());
  // The "Rejoin" card of `band`: the join dialog with no code filled in,
  // since the band's code may have been rotated meanwhile.
  void rejoin(const Band& band);
  // A local-only band always; a cloud band only for its manager while its
  // membership is not lost.
  bool canRename(const std::optional<Band>& band) const;
  QCoro::Task<> renameSelectedBand();
  QCoro::Task<> renameBand(Band band);
  // Remembers `name` as the user's name in the band and in general; an
  // empty or e-mail-like name is not remembered.
  QCoro::Task<> persistOwnName(QString bandId, QString name);
  // Invite (hub_invite.cpp). Each does nothing when its band does not
  // qualify: no band selected, a device-local band (copy, share, rotate),
  // sync switched off, access not carried over, deleted by its manager,
  // and for rotate a member who is not the manager.
  // "Sync & invite...": a device-local band goes to the cloud first; a
  // cloud band only brings its section into view.
  void invite();
  // Takes a device-local band to the cloud under the user's account, then
  // reveals its invite section; never while an invite flow runs.
  QCoro::Task<> inviteYourBand(Band band);
  void completeSyncAndInvite();
  // Opens the narrow detail page and, a frame later, scrolls the detail
  // pane's section to the top of its view.
  void revealInvite();
  QCoro::Task<> shareInvite();
  void copyCode();
  // Asks first; the new code shows once the band row reports it.
  QCoro::Task<> rotateCode();
  // Sync switched off, access not carried over, or deleted by its manager.
  bool membershipLost(const Band& band) const;
  // The detail pane's invite section and Sync & invite door for `band`.
  QWidget* buildInviteSection(const Band& band);
  QWidget* buildGatedInviteDoor(const Band& band);
  // Backups (hub_backups.cpp). The file backup and restore show their
  // results in the window's message area, and never fail.
  QCoro::Task<> backupLibrary();
  QCoro::Task<> restoreLibrary();
  QCoro::Task<> openCloudBackup();
  // Follows a change of the signed-in user: a real account's status is
  // fetched, anyone else's line is cleared.
  void maybeRefreshBackupStatus(const std::optional<AuthUser>& user);
  QCoro::Task<> refreshBackupStatus(QString uid);
  void armBackupStatusTimeoutTimer(const QString& uid, const QDateTime& start);
  // Delete and leave, the band's menu and the access cards
  // (hub_delete_leave.cpp). Each removal asks twice and gives the focus
  // back to the band list on every way out.
  QCoro::Task<> deleteOrLeaveSelectedBand();
  QCoro::Task<> deleteLocalBand(Band band);
  QCoro::Task<> leaveBand(Band band);
  QCoro::Task<> deleteServerBand(Band band);
  // Opens the band's menu from the keyboard while it is on screen.
  void showManageMenu();
  // The band's menu for the pane's header; `hooks` are the pane's logo
  // and re-sync actions.
  QWidget* buildManageMenu(const Band& band, BandManageMenuHooks hooks = {});
  // Rejoining opens `rejoin` for the band (none: the join dialog).
  QWidget* buildRejoinSection(const Band& band, std::function<void(const Band&)> rejoin = {});
  QWidget* buildContributorPrompt(const Band& band);
  // Account deletion (account_deletion_flow.cpp): the whole flow from the
  // account menu, nothing while a banner shows; dialogs open over
  // `context`. Never fails: a failure is shown.
  QCoro::Task<> deleteAccount(QWidget* context);
  // A fresh proof that the signed-in user owns the account; none when
  // cancelled or another account's proof came. Other failures reach the
  // caller.
  QCoro::Task<std::optional<ReauthResult>> reauthenticateForDeletion(QWidget* context, bool forceChallenge = false);
  // Submits, with one forced proof and one more post when the server asks
  // for it; the accepted request, or none. The cloud work is resumed after
  // every failure.
  QCoro::Task<std::optional<AccountDeletionRequest>> submitDeletionWithReauthRetry(
      QWidget* context, std::shared_ptr<AccountDeletionService> service, AccountDeletionRequest request);
  // The waiting state of a re-authentication: a new attempt in phase
  // resolving, held by the caller too (the auth service may still use it
  // after the wait ended). End: whether one was shown.
  std::shared_ptr<SignInCancellation> beginReauthWait();
  bool endReauthWait();
  QCoro::Task<> stopCloudBindingsForDeletion();
  void resumeCloudBindingsAfterFailedDeletion();
  // The hub's deletion service; StateError without a band service.
  std::shared_ptr<AccountDeletionService> accountDeletionService();

  // The deletion banner and recovery (account_deletion_banner.cpp).
  // Shows `request` in the banner and follows its status.
  void showDeletionRequest(AccountDeletionRequest request);
  void dismissDeletionBanner(AccountDeletionRequest request);
  QCoro::Task<> eraseLocalData();
  QCoro::Task<> pollDeletionStatus();
  // The start-up recovery, after `cloudBootstrap`.
  QCoro::Task<> restoreDeletionRequest(QCoro::Task<> cloudBootstrap);
  // Drops a banner of another account than `user`'s.
  void maybeClearStaleDeletionBanner(const std::optional<AuthUser>& user);
  // The banner shown, or null.
  AccountDeletionBanner* deletionBanner() const;
  // The actions as the hub wired them.
  const BandHubActions& actions() const { return actions_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void afterFrame(std::function<void(BandScreen&)> step);
  void bandsArrived(const QList<Band>& bands);
  void watchMembershipsOf(const std::optional<Band>& band);
  void membershipsArrived(const QList<Membership>& memberships);
  void rememberOwnRow();
  void onActiveBandChanged();
  void relayout();
  void rebuild();
  void rebuildTopBar();
  // The layout the body should have now.
  QString bodyLayout() const;
  void rebuildBody();
  // A body of the layout and nudge row it was built with takes the new
  // state in place; false when it must be built anew.
  bool refreshBodyInPlace();
  detail::BodyLook bodyLook();
  QWidget* buildProgress();
  QWidget* buildBandless();
  QWidget* buildListPane();
  QWidget* buildTwoPane();
  QWidget* buildNarrow();
  QWidget* buildDetailPane(const Band& band);
  QWidget* buildDetailPage(const Band& band);
  void refreshDetailPane();
  void pick(int index);
  BandRowFacts rowFactsOf(const Band& band) const;
  BandHubCommandFacts commandFacts() const;
  void registerShortcuts();
  void restoreListFocus();
  void syncListSelectionToSelectedBand();
  bool detailPageShows() const;
  QCoro::Task<> switchToBand(Band band);
  QCoro::Task<> joinFromLink(QString code);
  void stopReferenceAudio();
  QCoro::Task<> startCloudBootstrap();
  // The body with the nudge row under it when the nudge shows.
  QWidget* withNudge(QWidget* body);
  // The narrow layout gives the whole hub to the strip.
  bool stripOwnsHub() const;
  // Redraws what the sign-in state shows; the whole hub only when the
  // narrow layout gives itself to the strip or takes itself back.
  void refreshSignIn();
  // Esc and back cancel the sign-in (a run, or a pending code).
  bool signInCancels() const;
  void wireSignInActions();
  QCoro::Task<> openEmailPreferences();
  void refreshAccountStrip();
  // `address`: the e-mail a code went to, kept out of the details.
  void recordSignInFailure(std::exception_ptr failure, const QString& address);
  void startSyncHold();
  // Local band merge (hub_local_band_merge.cpp).
  void wireMergeActions();
  QCoro::Task<> computeMergeState(int run, std::optional<QString> uid, QList<Band> bands);
  // Band logos (band_logo_actions.cpp): local-only as the band manager
  // tells it.
  bool logoBandLocalOnly(const Band& band) const;
  // Invite (hub_invite.cpp).
  void wireInviteActions();
  // The selected band when the code may be copied, shared or rotated.
  std::optional<Band> invitableBand() const;
  QCoro::Task<> syncAndInvite(Band band);

  BandScreenInputs inputs_;
  BandHubActions actions_;
  OneShotTimers* timers_;
  detail::BandScreenState state_;
  BandHubRunner runner_;
  FocusNode* listFocus_;
  FocusNode* detailFocus_;
  FocusNode* signInDoor_;
  StartOtherBandNudge* nudge_;
  QWidget* content_ = nullptr;
  QWidget* topBar_ = nullptr;
  QWidget* bodyHost_ = nullptr;
  ScreenShortcuts* shortcuts_ = nullptr;
  QPointer<BandListPane> listPane_;
  // "Delete account" runs the hub's own flow, not an action handed in.
  bool ownsDeletionFlow_ = false;
  // The pane of the body being replaced, until the new body takes it over.
  QPointer<BandListPane> keptPane_;
  // The two-pane layout's detail side, refilled when the pick changes.
  QPointer<QWidget> detailHost_;
  // Picks that the list reports while the hub builds it are its own.
  bool buildingPane_ = false;
  QObject* membershipsOwner_ = nullptr;
  // What the body was built for, so a resize within one layout keeps it.
  std::optional<QString> builtLayout_;
  // Above the body in the list layouts; kept across rebuilds, so that a
  // typed code and the focus stay.
  QWidget* stripHost_ = nullptr;
  detail::AccountStrip* strip_ = nullptr;
  std::unique_ptr<OneShotTimer> emailCodeResendTimer_;
  std::unique_ptr<OneShotTimer> syncHoldTimer_;

  // Detail pane (hub_detail_ops.cpp).
  void watchDetailSources();
  void onSyncStatusChanged();
  BandDetailPaneInputs detailPaneInputs(const Band& band);
  detail::DetailPaneLook detailPaneLook(const BandDetailPaneInputs& inputs);
  // The pane shown last, whose counts and scroll a rebuild for the same
  // band keeps, and the look it was built for.
  QPointer<BandDetailPane> detailPane_;
  std::optional<detail::DetailPaneLook> detailLook_;
  // The look of the body shown besides its panes.
  std::optional<detail::BodyLook> builtBody_;
  // Create, join and rename (hub_band_prompts.cpp).
  void wirePromptActions();
  // Tells the tour that the start-or-join step was used, then finds the
  // name to offer, confirmed or not.
  QCoro::Task<QString> offeredOwnName();
  // The join dialog's action: none once joined, else the text it shows.
  QCoro::Task<std::optional<QString>> submitJoin(QString code, QString name);
  // Backups (hub_backups.cpp).
  void wireBackupActions();
  void redrawBackupLine();
  void refreshBackupStatusOnResume();
  OneShotTimers& backupTimers() const;
  std::unique_ptr<OneShotTimer> backupStatusTimeoutTimer_;
  // Delete and leave (hub_delete_leave.cpp).
  void wireManageActions();
  bool memberDeviceOf(const Band& band) const;
  void showShortMessage(const QString& text);
  // Account deletion (account_deletion_flow.cpp, account_deletion_banner.cpp).
  void wireDeletionActions();
  QCoro::Task<> runAccountDeletion(QPointer<QWidget> context);
  // Starts the recovery of a stored request after the cloud bootstrap.
  void startDeletionRestore(QCoro::Task<> cloudBootstrap);
  QWidget* buildDeletionBannerHost();
  void refreshDeletionBanner();
  std::shared_ptr<SignInCancellation> reauthWait_;
  QMetaObject::Connection reauthPhases_;
  // The cloud work is quiesced for a deletion; shared with the stop hook.
  std::shared_ptr<bool> deletionQuiesced_ = std::make_shared<bool>(false);
  QWidget* deletionBannerHost_ = nullptr;
  QPointer<AccountDeletionBanner> deletionBanner_;
};

}  // namespace qv
