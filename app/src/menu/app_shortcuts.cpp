/*
 * Sets up the app-wide layer in its constructor: a key is matched to an intent through the
 * bindings, and the intent to an action through the ActionScope of this widget. The bindings are
 * the universal map plus F11, computed once, so rows that screens register do not enter them. of()
 * finds the layer again from a view below it.
 */
#include "menu/app_shortcuts.h"

#include "core/background_task.h"
#include "keyboard/action.h"
#include "keyboard/intent.h"
#include "keyboard/numpad_text_navigation.h"
#include "keyboard/pending_undo.h"
#include "keyboard/shortcut_registry.h"
#include "menu/global_menu_controller.h"
#include "menu/screen_shortcuts.h"
#include "menu/shortcuts_help.h"
#include "ui/foundation/scope.h"
#include "ui/window/app_window.h"
#include "ui/window/window_actions.h"

#include <QApplication>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

// An action that runs with the widget the key came from; without one it
// does nothing.
class ContextAction final : public Action {
 public:
  explicit ContextAction(std::function<void(QWidget*)> run) : run_(std::move(run)) {}
  void invoke(QWidget* context) override {
    if (context) run_(context);
  }

 private:
  std::function<void(QWidget*)> run_;
};

}  // namespace

AppShortcuts::AppShortcuts(AppShortcutsServices services, QWidget* parent)
    : ShortcutLayer(parent), services_(services), numpad_(std::make_unique<NumpadTextNavigation>()) {
  setObjectName(u"AppShortcuts"_s);
  // Qt drops a filter object once it is destroyed, so the filtering ends with numpad_, which the
  // layer owns.
  qApp->installEventFilter(numpad_.get());

  ShortcutMap bindings = AppShortcutRegistry::universalShortcutMap();
  bindings.bind({.key = Qt::Key_F11}, ToggleFullScreenIntent);
  setBindings(std::move(bindings));

  ActionScope& actions = ActionScope::on(this);
  actions.setAction(ToggleFullScreenIntent, std::make_shared<CallbackAction>([] {
                      actOnAppWindow(u"toggle full screen"_s, toggleWindowsFullScreen);
                    }));
  GlobalMenuController* menu = services_.menu;
  actions.setAction(ShowMenuIntent, std::make_shared<CallbackAction>([menu] { menu->toggle(); }));
  actions.setAction(CancelIntent, std::make_shared<ContextAction>(escapePop));
  // Screens and dialogs that confirm or search bind their own actions
  // below; these keep the keys from going further when none did.
  actions.setAction(ConfirmIntent, std::make_shared<CallbackAction>(std::function<void()>()));
  actions.setAction(FocusSearchIntent, std::make_shared<CallbackAction>(std::function<void()>()));
  // ContextAction passes no null, so the help has a widget to start from; its task runs detached
  // because invoke() returns without waiting.
  actions.setAction(ShowShortcutHelpIntent, std::make_shared<ContextAction>([](QWidget* context) {
                      runDetached(context, u"universal shortcut help"_s, showShortcutsHelp(context));
                    }));
  actions.setAction(UndoDeleteIntent, std::make_shared<UndoDeleteAction>());
  actions.setAction(CallbackIntent, std::make_shared<CallbackIntentAction>());
}

// Defined here because the header only forward-declares NumpadTextNavigation, and unique_ptr needs
// the complete type to delete it.
AppShortcuts::~AppShortcuts() = default;

AppShortcuts* AppShortcuts::of(const QWidget* view) {
  // Starts at the view itself; a null view skips the loop and gives null.
  for (const QObject* o = view; o; o = scopeParent(o)) {
    if (auto* layer = qobject_cast<AppShortcuts*>(const_cast<QObject*>(o))) return layer;
  }
  return nullptr;
}

}  // namespace qv
