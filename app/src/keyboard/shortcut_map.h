#pragma once

#include "keyboard/intent.h"
#include "keyboard/key_activator.h"

#include <QHash>
#include <QString>
#include <optional>
#include <vector>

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
    friend bool operator==(const Binding&, const Binding&) = default;
  };

  void bind(const KeyActivator& activator, Intent intent);

  // The intent of the first binding whose activator accepts `event`;
  // nothing for key-up events and unbound keys.
  std::optional<Intent> intentFor(const QKeyEvent& event) const;

  const std::vector<Binding>& bindings() const { return bindings_; }

  // Same activators in the same order with the same intents.
  friend bool operator==(const ShortcutMap& a, const ShortcutMap& b) { return a.bindings_ == b.bindings_; }

 private:
  std::vector<Binding> bindings_;
  QHash<QString, qsizetype> indexByCombo_;
};

}  // namespace qv
