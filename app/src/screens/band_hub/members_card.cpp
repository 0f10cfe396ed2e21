/*
 * Shows a band's members in a collapsible card that follows live data. New inputs pass through
 * setInputs, which renews only the subscriptions whose band or source changed and then calls
 * rebuild; stream deliveries, sort changes and collapse changes end in rebuild too. The card, its
 * header and the "Show all" button are made anew each time, while the member list is built once
 * and moved from card to card. Members must be resolved before the latest change, which is watched
 * only while a roster subscription exists.
 */
#include "screens/band_hub/members_card.h"

#include "core/stream.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "screens/band_hub/latest_content_change.h"
#include "screens/band_hub/member_sorts.h"
#include "sync/active_sync_controller.h"
#include "sync/remote/remote_entity_store.h"
#include "ui/library/retire_widget.h"
#include "ui/sort_mark.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/section_card.h"
#include "ui/widgets/text_button.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

constexpr int kHeaderControl = 26;

// A flat square button around the sort mark.
QPushButton* sortControl() {
  auto* button = new QPushButton;
  button->setObjectName(u"members-sort"_s);
  button->setFlat(true);
  button->setFixedSize(kHeaderControl, kHeaderControl);
  button->setCursor(Qt::PointingHandCursor);
  auto* fill = new QHBoxLayout(button);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(new SortMark(kHeaderControl), 0, Qt::AlignCenter);
  return button;
}

}  // namespace

MembersCard::MembersCard(MembersCardInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), sorts_(memberSorts()) {
  setObjectName(u"members-card"_s);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // The by-value parameter takes the contents of inputs_ first and setInputs then moves them back,
  // so construction and later updates share one path.
  setInputs(std::move(inputs_));
}

MembersCard::~MembersCard() = default;

void MembersCard::setInputs(MembersCardInputs inputs) {
  inputs_ = std::move(inputs);
  // This reset comes before resolveMembers, because the first non-empty roster of the new band
  // fills collapsed_ only while it is unset.
  if (inputs_.bandId != shownBandId_) {
    shownBandId_ = inputs_.bandId;
    collapsed_.reset();
    sorts_ = SortCycler<BandMemberInfo>(memberSorts());
  }
  followActiveSync();
  resolveMembers();
  resolveLatestChange();
  rebuild();
}

void MembersCard::followActiveSync() {
  if (watchedSync_ == inputs_.activeSync) return;
  // The old controller is disconnected first, so that its signals can no longer drop the roster
  // subscription.
  disconnect(syncConnection_);
  watchedSync_ = inputs_.activeSync;
  if (!watchedSync_) return;
  syncConnection_ = connect(watchedSync_.get(), &ActiveSyncController::changed, this, [this] {
    if (!watchedSync_ || watchedSync_->changedBandId() != inputs_.bandId) return;
    // Clearing the subscription and its keys defeats the early return in resolveMembers, which
    // then subscribes again for the same band and store.
    membersSubscription_.reset();
    membersBandId_.reset();
    membersStore_.reset();
    resolveMembers();
    rebuild();
  });
}

void MembersCard::dropCaches() {
  membersSubscription_.reset();
  membersBandId_.reset();
  membersStore_.reset();
  latestSubscription_.reset();
  latestBandId_.reset();
  latestRepositories_.reset();
  latestChange_.reset();
  latestChangeLive_ = false;
  // The signal goes out only if there was a roster to lose, so repeated calls while signed out
  // stay silent. The caller does the rebuild.
  if (roster_) {
    roster_.reset();
    Q_EMIT rosterChanged();
  }
}

void MembersCard::resolveMembers() {
  // Once a uid has been seen, a missing uid means the user signed out, and the caches are dropped.
  // Before that, a missing uid does not stop the roster from being watched.
  if (inputs_.ownUid) signedInLatch_ = true;
  if (!inputs_.memberStore || (signedInLatch_ && !inputs_.ownUid)) {
    dropCaches();
    return;
  }
  if (membersSubscription_ && membersBandId_ == inputs_.bandId && membersStore_ == inputs_.memberStore) return;
  membersBandId_ = inputs_.bandId;
  membersStore_ = inputs_.memberStore;
  const bool hadRoster = roster_.has_value();
  // The old roster is cleared before the new stream is listened to, so members of the previous
  // band or store are not shown as the new one's.
  roster_.reset();
  if (hadRoster) Q_EMIT rosterChanged();
  QPointer<MembersCard> self(this);
  membersSubscription_ = std::make_unique<Subscription>(
      membersStore_->watchMembers(inputs_.bandId).listen([self](const QList<BandMemberInfo>& members) {
        if (!self) return;
        // Only the first non-empty delivery picks the initial state. With a limit of 11, a first
        // roster of 12 starts collapsed; one of 5 starts expanded and stays so if it later grows
        // to 12, and a choice the user made is not overridden.
        if (!self->collapsed_ && !members.isEmpty()) self->collapsed_ = members.size() > kMemberListCollapseAbove;
        self->roster_ = members;
        self->rebuild();
        Q_EMIT self->rosterChanged();
      }));
}

void MembersCard::resolveLatestChange() {
  // Without a roster subscription dropCaches has already cleared the latest change, so there is
  // nothing to watch.
  if (!membersSubscription_ || !inputs_.repositories) return;
  if (latestSubscription_ && latestBandId_ == inputs_.bandId && latestRepositories_ == inputs_.repositories) return;
  latestBandId_ = inputs_.bandId;
  latestRepositories_ = inputs_.repositories;
  latestChange_.reset();
  latestChangeLive_ = false;
  QPointer<MembersCard> self(this);
  latestSubscription_ = std::make_unique<Subscription>(latestContentChange(*latestRepositories_, inputs_.bandId)
                                                           .listen(
                                                               [self](const std::optional<QDateTime>& latest) {
                                                                 if (!self) return;
                                                                 self->latestChange_ = latest;
                                                                 self->latestChangeLive_ = true;
                                                                 self->rebuild();
                                                               },
                                                               [self](std::exception_ptr) {
                                                                 if (!self) return;
                                                                 // After a stream error the last known time stays in
                                                                 // latestChange_, but it is passed on as no longer
                                                                 // live.
                                                                 self->latestChangeLive_ = false;
                                                                 self->rebuild();
                                                               }));
}

void MembersCard::cycleSort() {
  sorts_.cycle();
  rebuild();
}

void MembersCard::setCollapsedState(bool collapsed) {
  collapsed_ = collapsed;
  rebuild();
}

void MembersCard::rebuild() {
  const bool known = roster_ && !roster_->isEmpty();
  const bool large = known && roster_->size() > kMemberListCollapseAbove;
  // A roster at or below the limit is shown in full whatever collapsed_ holds; the stored choice
  // applies again if the roster grows past the limit.
  const bool collapsed = large && collapsed_.value_or(false);
  MemberListInputs listInputs{.canManage = inputs_.canManage,
                              .callbacks = inputs_.callbacks,
                              .latestChange = latestChange_,
                              .latestChangeLive = latestChangeLive_,
                              .syncStatus = inputs_.syncStatus,
                              .ownUid = inputs_.ownUid,
                              .bandSyncing = inputs_.bandSyncing};
  if (roster_) listInputs.members = displayMembers(*roster_, inputs_.ownUid, sorts_.current(), collapsed);

  QWidget* body = nullptr;
  if (!list_) {
    body = new QWidget;
    body->setObjectName(u"members-card-body"_s);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    list_ = new MemberList(std::move(listInputs));
    column->addWidget(list_);
  } else {
    // The list's parent is the body made on the first pass, so the list and its layout carry over
    // to the new card.
    body = list_->parentWidget();
    list_->setInputs(std::move(listInputs));
  }
  // This rebuild may have been started by a click on this very button, so it goes through
  // retireWidget. A new one is made because the count in its label can change.
  retireWidget(showAll_);
  showAll_ = nullptr;
  if (collapsed) {
    showAll_ = new TextButton(u"Show all "_s + QString::number(roster_->size()));
    showAll_->setObjectName(u"members-show-all"_s);
    connect(showAll_, &QAbstractButton::clicked, this, [this] { setCollapsedState(false); });
    static_cast<QVBoxLayout*>(body->layout())->addWidget(showAll_, 0, Qt::AlignLeft);
  }

  const QString title = known ? u"Members ("_s + QString::number(roster_->size()) + u")"_s : u"Members"_s;
  auto* header = new QWidget;
  auto* controls = new QHBoxLayout(header);
  controls->setContentsMargins(0, 0, 0, 0);
  controls->setSpacing(2);
  if (large) {
    QPushButton* sort = sortControl();
    // The tooltip names the sort that a click switches to, not the current one; cycling rebuilds
    // the header and so renews the text.
    setShortcutTooltip(sort, {.message = u"Sort by "_s + sorts_.next().label});
    connect(sort, &QAbstractButton::clicked, this, [this] { cycleSort(); });
    sortButton_ = sort;
    controls->addWidget(sort);
  }
  auto* help = new IconButton(ViewIcon::helpOutline, 18, 4, themeForPainting(this).scheme.onSurfaceVariant);
  help->setObjectName(u"members-help"_s);
  setShortcutTooltip(help, {.message = u"Band roles and permissions (opens the user guide)"_s});
  connect(help, &QAbstractButton::clicked, this, [this] {
    if (inputs_.openRolesHelp) inputs_.openRolesHelp();
  });
  controls->addWidget(help);
  controls->addStretch(1);

  SectionCardOptions options;
  options.title = title;
  options.headerView = header;
  if (large) {
    options.collapsed = collapsed;
    options.onToggle = [this](bool next) { setCollapsedState(next); };
    options.toggleLabel = u"Members"_s;
  }
  // Focus is read before the old card is retired, so that toggling the section from the keyboard
  // leaves the focus on the new header.
  const bool hadFocus = card_ && card_->header()->hasFocus();
  // The body must leave the old card first; as its child it would be destroyed together with it,
  // and list_ would dangle.
  body->setParent(nullptr);
  retireWidget(card_);
  card_ = new SectionCard(std::move(options), body);
  card_->setObjectName(u"members-section-card"_s);
  layout()->addWidget(card_);
  if (hadFocus) card_->header()->setFocus(Qt::OtherFocusReason);
}

}  // namespace qv
