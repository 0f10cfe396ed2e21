/*
 * Gives a dialog its keyboard answers in two steps: a map from keys to intents, built once from
 * the options, and actions on this widget that run the caller's callbacks. Consent has an intent
 * of its own, apart from confirm, so its action can check the armed flag while the confirm action
 * stays inert in that mode.
 */
#include "ui/keyboard/keyboard_dialog_bindings.h"

#include "keyboard/action.h"
#include "keyboard/intent.h"

#include <array>

namespace qv {

namespace {

constexpr Intent ConsentIntent{"ConsentIntent"};

ShortcutMap bindingsFor(const KeyboardDialogOptions& o) {
  // Qt reports the main Enter key and the numpad one as different keys, so each binding is made
  // for both.
  constexpr std::array<Qt::Key, 2> kEnterKeys{Qt::Key_Return, Qt::Key_Enter};
  ShortcutMap map;
  map.bind(KeyActivator{.key = Qt::Key_Escape}, CancelIntent);
  if (o.consentY) {
    if (o.enterCancels) {
      for (Qt::Key enter : kEnterKeys) map.bind(KeyActivator{.key = enter}, CancelIntent);
      for (Qt::Key enter : kEnterKeys) map.bind(KeyActivator{.key = enter, .ctrl = true}, CancelIntent);
    }
    map.bind(KeyActivator{.key = Qt::Key_Y}, ConsentIntent);
    return map;
  }
  if (o.plainEnterConfirms) {
    for (Qt::Key enter : kEnterKeys) map.bind(KeyActivator{.key = enter}, ConfirmIntent);
  }
  for (Qt::Key enter : kEnterKeys) map.bind(KeyActivator{.key = enter, .ctrl = true}, ConfirmIntent);
  return map;
}

void run(const std::function<void()>& callback) {
  if (callback) callback();
}

}  // namespace

// The initialisers read options_, not the parameter, which has been moved from by then; options_
// must therefore stay declared before armed_.
KeyboardDialogBindings::KeyboardDialogBindings(KeyboardDialogOptions options, QWidget* child, QWidget* parent)
    : ShortcutLayer(parent),
      options_(std::move(options)),
      armed_(!(options_.consentY && options_.armDelay > std::chrono::milliseconds::zero())) {
  setChild(child);
  setBindings(bindingsFor(options_));
  installActions();
  if (!armed_) {
    OneShotTimers& timers = options_.timers ? *options_.timers : systemTimers();
    // The callback writes to this object, so the handle is kept in a member and goes away with it.
    armTimer_ = timers.start(options_.armDelay, [this] { armed_ = true; });
  }
}

KeyboardDialogBindings::~KeyboardDialogBindings() = default;

void KeyboardDialogBindings::installActions() {
  ActionScope& scope = ActionScope::on(this);
  scope.setAction(CancelIntent, std::make_shared<CallbackAction>([this] { run(options_.onCancel); }));
  scope.setAction(ConfirmIntent, std::make_shared<CallbackAction>([this] {
                    if (!options_.consentY) run(options_.onConfirm);
                  }));
  scope.setAction(ConsentIntent, std::make_shared<CallbackAction>([this] {
                    if (armed_) run(options_.onConfirm);
                  }));
}

void KeyboardDialogBindings::showEvent(QShowEvent* event) {
  ShortcutLayer::showEvent(event);
  if (!options_.autofocus) return;
  // Null when nothing in the window has focus; neither test then matches and the dialog goes on to
  // take it.
  QWidget* focus = window()->focusWidget();
  if (focus == this || isAncestorOf(focus)) return;
  // A child the content focused while hidden keeps its claim.
  QWidget* claimed = focusWidget();
  (claimed ? claimed : this)->setFocus(Qt::OtherFocusReason);
}

}  // namespace qv
