/*
 * Turns a key's intent into work: widgets register actions in a scope attached to them, a dispatch
 * climbs the parent chain to find one that is enabled, and the result runs behind an exception
 * barrier. Lookups read the scopes afresh at each dispatch, so replacing an action takes effect
 * from the next key.
 */
#include "keyboard/action.h"

#include "core/attached.h"
#include "core/error_hooks.h"
#include "core/errors.h"
#include "core/log.h"

#include <QWidget>

using namespace Qt::StringLiterals;

namespace qv {

CallbackAction::CallbackAction(std::function<void()> run, std::function<bool()> enabled)
    : run_(std::move(run)), enabled_(std::move(enabled)) {}

bool CallbackAction::isEnabled() const { return !enabled_ || enabled_(); }

void CallbackAction::invoke(QWidget*) {
  if (run_) run_();
}

ActionScope::ActionScope(QWidget* host) : QObject(host), AttachedMark(this) {}

ActionScope& ActionScope::on(QWidget* host) {
  // Reusing the attached scope keeps a host's registrations together, so a second caller adds to
  // them.
  if (auto* existing = attachedTo<ActionScope>(host)) return *existing;
  return *new ActionScope(host);
}

void ActionScope::setAction(Intent intent, std::shared_ptr<Action> action) {
  for (auto& e : actions_) {
    if (e.intent == intent) {
      e.action = std::move(action);
      return;
    }
  }
  actions_.push_back({intent, std::move(action)});
}

std::shared_ptr<Action> ActionScope::actionFor(Intent intent) const {
  for (const auto& e : actions_) {
    if (e.intent == intent) return e.action;
  }
  return nullptr;
}

std::shared_ptr<Action> nearestEnabledAction(const QWidget* from, Intent intent) {
  // The climb follows QObject parents and does not stop at a window, so a dialog with a parent
  // widget also reaches that parent's scopes.
  for (const QObject* o = from; o; o = o->parent()) {
    const auto* scope = attachedTo<ActionScope>(o);
    if (!scope) continue;
    if (auto action = scope->actionFor(intent); action && action->isEnabled()) return action;
  }
  return nullptr;
}

void runGuarded(const QString& what, const std::function<void()>& work) {
  try {
    work();
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    debugLog(u"keyboard: "_s + what + u" failed: "_s + describeException(error));
    reportViewError({.error = error, .stack = stackTextOf(error), .library = {}});
  }
}

bool dispatchIntent(QWidget* from, Intent intent, const std::function<void()>& callback) {
  // This shared pointer keeps the action alive even if running it replaces its entry or destroys
  // the scope.
  const auto action = nearestEnabledAction(from, intent);
  if (!action) return false;
  const QString name = QString::fromLatin1(intent.name.data(), static_cast<qsizetype>(intent.name.size()));
  if (callback) {
    runGuarded(name, callback);
  } else {
    runGuarded(name, [&] { action->invoke(from); });
  }
  // Still true when the work threw, since runGuarded has already dealt with the exception.
  return true;
}

}  // namespace qv
