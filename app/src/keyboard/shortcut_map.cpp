#include "keyboard/shortcut_map.h"

namespace qv {

void ShortcutMap::bind(const KeyActivator& activator, Intent intent) {
  const QString id = comboId(activator);
  if (auto it = indexByCombo_.constFind(id); it != indexByCombo_.cend()) {
    bindings_[static_cast<size_t>(*it)].intent = intent;
    return;
  }
  indexByCombo_.insert(id, static_cast<qsizetype>(bindings_.size()));
  bindings_.push_back({activator, intent});
}

std::optional<Intent> ShortcutMap::intentFor(const QKeyEvent& event) const {
  for (const auto& b : bindings_) {
    if (b.activator.accepts(event)) return b.intent;
  }
  return std::nullopt;
}

}  // namespace qv
