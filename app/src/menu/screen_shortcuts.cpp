/*
 * Ties one screen to its surroundings: shortcut bindings, the global menu, back navigation and
 * keyboard focus. Changes in the scope chain or the current route end in dependenciesChanged(),
 * which compares the tab and route state with the last one seen and binds the menu or runs the tab
 * callback on a transition. Back requests arrive through the leave check set on the enclosing
 * route; a refusal itself starts the alternative, such as closing the menu. Focus is tracked
 * through two application-wide hooks, a key filter and the focusChanged signal, which the
 * destructor has to remove.
 */
#include "menu/screen_shortcuts.h"

#include "core/background_task.h"
#include "keyboard/focus_gate.h"
#include "keyboard/key_texts.h"
#include "keyboard/keyboard_hints.h"
#include "keyboard/shortcut_registry.h"
#include "keyboard/unsaved_changes_guard.h"
#include "menu/app_shortcuts.h"
#include "menu/menu_states.h"
#include "menu/shortcuts_help.h"
#include "reference/spotify_trace.h"
#include "ui/foundation/navigator.h"
#include "ui/foundation/scope.h"
#include "ui/foundation/tab_active.h"
#include "ui/launch_external_url.h"
#include "ui/widgets/message_bar_host.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QVBoxLayout>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

// Serves both as the fallback short label and as the screen name on which the band hub row is left
// out.
const QString kBandHubScreen = u"Band Hub"_s;

// Whether `widget` can take the focus now.
bool canTakeFocus(const QWidget* widget) {
  return widget && widget->isVisible() && widget->isEnabled() && widget->focusPolicy() != Qt::NoFocus;
}

GlobalMenuItem footerItem(QString label, QString shortLabel, QString key, std::function<void()> onSelected) {
  GlobalMenuItem item;
  item.label = std::move(label);
  item.shortLabel = std::move(shortLabel);
  item.key = std::move(key);
  item.section = MenuSection::app;
  item.onSelected = std::move(onSelected);
  return item;
}

}  // namespace

ScreenShortcuts::ScreenShortcuts(ScreenShortcutsSpec spec, QWidget* child, QWidget* parent)
    : ShortcutLayer(parent), spec_(std::move(spec)), scope_(new QWidget) {
  setObjectName(u"ScreenShortcuts"_s);
  scope_->setObjectName(u"ScreenShortcuts"_s);
  // The scope itself takes the focus when nothing inside it can.
  scope_->setFocusPolicy(Qt::ClickFocus);
  auto* layout = new QVBoxLayout(scope_);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child) layout->addWidget(child);
  FocusGate::set(scope_, [this] { return scopeAnswer(); });
  setChild(scope_);

  // Held by shared_ptr so that the same object can be bound and unbound, and so that a running
  // confirmation can keep it alive.
  if (spec_.confirmLeave) leaveCheck_ = makeLeaveCheck(spec_.confirmLeave);
  ActionScope& actions = ActionScope::on(this);
  actions.setAction(ShowShortcutHelpIntent, std::make_shared<CallbackAction>([this] { showHelp(); }));
  actions.setAction(CallbackIntent, std::make_shared<CallbackIntentAction>());
  // Set after the two defaults, so a screen's action for the same intent takes their place.
  for (const auto& [intent, action] : spec_.actions) actions.setAction(intent, action);
  rebuild();

  qApp->installEventFilter(this);
  focusChanged_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    followFocus(now);
    restoreCoveredFocus(now);
  });
  // The callback is empty because the change is handled in event(), where a ScopeChangeEvent runs
  // dependenciesChanged().
  onScopeChainChange(this, [] {});
  dependenciesChanged();
}

ScreenShortcuts::~ScreenShortcuts() {
  qApp->removeEventFilter(this);
  // Cut by hand: Qt would drop the connections only in the QObject base destructor, while deleting
  // the children before that can still move the focus.
  disconnect(focusChanged_);
  disconnect(routeChanged_);
  // The children go after this object's members: their gate must not
  // reach back into it.
  FocusGate::set(scope_, {});
  if (route_) Navigator::setLeaveCheck(route_, {});
  if (services_) {
    services_->menu->unbind(this);
    if (leaveCheck_) services_->leaveChecks->unbind(leaveCheck_);
  }
}

ScreenShortcuts::State ScreenShortcuts::state() const {
  auto* self = const_cast<ScreenShortcuts*>(this);
  // The tab is tested first, so a covered screen on an unselected tab reports inactive.
  if (!TabActive::of(self)) return State::inactive;
  return isRouteCurrent(this) ? State::live : State::covered;
}

void ScreenShortcuts::rebuild() {
  setBindings(AppShortcutRegistry::shortcutMapFor(spec_.screenName));
  if (spec_.pinnedMenuControls && services_) services_->menu->refreshPinnedControls(this);
}

bool ScreenShortcuts::event(QEvent* event) {
  if (event->type() == ScopeChangeEvent::type()) dependenciesChanged();
  return ShortcutLayer::event(event);
}

// Brings everything in line with the current place in the widget tree. It can run any number of
// times: the services are looked up until found, and the later steps act on differences from the
// stored state.
void ScreenShortcuts::dependenciesChanged() {
  if (!services_) {
    if (const AppShortcuts* root = AppShortcuts::of(this)) services_ = root->services();
    if (services_ && leaveCheck_) services_->leaveChecks->bind(leaveCheck_);
  }
  // Not yet placed below the app-wide layer: nothing to follow.
  if (!services_) return;
  subscribeToRoute(this);
  // Comes before installLeaveCheck(), which uses navigator_ to tell a dialog route from a page.
  watchNavigator(Navigator::of(this));
  QWidget* route = enclosingRoute(this);
  if (route != route_) installLeaveCheck(route);

  const bool tabActive = TabActive::of(this);
  const bool routeCurrent = isRouteCurrent(this);
  if (!routeCurrent) rememberCoveredFocus();
  // Binds only on the change to live. The first pass has no stored tab state, which counts as not
  // active, so a screen that starts out live is bound at once.
  if (tabActive && routeCurrent && !(wasTabActive_.value_or(false) && wasRouteCurrent_)) bindMenu();
  // Needs a stored earlier "not active": none to true does not count, false to true does, true to
  // true does not.
  const bool activated = tabActive && wasTabActive_.has_value() && !*wasTabActive_;
  // Both flags are stored before the callback runs, so a nested call caused by it sees the new
  // state and does not report the activation twice.
  wasTabActive_ = tabActive;
  wasRouteCurrent_ = routeCurrent;
  if (activated && spec_.onTabActivated) runGuarded(spec_.screenName + u": tab activated"_s, spec_.onTabActivated);
}

void ScreenShortcuts::watchNavigator(Navigator* navigator) {
  if (navigator == navigator_) return;
  disconnect(routeChanged_);
  navigator_ = navigator;
  if (navigator)
    routeChanged_ = connect(navigator, &Navigator::currentRouteChanged, this, [this] { dependenciesChanged(); });
}

void ScreenShortcuts::didPopNext() {
  // Binds without looking at the stored flags, since the page above may have bound the menu to
  // itself.
  if (TabActive::of(this)) bindMenu();
}

void ScreenShortcuts::installLeaveCheck(QWidget* route) {
  // The old route loses its check first, or it would go on asking a screen that has moved
  // elsewhere.
  if (route_) Navigator::setLeaveCheck(route_, {});
  // A dialog route keeps its own pop guard.
  route_ = route && navigator_ && !navigator_->isDialogRoute(route) ? route : nullptr;
  if (!route_) return;
  QPointer<ScreenShortcuts> self(this);
  // Once the screen is gone the check answers true, so the route is not held back.
  Navigator::setLeaveCheck(route_, [self] { return !self || self->allowsLeaving(); });
}

bool ScreenShortcuts::allowsLeaving() {
  // An open menu refuses in every case. With it closed, leaving is free after a granted
  // confirmation, while onBack runs, or when the screen has neither onBack nor a leave check.
  if (!menuOpen() && (leaveAllowed_ || runningOnBack_ || (!spec_.onBack && !leaveCheck_))) return true;
  leaveRefused();
  return false;
}

void ScreenShortcuts::leaveRefused() {
  if (menuOpen()) {
    services_->menu->close();
  } else if (spec_.onBack) {
    // The back step may leave through pop(): that pop must not come back
    // here. The route goes later (deleteLater), so this object outlives it.
    const QScopedValueRollback running(runningOnBack_, true);
    runGuarded(spec_.screenName + u": back"_s, spec_.onBack);
  } else if (leaveCheck_) {
    QCoro::Task<> leaving = confirmThenLeave();
    runDetached(this, spec_.screenName + u": leave confirmation"_s, std::move(leaving));
  }
}

QCoro::Task<> ScreenShortcuts::confirmThenLeave() {
  const StillThere still(this);
  // A copy in the coroutine frame, so the function outlives the screen if that is destroyed while
  // the question is open.
  const auto check = leaveCheck_;
  QCoro::Task<bool> asked = (*check)(this);
  const bool leave = co_await asked;
  if (!still || !leave) co_return;
  Navigator* navigator = Navigator::of(this);
  // Things may have changed during the wait: the route is removed only if it still exists and is
  // on top.
  if (!navigator || !route_ || !navigator->isCurrent(route_)) co_return;
  // Set before the removal, so that allowsLeaving() no longer starts a second confirmation.
  leaveAllowed_ = true;
  navigator->removeRoute(route_);
}

bool ScreenShortcuts::menuOpen() const { return services_ && services_->menu->isOpen(); }

void ScreenShortcuts::bindMenu() {
  if (!services_) return;
  services_->menu->bind(
      this, spec_.screenName, [this] { return menuItems(); }, [this] { return canOpenMenu(); }, spec_.menuKeysLabel,
      spec_.pinnedMenuControls);
}

bool ScreenShortcuts::canOpenMenu() { return enclosingRoute(this) && isRouteCurrent(this) && TabActive::of(this); }

// Builds the rows in display order: the screen's own, then trash, band hub, video, help and
// support. Support is the one footer row without a condition. The callbacks that need the screen
// hold a QPointer, as they may run after it is gone. Reached through bindMenu(), which requires
// services_.
std::vector<GlobalMenuItem> ScreenShortcuts::menuItems() {
  std::vector<GlobalMenuItem> items = spec_.menuItems ? spec_.menuItems() : std::vector<GlobalMenuItem>{};
  const AppShortcutsServices& services = *services_;
  QPointer<ScreenShortcuts> self(this);
  if (services.trash->hasItems()) {
    TrashMenuState* trash = services.trash;
    items.push_back(footerItem(u"Trash"_s, u"Trash"_s, u"menu-footer-trash"_s, [self, trash] {
      if (!self) return;
      // Empty when no opener is bound, which can happen even though the trash reports items.
      std::optional<QCoro::Task<>> opening = trash->open(self);
      if (opening) runDetached(self, u"open the trash"_s, std::move(*opening));
    }));
    items.back().icon = ViewIcon::deleteOutlined;
  }
  if (services.band->hasOpener() && spec_.screenName != kBandHubScreen) {
    BandMenuState* band = services.band;
    // With a band named "Foo" the label is "Band Hub - Foo" and the short label "Foo"; without a
    // name both are "Band Hub".
    GlobalMenuItem hub = footerItem(band->menuLabel(), band->bandName().value_or(kBandHubScreen),
                                    u"menu-footer-band-hub"_s, [self, band] {
                                      if (self) band->openFromShortcut(self);
                                    });
    hub.activators = {primaryActivator(Qt::Key_B)};
    hub.keysLabel = primaryCombo(u"B"_s);
    hub.icon = ViewIcon::groupsOutlined;
    items.push_back(std::move(hub));
  }
  if (services.video->isAvailable()) {
    VideoPositionMenuState* video = services.video;
    items.push_back(
        footerItem(u"Reset video position"_s, u"Video"_s, u"menu-footer-video"_s, [video] { video->reset(); }));
    items.back().icon = ViewIcon::restartAlt;
  }
  if (!shortcutHintsOff().value()) {
    GlobalMenuItem help = footerItem(u"Keyboard shortcuts"_s, u"Shortcuts"_s, u"menu-footer-shortcuts"_s, [self] {
      if (self) self->showHelp();
    });
    help.activators = {{.key = Qt::Key_F1}};
    help.keysLabel = u"F1"_s;
    help.icon = ViewIcon::keyboard;
    items.push_back(std::move(help));
  }
  GlobalMenuItem support = footerItem(u"Support & feedback"_s, u"Support"_s, u"menu-footer-support"_s, [self] {
    if (!self) return;
    QCoro::Task<> launching = launchSupportFeedback(self);
    runDetached(self, u"support page"_s, std::move(launching));
  });
  support.icon = ViewIcon::helpOutline;
  items.push_back(std::move(support));
  return items;
}

void ScreenShortcuts::showHelp() {
  QCoro::Task<> help = showShortcutsHelp(this, spec_.screenName);
  runDetached(this, spec_.screenName + u": shortcut help"_s, std::move(help));
}

bool ScreenShortcuts::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  // Qt passes an unaccepted key on from widget to parent, so the filter can see one press several
  // times; only the first sighting counts.
  if (!delivery_.isFirstDelivery(watched, event)) return false;
  return reclaimStrandedFocus(watched, static_cast<QKeyEvent&>(*event));
}

bool ScreenShortcuts::reclaimStrandedFocus(QObject* receiver, QKeyEvent& key) {
  // reclaiming_ lets the event sent again below pass through this filter to its widget instead of
  // being caught once more.
  if (reclaiming_ || !isVisible() || !inThisWindow(receiver)) return false;
  QWidget* focus = window()->focusWidget();
  if (focus && (focus == scope_ || scope_->isAncestorOf(focus))) return false;
  if (menuOpen() || !isRouteCurrent(this) || !TabActive::of(this)) return false;
  // Stranded means no focus at all, or focus on a widget that encloses the scope. Focus in a
  // sibling, such as a text field beside the screen, is left alone.
  const bool stranded = !focus || focus->isAncestorOf(scope_);
  if (key.key() == Qt::Key_Space) {
    spotifyTraceLog(spec_.screenName + u": focus stranded above it="_s + (stranded ? u"true"_s : u"false"_s));
  }
  if (!stranded) return false;
  // The last focused widget may have been hidden, disabled, deleted or moved out of the scope
  // since; then the scope itself takes the focus.
  QWidget* target = canTakeFocus(lastFocused_) && scope_->isAncestorOf(lastFocused_) ? lastFocused_.data() : scope_;
  target->setFocus(Qt::OtherFocusReason);
  QWidget* now = window()->focusWidget();
  // Without a focus widget there is nowhere to send the key, so it continues on its normal way.
  if (!now) return false;
  // The key is handled once, inside the screen: this same event goes to
  // the new focus widget, and its first delivery ends here.
  reclaiming_ = true;
  QApplication::sendEvent(now, &key);
  reclaiming_ = false;
  return true;
}

bool ScreenShortcuts::inThisWindow(const QObject* receiver) const {
  // A key for another top-level window (a file dialog, say) is none of
  // this screen's business, whatever focus this window left stranded.
  if (receiver->isWindowType()) return receiver == window()->windowHandle();
  const auto* widget = qobject_cast<const QWidget*>(receiver);
  return widget && widget->window() == window();
}

void ScreenShortcuts::followFocus(QWidget* now) {
  // isAncestorOf() is false for the scope itself, so only widgets inside it are remembered. A null
  // `now` keeps the last one.
  if (now && scope_->isAncestorOf(now)) lastFocused_ = now;
}

void ScreenShortcuts::rememberCoveredFocus() {
  // The first widget recorded wins, because both scopeAnswer() and dependenciesChanged() may call
  // this during one covering.
  if (!covered_) covered_ = lastFocused_;
}

bool ScreenShortcuts::scopeAnswer() {
  if (isRouteCurrent(this)) return true;
  rememberCoveredFocus();
  return false;
}

void ScreenShortcuts::restoreCoveredFocus(QWidget* now) {
  if (!covered_ || !isRouteCurrent(this)) return;
  // Emptied before the focus is requested: that request emits focusChanged again, and the nested
  // call then stops at the first check.
  const QPointer<QWidget> remembered = std::exchange(covered_, nullptr);
  if (!now || !TabActive::of(this)) return;
  // Focus that already landed inside the scope, or in an unrelated widget, is not overridden.
  if (now != scope_ && !now->isAncestorOf(scope_)) return;
  if (!remembered || !scope_->isAncestorOf(remembered)) return;
  if (canTakeFocus(remembered)) requestFocus(remembered);
}

void escapePop(QWidget* context) {
  Navigator* navigator = Navigator::of(context);
  if (!navigator) return;
  // The message bar stays when there is nothing to pop, but pop() is called either way.
  if (navigator->canPop()) {
    if (auto* bars = MessageBarHost::of(context)) bars->removeCurrentMessage();
  }
  navigator->pop();
}

}  // namespace qv
