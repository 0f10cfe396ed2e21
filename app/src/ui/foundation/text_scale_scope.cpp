/*
 * Publishes a text scaler to dependent views, with a neutral scaler where no scope exists.
 */
#include "ui/foundation/text_scale_scope.h"

namespace qv {

TextScaleScope::TextScaleScope(QWidget* host, TextScaler scaler) : Scope(host), scaler_(scaler) {}

void TextScaleScope::setScaler(TextScaler scaler) {
  // Compares factors only, so setting 1.2 over 1.2 emits nothing.
  if (scaler.factor == scaler_.factor) return;
  scaler_ = scaler;
  Q_EMIT changed();
}

TextScaler textScaleOf(QWidget* view) {
  auto* scope = scopeOf<TextScaleScope>(view);
  if (!scope) return TextScaler::none();
  dependOn(view, scope, &TextScaleScope::changed);
  return scope->scaler();
}

}  // namespace qv
