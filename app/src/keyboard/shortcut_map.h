#pragma once

#include "keyboard/intent.h"
#include "keyboard/key_activator.h"

#include <QHash>
#include <QString>
#include <optional>
#include <vector>

#include <functional>

class QKeyEvent;

namespace qv {

// An insertion-ordered map from key activator to intent, keyed by combo
// identity: binding a combo again replaces its intent in place and keeps the
// activator that was bound first (so two activators that differ only in
// their repeat flag are one binding). A value; copy freely.
class ShortcutMap {
 public:
  struct Binding {
    KeyActivator activator;
    Intent intent;
    // Run in place of an action for CallbackIntent; empty otherwise.
    std::function<void()> callback{};
    // Callbacks cannot be compared: only whether one is there counts.
    friend bool operator==(const Binding& a, const Binding& b) {
      return a.activator == b.activator && a.intent == b.intent && bool(a.callback) == bool(b.callback);
    }
  };

  // Binding a combo again replaces its intent and callback.
  void bind(const KeyActivator& activator, Intent intent, std::function<void()> callback = {});

  // The first binding whose activator accepts `event`; nullptr for key-up
  // events and unbound keys. Valid until the map changes.
  const Binding* bindingFor(const QKeyEvent& event) const;
  // The intent of bindingFor(event).
  std::optional<Intent> intentFor(const QKeyEvent& event) const;

  const std::vector<Binding>& bindings() const { return bindings_; }

  // Same activators in the same order with the same intents.
  friend bool operator==(const ShortcutMap& a, const ShortcutMap& b) { return a.bindings_ == b.bindings_; }

 private:
  std::vector<Binding> bindings_;
  QHash<QString, qsizetype> indexByCombo_;
};

}  // namespace qv
