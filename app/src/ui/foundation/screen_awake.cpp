/*
 * Finds the nearest awake facility by walking up the scopes, registering no dependency.
 */
#include "ui/foundation/screen_awake.h"

namespace qv {

ScreenAwake* ScreenAwakeScope::maybeOf(const QWidget* view) {
  const auto* scope = scopeOf<ScreenAwakeScope>(view);
  return scope ? &scope->awake() : nullptr;
}

}  // namespace qv
