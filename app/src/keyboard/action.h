#pragma once

#include "core/attached.h"
#include "keyboard/intent.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace qv {

// What an intent does where it is resolved. UI thread only.
class Action {
 public:
  virtual ~Action() = default;
  // A disabled action is passed over: the key goes on to the next layer.
  virtual bool isEnabled() const { return true; }
  // Runs the action. `context` is the widget the key came from: the focus
  // widget, or the layer itself when the focus lies outside it.
  virtual void invoke(QWidget* context) = 0;
};

// An action that runs a callback; an empty callback does nothing and still
// consumes the key. `enabled`, when given, decides isEnabled().
class CallbackAction final : public Action {
 public:
  explicit CallbackAction(std::function<void()> run, std::function<bool()> enabled = {});
  bool isEnabled() const override;
  void invoke(QWidget* context) override;

 private:
  std::function<void()> run_;
  std::function<bool()> enabled_;
};

// The action a layer sets for CallbackIntent. Always enabled, so a key
// bound to a callback is taken where such an action stands even when the
// callback then does nothing (a command that became disabled). The layer
// runs the binding's callback in its place (dispatchIntent); invoked
// without one, it does nothing.
class CallbackIntentAction final : public Action {
 public:
  void invoke(QWidget*) override {}
};

// The actions a widget offers for intents, attached to it (and owned by it).
// Intents resolve to the nearest enabled action, walking up from the focus
// widget through the scopes of its ancestors.
class ActionScope : public QObject, public AttachedMark {
  Q_OBJECT
 public:
  // The scope attached to `host`, attached now when it has none.
  static ActionScope& on(QWidget* host);

  // Sets (or replaces) the action of `intent`.
  void setAction(Intent intent, std::shared_ptr<Action> action);
  // The action of `intent` in this scope, or nullptr.
  std::shared_ptr<Action> actionFor(Intent intent) const;

 private:
  explicit ActionScope(QWidget* host);

  struct Entry {
    Intent intent;
    std::shared_ptr<Action> action;
  };
  std::vector<Entry> actions_;
};

// The nearest enabled action for `intent`, starting at `from` and walking up
// its parents; nullptr when none is found or every one found is disabled.
std::shared_ptr<Action> nearestEnabledAction(const QWidget* from, Intent intent);

// Resolves `intent` from `from` and invokes the action, or runs `callback`
// in its place when one is given (a CallbackIntent binding). Returns whether
// an enabled action was found (the key then counts as handled). An
// exception from the action or the callback is logged with the intent and
// its cause, never rethrown: one escaping a Qt event handler would end the
// program.
bool dispatchIntent(QWidget* from, Intent intent, const std::function<void()>& callback = {});

// Runs `work`, logging instead of rethrowing what it throws; `what` names it
// in the log line, and the error then goes to reportViewError
// (core/error_hooks.h). For callbacks run from Qt event handlers and signals.
void runGuarded(const QString& what, const std::function<void()>& work);

}  // namespace qv
