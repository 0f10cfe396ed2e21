#pragma once

// The shortcut scope of one full screen: it binds the universal rows with
// the rows the screen registered under its name, adds the screen's
// actions, binds the global menu to the screen while it is the visible
// one, guards leaving it (closing the menu first, the screen's own back
// step, or a leave confirmation), and owns a focus scope that declines the
// focus while another route covers the screen and gives it back after.
//
// States of a screen (state()):
//
//                 page or dialog pushed above
//        ┌──────────────────────────────────────────────┐
//        │                                              ▼
//      live ◀──────────────────────────────────────── covered
//      │  ▲      the route above popped (the menu is bound
//      │  │      again; the covered focus is given back)
//      │  │
//      │  │ tab selected again (the menu is bound, onTabActivated runs)
//      ▼  │
//    inactive      (another tab selected; from covered too)
//
//   live: tab active and route current. The menu is bound to the screen,
//         its scope takes the focus, and a key-down for its window with
//         the focus stranded above it pulls the focus in first.
//   covered: the route is not current. The scope declines the focus and
//         remembers the widget that had it; the menu stays bound to
//         whoever bound it last (under a dialog the screen stays bound, but
//         the menu does not open).
//   inactive: the tab is not selected. Nothing is reclaimed and the menu
//         is not bound.
//
// Thread: the UI thread, like everything here.

#include "keyboard/action.h"
#include "keyboard/intent.h"
#include "keyboard/key_delivery.h"
#include "menu/app_shortcuts.h"
#include "menu/global_menu_controller.h"
#include "ui/foundation/route_observer.h"
#include "ui/keyboard/shortcut_layer.h"

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qv {

class Navigator;

// What a screen gives its shortcut scope, in the order of the fields.
struct ScreenShortcutsSpec {
  // The registry name ("Chart View"), also the menu title and the help's
  // badge.
  QString screenName{};
  // The screen's own actions; one for ShowShortcutHelpIntent replaces the
  // help.
  std::vector<std::pair<Intent, std::shared_ptr<Action>>> actions{};
  // The screen's rows of the global menu, asked each time the menu opens;
  // empty gives none.
  MenuItemsBuilder menuItems{};
  // The menu keys shown on this screen; none gives "F2 or `".
  std::optional<QString> menuKeysLabel{};
  // Controls pinned at the top of the open menu; empty when none.
  PinnedControlsBuilder pinnedMenuControls{};
  // Runs when the enclosing tab becomes active again (never at start).
  std::function<void()> onTabActivated{};
  // Asked before a back request leaves the screen; true allows leaving. It
  // is given the screen as context; its answer is ignored once the screen
  // is gone. Taken once, when the scope is built.
  std::function<QCoro::Task<bool>(QWidget* context)> confirmLeave{};
  // Replaces the back navigation of the screen. It may leave the screen
  // itself (Navigator::pop, escapePop): while it runs, the screen's leave
  // check lets the page go.
  std::function<void()> onBack{};
};

class ScreenShortcuts : public ShortcutLayer, private RouteAwareSubscriber {
  Q_OBJECT
 public:
  enum class State { inactive, live, covered };

  // Takes `child`, the screen's content, into its focus scope. Installs its
  // stranded-focus filter on the application and listens to the focus
  // changes for as long as it lives.
  ScreenShortcuts(ScreenShortcutsSpec spec, QWidget* child, QWidget* parent = nullptr);
  ~ScreenShortcuts() override;

  const QString& screenName() const { return spec_.screenName; }
  State state() const;
  // The focus scope around the content; it takes the focus when nothing
  // inside it can.
  QWidget* focusScope() const { return scope_; }

  // The screen's state changed: the bindings are read from the registry
  // afresh and, with pinned controls, the open menu bound to this screen
  // refreshes them after the frame.
  void rebuild();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void didPopNext() override;

  void dependenciesChanged();
  void watchNavigator(Navigator* navigator);
  void installLeaveCheck(QWidget* route);
  bool allowsLeaving();
  void leaveRefused();
  QCoro::Task<> confirmThenLeave();
  void bindMenu();
  bool canOpenMenu();
  std::vector<GlobalMenuItem> menuItems();
  void showHelp();
  bool reclaimStrandedFocus(QObject* receiver, QKeyEvent& key);
  // Whether `receiver` is this screen's window or a widget inside it.
  bool inThisWindow(const QObject* receiver) const;
  void restoreCoveredFocus(QWidget* now);
  void followFocus(QWidget* now);
  void rememberCoveredFocus();
  bool scopeAnswer();
  bool menuOpen() const;

  ScreenShortcutsSpec spec_;
  QWidget* scope_;
  std::shared_ptr<const std::function<QCoro::Task<bool>(QWidget*)>> leaveCheck_;
  // The process-wide objects, copied from the app-wide layer once found:
  // they outlive the layer.
  std::optional<AppShortcutsServices> services_;
  // The page route the screen guards; none inside a dialog route.
  QPointer<QWidget> route_;
  QPointer<Navigator> navigator_;
  QMetaObject::Connection routeChanged_;
  QMetaObject::Connection focusChanged_;
  std::optional<bool> wasTabActive_;
  bool wasRouteCurrent_ = false;
  bool leaveAllowed_ = false;
  bool runningOnBack_ = false;
  bool reclaiming_ = false;
  QPointer<QWidget> lastFocused_;
  // The widget that had the focus when the screen was covered; never
  // replaced until it is used.
  QPointer<QWidget> covered_;
  KeyDeliveryTracker delivery_;
};

// Esc's back step from `context`: when its navigator can pop, takes the
// message bar shown now away, then asks the navigator to pop its current
// route (whose leave check may keep it). Nothing without a navigator.
void escapePop(QWidget* context);

}  // namespace qv
