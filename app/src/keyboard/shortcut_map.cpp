/*
 * Binds key combinations to intents. bind() finds an existing combination by its id, while a
 * lookup walks the bindings in order and takes the first whose activator accepts the event.
 */
#include "keyboard/shortcut_map.h"

namespace qv {

void ShortcutMap::bind(const KeyActivator& activator, Intent intent, std::function<void()> callback) {
  const QString id = comboId(activator);
  if (auto it = indexByCombo_.constFind(id); it != indexByCombo_.cend()) {
    // Overwriting in place keeps the combination's position, and so its precedence in bindingFor.
    Binding& bound = bindings_[static_cast<size_t>(*it)];
    bound.intent = intent;
    bound.callback = std::move(callback);
    return;
  }
  indexByCombo_.insert(id, static_cast<qsizetype>(bindings_.size()));
  bindings_.push_back({activator, intent, std::move(callback)});
}

const ShortcutMap::Binding* ShortcutMap::bindingFor(const QKeyEvent& event) const {
  for (const auto& b : bindings_) {
    if (b.activator.accepts(event)) return &b;
  }
  return nullptr;
}

std::optional<Intent> ShortcutMap::intentFor(const QKeyEvent& event) const {
  const Binding* bound = bindingFor(event);
  return bound ? std::optional<Intent>(bound->intent) : std::nullopt;
}

}  // namespace qv
