/*
 * Shows the roster as keyboard-navigable rows, or a single muted line while there is no roster to
 * show. Every change of inputs, parent or theme scope goes through rebuild(), which hands a kept
 * list widget a new navigator; that navigator calls back into row(), openSheet() and removeAt() by
 * index. The rows read inputs_ and the time stored by the last rebuild, so the two belong
 * together. The sheet and the removal run as detached tasks and may finish after the roster has
 * changed, which is why they carry copies of the member.
 */
#include "screens/band_hub/member_list.h"

#include "core/background_task.h"
#include "core/clock.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "screens/band_hub/band_list_pane.h"
#include "screens/band_hub/member_freshness.h"
#include "screens/band_hub/member_sheet.h"
#include "sync/sync_status_controller.h"
#include "ui/dialog_text.h"
#include "ui/foundation/plain_text.h"
#include "ui/foundation/scope.h"
#include "ui/library/library_row_highlight.h"
#include "ui/library/retire_widget.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/member_role_mark.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/text_look.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

// What the user's own row says in one sync phase; `check` puts the check-circle before the label.
struct OwnPhaseText {
  SyncPhase phase;
  bool check;
  QString label;
  QString tooltip;
};

const OwnPhaseText& ownPhaseText(SyncPhase phase) {
  static const QList<OwnPhaseText> table{
      {SyncPhase::idle, true, u"Up to date"_s, u"This device - up to date."_s},
      {SyncPhase::syncing, false, u"Syncing..."_s, u"This device is syncing."_s},
      {SyncPhase::offline, false, u"Offline"_s, u"This device is offline - it will sync when you're back online."_s},
      {SyncPhase::error, false, u"Sync error"_s, u"This device has a sync error."_s},
      {SyncPhase::paused, false, u"Cloud paused"_s,
       u"Cloud sync and backup are paused on this device after two crashes. Retry from the Band Hub."_s},
  };
  for (const OwnPhaseText& entry : table)
    if (entry.phase == phase) return entry;
  // A phase without an entry gets the texts of the first one, idle, so a new SyncPhase value needs
  // its own entry. The reference stays valid because the table is static.
  return table.front();
}

// The colour is taken once from the theme passed in; the label does not follow a later theme
// change by itself.
QLabel* mutedLabel(const QString& text, qreal size, const AppTheme& theme) {
  QLabel* label = plainLabel(text);
  applyTextStyle(label, TextStyle{.size = size, .color = theme.scheme.onSurfaceVariant});
  return label;
}

// A label, with a check-circle before it when `check`.
QWidget* segment(const QString& text, bool check, const AppTheme& theme) {
  auto* box = new QWidget;
  auto* line = new QHBoxLayout(box);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(3);
  if (check) {
    auto* icon = new IconView(ViewIcon::checkCircle, 12, theme.scheme.onSurfaceVariant);
    icon->setObjectName(u"member-freshness-check"_s);
    line->addWidget(icon, 0, Qt::AlignVCenter);
  }
  QLabel* label = mutedLabel(text, 11, theme);
  label->setObjectName(u"member-freshness-label"_s);
  line->addWidget(label, 0, Qt::AlignVCenter);
  return box;
}

// The user's own device, following the sync status as it changes.
class OwnDeviceFreshness : public QWidget {
 public:
  OwnDeviceFreshness(std::shared_ptr<SyncStatusController> status, const AppTheme& theme)
      : status_(std::move(status)), theme_(theme) {
    setObjectName(u"member-freshness"_s);
    auto* fill = new QHBoxLayout(this);
    fill->setContentsMargins(0, 0, 4, 0);
    // With `this` as the context object, the connection ends with the widget. The direct refresh()
    // after it fills the widget without waiting for the first change.
    connect(status_.get(), &SyncStatusController::changed, this, [this] { refresh(); });
    refresh();
  }

 private:
  void refresh() {
    const OwnPhaseText& text = ownPhaseText(status_->phase());
    // shown_ starts as idle, which is also a real phase, so the test of content_ is what lets the
    // first refresh build anything. Later signals that leave the phase as it was keep the present
    // segment.
    if (shown_ == text.phase && content_) return;
    shown_ = text.phase;
    retireWidget(content_);
    content_ = nullptr;
    content_ = segment(text.label, text.check, theme_);
    layout()->addWidget(content_);
    setShortcutTooltip(this, {.message = text.tooltip});
  }

  // Shared ownership keeps the controller alive as long as this row part needs its phase.
  std::shared_ptr<SyncStatusController> status_;
  // A reference, not a copy: the theme has to outlive this widget, because refresh() reads it
  // again on each phase change.
  const AppTheme& theme_;
  SyncPhase shown_ = SyncPhase::idle;
  QPointer<QWidget> content_;
};

// A row that opens its member on a tap.
class MemberRow : public QWidget {
 public:
  explicit MemberRow(std::function<void()> open) : open_(std::move(open)) { setCursor(Qt::PointingHandCursor); }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A press that is dragged off the row and released outside it opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && open_) open_();
  }

 private:
  std::function<void()> open_;
};

}  // namespace

MemberList::MemberList(MemberListInputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName(u"member-list"_s);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Comes last because rebuild() adds its widgets through layout().
  rebuild();
}

void MemberList::setInputs(MemberListInputs inputs) {
  inputs_ = std::move(inputs);
  rebuild();
}

bool MemberList::event(QEvent* event) {
  // Built before it has a place: the rows take the colours of the theme
  // they come to stand under.
  if (event->type() == QEvent::ParentChange || event->type() == ScopeChangeEvent::type()) rebuild();
  return QWidget::event(event);
}

void MemberList::rebuild() {
  const AppTheme& theme = themeForPainting(this);
  // A roster that is not loaded and one that is empty are treated alike: both show the line
  // instead of the list.
  if (!inputs_.members || inputs_.members->isEmpty()) {
    retireWidget(list_);
    list_ = nullptr;
    if (!placeholder_) {
      placeholder_ = mutedLabel(QString(), 12, theme);
      placeholder_->setObjectName(u"member-list-unavailable"_s);
      layout()->addWidget(placeholder_);
    }
    // The status is given only for the current band, so the line for another band says "not loaded
    // yet" even when the device is offline.
    const bool offline = inputs_.syncStatus && inputs_.syncStatus->phase() == SyncPhase::offline;
    // The cast holds because placeholder_ is only ever set from mutedLabel(), a few lines up.
    static_cast<QLabel*>(placeholder_.data())
        ->setText(offline ? u"Member list unavailable offline"_s : u"Member list not loaded yet"_s);
    return;
  }
  retireWidget(placeholder_);
  placeholder_ = nullptr;
  // Taken once per rebuild, so that all rows measure age from the same moment. The freshness texts
  // therefore grow older only with the next rebuild.
  now_ = appClock().nowUtc();
  // The list widget is kept from one rebuild to the next and only its navigator is replaced;
  // making a new one each time would throw away the state it holds, the highlight included.
  if (!list_) {
    list_ = new KeyboardListNavigatorState;
    list_->setObjectName(u"member-list-rows"_s);
    layout()->addWidget(list_);
  }
  const QList<BandMemberInfo>& members = *inputs_.members;
  KeyboardListNavigator nav;
  nav.itemCount = static_cast<int>(members.size());
  nav.shrinkWrap = true;
  nav.scrollable = false;
  // Captures its own copy of the roster. setInputs() replaces inputs_ before the new navigator is
  // set, and the old navigator must still give the keys its indexes had then.
  nav.itemIdentity = [members](int index) -> std::optional<ListItemId> { return ListItemId(members[index].key); };
  nav.itemBuilder = [this](QWidget*, int index, bool highlighted) { return row(index, highlighted); };
  nav.onOpen = [this](int index) { openSheet(index); };
  // Without the right to manage, Delete has no handler at all. removeAt() still checks the member,
  // since a manager's highlight can stand on the leader's row.
  if (inputs_.canManage) nav.onDelete = [this](int index) { removeAt(index); };
  list_->setNavigator(std::move(nav));
}

void MemberList::removeAt(int index) {
  if (!inputs_.members || index < 0 || index >= inputs_.members->size()) return;
  // A copy, because the removal asks first and a rebuild may replace the roster in the meantime.
  const BandMemberInfo member = inputs_.members->at(index);
  if (member.isLeader() || !inputs_.callbacks.remove) return;
  runDetached(this, u"member removal"_s, inputs_.callbacks.remove(member));
}

void MemberList::openSheet(int index) {
  if (!inputs_.members || index < 0 || index >= inputs_.members->size()) return;
  if (list_) {
    list_->move(index);
    list_->effectiveFocusNode()->requestFocus();
  }
  const BandMemberInfo member = inputs_.members->at(index);
  // With no known uid, no row counts as the user's own.
  const bool own = inputs_.ownUid && *inputs_.ownUid == member.key;
  // The same rule as memberSheetEditable(), which decides whether the sheet offers removal. Change
  // both together: if only the sheet's rule were wider, its button would close the sheet and
  // remove nothing.
  const bool editable = inputs_.canManage && !own && !member.isLeader();
  MemberSheetInputs sheet{.member = member,
                          .own = own,
                          .canManage = inputs_.canManage,
                          .toggleContributor = inputs_.callbacks.toggleContributor,
                          .renameOwnName = inputs_.callbacks.renameOwnName};
  if (editable && inputs_.callbacks.remove) {
    QPointer<MemberList> self(this);
    auto remove = inputs_.callbacks.remove;
    // The sheet calls this after closing itself, so it holds the list and the callback but nothing
    // of the sheet. If the list has gone by then, no removal starts.
    sheet.remove = [self, remove](BandMemberInfo removed) {
      if (self) runDetached(self, u"member removal"_s, remove(std::move(removed)));
    };
  }
  runDetached(this, u"member sheet"_s, showMemberSheet(this, std::move(sheet)));
}

// Needs a loaded roster and an index within it; unlike openSheet() it does not check. The widget
// is returned without a parent, for the caller to place.
QWidget* MemberList::row(int index, bool highlighted) {
  const AppTheme& theme = themeForPainting(this);
  const BandMemberInfo& member = inputs_.members->at(index);
  const bool own = inputs_.ownUid && *inputs_.ownUid == member.key;
  // The member counts itself, so 1 means a unique name: with two members called Anna, both get 2
  // and both show the second line.
  int sameName = 0;
  for (const BandMemberInfo& other : *inputs_.members) sameName += other.displayName == member.displayName ? 1 : 0;

  QPointer<MemberList> self(this);
  // The guard covers a click that arrives when the list is already gone; the index is checked
  // against the present roster in openSheet().
  auto* row = new MemberRow([self, index] {
    if (self) self->openSheet(index);
  });
  row->setObjectName(u"member-row-"_s + member.key);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(12, 6, 4, 6);
  line->setSpacing(0);
  auto* mark = new MemberRoleMark(memberRoleKind(member), 20);
  mark->setObjectName(u"member-role-mark"_s);
  setShortcutTooltip(mark, {.message = memberRoleLabel(member)});
  line->addWidget(mark, 0, Qt::AlignVCenter);
  line->addSpacing(8);

  auto* nameArea = new QWidget;
  nameArea->setObjectName(u"member-name-area"_s);
  setShortcutTooltip(nameArea, {.message = memberRowTooltip(member)});
  auto* names = new QVBoxLayout(nameArea);
  names->setContentsMargins(0, 0, 0, 0);
  names->setSpacing(1);
  auto* name = new DialogElidedLabel(member.displayName);
  name->setObjectName(u"member-name"_s);
  applyTextStyle(name, theme.text.bodyMedium);
  // Ignoring the text's own width lets a long name be cut short instead of widening the row.
  name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  if (own) {
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(8);
    // Here the name asks for its natural width, so that the badge stands right beside it and the
    // stretch takes the rest. The badge already tells this row apart, so it gets no second line.
    name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    nameLine->addWidget(name, 0);
    QLabel* badge = hubCurrentBadge(u"You"_s, this);
    badge->setObjectName(u"member-you"_s);
    nameLine->addWidget(badge, 0);
    nameLine->addStretch(1);
    names->addLayout(nameLine);
  } else {
    names->addWidget(name);
    if (sameName > 1) {
      auto* second = new DialogElidedLabel(memberDisambiguator(member));
      second->setObjectName(u"member-disambiguator"_s);
      applyTextStyle(second, TextStyle{.size = 10.5, .color = theme.scheme.onSurfaceVariant});
      second->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      names->addWidget(second);
    }
  }
  line->addWidget(nameArea, 1, Qt::AlignVCenter);
  if (QWidget* fresh = freshness(member, own)) line->addWidget(fresh, 0, Qt::AlignVCenter);

  auto* settings = new IconButton(ViewIcon::settingsOutlined, 18, 6, theme.scheme.onSurfaceVariant);
  settings->setObjectName(u"member-settings"_s);
  // A click on the button must not take the keyboard focus away from the list, where Enter opens
  // the same sheet.
  settings->setFocusPolicy(Qt::NoFocus);
  setShortcutTooltip(settings, {.message = u"Member settings"_s, .shortcut = u"Enter"_s});
  connect(settings, &QAbstractButton::clicked, row, [self, index] {
    if (self) self->openSheet(index);
  });
  line->addWidget(settings, 0, Qt::AlignVCenter);
  return new LibraryRowHighlight(highlighted, row);
}

// Picks one of three views: the live phase for the user's own device, a verdict against the latest
// change for a syncing band, or a bare date for a band that does not sync. Null means the row
// shows nothing here.
QWidget* MemberList::freshness(const BandMemberInfo& member, bool own) {
  const AppTheme& theme = themeForPainting(this);
  if (own && inputs_.syncStatus && inputs_.bandSyncing) return new OwnDeviceFreshness(inputs_.syncStatus, theme);
  // Without a working latest-change stream there is nothing reliable to compare with, so neither a
  // verdict nor a date is shown.
  if (!inputs_.latestChangeLive) return nullptr;
  QWidget* shown = nullptr;
  QString tooltip;
  if (inputs_.bandSyncing) {
    // The rule that picks the label also sets the check, so the two cannot differ. Synced at
    // 09:00, latest change 08:30, now 12:00: the age of 10800 seconds exceeds 600, but 09:00 is
    // not before 08:30, so the row reads "Up to date" with the check.
    const bool upToDate = memberIsUpToDate(member.lastSyncedAt, inputs_.latestChange, now_);
    shown = segment(memberSyncFreshnessLabel(member.lastSyncedAt, inputs_.latestChange, now_), upToDate, theme);
    tooltip = memberFreshnessTooltip(member, inputs_.latestChange, now_);
  } else {
    if (!member.lastSyncedAt) return nullptr;
    const QString date = memberIsoDate(*member.lastSyncedAt);
    shown = segment(u"Synced "_s + date, false, theme);
    tooltip = member.displayName + u"'s devices last synced the band library on "_s + date + u"."_s;
  }
  auto* box = new QWidget;
  box->setObjectName(u"member-freshness"_s);
  auto* fill = new QHBoxLayout(box);
  fill->setContentsMargins(0, 0, 4, 0);
  fill->addWidget(shown);
  setShortcutTooltip(box, {.message = tooltip});
  return box;
}

}  // namespace qv
