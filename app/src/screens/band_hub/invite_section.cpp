/*
 * Builds the cards of the invite section and keeps the state that lives on when the section is
 * rebuilt. New inputs pass through the state's take(), which starts, keeps or drops the watches on
 * the roster and on the band's latest content change. Each delivery is stored in the state and
 * announced by changed(), on which the section redraws its Members card and, if the roster
 * differs, its Activity card. Clicks on sort and collapse go the same way: they alter the state,
 * and the redraw follows from the signal. The Invite card is built once, and later only its
 * controls move as the width changes.
 */
#include "screens/band_hub/invite_section.h"

#include "band/join_links.h"
#include "core/background_task.h"
#include "core/stream.h"
#include "db/exit_guard.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "screens/band_hub/band_code_qr.h"
#include "screens/band_hub/latest_content_change.h"
#include "sync/active_sync_controller.h"
#include "sync/remote/remote_entity_store.h"
#include "ui/foundation/plain_text.h"
#include "ui/open_docs_link.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/section_card.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/text_look.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace qv {

namespace {

constexpr int kCardGap = 12;
constexpr int kHeaderControlIcon = 18;
constexpr int kHeaderControlPadding = 4;
constexpr int kCodeControlIcon = 18;
// 18 + 2 × 13: at least 44 square.
constexpr int kCodeControlPadding = 13;
const QString kRolesGuidePath = QStringLiteral("/user-guide/band-roles/");

// The band code: one line, scaled down to the width it is given, never up.
class FittedCode : public QWidget {
 public:
  // Painting and size hint both measure with this one font; the scale in paintEvent() would be off
  // if they differed.
  FittedCode(QString code, QFont font, QColor color) : code_(std::move(code)), font_(std::move(font)), color_(color) {
    setObjectName(QStringLiteral("band-invite-code"));
    setAccessibleName(code_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }
  const QString& code() const { return code_; }
  QSize sizeHint() const override {
    const QFontMetricsF metrics(font_);
    return QSize(qCeil(metrics.horizontalAdvance(code_)), qCeil(metrics.height()));
  }
  // A minimum width of 1 lets the layout squeeze the code below its natural width, which is what
  // makes the scaling in paintEvent() take effect. The height stays that of the unscaled line.
  QSize minimumSizeHint() const override { return QSize(1, sizeHint().height()); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QSize natural = sizeHint();
    // A code 200 wide in a widget of 150 gets the scale 0.75; in a widget of 300 the scale stays
    // 1.0.
    const qreal scale = natural.width() > width() ? qreal(width()) / natural.width() : 1.0;
    painter.setFont(font_);
    painter.setPen(color_);
    const qreal baseline = QFontMetricsF(font_).ascent();
    // Scaled about the top left, then centred in the line's height.
    painter.translate(0, (height() - natural.height() * scale) / 2);
    // Scaling comes after the translation, so the offset above counts in widget pixels and is not
    // scaled itself.
    painter.scale(scale, scale);
    painter.drawText(QPointF(0, baseline), code_);
  }

 private:
  QString code_;
  QFont font_;
  QColor color_;
};

// Tells its owner its width whenever it changes.
class WidthWatch : public QWidget {
 public:
  explicit WidthWatch(std::function<void(int width)> changed) : changed_(std::move(changed)) {}

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // A change of height alone is not reported.
    if (event->size().width() != event->oldSize().width()) changed_(event->size().width());
  }

 private:
  std::function<void(int)> changed_;
};

IconButton* codeControl(ViewIcon icon, const QString& name, const QString& tooltip, const QString& key,
                        const std::function<void()>& run, const QColor& color) {
  auto* button = new IconButton(icon, kCodeControlIcon, kCodeControlPadding, color);
  button->setObjectName(name);
  button->setAccessibleName(tooltip);
  setShortcutTooltip(button, {.message = tooltip, .shortcut = key});
  // The button is also the context object, so the connection ends with it. The handler is held by
  // value and may be empty, in which case a click does nothing.
  QObject::connect(button, &QAbstractButton::clicked, button, [run] {
    if (run) run();
  });
  return button;
}

QLabel* inviteCaption(const QString& text, const AppTheme& theme, qreal letterSpacing = 0) {
  QLabel* label = plainLabel(text);
  applyTextStyle(label, TextStyle{.size = 12, .letterSpacing = letterSpacing, .color = theme.scheme.onSurfaceVariant});
  return label;
}

QCoro::Task<> openRolesGuide(QWidget* context) {
  QCoro::Task<bool> opening = openDocsLink(context, kRolesGuidePath);
  co_await std::move(opening);
}

}  // namespace

// Eleven members are shown in full even when `collapsed` is true. With twelve, a leader L and an
// own member M, the collapsed list is L, M; the open one is L, M and the other ten. With no leader
// and no own member in a long list, the collapsed result is empty.
QList<BandMemberInfo> inviteDisplayMembers(const QList<BandMemberInfo>& members, const std::optional<QString>& ownUid,
                                           bool collapsed, const LibrarySort<BandMemberInfo>* sort) {
  QList<BandMemberInfo> pinned;
  // The search stops at the first match; a further member with this role stays among the others.
  const auto leader =
      std::find_if(members.begin(), members.end(), [](const BandMemberInfo& m) { return m.role == u"leader"; });
  if (leader != members.end()) pinned << *leader;
  if (ownUid) {
    const auto own =
        std::find_if(members.begin(), members.end(), [&](const BandMemberInfo& m) { return m.key == *ownUid; });
    // A user who leads the band is pinned once, as the leader.
    if (own != members.end() && (leader == members.end() || own->key != leader->key)) pinned << *own;
  }
  const bool longList = members.size() > kInviteRosterShortList;
  if (longList && collapsed) return pinned;
  std::vector<BandMemberInfo> rest;
  for (const BandMemberInfo& member : members) {
    const bool isPinned =
        std::any_of(pinned.begin(), pinned.end(), [&](const BandMemberInfo& p) { return p.key == member.key; });
    if (!isPinned) rest.push_back(member);
  }
  // Sorting covers the rest alone, so the pinned members keep the top places whatever the sort
  // says.
  if (longList && sort) sort->sortInPlace(rest);
  QList<BandMemberInfo> shown = pinned;
  for (BandMemberInfo& member : rest) shown << std::move(member);
  return shown;
}

namespace detail {

InviteSectionState::InviteSectionState() = default;
// The signal is cut before the members that its handler touches are destroyed.
InviteSectionState::~InviteSectionState() { QObject::disconnect(activeSyncConnection_); }

// The order matters: the band is settled first because both watches compare against it, `ownUid_`
// is set before resolveRoster() reads it, and the content watch comes last because it runs only
// while a roster is watched.
void InviteSectionState::take(const InviteSectionInputs& inputs) {
  // On the first call `bandId_` is empty and differs from any id, so this branch also sets up a
  // new state.
  if (bandId_ != inputs.band.id) {
    bandId_ = inputs.band.id;
    collapsed_.reset();
    sorts_.reset();
    roster_.reset();
    // Forgetting the two bodies keeps views made for the old band from being handed to the
    // builders as `previous`.
    activityView_ = nullptr;
    memberListView_ = nullptr;
  }
  // The sorts are taken once per band; later inputs leave them alone, so the place in the cycle
  // survives a rebuild.
  if (!sorts_ && !inputs.memberSorts.empty()) sorts_.emplace(inputs.memberSorts);
  if (activeSync_ != inputs.activeSync.get()) {
    // The old connection must go before the new one is stored, as its handle is overwritten below.
    QObject::disconnect(activeSyncConnection_);
    activeSync_ = inputs.activeSync.get();
    if (activeSync_)
      activeSyncConnection_ =
          connect(activeSync_, &ActiveSyncController::changed, this, [this] { onActiveSyncChanged(); });
  }
  ownUid_ = inputs.ownUid;
  resolveRoster(inputs.memberStore);
  if (watchingRoster())
    resolveLatestChange(inputs.repositories);
  else
    dropLatestChange();
}

void InviteSectionState::resolveRoster(const std::shared_ptr<RemoteMemberStore>& store) {
  // The latch tells "signed out" from "no user id so far". With a store and no id the roster is
  // watched; once an id has been seen, a later call without one drops the roster.
  if (ownUid_) signedInLatch_ = true;
  // Signed out on the hub: nothing of the old account's roster stays.
  if (!store || (signedInLatch_ && !ownUid_)) {
    dropRoster();
    return;
  }
  // The watch in place already serves this band and store, so a plain rebuild of the pane does not
  // listen again.
  if (memberBandId_ == bandId_ && memberStore_ == store) return;
  memberBandId_ = bandId_;
  memberStore_ = store;
  // The callbacks hold a guarded pointer, since they could run after the state is gone; each
  // checks it before touching a member.
  const QPointer<InviteSectionState> self(this);
  members_ = std::make_unique<Subscription>(store->watchMembers(*bandId_).listen(
      [self](const QList<BandMemberInfo>& members) {
        if (!self) return;
        // The first list with members decides the collapse: twelve start collapsed, eleven do not.
        // Later lists leave the flag as it is, so the user's choice is not overruled, and an empty
        // list leaves it undecided.
        if (!members.isEmpty() && !self->collapsed_) self->collapsed_ = members.size() > kInviteRosterShortList;
        self->roster_ = members;
        Q_EMIT self->changed();
      },
      [self](std::exception_ptr error) {
        reportWatchStreamError(error);
        if (!self) return;
        self->roster_.reset();
        Q_EMIT self->changed();
      }));
}

void InviteSectionState::resolveLatestChange(const std::shared_ptr<const Repositories>& repositories) {
  if (!repositories) {
    dropLatestChange();
    return;
  }
  if (latestBandId_ == bandId_ && latestRepositories_ == repositories) return;
  // Clears the time of the watch before, so that one band's latest change is never shown for
  // another while the new watch has not answered.
  dropLatestChange();
  latestBandId_ = bandId_;
  latestRepositories_ = repositories;
  const QPointer<InviteSectionState> self(this);
  latest_ = std::make_unique<Subscription>(
      abandonWatchOnExit(QStringLiteral("band hub content change watch"), latestContentChange(repositories, *bandId_))
          .listen(
              [self](const std::optional<QDateTime>& latest) {
                if (!self) return;
                self->latestChange_ = latest;
                self->latestChangeLive_ = true;
                Q_EMIT self->changed();
              },
              [self](std::exception_ptr error) {
                reportWatchStreamError(error);
                if (!self) return;
                // The last known time is kept and merely marked as no longer live.
                self->latestChangeLive_ = false;
                Q_EMIT self->changed();
              }));
}

// The collapse flag is left alone, so it still holds if a roster returns for the same band. No
// signal is sent from here; within take() the new section draws its cards right afterwards.
void InviteSectionState::dropRoster() {
  members_.reset();
  memberBandId_.reset();
  memberStore_.reset();
  roster_.reset();
}

void InviteSectionState::dropLatestChange() {
  latest_.reset();
  latestBandId_.reset();
  latestRepositories_.reset();
  latestChange_.reset();
  latestChangeLive_ = false;
}

void InviteSectionState::onActiveSyncChanged() {
  // A change that names another band, or one that comes while no store is watched, has nothing to
  // refresh here.
  if (!activeSync_ || !bandId_ || activeSync_->changedBandId() != bandId_ || !memberStore_) return;
  // This band's roster was invalidated: the same store is watched afresh,
  // and the roster shown stays until the new watch answers.
  const std::shared_ptr<RemoteMemberStore> store = std::exchange(memberStore_, nullptr);
  // The emptied `memberStore_` makes the check for an unchanged band and store in resolveRoster()
  // fail, so it listens again. The local pointer holds the store until then.
  members_.reset();
  memberBandId_.reset();
  resolveRoster(store);
}

void InviteSectionState::setCollapsed(bool collapsed) {
  // An undecided flag equals neither true nor false, so the first explicit choice counts as a
  // change and is announced.
  if (collapsed_ == collapsed) return;
  collapsed_ = collapsed;
  Q_EMIT changed();
}

const LibrarySort<BandMemberInfo>* InviteSectionState::currentSort() const {
  return sorts_ ? &sorts_->current() : nullptr;
}

const LibrarySort<BandMemberInfo>* InviteSectionState::nextSort() const { return sorts_ ? &sorts_->next() : nullptr; }

// The new order becomes visible through changed(): the section redraws and asks currentSort()
// again.
void InviteSectionState::cycleSort() {
  if (!sorts_) return;
  sorts_->cycle();
  Q_EMIT changed();
}

}  // namespace detail

InviteSection::InviteSection(InviteSectionInputs inputs, std::shared_ptr<detail::InviteSectionState> state,
                             QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), state_(std::move(state)) {
  setObjectName(QStringLiteral("band-invite-section"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(kCardGap);
  // Only the newest section follows the state; the one it replaces is on
  // its way out.
  disconnect(state_.get(), &detail::InviteSectionState::changed, nullptr, nullptr);
  // take() runs while no section is connected, so a list delivered during the call cannot redraw
  // cards that are not built yet. The refreshCards() at the end draws whatever the state holds by
  // then.
  state_->take(inputs_);
  SectionCardOptions inviteOptions;
  inviteOptions.title = QStringLiteral("Invite");
  auto* invite = new SectionCard(std::move(inviteOptions), buildInviteCard());
  invite->setObjectName(QStringLiteral("band-invite-card"));
  column_->addWidget(invite);
  connect(state_.get(), &detail::InviteSectionState::changed, this, [this] { refreshCards(); });
  refreshCards();
}

// Called once from the constructor. It fills the pointers that placeControls() works with, and so
// must finish creating them before the first placement.
QWidget* InviteSection::buildInviteCard() {
  const AppTheme& theme = themeForPainting(this);
  // The callback reads the code line, the card column and the controls, which are set further
  // down; none of them may be null when the card is first resized.
  auto* card = new WidthWatch([this](int) { placeControls(); });
  inviteCard_ = card;
  cardColumn_ = new QVBoxLayout(card);
  cardColumn_->setContentsMargins(0, 0, 0, 0);
  cardColumn_->setSpacing(0);

  codeRow_ = new QWidget;
  codeRow_->setObjectName(QStringLiteral("band-invite-code-row"));
  auto* row = new QHBoxLayout(codeRow_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);
  auto* cluster = new QWidget;
  auto* codeColumn = new QVBoxLayout(cluster);
  codeColumn->setContentsMargins(0, 0, 0, 0);
  codeColumn->setSpacing(0);
  codeColumn->addWidget(inviteCaption(QStringLiteral("Band code"), theme, 1.2));
  auto* codeLine = new QWidget;
  codeLine_ = new QHBoxLayout(codeLine);
  QHBoxLayout* line = codeLine_;
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(4);
  TextStyle codeStyle = theme.text.headlineLarge;
  codeStyle.weight = QFont::Bold;
  codeStyle.letterSpacing = 5;
  // The code takes index 0 of the line and the stretch follows it; placeControls() relies on this
  // when it inserts the controls at index 1, between the two.
  line->addWidget(new FittedCode(inputs_.band.bandCode, codeStyle.font(font()), theme.scheme.onSurface), 0);
  line->addStretch(1);
  codeColumn->addWidget(codeLine);
  codeColumn->addSpacing(2);
  QLabel* joinCaption =
      inviteCaption(QStringLiteral("Members join with the code - under 3 minutes, no account."), theme);
  joinCaption->setWordWrap(true);
  codeColumn->addWidget(joinCaption);
  codeColumn->addStretch(1);
  row->addWidget(cluster, 1);
  auto* qr = new BandCodeQr(bandJoinUrl(inputs_.band.bandCode));
  qr->setObjectName(QStringLiteral("band-invite-qr"));
  row->addWidget(qr, 0, Qt::AlignTop);
  cardColumn_->addWidget(codeRow_);

  controls_ = new QWidget;
  controls_->setObjectName(QStringLiteral("band-invite-controls"));
  auto* buttons = new QHBoxLayout(controls_);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(0);
  const QColor color = theme.scheme.onSurfaceVariant;
  buttons->addWidget(codeControl(ViewIcon::contentCopy, QStringLiteral("band-invite-copy"),
                                 QStringLiteral("Copy band code"), QStringLiteral("C"), inputs_.onCopy, color));
  IconButton* share =
      codeControl(ViewIcon::share, inputs_.shareKey.isEmpty() ? QStringLiteral("band-invite-share") : inputs_.shareKey,
                  QStringLiteral("Share invite"), QStringLiteral("S"), inputs_.onShare, color);
  buttons->addWidget(share);
  if (!inputs_.isMemberDevice) {
    IconButton* rotate = codeControl(ViewIcon::autorenew, QStringLiteral("band-invite-rotate"),
                                     QStringLiteral("Rotate band code"), QStringLiteral("R"), inputs_.onRotate, color);
    rotate->setEnabled(!inputs_.busy);
    buttons->addWidget(rotate);
  }
  // The controls have no parent yet, so this first call places them whatever the width is.
  placeControls();
  return card;
}

// Moves the one controls widget between the code line and a row under the code. At a card width of
// 360 it stands beside the code, at 359 below it.
void InviteSection::placeControls() {
  const bool beside = inviteCard_->width() >= kInviteCardControlsBesideWidth;
  // Most resizes do not cross the limit and end here. The parent check lets the first placement
  // through, when `controlsBeside_` says nothing yet.
  if (controls_->parentWidget() && beside == controlsBeside_) return;
  controlsBeside_ = beside;
  // The parent is the code line's widget or the card, so its layout is the one that holds the
  // controls. Taking them out leaves the widget itself alive.
  if (QLayout* owner = controls_->parentWidget() ? controls_->parentWidget()->layout() : nullptr)
    owner->removeWidget(controls_);
  if (beside) {
    codeLine_->insertWidget(1, controls_);
    // With the controls gone, the column holds the code row at 0 and the spacer at 1. The spacer
    // is deleted here, so going narrow again starts from a single item and does not pile up gaps.
    if (cardColumn_->count() > 1) delete cardColumn_->takeAt(1);
  } else {
    // The column then reads code row, 4 pixels of space, controls.
    if (cardColumn_->count() == 1) cardColumn_->addSpacing(4);
    cardColumn_->addWidget(controls_, 0, Qt::AlignLeft);
  }
  // A move to another parent hides the widget, so it has to be shown again.
  controls_->show();
}

QWidget* InviteSection::buildMembersHeader(int count) {
  const AppTheme& theme = themeForPainting(this);
  auto* header = new QWidget;
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  const QPointer<InviteSection> self(this);
  // A sort control needs at least twelve members and a set of sorts; without sorts nextSort() is
  // null.
  if (count > kInviteRosterShortList && state_->nextSort()) {
    auto* sort =
        new IconButton(ViewIcon::swapVert, kHeaderControlIcon, kHeaderControlPadding, theme.scheme.onSurfaceVariant);
    if (inputs_.sortMark) {
      // The mark stands where the plain icon would.
      sort->iconView()->hide();
      QLayout* fill = sort->layout();
      // Without margins the mark can cover the whole button, 18 + 2 × 4 = 26 on a side.
      fill->setContentsMargins(0, 0, 0, 0);
      fill->addWidget(inputs_.sortMark(kHeaderControlIcon + 2 * kHeaderControlPadding));
    }
    sort->setObjectName(QStringLiteral("band-members-sort"));
    // The label names the order a click will switch to, not the one in force. It stays right
    // because each click leads to a redraw that builds this header anew.
    const QString tooltip = QStringLiteral("Sort by ") + state_->nextSort()->label;
    sort->setAccessibleName(tooltip);
    setShortcutTooltip(sort, {.message = tooltip});
    connect(sort, &QAbstractButton::clicked, this, [self] {
      if (self) self->state_->cycleSort();
    });
    row->addWidget(sort);
  }
  auto* help =
      new IconButton(ViewIcon::helpOutline, kHeaderControlIcon, kHeaderControlPadding, theme.scheme.onSurfaceVariant);
  help->setObjectName(QStringLiteral("band-members-help"));
  const QString helpText = QStringLiteral("Band roles and permissions (opens the user guide)");
  help->setAccessibleName(helpText);
  setShortcutTooltip(help, {.message = helpText});
  connect(help, &QAbstractButton::clicked, this, [self] {
    if (self) runDetached(self, QStringLiteral("band roles guide"), openRolesGuide(self));
  });
  row->addWidget(help);
  // The controls follow the title, whatever room the header gives them.
  row->addStretch(1);
  return header;
}

// Builds a fresh Members card around the kept list and puts it in the place of the old one, then
// does the same for the Activity card if its roster differs. It serves both the first drawing and
// every changed() from the state.
void InviteSection::refreshCards() {
  const std::optional<QList<BandMemberInfo>>& roster = state_->roster();
  const int count = roster ? static_cast<int>(roster->size()) : 0;
  const bool longList = count > kInviteRosterShortList;
  // A short roster is never drawn collapsed, even if the flag was set while it was longer.
  const bool collapsed = longList && state_->collapsed().value_or(false);

  MemberListInputs content;
  if (roster) content.members = inviteDisplayMembers(*roster, inputs_.ownUid, collapsed, state_->currentSort());
  content.canManage = !inputs_.isMemberDevice;
  content.callbacks = inputs_.memberCallbacks;
  content.latestChange = state_->latestChange();
  content.latestChangeLive = state_->latestChangeLive();
  content.syncStatus = inputs_.syncStatus;
  content.ownUid = inputs_.ownUid;
  content.bandSyncing = inputs_.bandSyncing;

  auto* body = new QWidget;
  auto* bodyColumn = new QVBoxLayout(body);
  bodyColumn->setContentsMargins(0, 0, 0, 0);
  bodyColumn->setSpacing(4);
  // Moving the list kept from the last card drops its focus; it comes back
  // once the new card stands.
  QPointer<QWidget> listFocus;
  if (inputs_.memberList) {
    QWidget* previous = state_->memberListView();
    // The focused widget is noted before the builder and the move can disturb it.
    if (previous && previous->isAncestorOf(QApplication::focusWidget())) listFocus = QApplication::focusWidget();
    QWidget* list = inputs_.memberList(content, previous);
    // A different list means the noted widget belonged to the old one, so its focus is not brought
    // back.
    if (list != previous) listFocus = nullptr;
    state_->setMemberListView(list);
    // The kept list gets its new parent here, while the old card still stands; it is therefore out
    // of that card before the card is deleted.
    bodyColumn->addWidget(list);
    // A widget moved to another parent is hidden by the move.
    list->show();
  }
  const QPointer<InviteSection> self(this);
  if (collapsed) {
    auto* showAll = new TextButton(QStringLiteral("Show all ") + QString::number(count));
    showAll->setObjectName(QStringLiteral("band-members-show-all"));
    connect(showAll, &QAbstractButton::clicked, this, [self] {
      if (self) self->state_->setCollapsed(false);
    });
    bodyColumn->addWidget(showAll, 0, Qt::AlignLeft);
  }

  SectionCardOptions options;
  options.title = count > 0 ? QStringLiteral("Members (%1)").arg(count) : QStringLiteral("Members");
  options.headerView = buildMembersHeader(count);
  // Up to eleven members the card has no toggle; from twelve on, the toggle reports to the state
  // and the redraw comes from there.
  if (longList) {
    options.collapsed = collapsed;
    options.toggleLabel = QStringLiteral("Members");
    options.onToggle = [self](bool next) {
      if (self) self->state_->setCollapsed(next);
    };
  }
  // Read before the swap, because hiding the old card takes the focus from its header.
  const bool headerFocused = membersCard_ && membersCard_->header()->hasFocus();
  auto* members = new SectionCard(std::move(options), body);
  members->setObjectName(QStringLiteral("band-members-card"));
  if (membersCard_) {
    // replaceWidget() returns the old layout item, which then belongs to the caller, hence the
    // delete. The old card itself is not deleted by this.
    delete column_->replaceWidget(membersCard_, members);
    membersCard_->hide();
    // Deletion waits for the event loop, as this redraw can be running inside a click on a button
    // of the old card.
    membersCard_->deleteLater();
  } else {
    column_->addWidget(members);
  }
  membersCard_ = members;
  if (headerFocused) members->header()->setFocus(Qt::OtherFocusReason);
  if (listFocus) listFocus->setFocus(Qt::OtherFocusReason);

  const bool showsActivity = roster && roster->size() >= 2;
  const std::optional<QList<BandMemberInfo>> activityRoster = showsActivity ? roster : std::nullopt;
  // The second comparison covers the card's existence: with no roster on the first drawing both
  // sides are false, and nothing is built. An unchanged roster keeps its card, so a new sort or
  // collapse leaves the feed untouched.
  if (activityRoster == activityRoster_ && (activityCard_ != nullptr) == showsActivity) return;
  activityRoster_ = activityRoster;
  if (activityCard_) {
    column_->removeWidget(activityCard_);
    activityCard_->hide();
    activityCard_->deleteLater();
    activityCard_ = nullptr;
  }
  if (!showsActivity) return;
  // The old card is only marked for deletion above, so a body inside it is still alive and can be
  // offered to the builder for reuse.
  QWidget* feed = inputs_.activity ? inputs_.activity(inputs_.band, *roster, state_->activityView()) : new QWidget;
  state_->setActivityView(feed);
  SectionCardOptions activityOptions;
  activityOptions.title = QStringLiteral("Activity");
  activityCard_ = new SectionCard(std::move(activityOptions), feed);
  // A body taken over from an earlier card was hidden by the move.
  feed->show();
  activityCard_->setObjectName(QStringLiteral("band-activity-card"));
  column_->addWidget(activityCard_);
}

}  // namespace qv
